"""Builds the Python module `subs` through CMake: the project is configured in a folder of its own
below setuptools' build folder (build-python/, apart from the ordinary build/), only the module's
target is built, and the extension and its stubs go into the wheel. pyproject.toml has the
metadata; the version is the CMake project's.

Environment: CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs (8 at most by default),
CMAKE_BUILD_TYPE the build type (Release when unset)."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"^project\(\s*kolbix\s+VERSION\s+([0-9.]+)", text, re.MULTILINE)
    if not match:
        raise RuntimeError("no project(kolbix VERSION ...) line in CMakeLists.txt")
    return match.group(1)


class CMakeExtension(Extension):
    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if not cmake:
            raise RuntimeError("building the module needs CMake (Debian: cmake ninja-build g++)")
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        # The interpreter running this build is the one the module is for: a virtual environment's
        # python made with --system-site-packages sees the system's numpy and pybind11.
        configure = [cmake, "-S", str(ROOT), "-B", str(build), "-DBUILD_TESTING=OFF",
                     "-DKOLBIX_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        # An installed module is optimised and without debug information; the results are the same
        # bits in every build type (no contraction, no fast-math: see CMakeLists.txt).
        configure.append(f"-DCMAKE_BUILD_TYPE={os.environ.get('CMAKE_BUILD_TYPE') or 'Release'}")
        subprocess.run(configure, check=True)
        cache = (build / "CMakeCache.txt").read_text(encoding="utf-8")
        if not re.search(r"^KOLBIX_PYTHON_INSTALL_DIR:", cache, re.MULTILINE):
            raise RuntimeError(f"CMake did not configure the module for {sys.executable}: see its "
                               "'Python module' line above (Debian: python3-dev python3-numpy "
                               "python3-pybind11)")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 1, 8))
        subprocess.run([cmake, "--build", str(build), "--target", ext.target, "-j", jobs],
                       check=True)

        built = build / "python"
        modules = sorted(built.glob("subs.*.so"))
        if len(modules) != 1:
            raise RuntimeError(f"expected one built module in {built}, found {modules}")
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(modules[0], destination)
        # The stubs lie beside the module, where type checkers look for them.
        shutil.copyfile(built / "subs.pyi", destination.with_name("subs.pyi"))


setup(
    version=project_version(),
    # One compiled module, no Python packages of the tree's own to discover.
    packages=[],
    py_modules=[],
    ext_modules=[CMakeExtension("subs", target="subs_python")],
    cmdclass={"build_ext": CMakeBuild},
    # Apart from the ordinary CMake build folder build/, and the metadata out of the source tree.
    options={"build": {"build_base": "build-python"}, "egg_info": {"egg_base": "build-python"}},
    zip_safe=False,
)
