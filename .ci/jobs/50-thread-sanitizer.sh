#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test.
set -euo pipefail
# A race report fails the run at once; the history size lets reports on long runs name both sides.
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:history_size=4

echo "=== thread sanitizer"
# The interface's threaded paths (kriging over std::threads, concurrent searches) under
# ThreadSanitizer, in a build of their own: it cannot share one with AddressSanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOLBIX_TSAN=ON -DKOLBIX_WERROR=ON -DKOLBIX_PYTHON=OFF
cmake --build build-tsan -j "$(nproc)" --target api_tests
build-tsan/api_tests --gtest_brief=1
