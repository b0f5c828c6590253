#!/usr/bin/env bash
# Run by .ci/run from the top of the tree, after make test.
set -euo pipefail
echo "=== library package"
# The examples are built against the installed package in a temporary prefix, never the build
# tree, and run: the routines' example once through the CMake package and once through pkg-config,
# the C++ interface's through the CMake package.
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build --prefix "$prefix"
pc_path=$(dirname "$(find "$prefix" -name subs.pc)")
rm -rf build-example && mkdir -p build-example
cmake -S examples/krige_one_node -B build-example -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
cmake --build build-example
build-example/krige_one_node
# shellcheck disable=SC2046
g++ -o build-example/krige_one_node_pc examples/krige_one_node/main.cpp \
  $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags --libs subs)
build-example/krige_one_node_pc >/dev/null

# The C++ interface's example, through the CMake package's subs::api.
rm -rf build-example-grid
cmake -S examples/krige_grid -B build-example-grid -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
cmake --build build-example-grid
build-example-grid/krige_grid
# And through pkg-config, which names the interface's library too.
# shellcheck disable=SC2046
g++ -o build-example-grid/krige_grid_pc examples/krige_grid/main.cpp \
  $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags --libs subs)
build-example-grid/krige_grid_pc >/dev/null

# The interface is reached by a project-named path only: <subs/api.h> compiles through pkg-config,
# and a bare "api/api.h", a name any project may have, is not on the installed include path.
# shellcheck disable=SC2046
echo '#include <subs/api.h>' | g++ -std=c++20 -fsyntax-only -x c++ - \
  $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags subs)
# shellcheck disable=SC2046
# (From an empty folder: a quoted name is looked for beside the source first, here the tree's own api/.)
if (cd "$(mktemp -d)" && echo '#include "api/api.h"' | g++ -std=c++20 -fsyntax-only -x c++ - \
  $(PKG_CONFIG_PATH="$pc_path" pkg-config --cflags subs) 2>/dev/null); then
  echo "the installed include path still reaches api/api.h" >&2
  exit 1
fi
