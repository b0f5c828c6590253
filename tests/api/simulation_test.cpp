#include "api/simulation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/kriging.h"
#include "api/variogram.h"

namespace {

using subs::Angles;
using subs::DataPlacement;
using subs::Grid;
using subs::GridWindow;
using subs::KrigingKind;
using subs::Model;
using subs::NeighbourSearch;
using subs::Ranges;
using subs::ScoreTransform;
using subs::SearchEllipsoid;
using subs::SimulationOptions;
using subs::SimulationPath;
using subs::Structure;
using subs::StructureType;

constexpr double unlimited = std::numeric_limits<double>::infinity();

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

Grid grid_of(std::int64_t nx, std::int64_t ny, std::int64_t nz = 1) {
  Grid g;
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  return g;
}

ScoreTransform scores_as_given() {
  ScoreTransform t;
  t.transform = false;
  return t;
}

struct Data {
  std::vector<double> x, y, z, values;
};

// Scattered data over the grid's extent, values from a skewed distribution; on_nodes puts each
// datum on a node (integer coordinates, spacing 1).
Data scatter(int count, double extent, bool on_nodes, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, extent);
  std::lognormal_distribution<double> value(0.0, 0.8);
  Data d;
  while (static_cast<int>(d.x.size()) < count) {
    double x = u(gen), y = u(gen);
    if (on_nodes) {
      x = std::floor(x);
      y = std::floor(y);
    }
    bool taken = false;  // keep locations distinct
    for (std::size_t i = 0; i < d.x.size(); ++i) taken = taken || (d.x[i] == x && d.y[i] == y);
    if (taken) continue;
    d.x.push_back(x);
    d.y.push_back(y);
    d.values.push_back(value(gen));
  }
  return d;
}

std::vector<float> run(const Model& model, const NeighbourSearch& search,
                       const std::vector<double>& values, const ScoreTransform& transform,
                       const Grid& grid, const SimulationOptions& options, std::int64_t first,
                       std::int64_t count, int threads, const GridWindow& window = {}) {
  const std::int64_t wx = (window.x_end < 0 ? grid.nx : window.x_end) - window.x_begin;
  const std::int64_t wy = (window.y_end < 0 ? grid.ny : window.y_end) - window.y_begin;
  const std::int64_t wz = (window.z_end < 0 ? grid.nz : window.z_end) - window.z_begin;
  std::vector<float> out(static_cast<std::size_t>(count * wx * wy * wz));
  subs::simulate(model, search, values, transform, grid, window, options, first, count, out,
                 threads);
  return out;
}

// Conditioning: every realization holds each datum at its node, whichever path, placement and
// transformation. With the data moved to their nearest nodes a datum half a cell off a node still
// lands there.
TEST(Simulate, EveryRealizationHoldsTheDataAtTheirNodes) {
  const Model model(0.05f, {Structure{StructureType::spherical, 0.95f, Ranges{12.0f}}});
  const Grid grid = grid_of(30, 25);
  struct Case {
    DataPlacement placement;
    double shift;  // added to the data's node coordinates
    bool transform;
    SimulationPath path;
    int levels;
  };
  const Case cases[] = {
      {DataPlacement::at_locations, 0.0, true, SimulationPath::independent, 1},
      {DataPlacement::at_locations, 0.0, false, SimulationPath::shared, 3},
      {DataPlacement::nearest_nodes, 0.3, true, SimulationPath::independent, 3},
      {DataPlacement::nearest_nodes, -0.4, false, SimulationPath::shared, 1},
  };
  Data d = scatter(40, 25.0, true, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.placement) * 100 + c.transform * 10 + c.levels);
    std::vector<double> x = d.x, y = d.y;
    for (double& v : x) v += c.shift;
    for (double& v : y) v += c.shift;
    const NeighbourSearch search(x, y, {}, SearchEllipsoid{30.0});
    ScoreTransform t;
    t.transform = c.transform;
    t.value_min = 0.0f;
    t.value_max = 20.0f;
    SimulationOptions o;
    o.placement = c.placement;
    o.path = c.path;
    o.multigrid_levels = c.levels;
    const std::int64_t count = 3;
    const std::vector<float> out = run(model, search, d.values, t, grid, o, 0, count, 2);
    for (std::int64_t r = 0; r < count; ++r) {
      for (std::size_t i = 0; i < d.x.size(); ++i) {
        const auto node = static_cast<std::size_t>(d.x[i] + 30.0 * d.y[i]);
        ASSERT_EQ(out[static_cast<std::size_t>(r) * 750 + node], static_cast<float>(d.values[i]))
            << "realization " << r << ", datum " << i;
      }
    }
  }
}

