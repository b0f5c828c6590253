/*
 * Checks the experimental variogram of scattered data against a direct double loop over pairs, and
 * the grid form against the scattered form. scatter makes repeatable data, run hands them to the
 * library, brute_force recomputes the result independently, and expect_same compares the two:
 * counts exactly, averages within a tolerance. The remaining tests use tiny inputs with known
 * answers: boundaries of angles and bins, tail and head order, thread counts, refused arguments
 * and steps longer than the grid. Results are flat arrays with the lags of one direction side by
 * side, so direction k and lag l sit at k * lags + l.
 */
#include "api/variogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scattered_data.h"

namespace {

using subs::ExperimentalVariogram;
using subs::Grid;
using subs::GridStep;
using subs::LagBins;
using subs::VariogramDirection;
using subs::VariogramMeasure;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The loops over measures take their cases from here, so a measure added to the enumeration is
// compared only once it is listed here and has a case in brute_force's switch.
constexpr VariogramMeasure all_measures[] = {
    VariogramMeasure::semivariogram, VariogramMeasure::robust, VariogramMeasure::covariance,
    VariogramMeasure::correlogram, VariogramMeasure::cross_semivariogram};

// second runs parallel to the inherited values: second[i] belongs to the same datum as values[i].
struct Data : testsupport::ScatteredData {
  std::vector<double> second;
};

// Values with a trend and noise, a second variable correlated with them, over [0, 50]^2 (and
// [0, 10] in z for 3-D).
Data scatter(int count, int dimensions, unsigned seed) {
  // The noise draws from the generator that the support function passes in, so the seed alone
  // fixes the positions, the values and the second variable.
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> second;
  testsupport::ScatteredData d =
      testsupport::scatter(count, seed, {.dimensions = dimensions, .extent = 50.0},
                           [&](std::mt19937& gen, double x, double y, double) {
                             const double v = std::sin(x / 7.0) + y / 20.0 + noise(gen);
                             // Filled as a side effect of computing the value, so second lines up
                             // with values only as long as this lambda runs once per datum, in
                             // index order. The factor 0.5 correlates the two variables; the
                             // separate noise keeps the cross measure from being a mere multiple
                             // of the semivariogram.
                             second.push_back(0.5 * v + noise(gen));
                             return v;
                           });
  return Data{std::move(d), std::move(second)};
}

// The library refuses second values for a measure that does not use them, so the other measures
// must get an empty span. The span returned for the cross measure views d.second, and d has to
// outlive it.
std::span<const double> second_for(const Data& d, VariogramMeasure m) {
  if (m == VariogramMeasure::cross_semivariogram) return d.second;
  return {};
}

// The variogram of every pair i < j, as plainly as it can be written: the angles from atan2 in
// degrees, the measures from the list of each bin's pairs.
ExperimentalVariogram brute_force(const Data& data, const std::vector<VariogramDirection>& dirs,
                                  const LagBins& bins, VariogramMeasure measure) {
  // One pair as a bin sees it: its distance, then the tail and head values of the first variable
  // and of the second.
  struct Pair {
    double d, t, h, t2, h2;
  };
  const std::size_t n = data.x.size();
  const auto L = static_cast<std::size_t>(bins.size());
  // One list for each direction and lag, direction first. The results are pushed in this order
  // below, which makes them comparable element by element with the library's.
  std::vector<std::vector<Pair>> found(dirs.size() * L);
  // A coordinate the data do not have is an empty vector and counts as 0, so one formula serves
  // 1-D, 2-D and 3-D.
  const auto at = [](const std::vector<double>& a, std::size_t i) { return a.empty() ? 0.0 : a[i]; };
  const double r = std::numbers::pi / 180.0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double sx = data.x[j] - data.x[i], sy = at(data.y, j) - at(data.y, i),
                   sz = at(data.z, j) - at(data.z, i);
      const double dist = std::sqrt(sx * sx + sy * sy + sz * sz);
      for (std::size_t k = 0; k < dirs.size(); ++k) {
        const VariogramDirection& v = dirs[k];
        const double az = v.azimuth * r, dip = v.dip * r;
        // The separation in the direction's own axes: a along it, b across it in plan, c across it
        // in the dipping plane's normal. Azimuth turns clockwise from y and a positive dip points
        // up z: at azimuth 90 and dip 0, a separation (3, 1, 0) gives a = 3, b = 1, c = 0.
        double a = sx * std::sin(az) * std::cos(dip) + sy * std::cos(az) * std::cos(dip) +
                   sz * std::sin(dip);
        const double b = std::fabs(sx * std::cos(az) - sy * std::sin(az));
        const double c = std::fabs(-sx * std::sin(az) * std::sin(dip) -
                                   sy * std::cos(az) * std::sin(dip) + sz * std::cos(dip));
        // A pair is taken along the line in either sense, so the sign of a is kept here before it
        // is dropped. It decides only which datum is the tail; an a of exactly 0 keeps the first
        // datum as tail.
        const bool reversed = a < 0.0;
        a = std::fabs(a);
        // With a folded to be non-negative, plan lies between 0 and 90 degrees. The dip deviation
        // is measured against the whole plan length hypot(a, b), not against a, so an offset
        // across the direction in plan does not add to it: a = 0, b = sqrt(3), c = 1 gives 30
        // degrees, not 90.
        const double plan = std::atan2(b, a) / r, out = std::atan2(c, std::hypot(a, b)) / r;
        // A tolerance of 90 or more accepts any angle. Skipping the comparison keeps a
        // perpendicular pair whose angle, converted to degrees, might round to just over 90.
        if (v.azimuth_tolerance < 90.0f && plan > v.azimuth_tolerance) continue;
        if (v.dip_tolerance < 90.0f && out > v.dip_tolerance) continue;
        if (b > v.horizontal_bandwidth || c > v.vertical_bandwidth) continue;
        const std::size_t t = reversed ? j : i, h = reversed ? i : j;
        for (std::size_t l = 0; l < L; ++l) {
          const bool last = l + 1 == L;
          // Bins are closed below and open above, except the last, which also takes its upper
          // edge. With edges 0, 1, 2 a distance of 1 belongs to bin 1 and a distance of 2 to bin 1
          // as well. The loop goes on after a hit because overlapping bins may each take the same
          // pair.
          if (dist >= bins.lower[l] && (dist < bins.upper[l] || (last && dist == bins.upper[l]))) {
            found[k * L + l].push_back({dist, data.values[t], data.values[h], data.second[t],
                                        data.second[h]});
          }
        }
      }
    }
  }
  ExperimentalVariogram e;
  e.directions = static_cast<std::int64_t>(dirs.size());
  e.lags = bins.size();
  for (const std::vector<Pair>& ps : found) {
    const double m = static_cast<double>(ps.size());
    double d = 0, t = 0, h = 0;
    for (const Pair& p : ps) d += p.d, t += p.t, h += p.h;
    // An empty bin makes these 0 / 0, a NaN that is harmless in floating point: the second loop
    // then has nothing to visit, and the pushes below test for emptiness themselves.
    const double mt = t / m, mh = h / m;
    double sq = 0, root = 0, th = 0, tt = 0, hh = 0, cross = 0;
    for (const Pair& p : ps) {
      sq += (p.h - p.t) * (p.h - p.t);
      // The robust measure averages square roots of absolute differences and raises the mean to
      // the fourth power, with a correction that depends on the count. One pair differing by 4
      // gives root = 2 and 16 / (2 * 0.951), about 8.41, where the semivariogram gives 8.
      root += std::sqrt(std::fabs(p.h - p.t));
      // Centred on the means of this bin's own tails and heads, not on the mean of the data. Those
      // means must be complete first, hence the two passes over the pairs.
      th += (p.t - mt) * (p.h - mh);
      tt += (p.t - mt) * (p.t - mt);
      hh += (p.h - mh) * (p.h - mh);
      cross += (p.h - p.t) * (p.h2 - p.t2);
    }
    // Stays NaN for a bin without pairs, so that "no pairs" cannot be mistaken for a variogram of
    // 0.
    double value = nan;
    if (!ps.empty()) {
      switch (measure) {
        case VariogramMeasure::semivariogram: value = sq / (2 * m); break;
        case VariogramMeasure::robust:
          value = std::pow(root / m, 4) / (2 * (0.457 + 0.494 / m));
          break;
        case VariogramMeasure::covariance: value = th / m; break;
        // The division by m cancels between covariance and standard deviations, so the plain sums
        // suffice. A bin with a single pair has no spread about its own means and gives 0 / 0,
        // NaN.
        case VariogramMeasure::correlogram: value = th / std::sqrt(tt * hh); break;
        case VariogramMeasure::cross_semivariogram: value = cross / (2 * m); break;
      }
    }
    e.pairs.push_back(static_cast<std::int64_t>(ps.size()));
    e.distance.push_back(ps.empty() ? nan : d / m);
    e.value.push_back(value);
    e.tail_mean.push_back(ps.empty() ? nan : mt);
    e.head_mean.push_back(ps.empty() ? nan : mh);
  }
  return e;
}

