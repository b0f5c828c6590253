#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test.
set -euo pipefail

echo "=== Python module and examples"
# The module as a user gets it, the CMake install of the python component into a prefix of its
# own, and both examples run against that, never the build tree. CI has every package the module
# needs, so a module that was not built is a failure here.
python=$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' build/CMakeCache.txt)
site=$(sed -n 's/^KOLBIX_PYTHON_INSTALL_DIR:STRING=//p' build/CMakeCache.txt)
if [ -z "$python" ] || [ -z "$site" ]; then
  echo "the Python module was not configured in build/ (see 'Python module' in the CMake output)"
  exit 1
fi
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --component python --prefix "$prefix"
export PYTHONPATH="$prefix/$site" PYTHONDONTWRITEBYTECODE=1
(cd "$prefix" && "$python" -c 'import subs, sys; sys.exit(not subs.__file__.startswith(sys.argv[1]))' "$prefix")
test -f "$prefix/$site/subs.pyi"

"$python" examples/python/krige_map.py "$prefix/krige_map.png"
# A PNG begins with these eight bytes.
[ "$(head -c 8 "$prefix/krige_map.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]
"$python" examples/python/krige_tiles.py
