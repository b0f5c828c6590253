/*
 * Puts the window's nodes without a datum into a repeatable random order, coarse lattices first.
 * node_level grades a node; build_path groups the nodes by level with a counting sort, shuffles
 * inside each group and then inverts the order into rank. Until that last pass path.rank holds
 * levels, not positions, so the passes cannot be reordered.
 */
#include "api/simulation_path.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "api/simulation_random.h"

namespace subs::detail {

int node_level(const WindowShape& shape, int levels, std::int64_t ix, std::int64_t iy,
               std::int64_t iz) {
  int level = levels - 1;
  const auto limit = [&level](std::int64_t count, std::int64_t i) {
    // Index 0 is on every lattice: countr_zero gives 64 for it.
    if (count > 1) level = std::min(level, std::countr_zero(static_cast<std::uint64_t>(i)));
  };
  // With levels = 4, node (12, 6, 0) of a window with nz = 1 gets min(3, 2, 1) = 1.
  limit(shape.nx, ix);
  limit(shape.ny, iy);
  limit(shape.nz, iz);
  return level;
}

void build_path(const WindowShape& shape, int levels, std::span<const unsigned char> holds_datum,
                std::uint64_t key, Path& path) {
  const std::int64_t nodes = shape.nodes();
  path.rank.assign(static_cast<std::size_t>(nodes), -1);
  path.nodes.clear();
  path.levels.clear();
  path.lattice_nodes.assign(static_cast<std::size_t>(levels), 0);

  // The level of each node, kept in rank for the moment; then the nodes of each level in index
  // order, coarsest level first (a counting sort).
  std::vector<std::int64_t> per_level(static_cast<std::size_t>(levels), 0);
  std::int64_t node = 0;
  for (std::int64_t iz = 0; iz < shape.nz; ++iz) {
    for (std::int64_t iy = 0; iy < shape.ny; ++iy) {
      for (std::int64_t ix = 0; ix < shape.nx; ++ix, ++node) {
        const int level = node_level(shape, levels, ix, iy, iz);
        // Counted before the datum test, so lattice_nodes includes the nodes that hold a datum.
        for (int l = 0; l <= level; ++l) ++path.lattice_nodes[static_cast<std::size_t>(l)];
        if (holds_datum[static_cast<std::size_t>(node)]) continue;
        path.rank[static_cast<std::size_t>(node)] = level;
        ++per_level[static_cast<std::size_t>(level)];
      }
    }
  }
  std::vector<std::int64_t> start(static_cast<std::size_t>(levels), 0);
  std::int64_t position = 0;
  // With 4, 2 and 1 nodes on levels 0, 1 and 2 the groups start at 3, 1 and 0. An empty level gets
  // no PathLevel.
  for (int level = levels - 1; level >= 0; --level) {
    const auto l = static_cast<std::size_t>(level);
    start[l] = position;
    if (per_level[l] > 0) {
      path.levels.push_back(
          PathLevel{position, position + per_level[l], std::int64_t{1} << level, level});
    }
    position += per_level[l];
  }
  path.nodes.resize(static_cast<std::size_t>(position));
  {
    std::vector<std::int64_t> next = start;
    for (std::int64_t n = 0; n < nodes; ++n) {
      const std::int64_t level = path.rank[static_cast<std::size_t>(n)];
      if (level < 0) continue;
      path.nodes[static_cast<std::size_t>(next[static_cast<std::size_t>(level)]++)] = n;
    }
  }
  for (const PathLevel& lv : path.levels) {
    std::int64_t* const a = path.nodes.data() + lv.begin;
    for (std::int64_t i = lv.end - lv.begin - 1; i > 0; --i) {
      // The counter is a path position, so levels never share one: a group [3, 7) uses 6, 5 and 4.
      const auto bits = splitmix64_at(key, static_cast<std::uint64_t>(lv.begin + i));
      const auto j = static_cast<std::int64_t>(below(bits, static_cast<std::uint64_t>(i + 1)));
      std::swap(a[i], a[j]);
    }
  }
  // Nodes with a datum are not in path.nodes and keep their -1.
  for (std::size_t p = 0; p < path.nodes.size(); ++p) {
    path.rank[static_cast<std::size_t>(path.nodes[p])] = static_cast<std::int64_t>(p);
  }
}

}  // namespace subs::detail
