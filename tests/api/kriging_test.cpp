#include "api/kriging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "subs/cova/cova.h"
#include "tests/support/scattered_data.h"

namespace {

using subs::Grid;
using subs::GridWindow;
using subs::KrigingKind;
using subs::KrigingOptions;
using subs::KrigingWorkspace;
using subs::Model;
using subs::NeighbourSearch;
using subs::Point;
using subs::SearchEllipsoid;
using subs::Structure;
using subs::StructureType;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Data = testsupport::ScatteredData;
using testsupport::same_bits;

// Scattered data over [0, 100] x [0, 100] (x [0, 20] in z for 3-D), a smooth trend plus noise.
Data scatter(int count, bool three_d, unsigned seed) {
  return testsupport::scatter(count, seed, {.dimensions = three_d ? 3 : 2},
                              testsupport::smooth_trend);
}

// A nugget of a tenth of the sill keeps every system of these tests well conditioned.
Model nested_model(float nugget = 0.1f) {
  return Model(nugget, {Structure{StructureType::spherical, 0.6f, {40.0f, 20.0f, 10.0f}, {30.0f, 0.0f, 0.0f}},
                        Structure{StructureType::exponential, 0.3f, {60.0f, 45.0f, 15.0f}, {120.0f, 10.0f, 0.0f}}});
}

NeighbourSearch make_search(const Data& d, double radius, int per_octant = 0) {
  SearchEllipsoid e;
  e.radius = radius;
  e.azimuth = 30.0f;
  e.ratio_minor = 0.7f;
  e.ratio_vertical = 0.5f;
  return NeighbourSearch(d.x, d.y, d.z, e, per_octant);
}

Point datum(const Data& d, std::int64_t i) {
  return Point{d.x[i], d.y[i], d.z.empty() ? 0.0 : d.z[i]};
}

// The reference: the kriging system written out in full, row-major, from the single covariance,
// and solved by Gaussian elimination with partial pivoting.
struct Plain {
  double estimate = nan, variance = nan;
  std::vector<double> matrix, right, solution;  // the system and its solution
  int order = 0;
};

std::vector<double> eliminate(std::vector<double> a, std::vector<double> b, int n) {
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k])) p = i;
    for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[p * n + j]);
    std::swap(b[k], b[p]);
    for (int i = k + 1; i < n; ++i) {
      const double f = a[i * n + k] / a[k * n + k];
      for (int j = k; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(n);
  for (int i = n - 1; i >= 0; --i) {
    double t = b[i];
    for (int j = i + 1; j < n; ++j) t -= a[i * n + j] * x[j];
    x[i] = t / a[i * n + i];
  }
  return x;
}

Plain plain_kriging(const Model& model, const NeighbourSearch& search, const Data& d,
                    const Point& location, const KrigingOptions& o) {
  subs::NeighbourResult found;
  search.find(location, o.max_data, found);
  Plain p;
  const int n = static_cast<int>(found.size());
  if (n < o.min_data) return p;
  const bool ordinary = o.kind == KrigingKind::ordinary;
  const int m = n + (ordinary ? 1 : 0);
  p.order = m;
  p.matrix.assign(m * m, ordinary ? 1.0 : 0.0);
  p.right.assign(m, 1.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j)
      p.matrix[i * m + j] =
          model.covariance(datum(d, found.indices[i]), datum(d, found.indices[j]));
    p.right[i] = model.covariance(location, datum(d, found.indices[i]));
  }
  if (ordinary) p.matrix[m * m - 1] = 0.0;
  p.solution = eliminate(p.matrix, p.right, m);
  double e = 0.0, v = model.sill();
  for (int i = 0; i < n; ++i) {
    const double value = d.values[found.indices[i]];
    e += p.solution[i] * (ordinary ? value : value - o.mean);
    v -= p.solution[i] * p.right[i];
  }
  p.estimate = ordinary ? e : e + o.mean;
  p.variance = ordinary ? v - p.solution[n] : v;
  return p;
}

// ||b - A w|| / (||A|| ||w|| n eps), in the infinity norm: below a small constant for any
// backward-stable solve, whatever the size and scale of the system.
double residual_ratio(const Plain& p, const std::vector<double>& w) {
  const int m = p.order;
  double r = 0.0, a = 0.0, x = 0.0;
  for (int i = 0; i < m; ++i) {
    double s = p.right[i], row = 0.0;
    for (int j = 0; j < m; ++j) {
      s -= p.matrix[i * m + j] * w[j];
      row += std::fabs(p.matrix[i * m + j]);
    }
    r = std::max(r, std::fabs(s));
    a = std::max(a, row);
    x = std::max(x, std::fabs(w[i]));
  }
  return r / (a * x * m * std::numeric_limits<double>::epsilon());
}

// The weights of the last krige_point call, with the multiplier of ordinary kriging last.
std::vector<double> solution_of(const KrigingWorkspace& w, KrigingKind kind) {
  std::vector<double> s(w.weights().begin(), w.weights().end());
  if (kind == KrigingKind::ordinary) s.push_back(w.lagrange_multiplier());
  return s;
}

struct Case {
  const char* name;
  KrigingKind kind;
  bool three_d;
  std::int64_t max_data;
  int per_octant;
};

