// krige_grid and krige_points carry covariances and factors from node to node; krige_point
// starts afresh at every call. Whatever a run carried, each node must get krige_point's bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "api/kriging.h"
#include "tests/support/scattered_data.h"

namespace {

using subs::Grid;
using subs::GridWindow;
using subs::KrigingKind;
using subs::KrigingOptions;
using subs::KrigingStatus;
using subs::KrigingSummary;
using subs::KrigingWorkspace;
using subs::Model;
using subs::NeighbourSearch;
using subs::Point;
using subs::SearchEllipsoid;
using subs::Structure;
using subs::StructureType;

using Data = testsupport::ScatteredData;
using testsupport::same_bits;

// Scattered data over [0, 100]^2 (and [0, 20] in z), with a few clusters of close data so that
// some systems are badly conditioned; the values a trend in x and y plus noise.
Data scatter(int count, bool three_d, unsigned seed) {
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  return testsupport::scatter(count, seed, {.dimensions = three_d ? 3 : 2, .clusters = true},
                              [&](std::mt19937& gen, double x, double y, double) {
                                return std::sin(x / 15.0) + y / 50.0 + noise(gen);
                              });
}

// The name appears only in the trace of a failed check, to tell which model was in use.
struct ModelCase {
  const char* name;
  Model model;
};

// Every structure type, nested and rotated; a Gaussian without nugget leaves some systems
// unusable, a model of sill 0 makes every system singular.
std::vector<ModelCase> models() {
  const subs::Angles turned{30.0f, 10.0f, 0.0f};
  return {
      {"spherical",
       Model(0.1f, {Structure{StructureType::spherical, 0.9f, {30.0f, 15.0f, 8.0f}, turned}})},
      {"exponential",
       Model(0.05f, {Structure{StructureType::exponential, 1.0f, {40.0f, 30.0f, 10.0f}, turned}})},
      {"gaussian",
       Model(0.0f, {Structure{StructureType::gaussian, 1.0f, {25.0f, 20.0f, 10.0f}, turned}})},
      {"power", Model(0.2f, {Structure{StructureType::power, 0.01f, {1.5f, 1.0f, 1.0f}, turned}})},
      {"hole effect",
       Model(0.1f, {Structure{StructureType::hole_effect, 0.5f, {30.0f}, turned},
                    Structure{StructureType::spherical, 0.5f, {60.0f, 40.0f, 20.0f}}})},
      {"nested",
       Model(0.1f, {Structure{StructureType::spherical, 0.6f, {40.0f, 20.0f, 10.0f}, turned},
                    Structure{StructureType::exponential, 0.3f, {60.0f, 45.0f, 15.0f}}})},
      {"sill 0", Model(0.0f, {Structure{StructureType::spherical, 0.0f, {30.0f}}})},
  };
}

// The number of equations is that of the data found, plus one for the multiplier in ordinary
// kriging; simple kriging with max_data = 1 therefore gives a single equation.
struct RunCase {
  KrigingKind kind;
  bool three_d;
  int per_octant;
  std::int64_t min_data, max_data;
  double radius;
};

// Each of the 7 models is run with each of the 6 settings. For every pair, krige_point first fills
// the reference arrays node by node; then krige_grid on the whole grid, krige_grid on a window and
// krige_points in a shuffled order are compared with them through check.
TEST(KrigingCarry, EveryNodeGetsKrigePointsBits) {
  // The radius of 1e300 brings every datum in range, so that max_data alone limits the neighbours;
  // its square overflows a double.
  const RunCase runs[] = {
      {KrigingKind::ordinary, false, 0, 1, 16, 20.0},
      {KrigingKind::simple, false, 0, 1, 16, 20.0},
      {KrigingKind::ordinary, true, 2, 3, 12, 25.0},
      {KrigingKind::simple, true, 0, 1, 1, 30.0},      // single-datum systems
      {KrigingKind::ordinary, false, 0, 4, 40, 14.0},  // many nodes with too few data
      {KrigingKind::ordinary, true, 0, 1, 64, 1e300},
  };
  const Data d2 = scatter(700, false, 3), d3 = scatter(700, true, 4);
  for (const ModelCase& mc : models()) {
    for (const RunCase& rc : runs) {
      const Data& d = rc.three_d ? d3 : d2;
      SearchEllipsoid ellipsoid;
      ellipsoid.radius = rc.radius;
      ellipsoid.azimuth = 20.0f;
      ellipsoid.ratio_minor = 0.8f;
      ellipsoid.ratio_vertical = 0.5f;
      const NeighbourSearch search(d.x, d.y, d.z, ellipsoid, rc.per_octant);
      KrigingOptions o;
      o.kind = rc.kind;
      // Only simple kriging uses the mean; the ordinary runs ignore it.
      o.mean = 0.3;
      o.min_data = rc.min_data;
      o.max_data = rc.max_data;
      Grid g;
      g.origin = Point{-3.0, 1.0, 2.0};
      g.spacing_x = 1.7;  // several nodes per datum spacing: many repeated neighbour sets
      g.spacing_y = 4.1;
      g.spacing_z = 6.0;
      g.nx = 64;
      // The 2-D grid has 64 x 26 = 1664 nodes, the 3-D one 64 x 7 x 3 = 1344.
      g.ny = rc.three_d ? 7 : 26;
      g.nz = rc.three_d ? 3 : 1;
      const auto nodes = static_cast<std::size_t>(g.nx * g.ny * g.nz);

      // The reference: every node on its own.
      std::vector<double> expect_e(nodes), expect_v(nodes);
      std::vector<KrigingStatus> expect_s(nodes);
      std::vector<Point> locations(nodes);
      KrigingSummary expect_summary;
      KrigingWorkspace w;
      for (std::size_t k = 0; k < nodes; ++k) {
        // Nodes are numbered with x fastest, then y, then z. In the 3-D grid k = 1000 gives ix =
        // 1000 % 64 = 40, iy = 15 % 7 = 1 and iz = 1000 / 448 = 2, and back 40 + 64 * (1 + 7 * 2)
        // = 1000.
        const auto ix = static_cast<std::int64_t>(k) % g.nx;
        const auto iy = (static_cast<std::int64_t>(k) / g.nx) % g.ny;
        const auto iz = static_cast<std::int64_t>(k) / (g.nx * g.ny);
        // The coordinates must come out as the same doubles that krige_grid uses for the node: a
        // difference in the last bit could change the bits of the estimate.
        locations[k] = Point{g.origin.x + static_cast<double>(ix) * g.spacing_x,
                             g.origin.y + static_cast<double>(iy) * g.spacing_y,
                             g.origin.z + static_cast<double>(iz) * g.spacing_z};
        const subs::KrigingEstimate r =
            subs::krige_point(mc.model, search, d.values, locations[k], o, w);
        expect_e[k] = r.estimate;
        expect_v[k] = r.variance;
        expect_s[k] = r.status;
        // The statuses are tallied here to give the counts that the summaries of the whole-grid
        // and point calls must report.
        switch (r.status) {
          case KrigingStatus::estimated:
            ++expect_summary.estimated;
            break;
          case KrigingStatus::too_few_data:
            ++expect_summary.too_few_data;
            break;
          case KrigingStatus::singular:
            ++expect_summary.singular;
            break;
          case KrigingStatus::unusable:
            ++expect_summary.unusable;
            break;
        }
      }

      // Entry i of e and v belongs to node at[i] of the reference, which lets one check serve
      // results in any order or over part of the grid.
      auto check = [&](const std::string& what, const std::vector<double>& e,
                       const std::vector<double>& v, const KrigingSummary& s,
                       const std::vector<std::size_t>& at) {
        SCOPED_TRACE(std::string(mc.name) + ", max_data " + std::to_string(rc.max_data) +
                     (rc.kind == KrigingKind::simple ? " simple, " : " ordinary, ") + what);
        std::size_t wrong = 0, first = 0;
        for (std::size_t i = 0; i < at.size(); ++i) {
          // Nodes left unestimated hold NaN, which == would report as different from itself;
          // comparing bits lets them match.
          if (!same_bits(e[i], expect_e[at[i]]) || !same_bits(v[i], expect_v[at[i]])) {
            // Mismatches are counted and only the first node is kept, so a broken run gives one
            // failure instead of one per node.
            if (wrong++ == 0) first = at[i];
          }
        }
        EXPECT_EQ(wrong, 0u) << "first at node " << first;
        // The reference counts cover the whole grid, so they can be compared only when the call
        // covered every node; the window does not.
        if (at.size() == nodes) {
          EXPECT_EQ(s.estimated, expect_summary.estimated);
          EXPECT_EQ(s.too_few_data, expect_summary.too_few_data);
          EXPECT_EQ(s.singular, expect_summary.singular);
          EXPECT_EQ(s.unusable, expect_summary.unusable);
        }
      };

      std::vector<std::size_t> all(nodes);
      for (std::size_t k = 0; k < nodes; ++k) all[k] = k;
      // The results may not depend on how the nodes are shared among threads, since that changes
      // what has been carried when a node is reached.
      for (const int threads : {1, 3}) {
        std::vector<double> e(nodes), v(nodes);
        const KrigingSummary s = subs::krige_grid(mc.model, search, d.values, g, o, e, v, threads);
        check("grid, " + std::to_string(threads) + " threads", e, v, s, all);
      }

      // A window starts its runs elsewhere than the whole grid does.
      const GridWindow window{13, 51, 2, g.ny - 1, 0, g.nz};
      // The window call packs its results without gaps, x fastest, so the node numbers must be
      // gathered with z outermost and x innermost.
      std::vector<std::size_t> inside;
      for (std::int64_t iz = window.z_begin; iz < window.z_end; ++iz)
        for (std::int64_t iy = window.y_begin; iy < window.y_end; ++iy)
          for (std::int64_t ix = window.x_begin; ix < window.x_end; ++ix)
            inside.push_back(static_cast<std::size_t>(ix + g.nx * (iy + g.ny * iz)));
      {
        std::vector<double> e(inside.size()), v(inside.size());
        const KrigingSummary s =
            subs::krige_grid(mc.model, search, d.values, g, window, o, e, v, 2);
        check("window", e, v, s, inside);
      }

      // Points in an order that makes the carried sets come and go: back and forth along rows,
      // and jumps.
      std::vector<std::size_t> order;
      // Even nodes go upwards, then odd ones downwards: 6 nodes would give 0, 2, 4, 5, 3, 1. Every
      // node occurs once, so the summary can be checked too, and the way back meets neighbourhoods
      // already passed on the way out.
      for (std::size_t k = 0; k < nodes; k += 2) order.push_back(k);
      // The test compares k before decrementing it, so the body sees nodes - 1 down to 0; a
      // condition k >= 0 would always hold for an unsigned index.
      for (std::size_t k = nodes; k-- > 0;) {
        if (k % 2 == 1) order.push_back(k);
      }
      std::vector<Point> points;
      for (const std::size_t k : order) points.push_back(locations[k]);
      std::vector<double> e(order.size()), v(order.size());
      // A single thread takes the points, so the order built above is not divided among several
      // workers. Result i belongs to points[i], hence order serves as the node list for check.
      const KrigingSummary s = subs::krige_points(mc.model, search, d.values, points, o, e, v, 1);
      check("points", e, v, s, order);
    }
  }
}

}  // namespace