// Two data nearest to one node: the nearer holds it and the other is counted as left out, never
// dropped without a word; each call counts it once, however many realizations.
TEST(Simulate, DataSharingANodeAreCountedWhenLeftOut) {
  const Model model(0.05f, {Structure{StructureType::spherical, 0.95f, Ranges{12.0f}}});
  const Grid grid = grid_of(10, 10);
  const std::vector<double> x = {3.1, 2.8, 7.0}, y = {4.0, 4.2, 1.0}, values = {1.0, 2.0, 3.0};
  const NeighbourSearch search(x, y, {}, SearchEllipsoid{30.0});
  SimulationOptions o;
  o.placement = DataPlacement::nearest_nodes;
  std::vector<float> out(2 * 100);
  const subs::SimulationSummary summary = subs::simulate(
      model, search, values, scores_as_given(), grid, GridWindow{}, o, 0, 2, out, 1);
  EXPECT_EQ(summary.data_left_out, 1);
  EXPECT_EQ(out[3 + 10 * 4], 1.0f);  // datum 0 is the nearer to node (3, 4)
  o.placement = DataPlacement::at_locations;
  EXPECT_EQ(subs::simulate(model, search, values, scores_as_given(), grid, GridWindow{}, o, 0, 2,
                           out, 1)
                .data_left_out,
            0);
}

// The histogram of unconditional scores: mean 0 and variance 1 across realizations. The standard
// error of a realization's mean over N nodes is sqrt(sum_ij C(i - j)) / N and of its mean square
// sqrt(2 sum_ij C(i - j)^2) / N (Gaussian field); over R realizations both shrink by sqrt(R). The
// test allows 4 of them. A wrong variance (kriging variance not subtracted, sigma squared twice,
// draws of the wrong scale) moves the variance by far more than that.
TEST(Simulate, UnconditionalScoresHaveMeanZeroAndVarianceOne) {
  const Model model(0.0f, {Structure{StructureType::exponential, 1.0f, Ranges{6.0f, 3.0f, 6.0f},
                                     Angles{30.0f, 0.0f, 0.0f}}});
  const Grid grid = grid_of(40, 40);
  const NeighbourSearch none({}, {}, {}, SearchEllipsoid{unlimited});
  const std::int64_t n = 1600, count = 24;
  SimulationOptions o;
  o.multigrid_levels = 3;
  o.max_previous = 12;
  const std::vector<float> out = run(model, none, {}, scores_as_given(), grid, o, 0, count, 0);
  double sum_c = 0.0, sum_c2 = 0.0;
  for (std::int64_t dy = -39; dy <= 39; ++dy) {
    for (std::int64_t dx = -39; dx <= 39; ++dx) {
      const double pairs = static_cast<double>((40 - std::abs(dx)) * (40 - std::abs(dy)));
      const double c = model.covariance(static_cast<float>(dx), static_cast<float>(dy), 0.0f);
      sum_c += pairs * c;
      sum_c2 += pairs * c * c;
    }
  }
  const double r = static_cast<double>(count);
  const double mean_error = std::sqrt(sum_c) / static_cast<double>(n) / std::sqrt(r);
  const double square_error = std::sqrt(2.0 * sum_c2) / static_cast<double>(n) / std::sqrt(r);
  double mean = 0.0, square = 0.0;
  for (float v : out) {
    mean += v;
    square += static_cast<double>(v) * v;
  }
  mean /= static_cast<double>(out.size());
  square /= static_cast<double>(out.size());
  EXPECT_NEAR(mean, 0.0, 4.0 * mean_error);
  EXPECT_NEAR(square, 1.0, 4.0 * square_error + 4.0 * mean_error);
}