const Case cases[] = {
    {"ordinary 2-D, 16", KrigingKind::ordinary, false, 16, 0},
    {"simple 2-D, 16", KrigingKind::simple, false, 16, 0},
    {"ordinary 3-D, 24, octants", KrigingKind::ordinary, true, 24, 3},
    {"simple 3-D, 4", KrigingKind::simple, true, 4, 0},
    {"ordinary 2-D, 1", KrigingKind::ordinary, false, 1, 0},
    {"simple 2-D, 1", KrigingKind::simple, false, 1, 0},
};

KrigingOptions options_of(const Case& c) {
  KrigingOptions o;
  o.kind = c.kind;
  o.mean = 0.75;
  o.min_data = 1;
  o.max_data = c.max_data;
  return o;
}

// A grid reaching past the data, so that the outer nodes have few neighbours or none.
Grid test_grid(bool three_d) {
  Grid g;
  g.origin = Point{-30.0, -20.0, 2.0};
  g.spacing_x = 8.0;
  g.spacing_y = 7.5;
  g.spacing_z = 6.0;
  g.nx = 20;
  g.ny = 19;
  g.nz = three_d ? 3 : 1;
  return g;
}

Point node(const Grid& g, std::int64_t ix, std::int64_t iy, std::int64_t iz) {
  return Point{g.origin.x + ix * g.spacing_x, g.origin.y + iy * g.spacing_y,
               g.origin.z + iz * g.spacing_z};
}

// Every node of a grid against the system written out and solved in the test, and at the same
// nodes krige_point's own solution checked in that system.
TEST(KrigeGrid, MatchesPlainSolvesAtEveryNode) {
  const Model model = nested_model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Data d = scatter(300, c.three_d, 5);
    const NeighbourSearch search = make_search(d, 35.0, c.per_octant);
    const KrigingOptions o = options_of(c);
    const Grid g = test_grid(c.three_d);
    const std::size_t nodes = static_cast<std::size_t>(g.nx * g.ny * g.nz);
    std::vector<double> estimate(nodes), variance(nodes);
    subs::krige_grid(model, search, d.values, g, o, estimate, variance, 1);

    KrigingWorkspace w;
    int unestimated = 0;
    for (std::int64_t iz = 0, k = 0; iz < g.nz; ++iz) {
      for (std::int64_t iy = 0; iy < g.ny; ++iy) {
        for (std::int64_t ix = 0; ix < g.nx; ++ix, ++k) {
          const Point at = node(g, ix, iy, iz);
          const Plain p = plain_kriging(model, search, d, at, o);
          if (p.order == 0) {
            ++unestimated;
            EXPECT_TRUE(std::isnan(estimate[k]) && std::isnan(variance[k])) << "node " << k;
            continue;
          }
          // The systems are well conditioned (a nugget of a tenth of the sill): two
          // backward-stable solves agree far inside 1e-9.
          const double scale = 1.0 + std::fabs(p.estimate);
          ASSERT_NEAR(estimate[k], p.estimate, 1e-9 * scale) << "node " << k;
          ASSERT_NEAR(variance[k], p.variance, 1e-9) << "node " << k;

          const subs::KrigingEstimate e = subs::krige_point(model, search, d.values, at, o, w);
          ASSERT_EQ(e.estimate, estimate[k]);
          ASSERT_EQ(e.variance, variance[k]);
          const std::vector<double> s = solution_of(w, c.kind);
          ASSERT_EQ(static_cast<int>(s.size()), p.order);
          EXPECT_LT(residual_ratio(p, s), 30.0) << "node " << k;
          if (c.kind == KrigingKind::ordinary) {
            double sum = 0.0;
            for (double wi : w.weights()) sum += wi;
            EXPECT_NEAR(sum, 1.0, 1e-12) << "node " << k;
          }
        }
      }
    }
    // The fixture must exercise both sides: nodes beyond the radius of every datum and the rest.
    EXPECT_GT(unestimated, 0);
    EXPECT_LT(unestimated, static_cast<int>(nodes) / 2);
  }
}

// At a datum, without a nugget, kriging is exact: the datum's value with no variance.
TEST(KrigePoint, ExactAtADatumWithoutNugget) {
  const Model model = nested_model(0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Data d = scatter(200, c.three_d, 11);
    const NeighbourSearch search = make_search(d, 35.0, c.per_octant);
    const KrigingOptions o = options_of(c);
    KrigingWorkspace w;
    for (std::int64_t i = 0; i < 200; i += 7) {
      const subs::KrigingEstimate e = subs::krige_point(model, search, d.values, datum(d, i), o, w);
      ASSERT_GE(e.data_used, 1);
      EXPECT_EQ(w.neighbours()[0], i);
      // The weight vector is e_i up to the rounding of the solve.
      EXPECT_NEAR(e.estimate, d.values[i], 1e-12) << "datum " << i;
      EXPECT_NEAR(e.variance, 0.0, 1e-12) << "datum " << i;
    }
  }
}