// b is the reference: where it is NaN, a must be NaN too, and a NaN in a where b is a number fails
// the comparison. The size check comes first because the loop indexes both vectors by a's length;
// a failed ASSERT leaves this helper only, and the calling test goes on.
void expect_near(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::isnan(b[k])) {
      EXPECT_TRUE(std::isnan(a[k])) << what << "[" << k << "] = " << a[k];
    } else {
      // Sums of a few thousand terms in another order and with another centring: 1e-9 of the
      // values' scale (about 1) is far above their rounding and far below any fault.
      EXPECT_NEAR(a[k], b[k], 1e-9 * std::fmax(1.0, std::fabs(b[k]))) << what << "[" << k << "]";
    }
  }
}

// Pair counts are integers and must agree exactly: one pair put on the wrong side of a boundary
// shows here, even where it would hardly move an average.
void expect_same(const ExperimentalVariogram& got, const ExperimentalVariogram& want) {
  ASSERT_EQ(got.directions, want.directions);
  ASSERT_EQ(got.lags, want.lags);
  EXPECT_EQ(got.pairs, want.pairs);
  expect_near(got.distance, want.distance, "distance");
  expect_near(got.value, want.value, "value");
  expect_near(got.tail_mean, want.tail_mean, "tail_mean");
  expect_near(got.head_mean, want.head_mean, "head_mean");
}

