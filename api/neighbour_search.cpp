#include "api/neighbour_search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "api/duplicates.h"
#include "api/message_text.h"
#include "api/neighbour_search_sort.h"
#include "subs/cova/cova.h"
#include "subs/cova/rotation.h"

namespace subs {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double unit_roundoff = 0x1.0p-53;

// Cells per datum at most, so that the grid never costs more memory than the data.
constexpr std::int64_t cells_per_datum = 2;
// The robust extent leaves out the (n - 1) / robust_tail smallest and as many largest
// coordinates along each axis.
constexpr std::int64_t robust_tail = 1000;
// Coordinates sampled per axis at most for those quantiles.
constexpr std::int64_t most_sampled = std::int64_t{1} << 16;
// Cells per axis at most, which keeps the product of three within 64 bits.
constexpr std::int64_t most_cells_per_axis = std::int64_t{1} << 20;
// Cell edge as a fraction of the ellipsoid's half extent along the axis: smaller cells test
// fewer data outside the ellipsoid but cost more rows per search. The fine cells suit searches
// hinted from a nearby location, whose ball is small.
constexpr double cell_fraction = 0.7;
constexpr double fine_cell_fraction = 0.2;

// The smallest ratio of the ellipsoid's radii, SETROT's floor.
constexpr float smallest_ratio = 1.0e-20f;

using detail::text_of;

[[noreturn]] void reject(const std::string& field, const std::string& value,
                         const std::string& reason) {
  throw std::invalid_argument("subs::NeighbourSearch: " + field + " = " + value + ": " + reason);
}

// Doubles in the order of their values as 64-bit integers (both zeros at 0), so that a search
// over coordinates can bisect over the integers.
std::int64_t ordered_key(double c) {
  const auto bits = std::bit_cast<std::int64_t>(c);
  return bits >= 0 ? bits : -(bits & std::numeric_limits<std::int64_t>::max());
}

double from_ordered_key(std::int64_t key) {
  return key >= 0 ? std::bit_cast<double>(key)
                  : std::bit_cast<double>((-key) | std::numeric_limits<std::int64_t>::min());
}

// A found datum as one key: the distance's bits (a non-negative float orders as its bits) above
// the index, so that one integer sort orders by distance, then by index.
std::int64_t pack(float distance, std::int64_t index) {
  return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(distance)) << 32 | index;
}

}  // namespace

std::int64_t NeighbourSearch::Axis::cell_of(double coordinate) const {
  if (cells == 1) return 0;
  const double t = (coordinate - origin) * scale;
  if (!(t >= 1.0)) return 0;  // NaN included
  if (t >= static_cast<double>(cells - 1)) return cells - 1;
  return static_cast<std::int64_t>(t);
}

double NeighbourSearch::Axis::gap(std::int64_t i, double coordinate) const {
  const auto c = static_cast<std::size_t>(i);
  if (coordinate < lowest[c]) return lowest[c] - coordinate;
  if (coordinate > highest[c]) return coordinate - highest[c];
  return 0.0;
}