// A pure nugget effect: no datum away from the location is correlated with it. Simple kriging
// gives the mean with the sill as the variance; ordinary kriging the average of the neighbours,
// with variance sill (1 + 1/n).
TEST(KrigePoint, PureNuggetGivesTheMeanOrTheLocalAverage) {
  const Model model(0.8f, {});
  const Data d = scatter(150, false, 3);
  const NeighbourSearch search = make_search(d, 30.0);
  KrigingWorkspace w;
  for (const KrigingKind kind : {KrigingKind::simple, KrigingKind::ordinary}) {
    KrigingOptions o;
    o.kind = kind;
    o.mean = -2.5;
    o.max_data = 12;
    for (const Point at : {Point{50.5, 50.5, 0.0}, Point{10.25, 80.75, 0.0}}) {
      const subs::KrigingEstimate e = subs::krige_point(model, search, d.values, at, o, w);
      ASSERT_EQ(e.data_used, 12);
      const double sill = 0.8f;
      if (kind == KrigingKind::simple) {
        EXPECT_EQ(e.estimate, -2.5);
        EXPECT_EQ(e.variance, sill);
      } else {
        double average = 0.0;
        for (const std::int64_t i : w.neighbours()) average += d.values[i] / 12.0;
        EXPECT_NEAR(e.estimate, average, 1e-13);
        EXPECT_NEAR(e.variance, sill * (1.0 + 1.0 / 12.0), 1e-13);
        EXPECT_NEAR(w.lagrange_multiplier(), -sill / 12.0, 1e-13);
      }
    }
  }
}

// One datum and simple kriging: a single equation, which the library's solver does not take.
TEST(KrigePoint, SimpleKrigingFromOneDatum) {
  const Model model = nested_model();
  const Data d{{10.0}, {20.0}, {}, {3.0}};
  const NeighbourSearch search = make_search(d, 50.0);
  KrigingOptions o;
  o.kind = KrigingKind::simple;
  o.mean = 1.0;
  KrigingWorkspace w;
  const Point at{14.0, 23.0, 0.0};
  const subs::KrigingEstimate e = subs::krige_point(model, search, d.values, at, o, w);
  const double c = model.covariance(at, datum(d, 0)), sill = model.sill();
  ASSERT_EQ(e.data_used, 1);
  EXPECT_NEAR(e.estimate, 1.0 + (c / sill) * 2.0, 1e-15);
  EXPECT_NEAR(e.variance, sill - c * c / sill, 1e-15);
  // Ordinary kriging from it: weight 1, the datum itself.
  o.kind = KrigingKind::ordinary;
  EXPECT_NEAR(subs::krige_point(model, search, d.values, at, o, w).estimate, 3.0, 1e-15);
}

// The solver's pivot test is absolute; kriging must not depend on the units of the data. A model
// with a sill of 1e8 (or 1e-8) fails it everywhere unless the system is scaled to the sill.
TEST(KrigePoint, AnyUnitsOfTheData) {
  const Data d = scatter(200, false, 8);
  const NeighbourSearch search = make_search(d, 35.0);
  for (const KrigingKind kind : {KrigingKind::simple, KrigingKind::ordinary}) {
    for (const float units : {1.0e8f, 1.0e-8f}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(kind) << ", " << units);
      const Model unit = nested_model();
      std::vector<Structure> structures(unit.structures().begin(), unit.structures().end());
      for (Structure& s : structures) s.contribution *= units;
      const Model scaled(0.1f * units, structures);
      KrigingOptions o;
      o.kind = kind;
      KrigingWorkspace w;
      for (const Point at : {Point{50.0, 50.0, 0.0}, Point{12.5, 90.0, 0.0}}) {
        const subs::KrigingEstimate a = subs::krige_point(unit, search, d.values, at, o, w);
        const subs::KrigingEstimate b = subs::krige_point(scaled, search, d.values, at, o, w);
        // The covariances differ by their rounding to float alone.
        EXPECT_NEAR(b.estimate, a.estimate, 1e-5 * (1.0 + std::fabs(a.estimate)));
        EXPECT_NEAR(b.variance / units, a.variance, 1e-5);
      }
    }
  }
}

// Too few data, or two data so close that their covariances are the same floats (a singular
// system), leave the location unestimated, with the reason in the status and in the counts of the
// grid and point calls.
TEST(KrigePoint, UnestimatedLocationsGetNaNAndAReason) {
  const Model model = nested_model(0.0f);
  // Three data near the origin, two of them 1e-7 apart, and one far away.
  const Data d{{0.0, 5.0, 5.0 + 1e-7, 90.0}, {0.0, 0.0, 0.0, 90.0}, {}, {1.0, 2.0, 2.5, 3.0}};
  const NeighbourSearch search = make_search(d, 20.0);
  KrigingWorkspace w;
  struct Unestimated {
    const char* name;
    Point at;
    KrigingKind kind;
    std::int64_t min_data, max_data, found;
    subs::KrigingStatus status;
  };
  using enum subs::KrigingStatus;
  const Unestimated table[] = {
      {"nothing in range", {50.0, 50.0, 0.0}, KrigingKind::ordinary, 1, 16, 0, too_few_data},
      {"fewer than min_data", {90.0, 92.0, 0.0}, KrigingKind::ordinary, 2, 16, 1, too_few_data},
      {"near-coincident data, ordinary", {4.0, 1.0, 0.0}, KrigingKind::ordinary, 1, 16, 3,
       singular},
      {"near-coincident data, simple", {4.0, 1.0, 0.0}, KrigingKind::simple, 1, 16, 3, singular},
      {"near-coincident data alone", {5.0, 0.5, 0.0}, KrigingKind::simple, 1, 2, 2, singular},
  };
  std::vector<Point> locations;
  for (const Unestimated& u : table) {
    SCOPED_TRACE(u.name);
    KrigingOptions o;
    o.kind = u.kind;
    o.min_data = u.min_data;
    o.max_data = u.max_data;
    const subs::KrigingEstimate e = subs::krige_point(model, search, d.values, u.at, o, w);
    EXPECT_TRUE(std::isnan(e.estimate));
    EXPECT_TRUE(std::isnan(e.variance));
    EXPECT_EQ(e.data_used, u.found);
    EXPECT_EQ(e.status, u.status);
    EXPECT_EQ(static_cast<std::int64_t>(w.neighbours().size()), u.found);
    EXPECT_TRUE(w.weights().empty());
    EXPECT_EQ(w.lagrange_multiplier(), 0.0);
    locations.push_back(u.at);
  }
  // The same data without the close pair in reach: estimated.
  KrigingOptions o;
  o.max_data = 1;
  const subs::KrigingEstimate one = subs::krige_point(model, search, d.values, {4.0, 1.0, 0.0}, o, w);
  EXPECT_FALSE(std::isnan(one.estimate));
  EXPECT_EQ(one.status, estimated);

  // The point call counts each location under its status (with the options of the first three).
  locations.push_back({4.0, 1.0, 0.0});
  locations.push_back({1.0, 1.0, 0.0});
  std::vector<double> e(locations.size()), v(locations.size());
  o.max_data = 16;
  o.min_data = 2;
  const subs::KrigingSummary summary =
      subs::krige_points(model, search, d.values, locations, o, e, v, 2);
  EXPECT_EQ(summary.estimated, 0);
  EXPECT_EQ(summary.too_few_data, 2);
  EXPECT_EQ(summary.singular, 5);
  EXPECT_EQ(summary.unusable, 0);
  EXPECT_EQ(summary.unestimated(), 7);
}

