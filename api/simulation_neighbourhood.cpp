#include "api/simulation_neighbourhood.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "subs/cova/cova.h"
#include "subs/cova/rotation.h"

namespace subs::detail {
namespace {

// The most offsets a template's box may hold, and a covariance table: a few tens of megabytes at
// most, enumerated in well under a second.
constexpr std::int64_t template_budget = std::int64_t{1} << 22;
constexpr std::int64_t table_budget = std::int64_t{1} << 21;

void rotation_of(float azimuth, float dip, float rake, float ratio_minor, float ratio_vertical,
                 double* matrix) {
  const int one = 1;
  SETROT(azimuth, dip, rake, ratio_minor, ratio_vertical, one, one, matrix);
}

// The half extents along x, y and z of the ellipsoid {d : |M d|^2 <= squared} of the matrix M
// SETROT writes for the ratios a1 and a2: M = diag(1, 1/a1, 1/a2) U with U orthonormal, so the
// extent along axis k is sqrt(squared sum_i (a_i U_ik)^2), and a_i U_ik = a_i^2 M_ik.
struct Extents {
  double along[3];
};
Extents extents_of(const double* matrix, float ratio_minor, float ratio_vertical, double squared) {
  const double a[3] = {1.0, std::max(ratio_minor, smallest_range),
                       std::max(ratio_vertical, smallest_range)};
  Extents e{};
  for (int k = 0; k < 3; ++k) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
      const double term = a[i] * a[i] * matrix[i + 3 * k];
      sum += term * term;
    }
    e.along[k] = std::sqrt(squared * sum);
  }
  return e;
}

// The half extent in nodes along one axis: the ellipsoid's extent, a node of margin for rounding,
// at most the window's reach.
std::int64_t nodes_within(double extent, double spacing, std::int64_t count) {
  const double nodes = std::floor(extent / spacing) + 1.0;
  if (!(nodes < static_cast<double>(count - 1))) return count - 1;
  return static_cast<std::int64_t>(nodes);
}

std::int64_t box_size(const std::int64_t h[3]) {
  // Each factor is at most twice a window's count: the product is compared in floating point.
  const double size = static_cast<double>(2 * h[0] + 1) * static_cast<double>(2 * h[1] + 1) *
                      static_cast<double>(2 * h[2] + 1);
  return size > static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2)
             ? std::numeric_limits<std::int64_t>::max() / 2
             : static_cast<std::int64_t>(size);
}

}  // namespace