NeighbourSearch::NeighbourSearch(std::span<const double> x, std::span<const double> y,
                                 std::span<const double> z, const SearchEllipsoid& ellipsoid,
                                 std::int32_t per_octant, DataAtLocation at_location)
    : ellipsoid_(ellipsoid),
      per_octant_(per_octant),
      at_location_(at_location),
      cell_fraction_(cell_fraction) {
  if (at_location != DataAtLocation::found && at_location != DataAtLocation::left_out) {
    reject("at_location", std::to_string(static_cast<int>(at_location)),
           "is neither found nor left_out");
  }
  const auto& e = ellipsoid;
  if (!(e.radius > 0.0)) {  // NaN included
    reject("ellipsoid.radius", text_of(e.radius), "must be positive (infinity: unlimited)");
  }
  unlimited_ = std::isinf(e.radius);
  const std::pair<const char*, float> angles[] = {
      {"ellipsoid.azimuth", e.azimuth}, {"ellipsoid.dip", e.dip}, {"ellipsoid.rake", e.rake}};
  for (const auto& [name, value] : angles) {
    if (!std::isfinite(value)) reject(name, text_of(value), "must be finite");
  }
  const std::pair<const char*, float> ratios[] = {{"ellipsoid.ratio_minor", e.ratio_minor},
                                                  {"ellipsoid.ratio_vertical", e.ratio_vertical}};
  // SETROT would floor a smaller ratio to 1e-20, searching another ellipsoid than the one asked.
  for (const auto& [name, value] : ratios) {
    if (!(value >= smallest_ratio && std::isfinite(value))) {
      reject(name, text_of(value),
             "lies outside [1e-20, " + text_of(std::numeric_limits<float>::max()) + "]");
    }
  }
  check_and_copy(x, y, z);

  const int one = 1;
  SETROT(e.azimuth, e.dip, e.rake, e.ratio_minor, e.ratio_vertical, one, one, matrix_);
  radius_squared_ = static_cast<float>(e.radius * e.radius);

  // Bounds on the differences a datum the distance test takes can have. With v the difference
  // vector as formed and R the matrix, the rotated vector as computed is within
  // gamma |R|_F |v| of R v (three products and two sums a row), its squared length within the
  // 32-bit squared radius, so rho below bounds its length; |R v| >= sigma |v| with sigma the
  // smallest singular value of R, 1 / max(1, ratios) for SETROT's rows. Hence
  // |v| <= rho / (sigma - gamma |R|_F), and |R v| <= rho + gamma |R|_F |v| bounds each axis by the
  // length of that row of R^-1. The margins (1e-9 on sigma, 1e-6 on the bounds) cover every
  // rounding made in forming the bounds themselves and in using them.
  //
  // The same rows give the unlimited search its lower bound: a difference of at least g along
  // axis k means |R v| >= g / |row k of R^-1|, and the computed length is within
  // gamma |R|_F |v| <= 1e-8 |R v| of it under the condition below.
  const double largest_ratio = std::max(
      {1.0, static_cast<double>(e.ratio_minor), static_cast<double>(e.ratio_vertical)});
  const double sigma = (1.0 / largest_ratio) * (1.0 - 1.0e-9);
  double norm_squared = 0.0;
  for (const double m : matrix_) norm_squared += m * m;
  const double gamma_norm = 4.0 * unit_roundoff * std::sqrt(norm_squared);
  const double rho =
      std::sqrt(std::max(static_cast<double>(radius_squared_), 0x1.0p-120)) * (1.0 + 0x1.0p-20);
  ball_ = infinity;
  for (double& h : half_extent_) h = infinity;
  for (double& h : reach_) h = infinity;
  if (gamma_norm <= 1.0e-8 * sigma) {
    const bool bounded = std::isfinite(rho);
    if (bounded) ball_ = rho / (sigma - gamma_norm) * (1.0 + 1.0e-6);
    const double rotated = (rho + gamma_norm * ball_) * (1.0 + 1.0e-6);
    // R^-1 by its adjugate; entry (i, j) of R at matrix_[i + 3 j].
    const auto r = [this](int i, int j) { return matrix_[i + 3 * j]; };
    const double det = r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) -
                       r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
                       r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0));
    for (int k = 0; k < 3; ++k) {
      // Row k of R^-1 is column k of the adjugate's transpose: cofactors of column k of R.
      const int a = (k + 1) % 3, b = (k + 2) % 3;
      const double c0 = r(1, a) * r(2, b) - r(1, b) * r(2, a);
      const double c1 = r(2, a) * r(0, b) - r(2, b) * r(0, a);
      const double c2 = r(0, a) * r(1, b) - r(0, b) * r(1, a);
      const double row = std::sqrt(c0 * c0 + c1 * c1 + c2 * c2) / std::abs(det);
      if (std::isfinite(row)) reach_[k] = row * (1.0 + 1.0e-6);
      if (!bounded) continue;
      const double h = row * rotated;
      half_extent_[k] = std::isfinite(h) ? std::min(h, ball_) : ball_;
    }
  }
  build_grid();
  first_duplicate_ = subs::first_duplicate(x_, y_, z_);
}