// The back-transformed values reproduce the data's distribution: pooled over realizations, the
// share of values below each data quantile is that quantile's level. The field's range is short
// against the grid, so a realization's share fluctuates by about 0.02; over 8 realizations the
// band of 0.04 is some 5 standard errors. Without the back transformation (or with it applied
// twice) the shares are off by 0.2 and more.
TEST(Simulate, BackTransformedValuesReproduceTheDataQuantiles) {
  const Model model(0.0f, {Structure{StructureType::spherical, 1.0f, Ranges{5.0f}}});
  const Grid grid = grid_of(60, 60);
  const Data d = scatter(200, 60.0, false, 7);
  const NeighbourSearch search(d.x, d.y, {}, SearchEllipsoid{15.0});
  ScoreTransform t;
  t.value_min = 0.0f;
  t.value_max = 30.0f;
  SimulationOptions o;
  o.max_data = 8;
  o.max_previous = 12;
  const std::vector<float> out = run(model, search, d.values, t, grid, o, 0, 8, 0);
  std::vector<double> sorted = d.values;
  std::sort(sorted.begin(), sorted.end());
  for (double level : {0.1, 0.25, 0.5, 0.75, 0.9}) {
    const double q = sorted[static_cast<std::size_t>(level * 200.0)];
    const auto below = std::count_if(out.begin(), out.end(), [q](float v) { return v < q; });
    EXPECT_NEAR(static_cast<double>(below) / static_cast<double>(out.size()), level, 0.04)
        << "quantile " << level;
  }
  const auto [lowest, highest] = std::minmax_element(out.begin(), out.end());
  EXPECT_GE(*lowest, 0.0f);
  EXPECT_LE(*highest, 30.0f);
}

// The largest gap between the realizations' experimental variogram, averaged over them, and the
// model's, over the lags of each step.
double variogram_gap(const Model& model, const Grid& grid, const std::vector<float>& out,
                     std::int64_t count, const std::vector<subs::GridStep>& steps,
                     std::int64_t nlag) {
  const std::int64_t n = grid.nx * grid.ny * grid.nz;
  std::vector<double> mean(steps.size() * static_cast<std::size_t>(nlag), 0.0);
  for (std::int64_t r = 0; r < count; ++r) {
    const std::vector<double> values(out.begin() + r * n, out.begin() + (r + 1) * n);
    const subs::ExperimentalVariogram v = subs::experimental_variogram_grid(
        grid, values, steps, nlag, subs::VariogramMeasure::semivariogram);
    for (std::size_t k = 0; k < mean.size(); ++k)
      mean[k] += v.value[k] / static_cast<double>(count);
  }
  double gap = 0.0;
  for (std::size_t d = 0; d < steps.size(); ++d) {
    for (std::int64_t l = 1; l <= nlag; ++l) {
      const subs::GridStep& s = steps[d];
      const double expected = model.variogram(static_cast<float>(s.x * l * grid.spacing_x),
                                              static_cast<float>(s.y * l * grid.spacing_y),
                                              static_cast<float>(s.z * l * grid.spacing_z));
      gap = std::max(
          gap,
          std::fabs(mean[d * static_cast<std::size_t>(nlag) + static_cast<std::size_t>(l - 1)] -
                    expected));
    }
  }
  return gap;
}