// Passes the second variable only for the measure that takes it, so callers can loop over measures
// with one and the same data.
ExperimentalVariogram run(const Data& d, const std::vector<VariogramDirection>& dirs,
                          const LagBins& bins, VariogramMeasure m, int threads = 0) {
  return subs::experimental_variogram(d.x, d.y, d.z, d.values, dirs, bins, m, second_for(d, m),
                                      threads);
}

TEST(ExperimentalVariogram, EveryMeasureMatchesAllPairsIn1D2DAnd3D) {
  struct Case {
    int dimensions;
    std::vector<VariogramDirection> directions;
    LagBins bins;
  };
  const Case cases[] = {
      {1, {{}, {90.0f, 0.0f, 10.0f, 90.0f}}, LagBins::regular(8, 1.5)},
      {2,
       {{},
        {0.0f, 0.0f, 22.5f, 90.0f},
        {45.0f, 0.0f, 22.5f, 90.0f, 2.0},
        {120.0f, 0.0f, 10.0f, 90.0f, 0.5, inf},
        {300.0f, 0.0f, 60.0f, 90.0f}},
       LagBins::regular(10, 2.0, 1.5)},  // overlapping bins
      {3,
       {{},
        {0.0f, 0.0f, 90.0f, 10.0f},  // horizontal, every azimuth
        {30.0f, -20.0f, 20.0f, 15.0f, 3.0, 1.0},
        {0.0f, 90.0f, 15.0f, 15.0f},
        {210.0f, 45.0f, 30.0f, 90.0f, inf, 0.5}},
       LagBins::from_edges(std::vector<double>{0.0, 1.0, 2.5, 4.0, 7.0, 12.0})},
  };
  for (const Case& c : cases) {
    // The seeds are 8, 9 and 10, a data set of its own for each dimension.
    const Data d = scatter(400, c.dimensions, 7u + static_cast<unsigned>(c.dimensions));
    const ExperimentalVariogram counts = brute_force(d, c.directions, c.bins, VariogramMeasure::semivariogram);
    // Guards against an empty comparison: the fourth bin must hold more than 5 pairs in every
    // direction, or two results full of NaN would agree. The counts do not depend on the measure,
    // so one reference run serves.
    for (std::int64_t k = 0; k < counts.directions; ++k) EXPECT_GT(counts.pairs[counts.at(k, 3)], 5);
    for (VariogramMeasure m : all_measures) {
      SCOPED_TRACE(std::to_string(c.dimensions) + "-D, measure " +
                   std::to_string(static_cast<int>(m)));
      expect_same(run(d, c.directions, c.bins, m), brute_force(d, c.directions, c.bins, m));
    }
  }
}

