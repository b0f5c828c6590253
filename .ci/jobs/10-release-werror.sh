#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test.
set -euo pipefail

echo "=== g++ Release build, warnings as errors"
# The optimiser sees more than the ordinary build and warns about more: no warning may land unseen.
cmake -S . -B build-release-werror -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=Release \
  -DKOLBIX_WERROR=ON
cmake --build build-release-werror -j "$(nproc)"
