// Simple and ordinary kriging at points and on a regular grid, with the model's batch forms, the
// neighbour search and the library's KSOL solver.
//
// Nothing here is silently wrong: values that are not finite, data at one location (unless
// merged) and an empty data set are refused with std::invalid_argument; a node left unestimated
// is NaN with a status saying why, and the grid and point calls count the nodes of each status.
// Covariances use ZeroSeparation::exact, so the results do not depend on the unit of length.
//
// Thread safety: every function here only reads the model, the search and the values; any number
// may run at once, each call with its own output arrays and its own KrigingWorkspace. krige_grid
// and krige_points split their work over `threads` std::threads themselves; the results are the
// same bits for any number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "duplicates.h"
#include "model.h"
#include "neighbour_search.h"
#include "point.h"

namespace subs {

enum class KrigingKind {
  simple,    // with a known mean
  ordinary,  // weights that sum to 1, the mean unknown
};

// What to do with data at one location (all three coordinates equal), which make every system
// that holds two of them singular.
enum class Duplicates {
  refuse,  // std::invalid_argument naming the first pair and its location
  merge,   // krige from the data with each such group merged into one datum, their mean value
};

struct KrigingOptions {
  KrigingKind kind = KrigingKind::ordinary;
  double mean = 0.0;             // simple kriging only
  std::int64_t min_data = 1;     // fewer neighbours found: the node is left unestimated (NaN)
  std::int64_t max_data = 16;    // the nearest max_data of the data found
  Duplicates duplicates = Duplicates::refuse;
};

// Why a node has, or has not, an estimate.
enum class KrigingStatus : std::int32_t {
  estimated,     // estimate and variance hold the kriging result
  too_few_data,  // fewer than min_data neighbours within the search ellipsoid
  singular,      // KSOL found a pivot below its tolerance
  unusable,      // solved, but the 32-bit covariances leave the weights without meaning
};

// The nodes of one krige_grid or krige_points call by status: every node left NaN is counted
// under the reason. estimated + unestimated() is the number of nodes.
struct KrigingSummary {
  std::int64_t estimated = 0;
  std::int64_t too_few_data = 0;
  std::int64_t singular = 0;
  std::int64_t unusable = 0;
  std::int64_t unestimated() const { return too_few_data + singular + unusable; }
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

// One estimate. Unless status is estimated, estimate and variance are NaN.
struct KrigingEstimate {
  double estimate = 0.0;
  double variance = 0.0;
  std::int64_t data_used = 0;
  KrigingStatus status = KrigingStatus::estimated;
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
  // weights are empty. With Duplicates::merge on data that have duplicates the indices are into
  // the merged data, in the order merge_duplicates gives them (first appearance).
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
  std::vector<double> right_side_;   // reduced in place by the solver; then the probe column
  std::vector<double> solution_;     // the weights, then the multiplier; then A^-1 of the probe
  std::vector<double> column_sums_;  // for the system's 1-norm
  std::size_t weight_count_ = 0;
  double lagrange_ = 0.0;

