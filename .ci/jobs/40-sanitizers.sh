#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test; ASAN_OPTIONS and UBSAN_OPTIONS come
# from there.
set -euo pipefail

echo "=== sanitizers"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKOLBIX_SANITIZE=ON -DKOLBIX_WERROR=ON
cmake --build build-sanitize -j "$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