// Two data; the pair's separation is `s`. Whether it is taken by one direction and bins.
std::int64_t pairs_of(double sx, double sy, double sz, const VariogramDirection& dir,
                      const LagBins& bins, std::int64_t lag) {
  // With one datum at the origin, the other's coordinates are the separation. Only one direction
  // is passed, so the lag alone indexes the result, and the count returned is 0 or 1.
  const std::vector<double> x{0.0, sx}, y{0.0, sy}, z{0.0, sz}, v{1.0, 2.0};
  const std::vector<VariogramDirection> dirs{dir};
  return subs::experimental_variogram(x, y, z, v, dirs, bins, VariogramMeasure::semivariogram)
      .pairs[static_cast<std::size_t>(lag)];
}

TEST(ExperimentalVariogram, BoundariesOfAnglesBandwidthsAndBinsAreInside) {
  // One bin that takes every length used with it, so that the angles and bandwidths alone decide
  // those cases.
  const LagBins wide = LagBins::from_edges(std::vector<double>{0.0, 100.0});
  const double next = std::nextafter(1.0, 2.0);
  const double root3 = std::sqrt(3.0);
  // The separation, the direction and bins it is tried on, the bin looked at, and the number of
  // pairs expected there.
  struct Case {
    const char* what;
    double sx, sy, sz;
    VariogramDirection dir;
    LagBins bins;
    std::int64_t lag, pairs;
  };
  // Most limits come as a case on the limit and one just past it. At azimuth 0 the offset across
  // is |sx|: a separation (1, 5, 0) meets a horizontal bandwidth of 1 exactly and 1.000001 exceeds
  // it. The 30 degree cases use a rounded sqrt(3), so their angle need not come out as exactly 30
  // and must still count as inside. The separation (0.3, 0.4) has length 0.5, the edge shared by
  // regular bins 0 and 1.
  const Case cases[] = {
      {"on the azimuth tolerance", 1, 1, 0, {0.0f, 0.0f, 45.0f, 90.0f}, wide, 0, 1},
      {"just past it", 1.000001, 1, 0, {0.0f, 0.0f, 45.0f, 90.0f}, wide, 0, 0},
      {"on a 30 degree azimuth tolerance, rounded", 1, root3, 0, {0.0f, 0.0f, 30.0f, 90.0f}, wide, 0, 1},
      {"reversed separation, same line", -1, -1, 0, {0.0f, 0.0f, 45.0f, 90.0f}, wide, 0, 1},
      {"perpendicular, tolerance 90", 1, 0, 0, {0.0f, 0.0f, 90.0f, 90.0f}, wide, 0, 1},
      {"perpendicular, tolerance 89", 1, 0, 0, {0.0f, 0.0f, 89.0f, 90.0f}, wide, 0, 0},
      {"on the dip tolerance", 0, 1, 1, {0.0f, 0.0f, 90.0f, 45.0f}, wide, 0, 1},
      {"on a 30 degree dip tolerance, across in plan", root3, 0, 1, {0.0f, 0.0f, 90.0f, 30.0f}, wide, 0, 1},
      {"past the dip tolerance", 0, 1, 1.000001, {0.0f, 0.0f, 90.0f, 45.0f}, wide, 0, 0},
      {"dipping direction, on its line", 0, 1, 1, {0.0f, 45.0f, 0.0f, 0.0f}, wide, 0, 1},
      {"on the horizontal bandwidth", 1, 5, 0, {0.0f, 0.0f, 90.0f, 90.0f, 1.0}, wide, 0, 1},
      {"past it", 1.000001, 5, 0, {0.0f, 0.0f, 90.0f, 90.0f, 1.0}, wide, 0, 0},
      {"east direction, on the bandwidth", 5, -1, 0, {90.0f, 0.0f, 90.0f, 90.0f, 1.0}, wide, 0, 1},
      {"on the vertical bandwidth", 0, 5, 2, {0.0f, 0.0f, 90.0f, 90.0f, inf, 2.0}, wide, 0, 1},
      {"past it", 0, 5, 2.000001, {0.0f, 0.0f, 90.0f, 90.0f, inf, 2.0}, wide, 0, 0},
      {"on an inner edge: the upper bin", 0, 1, 0, {}, LagBins::from_edges(std::vector<double>{0, 1, 2}), 1, 1},
      {"on an inner edge: not the lower", 0, 1, 0, {}, LagBins::from_edges(std::vector<double>{0, 1, 2}), 0, 0},
      {"on the last upper edge", 0, 2, 0, {}, LagBins::from_edges(std::vector<double>{0, 1, 2}), 1, 1},
      {"past it", 0, std::nextafter(2.0, 3.0), 0, {}, LagBins::from_edges(std::vector<double>{0, 1, 2}), 1, 0},
      {"regular bins: 0.5 is bin 1's", 0.3, 0.4, 0, {}, LagBins::regular(3, 1.0), 1, 1},
      {"regular bins: and not bin 0's", 0.3, 0.4, 0, {}, LagBins::regular(3, 1.0), 0, 0},
      {"regular bins: zero separation is bin 0's", 0, 0, 0, {}, LagBins::regular(3, 1.0), 0, 1},
      {"a tolerance of 0 keeps the line", 0, next, 0, {0.0f, 0.0f, 0.0f, 0.0f}, wide, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairs_of(c.sx, c.sy, c.sz, c.dir, c.bins, c.lag), c.pairs) << c.what;
  }
}