void NeighbourSearch::check_and_copy(std::span<const double> x, std::span<const double> y,
                                     std::span<const double> z) {
  if (y.size() != x.size()) {
    reject("y.size()", std::to_string(y.size()), "x has " + std::to_string(x.size()));
  }
  if (!z.empty() && z.size() != x.size()) {
    reject("z.size()", std::to_string(z.size()),
           "x has " + std::to_string(x.size()) + " (z may be empty for 2-D data)");
  }
  const std::pair<const char*, std::span<const double>> arrays[] = {{"x", x}, {"y", y}, {"z", z}};
  for (const auto& [name, values] : arrays) {
    for (std::size_t n = 0; n < values.size(); ++n) {
      if (!std::isfinite(values[n])) {
        reject(std::string(name) + "[" + std::to_string(n) + "]", text_of(values[n]),
               "must be finite");
      }
    }
  }
  x_.assign(x.begin(), x.end());
  y_.assign(y.begin(), y.end());
  z_.assign(z.begin(), z.end());
}

void NeighbourSearch::build_grid() {
  const auto n = static_cast<std::int64_t>(x_.size());
  const std::vector<double>* coordinates[3] = {&x_, &y_, &z_};
  const auto z_of = [this](std::size_t d) { return z_.empty() ? 0.0 : z_[d]; };

  // Cells per axis over a robust extent of the data: from the 0.1 % quantile of each coordinate
  // to the 99.9 % one, so that a few data far from the others cannot stretch the cells (what lies
  // beyond falls in the end cells). For a search radius, the cells are sized from the ellipsoid's
  // extent, fewer when the data would not fill them; for an unlimited radius, from the data's
  // density: about one datum a cell, shaped like the ellipsoid's bounding box.
  double low[3] = {0.0, 0.0, 0.0}, high[3] = {0.0, 0.0, 0.0};
  double from[3] = {0.0, 0.0, 0.0}, to[3] = {0.0, 0.0, 0.0};
  std::int64_t cells[3] = {1, 1, 1};
  // The quantiles come from an evenly strided sample, which keeps them cheap for many data; any
  // extent would do for the results.
  const std::int64_t stride = std::max<std::int64_t>(1, n / most_sampled);
  const std::int64_t sampled = n > 0 ? (n - 1) / stride + 1 : 0;
  const std::int64_t beyond = sampled > 0 ? (sampled - 1) / robust_tail : 0;
  std::vector<double> scratch;
  for (int k = 0; k < 3; ++k) {
    if (n == 0) break;
    if (coordinates[k]->empty()) continue;  // 2-D data: z is 0 throughout, one cell
    const auto [lo, hi] = std::minmax_element(coordinates[k]->begin(), coordinates[k]->end());
    low[k] = from[k] = *lo;
    high[k] = to[k] = *hi;
    if (beyond > 0) {
      scratch.clear();
      for (std::int64_t d = 0; d < n; d += stride) {
        scratch.push_back((*coordinates[k])[static_cast<std::size_t>(d)]);
      }
      const auto bottom = scratch.begin() + beyond;
      std::nth_element(scratch.begin(), bottom, scratch.end());
      from[k] = *bottom;
      const auto top = scratch.end() - 1 - beyond;
      std::nth_element(bottom, top, scratch.end());
      to[k] = *top;
    }
    if (unlimited_) continue;
    const double wanted = (to[k] - from[k]) / (cell_fraction_ * half_extent_[k]);
    if (std::isfinite(to[k] - from[k]) && wanted >= 1.0) {
      cells[k] = static_cast<std::int64_t>(
          std::min(std::ceil(wanted), static_cast<double>(most_cells_per_axis)));
    }
  }
  if (unlimited_ && n > 0) {
    // The extent along each axis in units of the ellipsoid's reach there; an edge s of those
    // units gives span_0 span_1 span_2 / s^3 cells (over the axes that have an extent).
    double span[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
      const double w = (to[k] - from[k]) / reach_[k];
      if (std::isfinite(w) && w > 0.0) span[k] = w;
    }
    // Axes too thin for a cell of their own drop out and leave the cells to the others.
    for (int round = 0; round < 3; ++round) {
      double product = 1.0;
      int axes = 0;
      for (const double w : span) {
        if (w > 0.0) {
          product *= w;
          ++axes;
        }
      }
      if (axes == 0) break;
      const double edge = std::pow(product / static_cast<double>(n), 1.0 / axes);
      bool dropped = false;
      for (int k = 0; k < 3; ++k) {
        if (span[k] > 0.0 && span[k] < edge) {
          span[k] = 0.0;
          dropped = true;
        }
      }
      if (dropped) continue;
      for (int k = 0; k < 3; ++k) {
        if (span[k] > 0.0 && edge > 0.0) {
          cells[k] = static_cast<std::int64_t>(
              std::min(std::ceil(span[k] / edge), static_cast<double>(most_cells_per_axis)));
        }
      }
      break;
    }
  }
  const std::int64_t most_cells = std::max<std::int64_t>(1, cells_per_datum * n);
  while (cells[0] * cells[1] * cells[2] > most_cells) {
    const double excess =
        static_cast<double>(cells[0] * cells[1] * cells[2]) / static_cast<double>(most_cells);
    const int split = (cells[0] > 1) + (cells[1] > 1) + (cells[2] > 1);
    const double shrink = std::pow(excess, 1.0 / split) * (1.0 + 1.0e-9);
    for (std::int64_t& c : cells) {
      c = std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(c) / shrink));
    }
  }

  // Each axis and the coordinate range of each of its cells. The cell of a coordinate only
  // grows with it, so cell i starts at the smallest double whose cell is i or more: found by
  // bisection over the doubles from the nominal edge outward.
  for (int k = 0; k < 3; ++k) {
    Axis& axis = axes_[k];
    axis.cells = cells[k];
    axis.origin = from[k];
    axis.scale = cells[k] > 1 ? static_cast<double>(cells[k]) / (to[k] - from[k]) : 0.0;
    const auto m = static_cast<std::size_t>(cells[k]);
    axis.lowest.assign(m, low[k]);
    axis.highest.assign(m, high[k]);
    for (std::size_t i = 1; i < m; ++i) {
      const auto reaches = [&](std::int64_t key) {
        return axis.cell_of(from_ordered_key(key)) >= static_cast<std::int64_t>(i);
      };
      const std::int64_t bottom = ordered_key(-infinity), top = ordered_key(infinity);
      const std::int64_t guess = ordered_key(axis.origin + static_cast<double>(i) / axis.scale);
      // A key below that does not reach cell i and one at or above that does. The distance to
      // the end is unsigned: between two keys it can exceed the largest signed one.
      const auto room = [](std::int64_t from, std::int64_t to) {
        return static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from);
      };
      std::int64_t no = guess, yes = guess;
      for (std::uint64_t step = 1; reaches(no) && no > bottom; step *= 2) {
        yes = no;
        no = room(bottom, no) > step ? no - static_cast<std::int64_t>(step) : bottom;
      }
      for (std::uint64_t step = 1; !reaches(yes) && yes < top; step *= 2) {
        no = yes;
        yes = room(yes, top) > step ? yes + static_cast<std::int64_t>(step) : top;
      }
      while (room(no, yes) > 1) {
        const std::int64_t mid = no + static_cast<std::int64_t>(room(no, yes) / 2);
        (reaches(mid) ? yes : no) = mid;
      }
      axis.lowest[i] = from_ordered_key(yes);
      axis.highest[i - 1] = from_ordered_key(yes - 1);
    }
  }

  // Counting sort by cell, x fastest: linear in the data, and the data of a row of cells along x
  // lie together.
  const std::int64_t cell_count = cells[0] * cells[1] * cells[2];
  std::vector<std::int64_t> cell_of_datum(x_.size());
  cell_start_.assign(static_cast<std::size_t>(cell_count) + 1, 0);
  for (std::size_t d = 0; d < x_.size(); ++d) {
    const std::int64_t c =
        axes_[0].cell_of(x_[d]) +
        cells[0] * (axes_[1].cell_of(y_[d]) + cells[1] * axes_[2].cell_of(z_of(d)));
    cell_of_datum[d] = c;
    ++cell_start_[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t c = 1; c < cell_start_.size(); ++c) cell_start_[c] += cell_start_[c - 1];
  std::vector<std::int64_t> next(cell_start_.begin(), cell_start_.end() - 1);
  sorted_.resize(x_.size());
  for (std::size_t d = 0; d < x_.size(); ++d) {
    const auto p = static_cast<std::size_t>(next[static_cast<std::size_t>(cell_of_datum[d])]++);
    sorted_[p] = {x_[d], y_[d], z_of(d), static_cast<std::int64_t>(d)};
  }
}

