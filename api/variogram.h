// Experimental variograms of data: scattered data in 1, 2 or 3 dimensions along any number of
// directions, and values on a regular grid along node steps.
//
// Only pairs closer than the last bin's upper edge are ever visited, so the memory grows with the
// data and the bins, never with the pairs. Sums are formed in 64-bit reals in a fixed order: the
// results are the same bits for any number of threads.
//
// Thread safety: the functions only read their arguments; any number may run at once. Each call
// splits its own work over `threads` std::threads (0 = every core).
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "kriging.h"

namespace subs {

// What is measured for the pairs (t, h) of a bin, tail value t and head value h:
//   semivariogram:        sum (h - t)^2 / (2 n)
//   robust:               (sum |h - t|^(1/2) / n)^4 / (2 (0.457 + 0.494 / n)), the estimator of
//                         Cressie and Hawkins
//   covariance:           sum t h / n - m_t m_h, with m_t and m_h the tail and head means of the
//                         bin's pairs
//   correlogram:          the covariance / (s_t s_h), with s_t and s_h the standard deviations of
//                         the bin's tail and head values
//   cross_semivariogram:  sum (h - t) (h' - t') / (2 n), with ' the second variable at the same
//                         data
enum class VariogramMeasure {
  semivariogram,
  robust,
  covariance,
  correlogram,
  cross_semivariogram,
};

// A direction of an experimental variogram. Its line has the unit vector
// u = (sin azimuth cos dip, cos azimuth cos dip, sin dip); e_h = (cos azimuth, -sin azimuth, 0) is
// u's horizontal normal and e_v = (-sin azimuth sin dip, -cos azimuth sin dip, cos dip) its normal
// in the vertical plane through u (up for a horizontal direction). A pair's separation s (head -
// tail) has the components a = |s.u|, b = |s.e_h| and c = |s.e_v|, and belongs to the direction
// when
//   - the azimuth angle atan(b / a), between the line and s's projection on the plane of u and
//     e_h (the plan, for a horizontal direction), is within azimuth_tolerance;
//   - the dip angle atan(c / sqrt(a^2 + b^2)), between s and that plane, is within dip_tolerance;
//   - b <= horizontal_bandwidth and c <= vertical_bandwidth (the distances off the line).
// A tolerance of 90 or more takes every pair in that sense (90 and 90: omnidirectional). A bound
// met to within 1e-12 of the separation's length counts as met, so that a pair lying exactly on a
// tolerance angle or at a bandwidth is taken despite the rounding of the sines and cosines.
// A pair is taken once, with s or -s, whichever has s.u > 0: its tail is the datum behind the
// other along u. For s.u = 0 the tail is the datum that comes first in the data.
// The angles are those of the model (docs/conventions.md): azimuth clockwise from north (+y), dip
// positive toward +z, in degrees; sines and cosines of multiples of 90 degrees are exact.
struct VariogramDirection {
  float azimuth = 0.0f;
  float dip = 0.0f;
  float azimuth_tolerance = 90.0f;
  float dip_tolerance = 90.0f;
  double horizontal_bandwidth = std::numeric_limits<double>::infinity();
  double vertical_bandwidth = std::numeric_limits<double>::infinity();
};

// The lag bins: bin l holds the pairs with lower[l] <= distance < upper[l] (the last bin's upper
// edge included too). Bins may overlap (a tolerance above half the spacing) and a pair then counts
// in every bin that holds it.
struct LagBins {
  std::vector<double> lower, upper;

  // count bins centred at l * spacing, l = 0 .. count - 1, each reaching tolerance either side
  // (tolerance < 0: half the spacing); bin 0 starts at 0. Throws std::invalid_argument naming the
  // argument for a count below 1, a spacing that is not positive and finite, or a tolerance that
  // is not finite.
  static LagBins regular(std::int64_t count, double spacing, double tolerance = -1.0);
  // Bins between consecutive edges: edges.size() - 1 bins. Throws for fewer than two edges, an
  // edge that is negative or not finite, or edges that do not increase.
  static LagBins from_edges(std::span<const double> edges);

  std::int64_t size() const { return static_cast<std::int64_t>(lower.size()); }
};

// The experimental variogram of every direction and bin, direction d and bin l at d * lags + l.
struct ExperimentalVariogram {
  std::int64_t directions = 0;
  std::int64_t lags = 0;
  std::vector<std::int64_t> pairs;   // the number of pairs
  std::vector<double> distance;      // their mean separation (NaN without pairs)
  std::vector<double> value;         // the measure (NaN without pairs, or where it is undefined)
  std::vector<double> tail_mean;     // the mean of the pairs' tail values
  std::vector<double> head_mean;     // the mean of the pairs' head values

  std::size_t at(std::int64_t direction, std::int64_t lag) const {
    return static_cast<std::size_t>(direction * lags + lag);
  }
};

// The experimental variogram of scattered data. x, y and z hold the coordinates (y and z empty for
// 1-D data, z empty for 2-D data: the missing coordinates are 0); values the variable, and
// second_values the second variable of the cross-semivariogram (empty for the other measures).
// Throws std::invalid_argument naming the argument for arrays of unequal length (z without y
// included), a coordinate or value that is not finite (naming the first index), no directions, a
// direction whose angles or tolerances are not finite, a negative tolerance, a bandwidth that is
// NaN or negative, bins that LagBins would not build (no bins, lower and upper of unequal length,
// an edge not finite, a lower edge below 0 or an upper edge below its lower), second_values given
// or missing against the measure, and threads < 0.
//
// The data are sorted into cells at least as wide as the largest upper edge (wider where the
// data are sparse over a wide extent, so that there are never many more cells than data), and
// each datum is paired with those of its own and the neighbouring cells only.
ExperimentalVariogram experimental_variogram(std::span<const double> x, std::span<const double> y,
                                             std::span<const double> z,
                                             std::span<const double> values,
                                             std::span<const VariogramDirection> directions,
                                             const LagBins& bins, VariogramMeasure measure,
                                             std::span<const double> second_values = {},
                                             int threads = 0);

// A direction on a grid: one step of (x, y, z) nodes; lag l (1 .. nlag) pairs node i with node
// i + l * step.
struct GridStep {
  std::int64_t x = 1, y = 0, z = 0;
};

// The experimental variogram of values on a regular grid (x fastest, as krige_grid writes them;
// NaN = no value at that node; for the cross-semivariogram a NaN in either variable), for nlag
// lags of each step: bin l - 1 holds lag l, node i the tail and node i + l * step the head. The
// distance is the lag's length from the grid's spacings; the grid's origin plays no part. Throws std::invalid_argument naming the argument for
// a grid count below 1 or a spacing that is not positive and finite, values of the wrong size, a
// value that is infinite, no steps, a step of (0, 0, 0), nlag below 1, second_values given or
// missing against the measure, and threads < 0.
ExperimentalVariogram experimental_variogram_grid(const Grid& grid, std::span<const double> values,
                                                  std::span<const GridStep> steps,
                                                  std::int64_t nlag, VariogramMeasure measure,
                                                  std::span<const double> second_values = {},
                                                  int threads = 0);

}  // namespace subs