// The same data in another unit of length: coordinates, ranges, search radius and grid all
// multiplied by one factor. Data in kilometres, with pairs a metre or two apart, once counted as
// one location (an absolute threshold on the squared distance): nodes NaN, wild estimates,
// negative variances. Every node must now be estimated and agree with metres.
TEST(KrigeGrid, NoUnitOfLengthIsSpecial) {
  Data d = scatter(400, true, 31);
  // Close pairs: 1 m, 2 m and 0.5 m apart in metres.
  for (int i = 0; i < 30; ++i) {
    d.x.push_back(d.x[i] + (i % 3 == 0 ? 1.0 : i % 3 == 1 ? 0.0 : 0.5));
    d.y.push_back(d.y[i] + (i % 3 == 1 ? 2.0 : 0.0));
    d.z.push_back(d.z[i]);
    d.values.push_back(d.values[i] + 0.1 * (i % 5) - 0.2);
  }
  const auto scaled = [&](double factor) {
    Data s = d;
    for (std::vector<double>* axis : {&s.x, &s.y, &s.z})
      for (double& c : *axis) c *= factor;
    return s;
  };
  const auto model_in = [](double factor) {
    const Model unit = nested_model();
    std::vector<Structure> structures(unit.structures().begin(), unit.structures().end());
    for (Structure& s : structures) {
      s.range_major = static_cast<float>(s.range_major * factor);
      s.range_minor = static_cast<float>(s.range_minor * factor);
      s.range_vertical = static_cast<float>(s.range_vertical * factor);
    }
    return Model(unit.nugget(), structures);
  };
  const auto grid_in = [](double factor) {
    Grid g = test_grid(true);
    g.origin = Point{g.origin.x * factor, g.origin.y * factor, g.origin.z * factor};
    g.spacing_x *= factor;
    g.spacing_y *= factor;
    g.spacing_z *= factor;
    return g;
  };
  KrigingOptions o;
  o.max_data = 20;
  const auto krige = [&](double factor, std::vector<double>& e, std::vector<double>& v) {
    const Data s = scaled(factor);
    const Grid g = grid_in(factor);
    e.assign(static_cast<std::size_t>(g.nx * g.ny * g.nz), 0.0);
    v.assign(e.size(), 0.0);
    return subs::krige_grid(model_in(factor), make_search(s, 35.0 * factor), s.values, g, o, e, v,
                            4);
  };
  std::vector<double> estimate, variance;
  const subs::KrigingSummary metres = krige(1.0, estimate, variance);
  EXPECT_GT(metres.too_few_data, 0);
  EXPECT_EQ(metres.singular + metres.unusable, 0);

  for (const double factor : {1e-6, 1e-3, 1.1, 1000.0, 1e6, 2.0}) {
    SCOPED_TRACE(factor);
    std::vector<double> e, v;
    const subs::KrigingSummary summary = krige(factor, e, v);
    EXPECT_EQ(summary.estimated, metres.estimated);
    EXPECT_EQ(summary.too_few_data, metres.too_few_data);
    if (factor == 2.0) {
      // Every rounding scales with a power of two: the same bits.
      EXPECT_TRUE(same_bits(e, estimate));
      EXPECT_TRUE(same_bits(v, variance));
      continue;
    }
    // The 32-bit ranges and separations round differently in each unit: some 1e-7 relative in
    // the covariances, well within 1e-5 in the results of these well-conditioned systems.
    for (std::size_t k = 0; k < e.size(); ++k) {
      if (std::isnan(estimate[k])) {
        EXPECT_TRUE(std::isnan(e[k])) << "node " << k;
        continue;
      }
      ASSERT_NEAR(e[k], estimate[k], 1e-5) << "node " << k;
      ASSERT_NEAR(v[k], variance[k], 1e-5) << "node " << k;
    }
  }
}