NeighbourSearch NeighbourSearch::with_fine_cells() const {
  NeighbourSearch copy = *this;
  if (!unlimited_ && cell_fraction_ != fine_cell_fraction) {
    copy.cell_fraction_ = fine_cell_fraction;
    copy.build_grid();
  }
  return copy;
}

NeighbourSearch NeighbourSearch::with_data_at_location(DataAtLocation at_location) const {
  if (at_location != DataAtLocation::found && at_location != DataAtLocation::left_out) {
    reject("at_location", std::to_string(static_cast<int>(at_location)),
           "is neither found nor left_out");
  }
  NeighbourSearch copy = *this;
  copy.at_location_ = at_location;
  return copy;
}

std::int64_t NeighbourSearch::size() const { return static_cast<std::int64_t>(x_.size()); }
std::span<const double> NeighbourSearch::x() const { return x_; }
std::span<const double> NeighbourSearch::y() const { return y_; }
std::span<const double> NeighbourSearch::z() const { return z_; }
const SearchEllipsoid& NeighbourSearch::ellipsoid() const { return ellipsoid_; }
std::int32_t NeighbourSearch::per_octant() const { return per_octant_; }

void NeighbourSearch::find(const Point& location, std::int64_t max_count,
                           NeighbourResult& result) const {
  const std::pair<const char*, double> coordinates[] = {
      {"location.x", location.x}, {"location.y", location.y}, {"location.z", location.z}};
  for (const auto& [name, value] : coordinates) {
    if (!std::isfinite(value)) reject(name, text_of(value), "must be finite");
  }
  result.indices.clear();
  result.squared_distances.clear();
  result.octants_filled = 0;

  // Indices and distances share one key while the indices fit in 32 bits; beyond, they are
  // gathered apart and sorted together.
  const bool packed = size() <= (std::int64_t{1} << 32);
  if (unlimited_) {
    gather_nearest(location, max_count, packed, result);
  } else {
    gather_within(location, packed, result);
  }
  order_and_limit(location, max_count, packed, result);
}