// The variogram of unconditional realizations, averaged over them, follows the model along the
// principal axes of a rotated anisotropic model, in 2-D and 3-D, with and without the multiple
// grid. The semivariogram of a stationary field is unbiased on any domain, so what remains is the
// fluctuation of the average (some 0.03 at the larger lags for these sizes and counts) and what
// the limited neighbourhood loses. A band of 0.1 of the sill holds that and fails on a wrong
// range or anisotropy sense (a major range taken as the minor moves the variogram at lag 6 by
// more than 0.3), on draws of the wrong variance and on nodes left uncorrelated.
TEST(Simulate, RealizationsReproduceTheVariogramModel) {
  struct Case {
    const char* name;
    Grid grid;
    Model model;
    std::vector<subs::GridStep> steps;
    int levels;
    std::int64_t max_previous, count;
  };
  const Model flat(0.0f, {Structure{StructureType::spherical, 1.0f, Ranges{16.0f, 6.0f, 6.0f},
                                    Angles{45.0f, 0.0f, 0.0f}}});
  const Model layered(0.1f, {Structure{StructureType::exponential, 0.9f, Ranges{14.0f, 6.0f, 3.0f},
                                       Angles{45.0f, 0.0f, 0.0f}}});
  const std::vector<subs::GridStep> plan = {{1, 1, 0}, {1, -1, 0}};
  const std::vector<subs::GridStep> space = {{1, 1, 0}, {1, -1, 0}, {0, 0, 1}};
  const Case cases[] = {
      {"2-D", grid_of(64, 64), flat, plan, 1, 24, 12},
      {"2-D, multiple grid", grid_of(64, 64), flat, plan, 4, 12, 12},
      {"3-D", grid_of(32, 32, 12), layered, space, 1, 24, 6},
      {"3-D, multiple grid", grid_of(32, 32, 12), layered, space, 3, 16, 6},
  };
  const NeighbourSearch none({}, {}, {}, SearchEllipsoid{unlimited});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulationOptions o;
    o.multigrid_levels = c.levels;
    o.max_previous = c.max_previous;
    const std::vector<float> out =
        run(c.model, none, {}, scores_as_given(), c.grid, o, 0, c.count, 0);
    const double gap = variogram_gap(c.model, c.grid, out, c.count, c.steps, 10);
    EXPECT_LT(gap, 0.1);
  }
}

// With every node and datum in every neighbourhood, sequential simulation draws each node from
// its simple-kriging distribution given the data: over R realizations the mean at a node lies
// within 4 sqrt(variance / R) of the estimate and the variance within 4 variance sqrt(2 / R) of the
// kriging variance. The shared path solves each system once, so many realizations cost little.
TEST(Simulate, MeanAndVarianceAtANodeAreThoseOfSimpleKriging) {
  const Model model(0.1f, {Structure{StructureType::spherical, 0.9f, Ranges{10.0f, 6.0f, 6.0f},
                                     Angles{60.0f, 0.0f, 0.0f}}});
  const Grid grid = grid_of(12, 12);
  const std::vector<double> x{2.5, 8.2, 5.1, 10.6}, y{3.3, 2.7, 8.9, 9.4},
      values{1.2, -0.4, 0.7, -1.5};
  const NeighbourSearch search(x, y, {}, SearchEllipsoid{unlimited});
  SimulationOptions o;
  o.path = SimulationPath::shared;
  o.max_data = 4;
  o.max_previous = 200;
  const std::int64_t count = 2000;
  const std::vector<float> out =
      run(model, search, values, scores_as_given(), grid, o, 0, count, 0);
  subs::KrigingOptions k;
  k.kind = KrigingKind::simple;
  k.max_data = 4;
  subs::KrigingWorkspace workspace;
  for (const auto& [ix, iy] : {std::pair{3, 3}, std::pair{6, 6}, std::pair{11, 0}}) {
    SCOPED_TRACE(std::to_string(ix) + ", " + std::to_string(iy));
    const subs::KrigingEstimate e = subs::krige_point(
        model, search, values, subs::Point{double(ix), double(iy), 0.0}, k, workspace);
    double mean = 0.0, square = 0.0;
    for (std::int64_t r = 0; r < count; ++r) {
      const double v = out[static_cast<std::size_t>(r * 144 + ix + 12 * iy)];
      mean += v;
      square += v * v;
    }
    mean /= static_cast<double>(count);
    const double variance = square / static_cast<double>(count) - mean * mean;
    const double r = static_cast<double>(count);
    EXPECT_NEAR(mean, e.estimate, 4.0 * std::sqrt(e.variance / r));
    EXPECT_NEAR(variance, e.variance, 4.0 * e.variance * std::sqrt(2.0 / r));
  }
}