// A Gaussian structure without nugget on clustered data: systems so ill-conditioned (1e11 and
// more) that the rounding of the 32-bit covariances decides the weights; such a system once gave
// -259 from data between -3 and 3. Those nodes must be refused as unusable; the nodes kept, and
// every node once a small nugget is added, must agree with a solve from covariances in 64-bit
// reals, and keep the bits of the solver's one-column solve.
TEST(KrigeGrid, SystemsThe32BitModelLeavesMeaninglessAreRefused) {
  std::mt19937 gen(77);
  std::normal_distribution<double> offset(0.0, 1.5), value(0.0, 1.0);
  std::uniform_real_distribution<double> centre(0.0, 100.0);
  Data d;
  for (int cluster = 0; cluster < 40; ++cluster) {
    const double cx = centre(gen), cy = centre(gen);
    for (int i = 0; i < 8; ++i) {
      d.x.push_back(cx + offset(gen));
      d.y.push_back(cy + offset(gen));
      d.values.push_back(value(gen));
    }
  }
  const NeighbourSearch search = make_search(d, 40.0);
  const float range = 30.0f;
  double largest_value = 0.0;
  for (const double v : d.values) largest_value = std::max(largest_value, std::fabs(v));
  KrigingOptions o;
  o.max_data = 16;
  Grid g = test_grid(false);
  const std::size_t nodes = static_cast<std::size_t>(g.nx * g.ny);

  for (const float nugget : {0.0f, 1.0e-2f}) {
    SCOPED_TRACE(nugget);
    const Model model(nugget, {Structure{StructureType::gaussian, 1.0f - nugget, range}});
    std::vector<double> estimate(nodes), variance(nodes);
    const subs::KrigingSummary summary =
        subs::krige_grid(model, search, d.values, g, o, estimate, variance, 2);
    if (nugget == 0.0f) {
      EXPECT_GT(summary.unusable, static_cast<std::int64_t>(nodes) / 3);
    } else {
      EXPECT_EQ(summary.unusable + summary.singular, 0);
      EXPECT_GT(summary.estimated, static_cast<std::int64_t>(nodes) / 2);
    }

    KrigingWorkspace w;
    for (std::int64_t iy = 0, k = 0; iy < g.ny; ++iy) {
      for (std::int64_t ix = 0; ix < g.nx; ++ix, ++k) {
        const Point at = node(g, ix, iy, 0);
        const subs::KrigingEstimate e = subs::krige_point(model, search, d.values, at, o, w);
        ASSERT_TRUE(same_bits({e.estimate}, {estimate[k]}));
        if (e.status != subs::KrigingStatus::estimated) continue;
        // The reference: the same neighbours, the covariances in 64-bit reals.
        const std::span<const std::int64_t> nb = w.neighbours();
        const int n = static_cast<int>(nb.size()), m = n + 1;
        const auto cov = [&](const Point& a, const Point& b) {
          const double h = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) / range;
          return (h == 0.0 ? double{nugget} : 0.0) + (1.0 - nugget) * std::exp(-3.0 * h * h);
        };
        std::vector<double> a(m * m, 1.0), b(m, 1.0);
        for (int i = 0; i < n; ++i) {
          for (int j = 0; j < n; ++j) a[i * m + j] = cov(datum(d, nb[i]), datum(d, nb[j]));
          b[i] = cov(at, datum(d, nb[i]));
        }
        a[m * m - 1] = 0.0;
        const std::vector<double> x = eliminate(a, b, m);
        double reference = 0.0;
        for (int i = 0; i < n; ++i) reference += x[i] * d.values[nb[i]];
        // The kept weights are within 1e-3 (1-norm, to first order) of the exact system's.
        // |estimate error| <= ||dw||_1 max |value|, and the kept systems bound ||dw||_1 by 1e-2.
        EXPECT_NEAR(e.estimate, reference, 1e-2 * largest_value) << "node " << k;

        // The extra column the check solves leaves the weights as a one-column solve gives them.
        std::vector<Point> points;
        for (const std::int64_t i : nb) points.push_back(datum(d, i));
        std::vector<double> packed(static_cast<std::size_t>(m * (m + 1) / 2)), right(m),
            solution(m);
        model.packed_covariances(points, std::span<double>(packed).first(n * (n + 1) / 2),
                                 subs::ZeroSeparation::exact);
        model.covariances(at, points, std::span<double>(right).first(n),
                          subs::ZeroSeparation::exact);
        for (int i = 0; i < n; ++i) packed[n * (n + 1) / 2 + i] = 1.0;
        packed.back() = 0.0;
        right[n] = 1.0;  // the sill is 1: no scaling
        int flag = 0;
        subs::KSOL(1, m, 1, packed.data(), right.data(), solution.data(), flag);
        ASSERT_EQ(flag, 0);
        solution.pop_back();
        ASSERT_TRUE(same_bits(solution, {w.weights().begin(), w.weights().end()})) << "node " << k;
      }
    }
  }
}