void NeighbourSearch::find(const Point& location, std::int64_t max_count,
                           std::span<const std::int64_t> hint, NeighbourResult& result) const {
  if (unlimited_ || per_octant_ > 0 || max_count <= 0 ||
      static_cast<std::int64_t>(hint.size()) < max_count || !std::isfinite(location.x) ||
      !std::isfinite(location.y) || !std::isfinite(location.z)) {
    find(location, max_count, result);
    return;
  }
  // The farthest hinted datum, by the arithmetic of the distance test, before result (which hint
  // may be) is cleared.
  const double lx = location.x, ly = location.y, lz = location.z;
  float within = 0.0f;
  for (const std::int64_t i : hint) {
    if (i < 0 || i >= size()) {
      reject("hint", std::to_string(i), "is not an index of the data");
    }
    const auto k = static_cast<std::size_t>(i);
    const double dz = z_.empty() ? 0.0 : z_[k];
    const float d =
        static_cast<float>(detail::squared_length(matrix_, 1, lx - x_[k], ly - y_[k], lz - dz));
    within = std::max(within, d);
  }
  if (!(within < radius_squared_)) {
    find(location, max_count, result);
    return;
  }
  result.indices.clear();
  result.squared_distances.clear();
  result.octants_filled = 0;
  const bool packed = size() <= (std::int64_t{1} << 32);
  // The bounds grow linearly with the bound rho on the rotated length (see the constructor):
  // shrunk by rho's ratio, with a margin for the rounding of that ratio.
  const auto rho_of = [](double squared) {
    return std::sqrt(std::max(squared, 0x1.0p-120)) * (1.0 + 0x1.0p-20);
  };
  const double shrink = std::min(
      1.0, rho_of(within) / rho_of(static_cast<double>(radius_squared_)) * (1.0 + 1.0e-6));
  gather_within(location, packed, within, shrink, result);
  if (static_cast<std::int64_t>(result.indices.size()) < max_count) {
    find(location, max_count, result);
    return;
  }
  order_and_limit(location, max_count, packed, result);
}