TEST(ExperimentalVariogram, TailIsTheEndBehindTheDirection) {
  // The datum to the east is the head along azimuth 90 and the tail along 270, whatever the data
  // order; a separation across the direction goes from the first datum to the second.
  const std::vector<double> y{0.0, 0.0};
  // Both data are 1 apart, which falls into bin 1; that is the index read below.
  const LagBins bins = LagBins::regular(3, 1.0);
  struct Case {
    std::vector<double> x;
    float azimuth;
    double tail, head;
  };
  // The first datum has value 1 and the second 5, whatever their positions. Along azimuth 0 or 180
  // the separation is purely across, so the first stays the tail. At 180 the sine computed in
  // doubles is about 1.2e-16 rather than 0, and that residue must not turn the pair round.
  const Case cases[] = {
      {{0.0, 1.0}, 90.0f, 1.0, 5.0},
      {{1.0, 0.0}, 90.0f, 5.0, 1.0},
      {{0.0, 1.0}, 270.0f, 5.0, 1.0},
      {{0.0, 1.0}, 0.0f, 1.0, 5.0},
      {{1.0, 0.0}, 180.0f, 1.0, 5.0},
  };
  for (const Case& c : cases) {
    const std::vector<VariogramDirection> dirs{{c.azimuth, 0.0f, 90.0f, 90.0f}};
    const ExperimentalVariogram e = subs::experimental_variogram(
        c.x, y, {}, std::vector<double>{1.0, 5.0}, dirs, bins, VariogramMeasure::semivariogram);
    EXPECT_EQ(e.pairs[1], 1);
    EXPECT_EQ(e.tail_mean[1], c.tail) << c.azimuth;
    EXPECT_EQ(e.head_mean[1], c.head) << c.azimuth;
    // (5 - 1)^2 / 2 = 8 whichever end is the tail, so a swap shows in the two means only.
    EXPECT_EQ(e.value[1], 8.0);
  }
}

using testsupport::same_bits;

// Floating-point sums depend on the order of their terms, so equal bits require that the order of
// accumulation does not follow the number of threads. A tolerance here would hide a dependence on
// it.
TEST(ExperimentalVariogram, ThreadCountsGiveTheSameBits) {
  const Data d = scatter(30000, 3, 11u);
  const std::vector<VariogramDirection> dirs{{}, {0.0f, 0.0f, 22.5f, 10.0f}, {90.0f, 30.0f, 30.0f, 30.0f, 2.0, 2.0}};
  const LagBins bins = LagBins::regular(6, 0.6);
  // The covariance needs the bin means as well as the products, and the cross-semivariogram reads
  // the second variable.
  for (VariogramMeasure m : {VariogramMeasure::covariance, VariogramMeasure::cross_semivariogram}) {
    const ExperimentalVariogram one = run(d, dirs, bins, m, 1);
    // Index 5 is the last lag of the first direction. It must be well filled, so that there are
    // long sums whose order could matter.
    EXPECT_GT(one.pairs[5], 1000);
    for (int threads : {2, 3, 16}) {
      const ExperimentalVariogram many = run(d, dirs, bins, m, threads);
      EXPECT_EQ(many.pairs, one.pairs);
      EXPECT_TRUE(same_bits(many.distance, one.distance) && same_bits(many.value, one.value) &&
                  same_bits(many.tail_mean, one.tail_mean) &&
                  same_bits(many.head_mean, one.head_mean))
          << threads << " threads";
    }
  }
}