// The split over threads and the window change nothing: the same bits as one thread on the
// whole grid, for krige_grid and krige_points alike.
TEST(KrigeGrid, ThreadsAndWindowsGiveTheSameBits) {
  const Model model = nested_model();
  const Data d = scatter(2000, true, 23);
  const NeighbourSearch search = make_search(d, 25.0, 2);
  KrigingOptions o;
  o.min_data = 4;
  o.max_data = 16;
  Grid g = test_grid(true);
  g.nx = 60;
  g.ny = 40;
  g.spacing_x = 2.5;
  g.spacing_y = 3.0;
  const std::size_t nodes = static_cast<std::size_t>(g.nx * g.ny * g.nz);
  std::vector<double> estimate(nodes), variance(nodes);
  subs::krige_grid(model, search, d.values, g, o, estimate, variance, 1);
  EXPECT_GT(std::count_if(estimate.begin(), estimate.end(), [](double v) { return std::isnan(v); }),
            0);

  for (const int threads : {2, 8, 0}) {
    SCOPED_TRACE(threads);
    std::vector<double> e(nodes), v(nodes);
    subs::krige_grid(model, search, d.values, g, o, e, v, threads);
    EXPECT_TRUE(same_bits(e, estimate));
    EXPECT_TRUE(same_bits(v, variance));
  }

  struct Window {
    GridWindow w;
    std::int64_t nodes;
  };
  const Window windows[] = {
      {{0, -1, 0, -1, 0, -1}, 60 * 40 * 3},
      {{10, 37, 5, 6, 1, 3}, 27 * 1 * 2},
      {{59, 60, 39, 40, 2, 3}, 1},
      {{0, 60, 12, 30, 0, 1}, 60 * 18},
      {{20, 20, 0, -1, 0, -1}, 0},
  };
  for (const Window& win : windows) {
    const GridWindow& w = win.w;
    SCOPED_TRACE(::testing::Message() << w.x_begin << ".." << w.x_end << ", " << w.y_begin
                                      << ".." << w.y_end << ", " << w.z_begin << ".." << w.z_end);
    std::vector<double> e(win.nodes), v(win.nodes), expect_e, expect_v;
    std::vector<Point> locations;
    const std::int64_t xe = w.x_end < 0 ? g.nx : w.x_end, ye = w.y_end < 0 ? g.ny : w.y_end,
                       ze = w.z_end < 0 ? g.nz : w.z_end;
    for (std::int64_t iz = w.z_begin; iz < ze; ++iz)
      for (std::int64_t iy = w.y_begin; iy < ye; ++iy)
        for (std::int64_t ix = w.x_begin; ix < xe; ++ix) {
          const std::size_t k = static_cast<std::size_t>(ix + g.nx * (iy + g.ny * iz));
          expect_e.push_back(estimate[k]);
          expect_v.push_back(variance[k]);
          locations.push_back(node(g, ix, iy, iz));
        }
    subs::krige_grid(model, search, d.values, g, w, o, e, v, 3);
    EXPECT_TRUE(same_bits(e, expect_e));
    EXPECT_TRUE(same_bits(v, expect_v));
    std::fill(e.begin(), e.end(), 0.0);
    subs::krige_points(model, search, d.values, locations, o, e, v, 4);
    EXPECT_TRUE(same_bits(e, expect_e));
    EXPECT_TRUE(same_bits(v, expect_v));
  }
}

// The row form of krige_points: the same estimates as without rows, and each row the neighbours
// and weights krige_point leaves in its workspace at that location, padded; rows of a location
// left unestimated keep the neighbours found and have NaN weights. Sizes are checked by name.
TEST(KrigePoints, RowsOfNeighboursAndWeights) {
  const Model model = nested_model();
  const Data d = scatter(300, false, 5);
  const NeighbourSearch search = make_search(d, 12.0);
  KrigingOptions o;
  o.min_data = 3;
  o.max_data = 10;
  const std::vector<Point> locations = {{50, 50, 0}, {500, 500, 0}, {10, 90, 0}, {33, 3, 0}};
  const std::size_t n = locations.size(), width = 12;
  std::vector<double> e(n), v(n), e_rows(n), v_rows(n);
  std::vector<std::int64_t> neighbours(n * width);
  std::vector<double> weights(n * width);
  subs::krige_points(model, search, d.values, locations, o, e, v, 2);
  const subs::KrigingSummary summary = subs::krige_points(
      model, search, d.values, locations, o, e_rows, v_rows,
      subs::KrigingWeightRows{neighbours, weights, static_cast<std::int64_t>(width)}, 3);
  EXPECT_TRUE(same_bits(e_rows, e));
  EXPECT_TRUE(same_bits(v_rows, v));
  EXPECT_EQ(summary.too_few_data, 1);  // the far location
  KrigingWorkspace w;
  for (std::size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    const subs::KrigingEstimate one = subs::krige_point(model, search, d.values, locations[i], o, w);
    const std::span<const std::int64_t> found = w.neighbours();
    for (std::size_t j = 0; j < width; ++j) {
      EXPECT_EQ(neighbours[i * width + j], j < found.size() ? found[j] : -1) << j;
      const double expected = one.status != subs::KrigingStatus::estimated ? nan
                              : j < w.weights().size()                   ? w.weights()[j]
                                                                         : 0.0;
      EXPECT_TRUE(same_bits({weights[i * width + j]}, {expected})) << j;
    }
  }
  std::vector<double> short_weights(n * width - 1);
  EXPECT_THAT([&] {
    subs::krige_points(model, search, d.values, locations, o, e, v,
                       subs::KrigingWeightRows{neighbours, short_weights,
                                               static_cast<std::int64_t>(width)});
  }, ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr("rows.weights.size() = 47 differs from 48")));
}

