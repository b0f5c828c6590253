// The random path of a simulation: every node of the window that holds no datum once, the
// multiple grid's coarse levels first, each level in an order shuffled from a key.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace subs::detail {

// The window's size along each axis; node (ix, iy, iz) has the index ix + nx (iy + ny iz).
struct WindowShape {
  std::int64_t nx = 1, ny = 1, nz = 1;
  std::int64_t nodes() const { return nx * ny * nz; }
};

// The nodes of one level of the multiple grid: path positions [begin, end), all on the lattice of
// `spacing` nodes.
struct PathLevel {
  std::int64_t begin = 0, end = 0;
  std::int64_t spacing = 1;
  int level = 0;  // 0: every node; l: spacing 2^l
};

struct Path {
  std::vector<std::int64_t> nodes;  // the nodes in the order they are simulated
  std::vector<std::int64_t> rank;   // per node: its position in nodes, -1 for a node with a datum
  std::vector<PathLevel> levels;    // coarsest first
  std::vector<std::int64_t> lattice_nodes;  // per level index l: the nodes on the lattice 2^l
};

// The level of a node: the largest l < levels with every coordinate a multiple of 2^l (axes of
// one node do not count).
int node_level(const WindowShape& shape, int levels, std::int64_t ix, std::int64_t iy,
               std::int64_t iz);

// The path of the window with `levels` levels of the multiple grid, leaving out the nodes flagged
// in holds_datum (one flag per node). Within each level the nodes, in index order, are shuffled by
// Fisher-Yates: for i from the last position down to 1, swap i with a uniform j in [0, i], drawn
// from splitmix64_at(key, the level's first path position + i). Reuses path's arrays.
void build_path(const WindowShape& shape, int levels, std::span<const unsigned char> holds_datum,
                std::uint64_t key, Path& path);

}  // namespace subs::detail
