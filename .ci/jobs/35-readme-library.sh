#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test.
set -euo pipefail

echo "=== the README's library snippets"
# The README's CMake lines and its C++ snippets, as written there, built against the installed
# package in a temporary prefix and run: a snippet that names the wrong target or an old form of a
# call fails here. Each snippet's #include lines go to the top of a file, the rest into main(),
# after the data x, y, value it uses.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix" >/dev/null
# block LANGUAGE N: the N-th fenced block of that language in README.md.
block() {
  awk -v fence="\`\`\`$1" -v want="$2" '
    inside && /^```/ { exit }
    inside { print }
    $0 == fence && ++n == want { inside = 1 }' README.md
}
project="$prefix/readme"
mkdir -p "$project"
cmake_lines=$(block cmake 1)
[ -n "$cmake_lines" ] || { echo "README.md has no cmake block" >&2; exit 1; }
{
  echo 'cmake_minimum_required(VERSION 3.20)'
  echo 'project(readme CXX)'
  for n in 1 2; do
    echo "add_executable(snippet$n snippet$n.cpp)"
    # shellcheck disable=SC2001  # (a whole word only)
    echo "$cmake_lines" | sed "s/\bapp\b/snippet$n/g"
  done
} >"$project/CMakeLists.txt"
for n in 1 2; do
  snippet=$(block cpp "$n")
  [ -n "$snippet" ] || { echo "README.md has fewer than two cpp blocks" >&2; exit 1; }
  {
    echo '#include <vector>'
    echo "$snippet" | grep '^#include'
    echo 'int main() {'
    echo '  std::vector<double> x(300), y(300), value(300);'
    echo '  for (int i = 0; i < 300; ++i) x[i] = i % 20 * 50.0, y[i] = i / 20 * 50.0, value[i] = i % 7;'
    echo "$snippet" | grep -v '^#include'
    echo '}'
  } >"$project/snippet$n.cpp"
done
cmake -S "$project" -B "$project/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$project/build"
"$project/build/snippet1"
"$project/build/snippet2"
