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

#include "model.h"
#include "neighbour_search.h"
#include "point.h"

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

namespace detail {
struct KrigingNode;  // the per-node work, in kriging.cpp
}

// Scratch space of one thread: the neighbours, the system and its solution. After a first call of
// a given size, later calls allocate nothing (the arrays only ever grow).
class KrigingWorkspace {
 public:
  KrigingWorkspace();
  // The neighbours (indices into the data, nearest first) and their weights from the last
  // krige_point call. After a location left unestimated the neighbours are those found and the
  // weights are empty.
  std::span<const std::int64_t> neighbours() const;
  std::span<const double> weights() const;
  // The Lagrange multiplier mu of the last ordinary kriging system, C w + mu 1 = c with
  // sum w = 1, so that the variance is sill - sum w c - mu (0 for simple kriging and for a
  // location left unestimated).
  double lagrange_multiplier() const;

 private:
  friend struct detail::KrigingNode;
  NeighbourResult found_;
  std::vector<Point> points_;        // the neighbours' coordinates
  std::vector<double> packed_;       // the system's upper triangle, column by column
  std::vector<double> covariances_;  // neighbour to location, kept for the variance
  std::vector<double> right_side_;   // reduced in place by the solver
  std::vector<double> solution_;     // the weights, then the multiplier
  std::size_t weight_count_ = 0;
  double lagrange_ = 0.0;
};

// Kriging at one location. values[i] belongs to datum i of the search. Throws
// std::invalid_argument naming the argument when values.size() differs from search.size(), the
// location is not finite or an option is out of range (a kind that is neither simple nor
// ordinary, min_data < 1, max_data < min_data, a system of more than 2^31 - 1 equations, or for
// simple kriging a mean that is not finite).
//
// The neighbours are search.find(location, max_data); fewer than min_data of them, or a system
// that KSOL finds singular, leave the location unestimated: estimate and variance NaN, data_used
// the count found. KSOL's pivot test (1e-7 in magnitude) is made on the system with its
// covariances scaled by the power of two that brings the sill into [1, 2), so it holds in any
// units of the data; the scaling is exact. Otherwise data_used is that count and
//   simple:   estimate = mean + sum w_i (values_i - mean), variance = sill - sum w_i c_i
//   ordinary: estimate = sum w_i values_i,                 variance = sill - sum w_i c_i - mu
// with c_i = model.covariance(location, datum i) and the sums in 64-bit reals in the order of the
// neighbours. Simple kriging from a single datum is one equation, which KSOL leaves to its caller:
// it is solved here with KSOL's test and arithmetic (w = c * (1 / C) if |C| >= 1e-7, scaled).
KrigingEstimate krige_point(const Model& model, const NeighbourSearch& search,
                            std::span<const double> values, const Point& location,
                            const KrigingOptions& options, KrigingWorkspace& workspace);

// Kriging of every node of the window of the grid, each node exactly as krige_point would krige
// it, so a window gives the same values as the same nodes of the whole grid. estimate and variance
// hold the window's nodes, x fastest, and must each have that many entries. The nodes lie at
// origin + i * spacing, formed in 64-bit reals. threads: 0 = every core
// (std::thread::hardware_concurrency()); the nodes are handed out to the threads in runs of
// consecutive nodes, and the results do not depend on the split.
// Throws std::invalid_argument naming the argument for what krige_point refuses, a count below 1,
// a spacing or origin that is not finite, a spacing of 0 or less, a window bound outside
// 0 <= begin <= end <= count (end -1: the count), an output of the wrong size and threads < 0.
void krige_grid(const Model& model, const NeighbourSearch& search, std::span<const double> values,
                const Grid& grid, const GridWindow& window, const KrigingOptions& options,
                std::span<double> estimate, std::span<double> variance, int threads = 0);
void krige_grid(const Model& model, const NeighbourSearch& search, std::span<const double> values,
                const Grid& grid, const KrigingOptions& options, std::span<double> estimate,
                std::span<double> variance, int threads = 0);

// Kriging at each of the locations, as krige_point; estimate and variance have one entry per
// location. Throws as krige_grid does, and for a location that is not finite.
void krige_points(const Model& model, const NeighbourSearch& search,
                  std::span<const double> values, std::span<const Point> locations,
                  const KrigingOptions& options, std::span<double> estimate,
                  std::span<double> variance, int threads = 0);

}  // namespace subs