void NeighbourSearch::gather_within(const Point& location, bool packed, float limit,
                                    double shrink, NeighbourResult& result) const {
  auto& indices = result.indices;
  auto& distances = result.squared_distances;
  const double lx = location.x, ly = location.y, lz = location.z;
  const bool leave_out = at_location_ == DataAtLocation::left_out;
  const double ball = ball_ * shrink;
  const double half_extent[3] = {half_extent_[0] * shrink, half_extent_[1] * shrink,
                                 half_extent_[2] * shrink};
  const Entry* const data = sorted_.data();
  const auto scan = [&](std::int64_t first, std::int64_t last) {
    if (packed) {
      // Every candidate is written and the count moves on for those taken: no branch on the
      // distance, which random data would mispredict.
      const std::size_t base = indices.size();
      indices.resize(base + static_cast<std::size_t>(last - first));
      std::int64_t* const out = indices.data() + base;
      std::size_t taken = 0;
      for (const Entry* p = data + first; p < data + last; ++p) {
        // By the coordinates, not the distance: a datum a hair away can round to distance 0.
        if (leave_out && p->x == lx && p->y == ly && p->z == lz) continue;
        // SRCHSUPR's arithmetic: the difference location - datum, SQDIST's rotation and sum, one
        // rounding to 32 bits, and <= so that a NaN is never taken.
        const float d =
            static_cast<float>(detail::squared_length(matrix_, 1, lx - p->x, ly - p->y, lz - p->z));
        out[taken] = pack(d, p->index);
        taken += d <= limit ? 1 : 0;
      }
      indices.resize(base + taken);
      return;
    }
    for (const Entry* p = data + first; p < data + last; ++p) {
      if (leave_out && p->x == lx && p->y == ly && p->z == lz) continue;
      const float d =
          static_cast<float>(detail::squared_length(matrix_, 1, lx - p->x, ly - p->y, lz - p->z));
      if (d <= limit) {
        indices.push_back(p->index);
        distances.push_back(d);
      }
    }
  };

  // The rows of cells along x that the bounds leave, each a contiguous run of data; within a
  // row, the x range is what the ball leaves beside the row's gaps along y and z. The search is
  // bound by memory: rows go in batches, so that the counts and then the data of a whole batch
  // are fetched at once rather than one row's after the other's.
  const Axis &ax = axes_[0], &ay = axes_[1], &az = axes_[2];
  const double ball_squared = ball * ball;
  const std::int64_t k_last = az.cell_of(lz + half_extent[2]);
  const std::int64_t j_first = ay.cell_of(ly - half_extent[1]);
  const std::int64_t j_last = ay.cell_of(ly + half_extent[1]);
  constexpr int batch = 32;
  std::int64_t runs[batch][2];  // first cell, one past the last cell; then the data they hold
  int rows = 0;
  const auto scan_batch = [&] {
    for (int r = 0; r < rows; ++r) {
      runs[r][0] = cell_start_[static_cast<std::size_t>(runs[r][0])];
      runs[r][1] = cell_start_[static_cast<std::size_t>(runs[r][1])];
      __builtin_prefetch(sorted_.data() + runs[r][0]);
    }
    for (int r = 0; r < rows; ++r) scan(runs[r][0], runs[r][1]);
    rows = 0;
  };
  for (std::int64_t k = az.cell_of(lz - half_extent[2]); k <= k_last; ++k) {
    const double gz = az.gap(k, lz);
    for (std::int64_t j = j_first; j <= j_last; ++j) {
      const double gy = ay.gap(j, ly);
      const double left = ball_squared - gy * gy - gz * gz;
      if (!(left >= 0.0)) continue;  // NaN: a cell no datum can fall in
      const double w = std::min(std::sqrt(left), half_extent[0]);
      const std::int64_t row = ax.cells * (j + ay.cells * k);
      runs[rows][0] = row + ax.cell_of(lx - w);
      runs[rows][1] = row + ax.cell_of(lx + w) + 1;
      __builtin_prefetch(cell_start_.data() + runs[rows][0]);
      __builtin_prefetch(cell_start_.data() + runs[rows][1]);
      if (++rows == batch) scan_batch();
    }
  }
  scan_batch();
}