NodeNeighbourhood::NodeNeighbourhood(const Model& model, const SearchEllipsoid& ellipsoid,
                                     const Grid& grid, const WindowShape& shape, int levels,
                                     std::int64_t max_previous)
    : model_(&model),
      shape_(shape),
      sx_(grid.spacing_x),
      sy_(grid.spacing_y),
      sz_(grid.spacing_z),
      max_previous_(max_previous) {
  const Structure first = model.structures().empty() ? Structure{} : model.structures()[0];
  const float rank_minor = range_ratio(first.range_minor, first.range_major);
  const float rank_vertical = range_ratio(first.range_vertical, first.range_major);
  rotation_of(first.azimuth, first.dip, first.rake, rank_minor, rank_vertical, rank_matrix_);
  rotation_of(ellipsoid.azimuth, ellipsoid.dip, ellipsoid.rake, ellipsoid.ratio_minor,
              ellipsoid.ratio_vertical, reach_matrix_);
  reach_squared_ = std::isinf(ellipsoid.radius) ? std::numeric_limits<double>::infinity()
                                                : ellipsoid.radius * ellipsoid.radius;
  offsets_.resize(static_cast<std::size_t>(levels));
  if (max_previous == 0 || shape.nodes() <= 1) return;

  const double spacing[3] = {sx_, sy_, sz_};
  const std::int64_t counts[3] = {shape.nx, shape.ny, shape.nz};
  std::int64_t h[3];
  double cut = std::numeric_limits<double>::infinity();  // the largest rank kept
  const auto box_for = [&](const Extents& e, std::int64_t* out) {
    for (int k = 0; k < 3; ++k) out[k] = nodes_within(e.along[k], spacing[k], counts[k]);
  };
  bool fits = false;
  if (std::isfinite(reach_squared_)) {
    box_for(
        extents_of(reach_matrix_, ellipsoid.ratio_minor, ellipsoid.ratio_vertical, reach_squared_),
        h);
    fits = box_size(h) <= template_budget;
  }
  if (!fits) {
    for (int k = 0; k < 3; ++k) h[k] = counts[k] - 1;
    if (box_size(h) > template_budget) {
      // Only a nearest part fits: the offsets of rank up to `cut`, whose box does fit. The box of
      // a rank is found by bisection on the rank.
      complete_ = false;
      const auto box_of_rank = [&](double squared, std::int64_t* out) {
        box_for(extents_of(rank_matrix_, rank_minor, rank_vertical, squared), out);
      };
      double low = 0.0, high = std::min({sx_, sy_, sz_});
      high *= high;
      std::int64_t trial[3];
      for (box_of_rank(high, trial); box_size(trial) <= template_budget; box_of_rank(high, trial)) {
        low = high;
        high *= 4.0;
      }
      for (int step = 0; step < 60; ++step) {
        const double middle = 0.5 * (low + high);
        box_of_rank(middle, trial);
        (box_size(trial) <= template_budget ? low : high) = middle;
      }
      cut = low;
      box_of_rank(cut, h);
    }
  }

  std::vector<NodeOffset>& all = offsets_[0];
  for (std::int64_t dz = -h[2]; dz <= h[2]; ++dz) {
    for (std::int64_t dy = -h[1]; dy <= h[1]; ++dy) {
      for (std::int64_t dx = -h[0]; dx <= h[0]; ++dx) {
        if (dx == 0 && dy == 0 && dz == 0) continue;
        if (!in_reach(dx, dy, dz)) continue;
        const double rank = rank_distance(dx, dy, dz);
        if (!(rank <= cut)) continue;
        all.push_back(NodeOffset{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy),
                                 static_cast<std::int32_t>(dz), 0.0f, rank});
      }
    }
  }
  std::sort(all.begin(), all.end(), ranks_before);

  // The covariance table: offsets between two neighbours of a node reach twice the template's.
  std::int64_t t[3] = {0, 0, 0};
  for (const NodeOffset& o : all) {
    t[0] = std::max<std::int64_t>(t[0], std::abs(o.dx));
    t[1] = std::max<std::int64_t>(t[1], std::abs(o.dy));
    t[2] = std::max<std::int64_t>(t[2], std::abs(o.dz));
  }
  for (int k = 0; k < 3; ++k) t[k] = std::min(2 * t[k], counts[k] - 1);
  while (box_size(t) > table_budget) {
    int largest = 0;
    for (int k = 1; k < 3; ++k) {
      if (t[k] > t[largest]) largest = k;
    }
    t[largest] /= 2;
  }
  tx_ = t[0];
  ty_ = t[1];
  tz_ = t[2];
  table_.resize(static_cast<std::size_t>(box_size(t)));
  std::size_t entry = 0;
  for (std::int64_t dz = -tz_; dz <= tz_; ++dz) {
    for (std::int64_t dy = -ty_; dy <= ty_; ++dy) {
      for (std::int64_t dx = -tx_; dx <= tx_; ++dx) table_[entry++] = evaluate(dx, dy, dz);
    }
  }
  for (NodeOffset& o : all) o.covariance = static_cast<float>(covariance(o.dx, o.dy, o.dz));

  for (int level = 1; level < levels; ++level) {
    const std::int64_t s = std::int64_t{1} << level;
    if (s > std::max({counts[0], counts[1], counts[2]})) break;  // no offset left
    std::vector<NodeOffset>& kept = offsets_[static_cast<std::size_t>(level)];
    for (const NodeOffset& o : all) {
      if (o.dx % s == 0 && o.dy % s == 0 && o.dz % s == 0) kept.push_back(o);
    }
  }
}

double NodeNeighbourhood::evaluate(std::int64_t dx, std::int64_t dy, std::int64_t dz) const {
  return model_->covariance(static_cast<float>(static_cast<double>(dx) * sx_),
                            static_cast<float>(static_cast<double>(dy) * sy_),
                            static_cast<float>(static_cast<double>(dz) * sz_),
                            ZeroSeparation::exact);
}