// Data at one location make every system holding both singular: once silently NaN at every such
// node. They are refused by name, or merged on request into their mean, which must give the bits
// of kriging the merged data (merge_duplicates) with a search of the same ellipsoid. No data at
// all is refused too, instead of a grid of NaN.
TEST(Kriging, DuplicateAndMissingData) {
  const Model model = nested_model();
  Data d = scatter(200, true, 41);
  // Datum 9 repeats datum 2, datum 150 datum 40 (twice), with other values.
  for (const auto& [from, to] : {std::pair{2, 9}, std::pair{40, 150}, std::pair{40, 151}}) {
    d.x[to] = d.x[from];
    d.y[to] = d.y[from];
    d.z[to] = d.z[from];
  }
  const NeighbourSearch search = make_search(d, 30.0, 2);
  ASSERT_EQ(search.first_duplicate(), (std::pair<std::int64_t, std::int64_t>(2, 9)));
  Grid g = test_grid(true);
  const std::size_t nodes = static_cast<std::size_t>(g.nx * g.ny * g.nz);
  std::vector<double> e(nodes), v(nodes);
  const std::vector<Point> locations{datum(d, 2), Point{50, 50, 10}, Point{-40, 0, 0}};
  std::vector<double> pe(3), pv(3);
  KrigingOptions o;
  KrigingWorkspace w;
  const auto shortest = [](double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
  };
  const std::string expected = "search holds data 2 and 9 at one location (" +
                               shortest(d.x[2]) + ", " + shortest(d.y[2]) + ", " +
                               shortest(d.z[2]) + ")";
  EXPECT_THAT([&] { subs::krige_grid(model, search, d.values, g, o, e, v); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  ::testing::HasSubstr(expected)));
  EXPECT_THROW(subs::krige_points(model, search, d.values, locations, o, pe, pv),
               std::invalid_argument);
  EXPECT_THROW(subs::krige_point(model, search, d.values, locations[1], o, w),
               std::invalid_argument);

  o.duplicates = subs::Duplicates::merge;
  const subs::MergedData merged = subs::merge_duplicates(d.x, d.y, d.z, d.values);
  ASSERT_EQ(merged.x.size(), 197u);
  const NeighbourSearch merged_search(merged.x, merged.y, merged.z, search.ellipsoid(),
                                      search.per_octant());
  std::vector<double> me(nodes), mv(nodes);
  const subs::KrigingSummary a = subs::krige_grid(model, search, d.values, g, o, e, v, 3);
  const subs::KrigingSummary b =
      subs::krige_grid(model, merged_search, merged.values, g, o, me, mv, 3);
  EXPECT_TRUE(same_bits(e, me));
  EXPECT_TRUE(same_bits(v, mv));
  EXPECT_EQ(a.estimated, b.estimated);
  EXPECT_EQ(a.unestimated(), b.unestimated());
  EXPECT_EQ(a.singular + a.unusable, 0);
  subs::krige_points(model, search, d.values, locations, o, pe, pv, 2);
  std::vector<double> mpe(3), mpv(3);
  subs::krige_points(model, merged_search, merged.values, locations, o, mpe, mpv, 2);
  EXPECT_TRUE(same_bits(pe, mpe));
  EXPECT_TRUE(same_bits(pv, mpv));
  // At the merged location itself: the mean of the two values, and the neighbours index the
  // merged data.
  const subs::KrigingEstimate at = subs::krige_point(model, search, d.values, locations[0], o, w);
  EXPECT_NEAR(at.estimate, (d.values[2] + d.values[9]) / 2, 1e-12);
  EXPECT_EQ(w.neighbours()[0], 2);
  EXPECT_EQ(merged.counts[2], 2);
  // A search that leaves out the data at the location keeps doing so once merged: at the merged
  // datum's own location the estimate comes from the others, as from the merged search's.
  const subs::KrigingEstimate without = subs::krige_point(
      model, search.with_data_at_location(subs::DataAtLocation::left_out), d.values, locations[0],
      o, w);
  const subs::KrigingEstimate expected_without = subs::krige_point(
      model, merged_search.with_data_at_location(subs::DataAtLocation::left_out), merged.values,
      locations[0], o, w);
  EXPECT_TRUE(same_bits({without.estimate, without.variance},
                        {expected_without.estimate, expected_without.variance}));
  EXPECT_NE(w.neighbours()[0], 2);

  const Data none;
  const NeighbourSearch empty = make_search(none, 30.0);
  o.duplicates = subs::Duplicates::refuse;
  const auto no_data = ::testing::ThrowsMessage<std::invalid_argument>(
      ::testing::HasSubstr("search.size() = 0: there are no data"));
  EXPECT_THAT([&] { subs::krige_grid(model, empty, none.values, g, o, e, v); }, no_data);
  EXPECT_THAT([&] { subs::krige_points(model, empty, none.values, locations, o, pe, pv); },
              no_data);
  EXPECT_THAT([&] { subs::krige_point(model, empty, none.values, locations[1], o, w); }, no_data);
}

