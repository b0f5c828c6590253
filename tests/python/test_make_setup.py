"""`make test` on a machine that lacks the Python module's packages: the Makefile's python-packages
target installs them with apt-get, or names the command in one line, and runs before CMake looks
for them. apt-get and the interpreter are stand-ins here: the interpreter "has" the packages once
the stand-in apt-get has installed them."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PACKAGES = ("python3-dev python3-pybind11 python3-numpy python3-pytest python3-scipy "
            "python3-dask python3-distributed libceres-dev")

# What the stand-in apt-get does: `install` succeeds only when `ok` is in its behaviour, and only
# after an `update` when `needs-update` is too (stale package lists).
APT_GET = """#!/bin/sh
echo "$*" >> "{folder}/apt-get.log"
case "$1" in
  update) touch "{folder}/updated"; exit 0 ;;
  install)
    case "{behaviour}" in *needs-update*) [ -e "{folder}/updated" ] || exit 100 ;; esac
    case "{behaviour}" in *ok*) touch "{folder}/installed"; exit 0 ;; esac
    echo "E: are you root?" >&2; exit 100 ;;
esac
"""


def run_target(tmp_path, behaviour, ready_before=False):
    (tmp_path / "apt-get").write_text(APT_GET.format(folder=tmp_path, behaviour=behaviour))
    interpreter = tmp_path / "python3"
    interpreter.write_text(f'#!/bin/sh\n[ -e "{tmp_path}/installed" ]\n')
    for stub in (tmp_path / "apt-get", interpreter):
        stub.chmod(0o755)
    if ready_before:
        (tmp_path / "installed").touch()
    environment = dict(os.environ, PATH=f"{tmp_path}:{os.environ['PATH']}")
    environment.pop("MAKEFLAGS", None)
    result = subprocess.run(["make", "-s", "-C", str(ROOT), "python-packages", f"python={interpreter}"],
                            env=environment, capture_output=True, text=True, timeout=60, check=False)
    log = tmp_path / "apt-get.log"
    return result, log.read_text().splitlines() if log.exists() else []


@pytest.mark.parametrize("behaviour, ready_before, calls, status", [
    ("ok", True, [], 0),                                      # nothing missing: apt-get untouched
    ("ok", False, [f"install -y -q {PACKAGES}"], 0),
    ("ok needs-update", False,
     [f"install -y -q {PACKAGES}", "update -q", f"install -y -q {PACKAGES}"], 0),
    ("not-root", False, [f"install -y -q {PACKAGES}", "update -q", f"install -y -q {PACKAGES}"], 2),
])
def test_python_packages_are_installed_or_named(tmp_path, behaviour, ready_before, calls, status):
    result, apt_calls = run_target(tmp_path, behaviour, ready_before)
    assert apt_calls == calls
    assert result.returncode == status, result.stderr
    if status:
        # One line a user can paste; the apt-get output itself stays out of the way.
        assert result.stdout.splitlines()[-1].endswith(f"install them with 'sudo apt-get install {PACKAGES}'")
        assert "are you root" not in result.stdout + result.stderr


def test_make_test_has_the_packages_before_cmake_configures():
    """Otherwise a module whose packages were just installed is not built until the next run."""
    environment = dict(os.environ)
    environment.pop("MAKEFLAGS", None)
    steps = subprocess.run(["make", "-n", "-C", str(ROOT), "test"], env=environment,
                           capture_output=True, text=True, timeout=60, check=True).stdout
    assert "import os, sysconfig, numpy" in steps and "cmake -S . -B" in steps
    assert steps.index("import os, sysconfig, numpy") < steps.index("cmake -S . -B")
