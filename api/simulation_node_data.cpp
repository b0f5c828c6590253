#include "api/simulation_node_data.h"

#include <algorithm>
#include <bit>

#include "api/parallel.h"
#include "api/simulation_node.h"

namespace subs::detail {
namespace {

// The table's budget: 2^25 entries of a 32-bit index and a float, 256 MiB.
constexpr std::int64_t table_budget = std::int64_t{1} << 25;
// The most data for a table: a system marks its data in an array of 32-bit positions by datum,
// one per thread (16 MiB at most).
constexpr std::int64_t most_data = std::int64_t{1} << 22;

// The cache's entries per datum and its bounds: some 29 distinct pairs a datum come up with 8
// data a node, twice that with 16.
constexpr std::int64_t pairs_per_datum = 32;
constexpr int fewest_bits = 10, most_bits = 18;

}  // namespace

NodeDataTable::NodeDataTable(const Model& model, const NeighbourSearch& data,
                             const NodePlacement& placement, std::int64_t max_data, int threads) {
  const std::int64_t width = std::min(max_data, data.size());
  const WindowShape& shape = placement.shape;
  const std::int64_t nodes = shape.nodes();
  if (width <= 0 || nodes == 0 || data.size() > most_data ||
      static_cast<double>(width) * static_cast<double>(nodes) > static_cast<double>(table_budget)) {
    return;
  }
  width_ = width;
  indices_.resize(static_cast<std::size_t>(nodes * width));
  covariances_.resize(static_cast<std::size_t>(nodes * width));
  counts_.resize(static_cast<std::size_t>(nodes));
  const std::span<const double> xs = data.x(), ys = data.y(), zs = data.z();
  // Each search is hinted by the node before it, a spacing away: fine cells suit them.
  const NeighbourSearch walk = data.with_fine_cells();
  const std::int64_t rows = shape.ny * shape.nz;
  const std::int64_t tasks =
      std::min<std::int64_t>(rows, 4 * static_cast<std::int64_t>(std::max(threads, 1)));
  for_each_task(tasks, threads, [&](std::int64_t t) {
    NeighbourResult found;
    std::vector<Point> points;
    std::vector<double> c;
    for (std::int64_t row = rows * t / tasks; row < rows * (t + 1) / tasks; ++row) {
      for (std::int64_t ix = 0; ix < shape.nx; ++ix) {
        const std::int64_t node = ix + shape.nx * row;
        const Point at = placement.location(node);
        if (ix == 0) {
          walk.find(at, width, found);
        } else {
          walk.find(at, width, found.indices, found);
        }
        const std::size_t n = found.size();
        points.resize(n);
        c.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
          const std::int64_t k = found.indices[i];
          points[i] = Point{xs[k], ys[k], zs.empty() ? 0.0 : zs[k]};
        }
        model.covariances(at, points, c, ZeroSeparation::exact);
        const std::size_t first = offset(node);
        for (std::size_t i = 0; i < n; ++i) {
          indices_[first + i] = static_cast<std::uint32_t>(found.indices[i]);
          covariances_[first + i] = static_cast<float>(c[i]);
        }
        counts_[static_cast<std::size_t>(node)] = static_cast<std::uint32_t>(n);
      }
    }
  });
}

void DataPairCache::prepare(std::int64_t data) {
  if (enabled() || data < 2 || data > (std::int64_t{1} << 32)) return;
  const auto wanted = static_cast<std::uint64_t>(data * pairs_per_datum);
  const int bits = std::clamp(static_cast<int>(std::bit_width(wanted - 1)), fewest_bits, most_bits);
  shift_ = 64 - bits;
  entries_.assign(std::size_t{1} << bits, Entry{~std::uint64_t{0}, 0.0f});
}

}  // namespace subs::detail