void NeighbourSearch::gather_nearest(const Point& location, std::int64_t max_count, bool packed,
                                     NeighbourResult& result) const {
  auto& indices = result.indices;
  auto& distances = result.squared_distances;
  const bool octants = per_octant_ > 0;
  if (!octants && max_count == 0) return;
  const double l[3] = {location.x, location.y, location.z};
  const bool leave_out = at_location_ == DataAtLocation::left_out;
  const Entry* const data = sorted_.data();
  // Every datum visited is a candidate (but those at the location, when they are left out). A
  // squared distance beyond the floats stays infinite; one that is NaN (differences that overflow
  // the doubles) counts as infinite too.
  const auto scan = [&](std::int64_t first_cell, std::int64_t last_cell) {
    const Entry* const end = data + cell_start_[static_cast<std::size_t>(last_cell) + 1];
    for (const Entry* p = data + cell_start_[static_cast<std::size_t>(first_cell)]; p < end; ++p) {
      if (leave_out && p->x == l[0] && p->y == l[1] && p->z == l[2]) continue;
      float d = static_cast<float>(
          detail::squared_length(matrix_, 1, l[0] - p->x, l[1] - p->y, l[2] - p->z));
      if (!(d <= std::numeric_limits<float>::infinity())) d = std::numeric_limits<float>::infinity();
      if (packed) {
        indices.push_back(pack(d, p->index));
      } else {
        indices.push_back(p->index);
        distances.push_back(d);
      }
    }
  };
  // The box of cells visited, lo[k] to hi[k] along axis k; data of a row along x lie together.
  const std::int64_t nx = axes_[0].cells, ny = axes_[1].cells;
  std::int64_t lo[3], hi[3];
  const auto visit = [&](std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1,
                         std::int64_t z0, std::int64_t z1) {
    for (std::int64_t k = z0; k <= z1; ++k) {
      for (std::int64_t j = y0; j <= y1; ++j) scan(nx * (j + ny * k) + x0, nx * (j + ny * k) + x1);
    }
  };
  const bool everything = !octants && (max_count < 0 || max_count >= size());
  for (int k = 0; k < 3; ++k) {
    lo[k] = everything ? 0 : axes_[k].cell_of(l[k]);
    hi[k] = everything ? axes_[k].cells - 1 : lo[k];
  }
  visit(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);

  // Whether the answer is known: every datum not visited has a squared distance of at least
  // bound, so the candidates below the largest float not above it come first, in their final
  // order, whatever lies beyond. Without an octant limit, max_count of them must be there; with
  // one, per_octant of each octant, which makes the octant rule stop within them.
  const auto certain = [&](double bound) {
    auto below = static_cast<float>(bound);
    if (static_cast<double>(below) > bound) below = std::nextafter(below, 0.0f);
    const auto key_below = static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(below)) << 32;
    const auto is_below = [&](std::size_t t) {
      return packed ? indices[t] < key_below : distances[t] < below;
    };
    if (!octants) {
      std::int64_t count = 0;
      for (std::size_t t = 0; t < indices.size(); ++t) count += is_below(t) ? 1 : 0;
      return count >= max_count;
    }
    std::int64_t counters[8] = {};
    for (std::size_t t = 0; t < indices.size(); ++t) {
      if (!is_below(t)) continue;
      const auto i = static_cast<std::size_t>(packed ? indices[t] & 0xFFFFFFFF : indices[t]);
      const double dz = (z_.empty() ? 0.0 : z_[i]) - l[2];
      ++counters[detail::octant_of(x_[i] - l[0], y_[i] - l[1], dz)];
    }
    return std::all_of(std::begin(counters), std::end(counters),
                       [&](std::int64_t c) { return c >= per_octant_; });
  };
  const std::int64_t needed = octants ? 8 * static_cast<std::int64_t>(per_octant_) : max_count;

  // Grow the box one side at a time, always the side nearest in the anisotropic distance, until
  // the answer is known or no cell is left. The check counts every candidate, so it runs only
  // once the candidates have grown by a quarter, or after a round of six sides.
  std::size_t checked = 0;
  int idle = 0;
  for (;;) {
    double nearest = infinity;
    int side = -1;  // 2 k for the low side of axis k, 2 k + 1 for the high side
    for (int k = 0; k < 3; ++k) {
      const Axis& a = axes_[k];
      if (lo[k] > 0) {
        const double g = std::max(l[k] - a.highest[static_cast<std::size_t>(lo[k] - 1)], 0.0);
        if (g / reach_[k] < nearest || side < 0) {
          nearest = g / reach_[k];
          side = 2 * k;
        }
      }
      if (hi[k] < a.cells - 1) {
        const double g = std::max(a.lowest[static_cast<std::size_t>(hi[k] + 1)] - l[k], 0.0);
        if (g / reach_[k] < nearest || side < 0) {
          nearest = g / reach_[k];
          side = 2 * k + 1;
        }
      }
    }
    if (side < 0) return;  // every cell visited
    const std::size_t m = indices.size();
    if (static_cast<std::int64_t>(m) >= needed && (m > checked + checked / 4 || ++idle >= 6)) {
      checked = m;
      idle = 0;
      if (certain(nearest * nearest * (1.0 - 1.0e-6))) return;
    }
    const int k = side / 2;
    const bool up = side % 2 == 1;
    const std::int64_t c = up ? ++hi[k] : --lo[k];
    if (k == 0) visit(c, c, lo[1], hi[1], lo[2], hi[2]);
    if (k == 1) visit(lo[0], hi[0], c, c, lo[2], hi[2]);
    if (k == 2) visit(lo[0], hi[0], lo[1], hi[1], c, c);
  }
}