// A realization is a function of the inputs, the seed and its number: one thread or eight (each
// realization then spread over the threads), two threads for four realizations (one realization
// per thread) and the realizations split over two calls give the same bits.
TEST(Simulate, SameBitsForAnyThreadCountAndAnySplitOfTheRealizations) {
  const Model model(0.05f, {Structure{StructureType::spherical, 0.95f, Ranges{15.0f, 8.0f, 8.0f},
                                      Angles{20.0f, 0.0f, 0.0f}}});
  const Grid grid = grid_of(64, 40);  // more path positions than one block holds
  const Data d = scatter(30, 40.0, false, 11);
  const NeighbourSearch search(d.x, d.y, {}, SearchEllipsoid{25.0, 20.0f, 0.0f, 0.0f, 0.6f, 1.0f});
  struct Case {
    SimulationPath path;
    KrigingKind kind;
    DataPlacement placement;
    int levels;
  };
  const Case cases[] = {
      {SimulationPath::independent, KrigingKind::simple, DataPlacement::at_locations, 1},
      {SimulationPath::independent, KrigingKind::ordinary, DataPlacement::nearest_nodes, 3},
      {SimulationPath::shared, KrigingKind::simple, DataPlacement::at_locations, 2},
  };
  ScoreTransform t;
  t.value_max = 10.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.path) * 10 + c.levels);
    SimulationOptions o;
    o.path = c.path;
    o.kind = c.kind;
    o.placement = c.placement;
    o.multigrid_levels = c.levels;
    o.max_data = 8;
    o.max_previous = 12;
    o.seed = 4242;
    const std::vector<float> one = run(model, search, d.values, t, grid, o, 0, 4, 1);
    EXPECT_TRUE(same_bits(one, run(model, search, d.values, t, grid, o, 0, 4, 8)));
    EXPECT_TRUE(same_bits(one, run(model, search, d.values, t, grid, o, 0, 4, 2)));
    std::vector<float> split = run(model, search, d.values, t, grid, o, 0, 1, 3);
    const std::vector<float> rest = run(model, search, d.values, t, grid, o, 1, 3, 8);
    split.insert(split.end(), rest.begin(), rest.end());
    EXPECT_TRUE(same_bits(one, split));
    // Realizations differ from one another and with the seed.
    const std::size_t n = 64 * 40;
    EXPECT_FALSE(std::equal(one.begin(), one.begin() + n, one.begin() + n));
    o.seed = 4243;
    EXPECT_FALSE(same_bits(one, run(model, search, d.values, t, grid, o, 0, 4, 8)));
  }
}