TEST(ExperimentalVariogram, SparseDataOverAWideExtentAreAllPaired) {
  // Two clusters a million bins apart: the cells may not follow the extent, and the pairs inside
  // each cluster must all be found.
  Data d = scatter(300, 2, 5u);
  // Near 1e9 doubles are about 1.2e-7 apart, so the shifted coordinates are rounded. Both
  // computations read the same rounded values, and the comparison stays as strict as elsewhere.
  // Pairs between the clusters are far beyond the last bin.
  for (std::size_t i = 0; i < 150; ++i) d.x[i] += 1e9;
  const std::vector<VariogramDirection> dirs{{}};
  const LagBins bins = LagBins::regular(5, 1.0);
  expect_same(run(d, dirs, bins, VariogramMeasure::semivariogram),
              brute_force(d, dirs, bins, VariogramMeasure::semivariogram));
}

TEST(ExperimentalVariogramGrid, MatchesTheScatteredFormOnTheNodes) {
  struct Case {
    Grid grid;
    std::vector<GridStep> steps;
  };
  // The spacings differ between axes, so that a step counted in nodes cannot pass for a distance.
  // The step (-1, 0, 0) repeats (1, 0, 0) the other way round, which must swap tail and head
  // means.
  const Case cases[] = {
      {Grid{{}, 1.5, 2.0, 1.0, 30, 20, 1}, {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, -1, 0}, {-1, 0, 0}}},
      {Grid{{}, 1.0, 1.0, 0.5, 9, 8, 7}, {{1, 0, 0}, {0, 0, 1}, {1, 1, 1}, {0, -1, 2}}},
  };
  const std::int64_t nlag = 5;
  for (const Case& c : cases) {
    const Grid& g = c.grid;
    const std::size_t nodes = static_cast<std::size_t>(g.nx * g.ny * g.nz);
    std::mt19937 gen(3u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> values(nodes), second(nodes);
    Data d;  // the nodes with values, as scattered data
    for (std::size_t i = 0; i < nodes; ++i) {
      // About 15 % of the nodes are left without a value. The term in i % 7 ties the values to the
      // node's index, so that pairing the wrong nodes changes the result.
      values[i] = u(gen) < 0.15 ? nan : u(gen) + static_cast<double>(i % 7) * 0.1;
      second[i] = values[i] * 0.5 + u(gen);  // NaN where the first variable is
      // Nodes are numbered with x fastest, then y, then z: on the 30 by 20 grid node 65 is ix = 5,
      // iy = 2, iz = 0.
      const auto ix = static_cast<std::int64_t>(i) % g.nx, iy = static_cast<std::int64_t>(i) / g.nx % g.ny,
                 iz = static_cast<std::int64_t>(i) / (g.nx * g.ny);
      // The grid form takes NaN as a missing node, but the scattered form refuses it, so such
      // nodes are left out here. The generator has already been advanced for both variables by
      // then.
      if (std::isnan(values[i])) continue;
      d.x.push_back(static_cast<double>(ix) * g.spacing_x);
      d.y.push_back(static_cast<double>(iy) * g.spacing_y);
      d.z.push_back(static_cast<double>(iz) * g.spacing_z);
      d.values.push_back(values[i]);
      d.second.push_back(second[i]);
    }
    for (VariogramMeasure m : all_measures) {
      const bool cross = m == VariogramMeasure::cross_semivariogram;
      const ExperimentalVariogram grid = subs::experimental_variogram_grid(
          g, values, c.steps, nlag, m, cross ? std::span<const double>(second) : std::span<const double>{});
      for (std::size_t k = 0; k < c.steps.size(); ++k) {
        const GridStep& s = c.steps[k];
        const double sx = static_cast<double>(s.x) * g.spacing_x, sy = static_cast<double>(s.y) * g.spacing_y,
                     sz = static_cast<double>(s.z) * g.spacing_z;
        const double length = std::sqrt(sx * sx + sy * sy + sz * sz);
        const double deg = 180.0 / std::numbers::pi;
        // A thin line along the step: its nodes only, at the lags' distances.
        const std::vector<VariogramDirection> dirs{
            {static_cast<float>(std::atan2(sx, sy) * deg), static_cast<float>(std::atan2(sz, std::hypot(sx, sy)) * deg),
             0.01f, 0.01f, 1e-3, 1e-3}};
        LagBins bins;
        // The grid's first lag is one step, not zero separation, hence l from 1. For a step of
        // length 2.5 the bins are narrow windows about 2.5, 5, 7.5, 10 and 12.5, just wide enough
        // for the rounding of the distances.
        for (std::int64_t l = 1; l <= nlag; ++l) {
          bins.lower.push_back(static_cast<double>(l) * length - 1e-6);
          bins.upper.push_back(static_cast<double>(l) * length + 1e-6);
        }
        const ExperimentalVariogram scattered = run(d, dirs, bins, m);
        SCOPED_TRACE("step " + std::to_string(k) + ", measure " + std::to_string(static_cast<int>(m)));
        // The scattered run has a single direction, so this step's lags are copied out of the grid
        // result into one of the same shape.
        ExperimentalVariogram one;
        one.directions = 1;
        one.lags = nlag;
        for (std::int64_t l = 0; l < nlag; ++l) {
          const std::size_t at = grid.at(static_cast<std::int64_t>(k), l);
          one.pairs.push_back(grid.pairs[at]);
          one.distance.push_back(grid.distance[at]);
          one.value.push_back(grid.value[at]);
          one.tail_mean.push_back(grid.tail_mean[at]);
          one.head_mean.push_back(grid.head_mean[at]);
        }
        // The first lag must hold pairs, or matching NaN would pass for agreement.
        EXPECT_GT(one.pairs[0], 10);
        expect_same(one, scattered);
      }
    }
  }
}