// Every refusal names the argument and shows the value at fault.
TEST(Kriging, RefusesBadArgumentsByName) {
  const Model model = nested_model();
  const Data d = scatter(20, false, 1);
  const NeighbourSearch search = make_search(d, 30.0);
  std::vector<double> e(4), v(4);
  const Grid grid{Point{}, 1.0, 1.0, 1.0, 2, 2, 1};
  const std::vector<Point> locations(4);
  // The arguments of the three calls, one of them spoiled per entry; krige_points takes location
  // as its third point.
  struct Arguments {
    std::span<const double> values;
    KrigingOptions options;
    Grid grid;
    GridWindow window;
    std::span<double> estimate;
    int threads = 1;
    Point location{};
  };
  // The calls that take an entry's argument and must refuse it by name. krige_grid is called with
  // every entry and must accept an argument it does not take; the other two only with their own.
  constexpr unsigned by_grid = 1, by_points = 2, by_point = 4, by_all = 7;
  struct Refusal {
    const char* expected;  // in the message
    unsigned calls;
    void (*spoil)(Arguments&);
    const char* in_points = nullptr;  // krige_points' name for the argument, when another
  };
  const Refusal table[] = {
      {"values.size() = 19", by_all, [](Arguments& a) { a.values = a.values.first(19); }},
      {"values[3] = nan is not finite", by_all,
       [](Arguments& a) {
         static std::vector<double> spoiled;
         spoiled.assign(a.values.begin(), a.values.end());
         spoiled[3] = nan;
         spoiled[5] = std::numeric_limits<double>::infinity();
         a.values = spoiled;
       }},
      {"values[5] = -inf is not finite", by_all,
       [](Arguments& a) {
         static std::vector<double> spoiled;
         spoiled.assign(a.values.begin(), a.values.end());
         spoiled[5] = -std::numeric_limits<double>::infinity();
         a.values = spoiled;
       }},
      {"options.duplicates = 2", by_all,
       [](Arguments& a) { a.options.duplicates = static_cast<subs::Duplicates>(2); }},
      {"options.kind = 7", by_all,
       [](Arguments& a) { a.options.kind = static_cast<KrigingKind>(7); }},
      {"options.min_data = 0", by_all, [](Arguments& a) { a.options.min_data = 0; }},
      {"options.max_data = 2", by_all,
       [](Arguments& a) {
         a.options.min_data = 3;
         a.options.max_data = 2;
       }},
      {"options.mean = nan", by_all,
       [](Arguments& a) {
         a.options.kind = KrigingKind::simple;
         a.options.mean = nan;
       }},
      {"grid.nx = 0", by_grid, [](Arguments& a) { a.grid.nx = 0; }},
      {"grid.spacing_y = 0", by_grid, [](Arguments& a) { a.grid.spacing_y = 0.0; }},
      {"grid.spacing_z = -1", by_grid, [](Arguments& a) { a.grid.spacing_z = -1.0; }},
      {"grid.origin.x = inf", by_grid,
       [](Arguments& a) { a.grid.origin.x = std::numeric_limits<double>::infinity(); }},
      {"window.x_begin = 1, window.x_end = 3", by_grid,
       [](Arguments& a) {
         a.window.x_begin = 1;
         a.window.x_end = 3;
       }},
      {"window.y_begin = 2, window.y_end = 1", by_grid,
       [](Arguments& a) {
         a.window.y_begin = 2;
         a.window.y_end = 1;
       }},
      {"window.z_begin = -1", by_grid, [](Arguments& a) { a.window.z_begin = -1; }},
      {"estimate.size() = 3", by_grid | by_points,
       [](Arguments& a) { a.estimate = a.estimate.first(3); }},
      {"threads = -1", by_grid | by_points, [](Arguments& a) { a.threads = -1; }},
      {"location = (nan, 0, 0)", by_points | by_point, [](Arguments& a) { a.location.x = nan; },
       "locations[2] = (nan, 0, 0)"},
  };
  auto message_of = [](const std::function<void()>& call) -> std::string {
    try {
      call();
    } catch (const std::invalid_argument& x) {
      return x.what();
    }
    return "(no exception)";
  };
  for (const Refusal& r : table) {
    SCOPED_TRACE(r.expected);
    Arguments a{d.values, KrigingOptions{}, grid, GridWindow{}, e};
    r.spoil(a);
    EXPECT_THAT(message_of([&] {
                  subs::krige_grid(model, search, a.values, a.grid, a.window, a.options, a.estimate,
                                   v, a.threads);
                }),
                ::testing::HasSubstr((r.calls & by_grid) != 0 ? r.expected : "(no exception)"));
    if ((r.calls & by_points) != 0) {
      std::vector<Point> points = locations;
      points[2] = a.location;
      EXPECT_THAT(message_of([&] {
                    subs::krige_points(model, search, a.values, points, a.options, a.estimate, v,
                                       a.threads);
                  }),
                  ::testing::HasSubstr(r.in_points != nullptr ? r.in_points : r.expected));
    }
    if ((r.calls & by_point) != 0) {
      KrigingWorkspace ws;
      EXPECT_THAT(message_of([&] {
                    subs::krige_point(model, search, a.values, a.location, a.options, ws);
                  }),
                  ::testing::HasSubstr(r.expected));
    }
  }
  // A mean that is not finite is no concern of ordinary kriging.
  KrigingOptions o;
  o.mean = nan;
  KrigingWorkspace ws;
  EXPECT_NO_THROW(subs::krige_point(model, search, d.values, Point{50, 50, 0}, o, ws));
}

}  // namespace