double NodeNeighbourhood::rank_distance(std::int64_t dx, std::int64_t dy, std::int64_t dz) const {
  return squared_length(rank_matrix_, 1, static_cast<double>(dx) * sx_,
                        static_cast<double>(dy) * sy_, static_cast<double>(dz) * sz_);
}

bool NodeNeighbourhood::in_reach(std::int64_t dx, std::int64_t dy, std::int64_t dz) const {
  if (std::isinf(reach_squared_)) return true;
  return squared_length(reach_matrix_, 1, static_cast<double>(dx) * sx_,
                        static_cast<double>(dy) * sy_,
                        static_cast<double>(dz) * sz_) <= reach_squared_;
}

std::int64_t NodeNeighbourhood::find(const Path& path, std::int64_t position,
                                     const PathLevel& level, std::int64_t* nodes,
                                     double* covariances, NodeSearchScratch& scratch) const {
  if (position == 0 || max_previous_ == 0) return 0;
  const std::vector<NodeOffset>& offsets = offsets_[static_cast<std::size_t>(level.level)];
  // A walk over the template meets previous nodes at their density on the level's lattice; when
  // few are simulated yet, scanning them costs less. Both give the same nodes.
  const double lattice =
      static_cast<double>(path.lattice_nodes[static_cast<std::size_t>(level.level)]);
  const double walk =
      std::min(static_cast<double>(offsets.size()),
               static_cast<double>(max_previous_) * lattice / static_cast<double>(position));
  if (3.0 * static_cast<double>(position) < walk) {
    return scan(path, position, nodes, covariances, scratch);
  }
  const std::int64_t node = path.nodes[static_cast<std::size_t>(position)];
  const std::int64_t nx = shape_.nx, ny = shape_.ny, nz = shape_.nz;
  const std::int64_t cx = node % nx, cy = (node / nx) % ny, cz = node / (nx * ny);
  const std::int64_t* const rank = path.rank.data();
  std::int64_t count = 0;
  for (const NodeOffset& o : offsets) {
    const std::int64_t x = cx + o.dx, y = cy + o.dy, z = cz + o.dz;
    if (x < 0 || x >= nx || y < 0 || y >= ny || z < 0 || z >= nz) continue;
    const std::int64_t id = x + nx * (y + ny * z);
    // Written either way, counted only for a node simulated before (rank in [0, position)):
    // no branch on the path.
    nodes[count] = id;
    covariances[count] = o.covariance;
    count += static_cast<std::uint64_t>(rank[id]) < static_cast<std::uint64_t>(position) ? 1 : 0;
    if (count == max_previous_) return count;
  }
  if (complete_) return count;
  return scan(path, position, nodes, covariances, scratch);
}

std::int64_t NodeNeighbourhood::scan(const Path& path, std::int64_t position, std::int64_t* nodes,
                                     double* covariances, NodeSearchScratch& scratch) const {
  const std::int64_t node = path.nodes[static_cast<std::size_t>(position)];
  const std::int64_t nx = shape_.nx, ny = shape_.ny;
  const std::int64_t cx = node % nx, cy = (node / nx) % ny, cz = node / (nx * ny);
  std::vector<NodeOffset>& candidates = scratch.candidates;
  candidates.clear();
  for (std::int64_t q = 0; q < position; ++q) {
    const std::int64_t id = path.nodes[static_cast<std::size_t>(q)];
    const std::int64_t dx = id % nx - cx, dy = (id / nx) % ny - cy, dz = id / (nx * ny) - cz;
    if (!in_reach(dx, dy, dz)) continue;
    candidates.push_back(NodeOffset{static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy),
                                    static_cast<std::int32_t>(dz), 0.0f,
                                    rank_distance(dx, dy, dz)});
  }
  const auto kept = static_cast<std::ptrdiff_t>(
      std::min<std::int64_t>(max_previous_, static_cast<std::int64_t>(candidates.size())));
  std::partial_sort(candidates.begin(), candidates.begin() + kept, candidates.end(), ranks_before);
  for (std::ptrdiff_t i = 0; i < kept; ++i) {
    const NodeOffset& o = candidates[static_cast<std::size_t>(i)];
    nodes[i] = (cx + o.dx) + nx * ((cy + o.dy) + ny * (cz + o.dz));
    covariances[i] = static_cast<float>(covariance(o.dx, o.dy, o.dz));
  }
  return kept;
}

}  // namespace subs::detail