// The bits of realizations 1 and 2, pinned by a checksum of each: any change to the arithmetic,
// the order of the sums, the path, the neighbourhood or the draws fails here. One case per path,
// placement, multiple grid, kind and transformation, on 2-D and 3-D grids, with an unlimited
// radius (every earlier node a candidate) among them.
TEST(Simulate, RealizationsKeepTheirBits) {
  const Model model(0.1f, {Structure{StructureType::spherical, 0.5f, Ranges{14.0f, 7.0f, 5.0f},
                                     Angles{30.0f, 0.0f, 0.0f}},
                           Structure{StructureType::exponential, 0.4f, Ranges{30.0f, 20.0f, 10.0f},
                                     Angles{30.0f, 0.0f, 0.0f}}});
  const Data flat = scatter(40, 24.0, false, 21), on_nodes = scatter(40, 24.0, true, 22);
  Data deep = scatter(30, 12.0, false, 23);
  std::mt19937 gen(24);
  std::uniform_real_distribution<double> u(0.0, 5.0);
  for (std::size_t i = 0; i < deep.x.size(); ++i) deep.z.push_back(u(gen));
  struct Case {
    SimulationPath path;
    DataPlacement placement;
    int levels;
    KrigingKind kind;
    bool transform;
    int data;  // 0: flat, 1: on nodes, 2: deep (3-D)
    double radius;
  };
  using enum SimulationPath;
  using enum DataPlacement;
  using enum KrigingKind;
  const Case cases[] = {
      {independent, at_locations, 1, simple, true, 0, 12.0},
      {shared, at_locations, 3, simple, false, 0, 12.0},
      {independent, nearest_nodes, 3, ordinary, true, 0, 12.0},
      {shared, nearest_nodes, 1, ordinary, true, 1, 12.0},
      {shared, at_locations, 2, ordinary, true, 1, 12.0},
      {independent, at_locations, 2, simple, false, 2, 12.0},
      {shared, nearest_nodes, 3, simple, true, 2, 12.0},
      {shared, at_locations, 1, simple, true, 0, unlimited},
  };
  // FNV-1a over the bits of each realization, as the simulation gave them when these were taken.
  const std::uint64_t checksums[][2] = {
      {11435063257276090057ull, 2827289080202161328ull},
      {2908481078031375680ull, 18315461611777278473ull},
      {2297087917737874358ull, 16087960412595595937ull},
      {3974732592006452377ull, 633125538642252820ull},
      {9631849600560464687ull, 7148837616091636314ull},
      {1469454173663122672ull, 17377182131928695202ull},
      {6883027415342452445ull, 8741988083674966438ull},
      {17280533461574383392ull, 10589594141149809017ull},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const Case& c = cases[k];
    const Data& d = c.data == 0 ? flat : c.data == 1 ? on_nodes : deep;
    const NeighbourSearch search(d.x, d.y, d.z,
                                 SearchEllipsoid{c.radius, 30.0f, 0.0f, 0.0f, 0.7f, 0.5f});
    const Grid grid = c.data == 2 ? grid_of(12, 10, 5) : grid_of(24, 20);
    ScoreTransform t;
    t.transform = c.transform;
    t.value_max = 10.0f;
    t.upper = subs::Tail{subs::TailModel::power, 1.5f};
    SimulationOptions o;
    o.path = c.path;
    o.placement = c.placement;
    o.multigrid_levels = c.levels;
    o.kind = c.kind;
    o.max_data = 8;
    o.max_previous = 10;
    o.seed = 1234;
    const std::vector<float> v = run(model, search, d.values, t, grid, o, 1, 2, 1);
    const std::size_t n = v.size() / 2;
    for (std::size_t r = 0; r < 2; ++r) {
      std::uint64_t h = 0xcbf29ce484222325ull;
      for (std::size_t i = r * n; i < (r + 1) * n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &v[i], sizeof bits);
        for (int b = 0; b < 4; ++b) h = (h ^ ((bits >> (8 * b)) & 0xffu)) * 0x100000001b3ull;
      }
      EXPECT_EQ(h, checksums[k][r]) << "realization " << r + 1;
    }
  }
}

