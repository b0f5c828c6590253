#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test; ASAN_OPTIONS and UBSAN_OPTIONS come
# from there.
set -euo pipefail

echo "=== fuzzing"
# Each target starts from its seeds in fuzz/corpus/<target>/ (and its dictionary, when there is
# one) and runs for FUZZ_SECONDS. A crash, a sanitizer report, a leak, an input that runs longer
# than FUZZ_INPUT_SECONDS or memory above the limit fails the run; the input that did it is kept
# as build-fuzz/artifacts/<target>-*, to be added to the regression inputs of the test suite.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKOLBIX_SANITIZE=ON -DKOLBIX_FUZZ=ON \
  -DKOLBIX_WERROR=ON -DBUILD_TESTING=OFF
cmake --build build-fuzz -j "$(nproc)"
mkdir -p build-fuzz/artifacts
for source in fuzz/*_fuzz.cpp; do
  target=$(basename "$source" .cpp)
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/$target" ]; then cp -f "fuzz/corpus/$target"/* "$corpus/"; fi
  options=(-max_total_time="${FUZZ_SECONDS:-12}" -timeout="${FUZZ_INPUT_SECONDS:-10}" -rss_limit_mb=2048
    -artifact_prefix="build-fuzz/artifacts/$target-" -print_final_stats=1)
  if [ -f "fuzz/$target.dict" ]; then options+=(-dict="fuzz/$target.dict"); fi
  log="build-fuzz/$target.log"
  if ! "build-fuzz/$target" "${options[@]}" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz target $target failed; the input is in build-fuzz/artifacts/"
    exit 1
  fi
  echo "$target: $(grep -m1 '^Done' "$log" || tail -n 1 "$log")"
done