TEST(ExperimentalVariogram, RefusesBadArgumentsNamingThem) {
  const std::vector<double> x{0, 1, 2}, y{0, 1, 2}, v{1, 2, 3}, bad{1, nan, 3}, two{1, 2};
  const std::vector<VariogramDirection> one{{}};
  const LagBins bins = LagBins::regular(3, 1.0);
  // Passes sound data and bins, so that the exception can only be about the direction given.
  const auto dir = [&](VariogramDirection d) {
    const std::vector<VariogramDirection> ds{d};
    subs::experimental_variogram(x, y, {}, v, ds, bins, VariogramMeasure::semivariogram);
  };
  // Three nodes in a row, so that the three values in v fit this grid too.
  const Grid g{{}, 1.0, 1.0, 1.0, 3, 1, 1};
  const std::vector<GridStep> east{{1, 0, 0}};
  const auto semi = VariogramMeasure::semivariogram;
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // Each message is a fragment that names the argument and, where it can, the element and the
  // value at fault. The fragments are part of what is tested: rewording an exception means
  // changing its row here.
  const Case cases[] = {
      {[&] { subs::experimental_variogram(x, two, {}, v, one, bins, semi); }, "y.size() = 2 differs from x.size() = 3"},
      {[&] { subs::experimental_variogram(x, {}, y, v, one, bins, semi); }, "y is empty but z is not"},
      {[&] { subs::experimental_variogram(x, y, {}, two, one, bins, semi); }, "values.size() = 2"},
      {[&] { subs::experimental_variogram(x, y, {}, bad, one, bins, semi); }, "values[1] = nan is not finite"},
      {[&] { subs::experimental_variogram(bad, y, {}, v, one, bins, semi); }, "x[1] = nan is not finite"},
      {[&] { subs::experimental_variogram(x, y, {}, v, one, bins, VariogramMeasure::cross_semivariogram, bad); }, "second_values[1] = nan"},
      {[&] { subs::experimental_variogram(x, y, {}, v, one, bins, VariogramMeasure::cross_semivariogram); }, "second_values.size() = 0 differs"},
      {[&] { subs::experimental_variogram(x, y, {}, v, one, bins, semi, v); }, "only the cross_semivariogram"},
      {[&] { subs::experimental_variogram(x, y, {}, v, {}, bins, semi); }, "directions is empty"},
      {[&] { subs::experimental_variogram(x, y, {}, v, one, bins, semi, {}, -1); }, "threads = -1 is below 0"},
      {[&] { subs::experimental_variogram(x, y, {}, v, one, LagBins{}, semi); }, "bins has 0 lower"},
      {[&] { subs::experimental_variogram(x, y, {}, v, one, LagBins{{2.0}, {1.0}}, semi); }, "bins.upper[0] = 1"},
      {[&] { dir({static_cast<float>(nan)}); }, "directions[0].azimuth = nan is not finite"},
      {[&] { dir({0.0f, 0.0f, -1.0f}); }, "directions[0].azimuth_tolerance = -1 is negative"},
      {[&] { dir({0.0f, 0.0f, 90.0f, std::numeric_limits<float>::infinity()}); }, "directions[0].dip_tolerance = inf"},
      {[&] { dir({0.0f, 0.0f, 90.0f, 90.0f, nan}); }, "directions[0].horizontal_bandwidth = nan"},
      {[&] { dir({0.0f, 0.0f, 90.0f, 90.0f, 1.0, -1.0}); }, "directions[0].vertical_bandwidth = -1"},
      {[] { LagBins::regular(0, 1.0); }, "count = 0 is below 1"},
      {[] { LagBins::regular(2, 0.0); }, "spacing = 0 is not positive"},
      {[] { LagBins::regular(2, 1.0, nan); }, "tolerance = nan"},
      {[] { LagBins::from_edges(std::vector<double>{1.0}); }, "edges.size() = 1"},
      {[] { LagBins::from_edges(std::vector<double>{-1.0, 1.0}); }, "edges[0] = -1 is negative"},
      {[] { LagBins::from_edges(std::vector<double>{0.0, 2.0, 2.0}); }, "edges[2] = 2 does not exceed edges[1] = 2"},
      {[] { LagBins::from_edges(std::vector<double>{0.0, inf}); }, "edges[1] = inf is not finite"},
      {[&] { subs::experimental_variogram_grid(Grid{{}, 1, 1, 1, 0, 1, 1}, {}, east, 2, semi); }, "grid.nx = 0 is below 1"},
      {[&] { subs::experimental_variogram_grid(Grid{{}, 1, -1, 1, 3, 1, 1}, v, east, 2, semi); }, "grid.spacing_y = -1"},
      {[&] { subs::experimental_variogram_grid(g, two, east, 2, semi); }, "values.size() = 2 differs"},
      {[&] { subs::experimental_variogram_grid(g, std::vector<double>{1, inf, 2}, east, 2, semi); }, "values[1] = inf is infinite"},
      {[&] { subs::experimental_variogram_grid(g, v, {}, 2, semi); }, "steps is empty"},
      {[&] { subs::experimental_variogram_grid(g, v, std::vector<GridStep>{{0, 0, 0}}, 2, semi); }, "steps[0] = (0, 0, 0)"},
      {[&] { subs::experimental_variogram_grid(g, v, east, 0, semi); }, "nlag = 0 is below 1"},
      {[&] { subs::experimental_variogram_grid(g, v, east, 2, VariogramMeasure::cross_semivariogram); }, "second_values.size() = 0"},
      {[&] { subs::experimental_variogram_grid(g, v, east, 2, semi, {}, -2); }, "threads = -2"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // A call that returns is recorded as a failure without ending the loop, so the remaining
      // rows are still tried. An exception of another type is not caught here and ends the test.
      ADD_FAILURE() << "no exception, expected: " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what() << "\n  expected: " << c.message;
    }
  }
}