  // What a run of nodes carries from node to node (krige_grid and krige_points only; krige_point
  // starts afresh): the covariances among the neighbours of the last system built, and that
  // system's factors, so that a node whose neighbours were there before takes their covariances,
  // and one with the very same neighbours in the same order its factors, instead of forming them
  // again. Only values the same computation would give again are kept, so the results keep
  // their bits.
  bool carry_ = false;
  std::vector<std::int64_t> carried_indices_;  // the neighbours of the carried system, in order
  // Their covariances before the scaling, the full symmetric m x m matrix row by row (m of them),
  // and the next node's, then swapped in.
  std::vector<double> carried_;
  std::vector<double> carried_next_;
  std::vector<std::int32_t> carried_position_;  // per neighbour: its carried place, or -1
  // The places of the carried neighbours by index: open addressing, a power of two of slots
  // (index, place), an empty slot's index -1.
  std::vector<std::pair<std::int64_t, std::int32_t>> carried_slots_;
  int carried_shift_ = 64;
  // The separations of the pairs not carried, their covariances and their places in the matrix.
  std::vector<float> pair_x_, pair_y_, pair_z_;
  std::vector<double> pair_values_;
  std::vector<std::size_t> pair_at_;
  // KSOL's triangulated copy of the carried system, with its flag, the solution of the probe
  // column and the system's 1-norm; valid only while it belongs to carried_indices_.
  bool factors_valid_ = false;
  int factors_flag_ = 0;
  std::vector<double> factors_;
  std::vector<double> probe_solution_;
  double factors_norm_ = 0.0;
};

// Kriging at one location. values[i] belongs to datum i of the search. Throws
// std::invalid_argument naming the argument when values.size() differs from search.size(), the
// search holds no data, a value is not finite ("values[17] = nan is not finite", the first such),
// the search has two data at one location and options.duplicates is refuse (naming the first
// pair, see first_duplicate, with its coordinates), the location is not finite or an option is out
// of range (a kind that is neither simple nor ordinary, min_data < 1, max_data < min_data, a
// system of more than 2^31 - 1 equations, for simple kriging a mean that is not finite, or a
// duplicates rule that is neither). The values are checked on every call, in time linear in the
// data.
//
// With Duplicates::merge and a search that has duplicates, the call builds the merged data
// (merge_duplicates) and a search over them with the same ellipsoid and octant limit, and krige
// from those: every krige_point call does so again. For many calls, merge once with
// merge_duplicates, build one search over the merged data and krige from it; krige_grid and
// krige_points merge once per call.
//
// The neighbours are search.find(location, max_data). The covariances are the model's under
// ZeroSeparation::exact: only a datum exactly at the location, or two data at one location, count
// as zero separation, whatever the unit of length. The location is left unestimated (estimate and
// variance NaN, data_used the count found) with status
//   too_few_data  fewer than min_data neighbours;
//   singular      KSOL finds the system singular. Its pivot test (1e-7 in magnitude) is made on
//                 the system with its covariances scaled by the power of two that brings the sill
//                 into [1, 2), so it holds in any units of the data; the scaling is exact;
//   unusable      the system is solved, but its conditioning leaves the weights meaningless: the
//                 covariances are 32-bit, each off by up to 2^-24 of itself, and the first-order
//                 error this makes in the weights, ||A^-1|| 2^-24 (||c|| + ||A|| ||w||) in the
//                 1-norm with ||A^-1|| estimated from a second right-hand side solved with the
//                 same factors, exceeds 1e-2, so that the estimate could be off by a hundredth
//                 of the data's spread and the variance by a hundredth of the sill. A Gaussian
//                 structure without a nugget effect does this on clustered data; a small nugget
//                 (a hundredth of the sill) avoids it.
// Otherwise status is estimated, data_used that count and
//   simple:   estimate = mean + sum w_i (values_i - mean), variance = sill - sum w_i c_i
//   ordinary: estimate = sum w_i values_i,                 variance = sill - sum w_i c_i - mu
// with c_i = model.covariance(location, datum i, ZeroSeparation::exact) and the sums in 64-bit
// reals in the order of the neighbours. Simple kriging from a single datum is one equation, which
// KSOL leaves to its caller: it is solved here with KSOL's test and arithmetic
// (w = c * (1 / C) if |C| >= 1e-7, scaled), and checked as above.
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
// Returns the count of the window's nodes by status.
KrigingSummary krige_grid(const Model& model, const NeighbourSearch& search,
                          std::span<const double> values, const Grid& grid,
                          const GridWindow& window, const KrigingOptions& options,
                          std::span<double> estimate, std::span<double> variance,
                          int threads = 0);
KrigingSummary krige_grid(const Model& model, const NeighbourSearch& search,
                          std::span<const double> values, const Grid& grid,
                          const KrigingOptions& options, std::span<double> estimate,
                          std::span<double> variance, int threads = 0);

// Kriging at each of the locations, as krige_point; estimate and variance have one entry per
// location. Throws as krige_grid does, and for a location that is not finite. Returns the count
// of the locations by status.
KrigingSummary krige_points(const Model& model, const NeighbourSearch& search,
                            std::span<const double> values, std::span<const Point> locations,
                            const KrigingOptions& options, std::span<double> estimate,
                            std::span<double> variance, int threads = 0);

// Where krige_points writes each location's neighbours and weights: rows of `width` entries, the
// row of location i at i * width. A row holds the neighbours used (indices into the data, nearest
// first; with Duplicates::merge into merge_duplicates' order), then -1, and their weights, then
// 0; a location left unestimated keeps the neighbours found and has NaN weights. A location never
// has more neighbours than min(max_data, data count), the width that loses none.
struct KrigingWeightRows {
  std::span<std::int64_t> neighbours;
  std::span<double> weights;
  std::int64_t width = 0;
};

// As krige_points, the same bits, and the neighbours and weights of every location into rows.
// Throws as krige_points does, and when a width below 0 or rows of the wrong size are given
// (each span must hold locations.size() * width entries).
KrigingSummary krige_points(const Model& model, const NeighbourSearch& search,
                            std::span<const double> values, std::span<const Point> locations,
                            const KrigingOptions& options, std::span<double> estimate,
                            std::span<double> variance, const KrigingWeightRows& rows,
                            int threads = 0);

}  // namespace subs
