#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test.
set -euo pipefail

echo "=== Python module and examples"
# The module as a user gets it, both ways the README gives, and used from outside the tree only:
# a plain CMake install into a prefix, which names the PYTHONPATH that finds the module, with both
# examples run against it; and pip in a virtual environment over the system's packages, offline,
# with the Python examples of the README and docs/conventions.md run there as written. CI has
# every package the module needs, so a module that was not built is a failure here.
python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' build/CMakeCache.txt)
site=$(sed -n 's/^KOLBIX_PYTHON_INSTALL_DIR:STRING=//p' build/CMakeCache.txt)
if [ -z "$python" ] || [ -z "$site" ]; then
  echo "the Python module was not configured in build/ (see 'Python module' in the CMake output)"
  exit 1
fi
top=$(pwd)
export PYTHONDONTWRITEBYTECODE=1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >"$prefix/install.log"
if ! grep -qxF -- "-- Python module subs: $prefix/$site; $python finds it with PYTHONPATH=$prefix/$site" \
  "$prefix/install.log"; then
  tail -n 5 "$prefix/install.log"
  echo "the install does not name the PYTHONPATH of the module it put in $prefix/$site" >&2
  exit 1
fi
(
  export PYTHONPATH="$prefix/$site"
  cd "$prefix"
  "$python" -c 'import subs, sys; sys.exit(not subs.__file__.startswith(sys.argv[1]))' "$prefix"
  test -f "$prefix/$site/subs.pyi"
  "$python" "$top/examples/python/krige_map.py" "$prefix/krige_map.png"
  # A PNG begins with these eight bytes.
  [ "$(head -c 8 "$prefix/krige_map.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
  "$python" "$top/examples/python/krige_tiles.py"
  # Variograms, two fits, their cross-validation and a kriged map in one PNG, in about a second.
  "$python" "$top/examples/python/variography.py" "$prefix/variography.png" >/dev/null
  [ "$(head -c 8 "$prefix/variography.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
)

echo "=== pip install into a virtual environment"
# The system's numpy, pybind11, setuptools and pip are seen through --system-site-packages; no
# index is asked. The build folder build-python/ stays from run to run, as build/ does.
venv="$prefix/venv"
"$python" -m venv --system-site-packages "$venv"
CMAKE_BUILD_PARALLEL_LEVEL="$(nproc)" "$venv/bin/pip" install --quiet --no-cache-dir \
  --no-build-isolation --no-index .
# The python blocks of a Markdown file, one after the other (each block ends in its fence line).
python_blocks() { awk 'inside && /^```$/ { inside = 0; next } inside { print } /^```python$/ { inside = 1 }' "$1"; }
python_blocks README.md >"$prefix/readme_example.py"
python_blocks docs/conventions.md >"$prefix/conventions_example.py"
for example in readme_example conventions_example; do
  [ -s "$prefix/$example.py" ] || { echo "no python block for $example" >&2; exit 1; }
done
(
  unset PYTHONPATH
  cd "$prefix"
  "$venv/bin/python" -c 'import subs, sys; sys.exit(not subs.__file__.startswith(sys.argv[1]))' "$venv"
  "$venv/bin/python" -c 'import importlib.metadata as m, sys; sys.exit(m.version("subs") != sys.argv[1])' \
    "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$top/build/CMakeCache.txt")"
  test -f "$(dirname "$("$venv/bin/python" -c 'import subs; print(subs.__file__)')")/subs.pyi"
  "$venv/bin/python" readme_example.py
  "$venv/bin/python" conventions_example.py
)