// A window is simulated as a grid of its own: the same bits as the grid of the window's nodes.
TEST(Simulate, AWindowIsTheGridOfItsNodes) {
  const Model model(0.0f, {Structure{StructureType::gaussian, 1.0f, Ranges{9.0f}}});
  const Data d = scatter(20, 30.0, false, 5);
  const NeighbourSearch search(d.x, d.y, {}, SearchEllipsoid{20.0});
  ScoreTransform t;
  t.value_max = 10.0f;
  SimulationOptions o;
  o.multigrid_levels = 2;
  const Grid whole = grid_of(30, 30);
  GridWindow w;
  w.x_begin = 5;
  w.x_end = 25;
  w.y_begin = 10;
  w.y_end = 22;
  Grid own = grid_of(20, 12);
  own.origin = subs::Point{5.0, 10.0, 0.0};
  EXPECT_TRUE(same_bits(run(model, search, d.values, t, whole, o, 2, 2, 0, w),
                        run(model, search, d.values, t, own, o, 2, 2, 0)));
}

// What simulate refuses, each naming the argument at fault.
TEST(Simulate, RefusesArgumentsOutOfRange) {
  const Model model(0.0f, {Structure{StructureType::spherical, 1.0f, Ranges{10.0f}}});
  const std::vector<double> x{1.0, 2.0, 2.0}, y{1.0, 3.0, 3.0}, values{0.5, 1.5, 2.5};
  const NeighbourSearch search({x.data(), 2}, {y.data(), 2}, {}, SearchEllipsoid{10.0});
  const NeighbourSearch doubled(x, y, {}, SearchEllipsoid{10.0});
  const NeighbourSearch none({}, {}, {}, SearchEllipsoid{10.0});
  struct Call {
    const NeighbourSearch* search = nullptr;
    std::vector<double> values;
    ScoreTransform transform;
    Grid grid = grid_of(4, 4);
    GridWindow window;
    SimulationOptions options;
    std::int64_t first = 0, count = 1;
    std::int64_t out = 16;
    int threads = 0;
  };
  Call good;
  good.search = &search;
  good.values = {0.5, 1.5};
  struct Case {
    const char* expected;
    Call call;
  };
  std::vector<Case> cases;
  const auto with = [&](const char* expected, auto change) {
    Call c = good;
    change(c);
    cases.push_back({expected, c});
  };
  with("values.size() = 3", [](Call& c) { c.values = {1, 2, 3}; });
  with("values[1] = nan", [](Call& c) { c.values[1] = std::nan(""); });
  with("options.max_data = -1", [](Call& c) { c.options.max_data = -1; });
  with("options.max_previous = -2", [](Call& c) { c.options.max_previous = -2; });
  with("options.multigrid_levels = 0", [](Call& c) { c.options.multigrid_levels = 0; });
  with("transform.weights.size() = 1", [](Call& c) { c.transform.weights = {1.0}; });
  with("transform.transform", [&](Call& c) {
    c.search = &none;
    c.values.clear();
  });
  with("data 1 and 2 at one location", [&](Call& c) {
    c.search = &doubled;
    c.values = values;
  });
  with("grid.nx = 0", [](Call& c) { c.grid.nx = 0; });
  with("grid.spacing_y = 0", [](Call& c) { c.grid.spacing_y = 0.0; });
  with("window.x_end = 5", [](Call& c) { c.window.x_end = 5; });
  with("first = -1", [](Call& c) { c.first = -1; });
  with("count = -1", [](Call& c) { c.count = -1; });
  with("out.size() = 15", [](Call& c) { c.out = 15; });
  with("threads = -1", [](Call& c) { c.threads = -1; });
  with("hyperbolic", [](Call& c) { c.transform.lower.model = subs::TailModel::hyperbolic; });
  for (const Case& c : cases) {
    std::vector<float> out(static_cast<std::size_t>(c.call.out));
    try {
      subs::simulate(model, *c.call.search, c.call.values, c.call.transform, c.call.grid,
                     c.call.window, c.call.options, c.call.first, c.call.count, out,
                     c.call.threads);
      ADD_FAILURE() << "no exception for " << c.expected;
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(c.expected));
    }
  }
}

}  // namespace