TEST(ExperimentalVariogramGrid, StepsPastTheGridHoldNoPairs) {
  // A step longer than the grid, or huge: no pair, no overflow; lags past the grid's end empty.
  const Grid g{{}, 1.0, 1.0, 1.0, 4, 3, 1};
  const std::vector<double> v(12, 1.0);
  // With the largest 64-bit step, adding it to a node index or multiplying it by a lag would
  // overflow; the bounds have to be decided without forming such a number.
  const std::vector<GridStep> steps{{4, 0, 0}, {std::numeric_limits<std::int64_t>::max(), 1, 0}, {1, 0, 0}};
  const ExperimentalVariogram e =
      subs::experimental_variogram_grid(g, v, steps, 5, VariogramMeasure::semivariogram);
  // Three steps of five lags each. The first two steps leave the grid at once. Along x each row of
  // 4 nodes holds 3, 2 and 1 pairs at lags 1, 2 and 3, and the 3 rows make that 9, 6 and 3.
  EXPECT_EQ(e.pairs, (std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 6, 3, 0, 0}));
  // Index 10 is the third step's first lag. The values are constant, so a filled bin gives exactly
  // 0, not the NaN of an empty one.
  EXPECT_EQ(e.value[10], 0.0);
  // Index 12 is the same step's third lag: three nodes of spacing 1.
  EXPECT_DOUBLE_EQ(e.distance[12], 3.0);
}

}  // namespace
