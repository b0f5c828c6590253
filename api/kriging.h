// Simple and ordinary kriging at points and on a regular grid, with the model's batch forms, the
// neighbour search and the library's KSOL solver.
//
// Thread safety: every function here only reads the model, the search and the values; any number
// may run at once, each call with its own output arrays and its own KrigingWorkspace. krige_grid
// and krige_points split their work over `threads` std::threads themselves; the results are the
// same bits for any number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "api/model.h"
#include "api/neighbour_search.h"
#include "api/point.h"

namespace subs {

enum class KrigingKind {
  simple,    // with a known mean
  ordinary,  // weights that sum to 1, the mean unknown
};

struct KrigingOptions {
  KrigingKind kind = KrigingKind::ordinary;
  double mean = 0.0;             // simple kriging only
  std::int64_t min_data = 1;     // fewer neighbours found: the node is left unestimated (NaN)
  std::int64_t max_data = 16;    // the nearest max_data of the data found
};

// A regular grid: node (ix, iy, iz), each from 0, lies at origin + (ix dx, iy dy, iz dz). Nodes are
// stored with x fastest: index ix + nx (iy + ny iz).
struct Grid {
  Point origin;
  double spacing_x = 1.0, spacing_y = 1.0, spacing_z = 1.0;
  std::int64_t nx = 1, ny = 1, nz = 1;
};

// A window of a grid: the nodes with x_begin <= ix < x_end, and so on. The default is the whole
// grid (an end of -1 stands for the grid's count on that axis).
struct GridWindow {
  std::int64_t x_begin = 0, x_end = -1;
  std::int64_t y_begin = 0, y_end = -1;
  std::int64_t z_begin = 0, z_end = -1;
};

// One estimate. Without enough data, or with a singular system, estimate and variance are NaN.
struct KrigingEstimate {
  double estimate = 0.0;
  double variance = 0.0;
  std::int64_t data_used = 0;
};

// Scratch space of one thread: the neighbours, the system and its solution. After a first call of
// a given size, later calls allocate nothing.
class KrigingWorkspace {
 public:
  KrigingWorkspace();
  // The neighbours (indices into the data) and their weights from the last krige_point call.
  std::span<const std::int64_t> neighbours() const;
  std::span<const double> weights() const;
  // The Lagrange multiplier of the last ordinary kriging system (0 for simple kriging).
  double lagrange_multiplier() const;
};

// Kriging at one location. values[i] belongs to datum i of the search. Throws
// std::invalid_argument naming the argument when values.size() differs from search.size() or an
// option is out of range (min_data < 1, max_data < min_data, a mean that is not finite).
KrigingEstimate krige_point(const Model& model, const NeighbourSearch& search,
                            std::span<const double> values, const Point& location,
                            const KrigingOptions& options, KrigingWorkspace& workspace);

// Kriging of every node of the window of the grid. estimate and variance hold the window's nodes,
// x fastest, and must each have that many entries. threads: 0 = every core.
void krige_grid(const Model& model, const NeighbourSearch& search, std::span<const double> values,
                const Grid& grid, const GridWindow& window, const KrigingOptions& options,
                std::span<double> estimate, std::span<double> variance, int threads = 0);
void krige_grid(const Model& model, const NeighbourSearch& search, std::span<const double> values,
                const Grid& grid, const KrigingOptions& options, std::span<double> estimate,
                std::span<double> variance, int threads = 0);

// Kriging at each of the locations; estimate and variance have one entry per location.
void krige_points(const Model& model, const NeighbourSearch& search,
                  std::span<const double> values, std::span<const Point> locations,
                  const KrigingOptions& options, std::span<double> estimate,
                  std::span<double> variance, int threads = 0);

}  // namespace subs
