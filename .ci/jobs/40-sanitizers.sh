#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test.
set -euo pipefail
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

echo "=== sanitizers"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKOLBIX_SANITIZE=ON -DKOLBIX_WERROR=ON
cmake --build build-sanitize -j "$(nproc)"
ctest --test-dir build-sanitize --output-on-failure -j "$(nproc)"