void NeighbourSearch::order_and_limit(const Point& location, std::int64_t max_count, bool packed,
                                      NeighbourResult& result) const {
  auto& indices = result.indices;
  auto& distances = result.squared_distances;
  const double lx = location.x, ly = location.y, lz = location.z;

  // Nearest first, ties by index. Without an octant limit only the max_count nearest need order.
  const auto found = static_cast<std::int64_t>(indices.size());
  const bool capped = max_count >= 0 && max_count < found;
  if (packed) {
    // The keys are distinct (the index is part of each): any sort gives the same order. A few
    // are put in order by insertion, keeping the nearest max_count; more by selection and sort.
    constexpr std::int64_t few = 32;
    if (found <= few) {
      const std::size_t keep = capped && per_octant_ <= 0 ? static_cast<std::size_t>(max_count)
                                                          : indices.size();
      std::size_t kept = 0;
      for (std::size_t t = 0; t < indices.size(); ++t) {
        const std::int64_t key = indices[t];
        if (kept == keep && (keep == 0 || key > indices[kept - 1])) continue;
        std::size_t i = kept < keep ? kept++ : kept - 1;
        for (; i > 0 && indices[i - 1] > key; --i) indices[i] = indices[i - 1];
        indices[i] = key;
      }
      indices.resize(kept);
    } else {
      if (capped && per_octant_ <= 0) {
        const auto end = indices.begin() + max_count;
        std::nth_element(indices.begin(), end, indices.end());
        indices.resize(static_cast<std::size_t>(max_count));
      }
      std::sort(indices.begin(), indices.end());
    }
    distances.resize(indices.size());
    for (std::size_t t = 0; t < indices.size(); ++t) {
      distances[t] = std::bit_cast<float>(static_cast<std::uint32_t>(indices[t] >> 32));
      indices[t] &= 0xFFFFFFFF;
    }
  } else {
    detail::sort_by_distance_then_index(distances, indices);
  }

  // SRCHSUPR's octant rule on the sorted list: keep the first per_octant of each octant, stop
  // once 8 per_octant are kept; every datum examined counts towards its octant.
  if (per_octant_ > 0) {
    std::int64_t counters[8] = {};
    const std::int64_t cap = 8 * static_cast<std::int64_t>(per_octant_);
    std::size_t kept = 0;
    for (std::size_t t = 0; t < indices.size(); ++t) {
      const auto i = static_cast<std::size_t>(indices[t]);
      const double dz = (z_.empty() ? 0.0 : z_[i]) - lz;
      const int octant = detail::octant_of(x_[i] - lx, y_[i] - ly, dz);
      if (++counters[octant] <= per_octant_) {
        indices[kept] = indices[t];
        distances[kept] = distances[t];
        ++kept;
        if (static_cast<std::int64_t>(kept) >= cap) break;
      }
    }
    indices.resize(kept);
    distances.resize(kept);
    for (const std::int64_t c : counters) result.octants_filled += c > 0 ? 1 : 0;
  }
  if (max_count >= 0 && static_cast<std::int64_t>(indices.size()) > max_count) {
    indices.resize(static_cast<std::size_t>(max_count));
    distances.resize(static_cast<std::size_t>(max_count));
  }
}

}  // namespace subs
