// subs::NeighbourSearch against a brute-force scan written out here, against SRCHSUPR on data it
// can hold, at the radius, from several threads, and its argument checks.

#include "api/neighbour_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/neighbour_search_sort.h"
#include "subs/cova/cova.h"

namespace {

using subs::NeighbourResult;
using subs::NeighbourSearch;
using subs::Point;
using subs::SearchEllipsoid;

// Coordinates are kept as parallel arrays, so entry n of x, y and z together form datum n, and n
// is the index the searches report. An empty z means that each datum lies at height 0.
struct Data {
  std::vector<double> x, y, z;  // z empty for 2-D data
};

// What find() must return, from every datum in turn: the distance arithmetic, the sort by
// distance then index, the octant rule and the cap, each as plainly as it can be written.
NeighbourResult brute_force(const Data& data, const SearchEllipsoid& e, int per_octant,
                            const Point& at, std::int64_t max_count) {
  double m[9];
  const int one = 1;
  subs::SETROT(e.azimuth, e.dip, e.rake, e.ratio_minor, e.ratio_vertical, one, one, m);
  const auto r = [&](int i, int j) { return m[i + 3 * j]; };
  const float limit = static_cast<float>(e.radius * e.radius);
  std::vector<std::pair<float, std::int64_t>> found;
  for (std::size_t n = 0; n < data.x.size(); ++n) {
    const double dx = at.x - data.x[n];
    const double dy = at.y - data.y[n];
    const double dz = at.z - (data.z.empty() ? 0.0 : data.z[n]);
    const double u1 = (r(0, 0) * dx + r(0, 1) * dy) + r(0, 2) * dz;
    const double u2 = (r(1, 0) * dx + r(1, 1) * dy) + r(1, 2) * dz;
    const double u3 = (r(2, 0) * dx + r(2, 1) * dy) + r(2, 2) * dz;
    const float d = static_cast<float>(((0.0 + u1 * u1) + u2 * u2) + u3 * u3);
    if (d <= limit) {
      found.emplace_back(d, static_cast<std::int64_t>(n));
    } else if (std::isinf(e.radius) && std::isnan(d)) {
      found.emplace_back(INFINITY, static_cast<std::int64_t>(n));  // differences that overflow
    }
  }
  std::sort(found.begin(), found.end());

  NeighbourResult result;
  int counters[8] = {};
  for (const auto& [d, n] : found) {
    if (per_octant > 0) {
      if (static_cast<std::int64_t>(result.size()) == 8 * per_octant) break;
      const double dx = data.x[n] - at.x, dy = data.y[n] - at.y;
      const double dz = (data.z.empty() ? 0.0 : data.z[n]) - at.z;
      int quadrant = 4;
      if (dx <= 0 && dy > 0) {
        quadrant = 1;
      } else if (dx > 0 && dy >= 0) {
        quadrant = 2;
      } else if (dx < 0 && dy <= 0) {
        quadrant = 3;
      }
      const int octant = dz < 0 ? quadrant + 4 : quadrant;
      if (++counters[octant - 1] > per_octant) continue;
    }
    result.indices.push_back(n);
    result.squared_distances.push_back(d);
  }
  if (per_octant > 0) {
    for (const int c : counters) result.octants_filled += c > 0 ? 1 : 0;
  }
  if (max_count >= 0 && static_cast<std::int64_t>(result.size()) > max_count) {
    result.indices.resize(static_cast<std::size_t>(max_count));
    result.squared_distances.resize(static_cast<std::size_t>(max_count));
  }
  return result;
}

// The distances are compared with exact float equality, not within a tolerance, so a different
// rounding in the search shows up as a failure.
void expect_same(const NeighbourResult& found, const NeighbourResult& expected) {
  EXPECT_EQ(found.indices, expected.indices);
  EXPECT_EQ(found.squared_distances, expected.squared_distances);
  EXPECT_EQ(found.octants_filled, expected.octants_filled);
}

// The shift keeps the top 53 bits of the draw, as many as a double holds exactly, and the factor
// 2^-53 turns them into a fraction from 0 up to but not including 1. Equal bounds return that
// bound, which is how the flat boxes yield z = 0. Each call takes exactly one draw from the
// generator.
double uniform(std::mt19937_64& g, double low, double high) {
  return low + (high - low) * static_cast<double>(g() >> 11) * 0x1.0p-53;
}

// How the data of a case are laid out.
enum class Layout { uniform, lattice, line, clusters, outlier };

// Opposite corners in the order x, y, z. Boxes for 2-D data have the same low and high z.
struct Box {
  double low[3], high[3];
};

Data make_data(Layout layout, int count, bool three_d, const Box& box, std::mt19937_64& g) {
  Data d;
  for (int n = 0; n < count; ++n) {
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = uniform(g, box.low[k], box.high[k]);
    switch (layout) {
      case Layout::uniform:
        break;
      case Layout::lattice:  // whole numbers: many equal distances, many data on the octant edges
        for (double& c : p) c = std::floor(c);
        break;
      case Layout::line:
        p[1] = box.low[1];
        p[2] = box.low[2];
        break;
      case Layout::clusters:  // two tight clusters at opposite corners
        for (int k = 0; k < 3; ++k) {
          const double corner = n % 2 == 0 ? box.low[k] : box.high[k];
          p[k] = corner + 1e-3 * (p[k] - box.low[k]);
        }
        break;
      case Layout::outlier:  // uniform, but the last datum a million boxes away
        if (n == count - 1) {
          for (int k = 0; k < 3; ++k) p[k] = box.low[k] - 1.0e6 * (box.high[k] - box.low[k] + 1.0);
        }
        break;
    }
    d.x.push_back(p[0]);
    d.y.push_back(p[1]);
    if (three_d) d.z.push_back(p[2]);
  }
  return d;
}

// A configuration of the search, checked against the brute-force scan.
struct BruteForceCase {
  const char* name;
  Layout layout;
  int count;
  bool three_d;
  Box box;
  SearchEllipsoid ellipsoid;
  int per_octant;
  std::int64_t max_count;
};

// find() against brute_force() for each case at `locations` locations: every fourth on a datum,
// the others anywhere in the box and a fifth beyond it on every side, and with far_every > 0
// every far_every-th ten boxes away. The data and locations come from a generator seeded with
// the count plus seed_offset.
template <std::size_t N>
void expect_brute_force(const BruteForceCase (&cases)[N], int seed_offset, int locations,
                        int far_every) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937_64 g(c.count + seed_offset);
    const Data data = make_data(c.layout, c.count, c.three_d, c.box, g);
    const NeighbourSearch search(data.x, data.y, data.z, c.ellipsoid, c.per_octant);
    NeighbourResult result;  // reused, as callers do
    for (int l = 0; l < locations; ++l) {
      Point at;
      if (l % 4 == 3 && c.count > 0) {
        const auto n = static_cast<std::size_t>(g() % static_cast<std::uint64_t>(c.count));
        at = {data.x[n], data.y[n], data.z.empty() ? 0.0 : data.z[n]};
      } else {
        const double reach = far_every > 0 && l % far_every == 0 ? 10.0 : 0.2;
        double p[3];
        for (int k = 0; k < 3; ++k) {
          const double w = c.box.high[k] - c.box.low[k];
          p[k] = uniform(g, c.box.low[k] - reach * w, c.box.high[k] + reach * w);
        }
        at = {p[0], p[1], c.three_d ? p[2] : 0.0};
      }
      SCOPED_TRACE(testing::Message() << "location " << l);
      search.find(at, c.max_count, result);
      expect_same(result, brute_force(data, c.ellipsoid, c.per_octant, at, c.max_count));
    }
  }
}

TEST(NeighbourSearch, MatchesBruteForce) {
  const Box square{{0, 0, 0}, {100, 100, 0}};
  const Box map{{512000, 6.1e6, 0}, {514000, 6.1015e6, 0}};  // metres of a map projection
  const Box slab{{-50, 0, 10}, {50, 80, 40}};
  const BruteForceCase cases[] = {
      {"no data", Layout::uniform, 0, true, slab, {10.0}, 0, -1},
      {"one datum", Layout::uniform, 1, true, slab, {200.0}, 1, -1},
      {"2-D isotropic", Layout::uniform, 300, false, square, {10.0, 90.0f}, 0, -1},
      {"2-D rotated, map coordinates",
       Layout::uniform,
       2000,
       false,
       map,
       {150.0, 35.0f, 0.0f, 0.0f, 0.3f, 1.0f},
       0,
       10},
      {"3-D rotated anisotropic, octants and cap",
       Layout::uniform,
       3000,
       true,
       slab,
       {15.0, 120.0f, 25.0f, 40.0f, 0.4f, 0.25f},
       2,
       12},
      {"3-D isotropic, one per octant", Layout::uniform, 3000, true, slab, {8.0}, 1, -1},
      {"3-D minor axis longer than the major",
       Layout::uniform,
       1500,
       true,
       slab,
       {6.0, -70.0f, -60.0f, 10.0f, 2.5f, 0.5f},
       0,
       -1},
      {"lattice ties",
       Layout::lattice,
       2500,
       true,
       slab,
       {4.0, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f},
       3,
       -1},
      {"lattice ties, capped", Layout::lattice, 2500, true, slab, {5.0}, 0, 7},
      {"data on a line", Layout::line, 1000, true, slab, {3.0, 60.0f, 10.0f}, 0, -1},
      {"two clusters",
       Layout::clusters,
       1000,
       true,
       slab,
       {30.0, 10.0f, 0.0f, 0.0f, 0.2f, 0.2f},
       1,
       -1},
      // A ratio this small leaves no useful bound on the differences: every datum is tested.
      {"2-D data, nearly flat ellipsoid",
       Layout::uniform,
       800,
       false,
       square,
       {12.0, 30.0f, 0.0f, 0.0f, 0.5f, 1.0e-12f},
       0,
       -1},
      {"radius beyond the data", Layout::uniform, 200, true, slab, {1.0e6}, 0, 20},
      {"one datum far from the others",
       Layout::outlier,
       3000,
       true,
       slab,
       {6.0, 20.0f, 10.0f, 0.0f, 0.5f, 0.5f},
       1,
       -1},
  };
  expect_brute_force(cases, 7, 60, 0);
}

TEST(NeighbourSearch, UnlimitedRadiusMatchesBruteForce) {
  // The nearest max_count at any distance, from a search that stops as soon as they are certain:
  // the data of every layout, locations inside, beyond and far beyond the data, octant limits
  // that an empty octant forces to look at every datum, and counts from none to all.
  const Box square{{0, 0, 0}, {100, 100, 0}};
  const Box slab{{-50, 0, 10}, {50, 80, 40}};
  const double unlimited = std::numeric_limits<double>::infinity();
  const BruteForceCase cases[] = {
      {"no data", Layout::uniform, 0, true, slab, {unlimited}, 0, 5},
      {"one datum", Layout::uniform, 1, true, slab, {unlimited}, 0, 5},
      {"3-D isotropic, nearest 16", Layout::uniform, 4000, true, slab, {unlimited}, 0, 16},
      {"3-D isotropic, nearest 1", Layout::uniform, 4000, true, slab, {unlimited}, 0, 1},
      {"none wanted", Layout::uniform, 500, true, slab, {unlimited}, 0, 0},
      {"all of them", Layout::uniform, 500, true, slab, {unlimited}, 0, -1},
      {"more than there are", Layout::uniform, 500, true, slab, {unlimited}, 0, 600},
      {"2-D rotated anisotropic",
       Layout::uniform,
       3000,
       false,
       square,
       {unlimited, 35.0f, 0.0f, 0.0f, 0.1f, 1.0f},
       0,
       25},
      {"3-D rotated anisotropic, two per octant, capped",
       Layout::uniform,
       4000,
       true,
       slab,
       {unlimited, 120.0f, 25.0f, 40.0f, 0.4f, 0.25f},
       2,
       10},
      {"one per octant, all kept", Layout::uniform, 3000, true, slab, {unlimited}, 1, -1},
      {"minor axis longer than the major",
       Layout::uniform,
       2000,
       true,
       slab,
       {unlimited, -70.0f, -60.0f, 10.0f, 2.5f, 0.5f},
       0,
       40},
      {"lattice ties", Layout::lattice, 3000, true, slab, {unlimited}, 0, 30},
      {"lattice ties, octants", Layout::lattice, 3000, true, slab, {unlimited}, 3, -1},
      {"data on a line: empty octants", Layout::line, 1000, true, slab, {unlimited}, 2, 6},
      {"two clusters", Layout::clusters, 2000, true, slab, {unlimited, 10.0f}, 0, 1500},
      {"one datum far from the others", Layout::outlier, 3000, true, slab, {unlimited}, 0, 12},
      {"one datum far from the others, octants",
       Layout::outlier,
       3000,
       true,
       slab,
       {unlimited},
       1,
       -1},
      {"2-D data, nearly flat ellipsoid",
       Layout::uniform,
       800,
       false,
       square,
       {unlimited, 30.0f, 0.0f, 0.0f, 0.5f, 1.0e-12f},
       0,
       9},
  };
  expect_brute_force(cases, 13, 40, 10);
}

TEST(NeighbourSearch, UnlimitedRadiusKeepsDistancesBeyondTheFloats) {
  // With no radius every datum is within reach, however far: a squared distance beyond the
  // floats is infinite, one from differences beyond the doubles as well, and the infinite ones
  // follow the others by index.
  const double unlimited = std::numeric_limits<double>::infinity();
  const std::vector<double> x = {1.0e300, 3.0, -1.0e30, -1.5e308, 0.0};
  const std::vector<double> y = {0.0, 0.0, 0.0, 0.0, 0.0};
  const float inf = std::numeric_limits<float>::infinity();
  const NeighbourSearch search(x, y, {}, {unlimited, 90.0f});
  NeighbourResult result;
  search.find({0.0, 0.0, 0.0}, -1, result);
  EXPECT_EQ(result.indices, (std::vector<std::int64_t>{4, 1, 0, 2, 3}));
  EXPECT_EQ(result.squared_distances, (std::vector<float>{0.0f, 9.0f, inf, inf, inf}));
  search.find({0.0, 0.0, 0.0}, 3, result);
  EXPECT_EQ(result.indices, (std::vector<std::int64_t>{4, 1, 0}));
  // From the far end the difference to -1.5e308 overflows the doubles.
  search.find({1.5e308, 0.0, 0.0}, 2, result);
  EXPECT_EQ(result.indices, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(result.squared_distances, (std::vector<float>{inf, inf}));
  search.find({1.5e308, 0.0, 0.0}, -1, result);
  EXPECT_EQ(result.indices, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
}

TEST(NeighbourSearch, DatumAtTheRadiusIsKeptTheNextFloatBeyondIsNot) {
  // Azimuth 90 with ratios 1 is the identity matrix, so the squared distance of (s, 0, 0) is
  // s^2 rounded once to a float. The radius 3 gives a limit of exactly 9.
  const float beyond = std::nextafter(9.0f, 10.0f);
  // A coordinate whose square rounds to the float after 9.
  const double s = std::sqrt(static_cast<double>(beyond));
  // The float after 9 is 9 + 2^-20. If s * s rounded back to 9, the data at s would belong inside
  // the radius and the expectations below would be wrong, so the test stops here.
  ASSERT_EQ(static_cast<float>(s * s), beyond) << "the fixture no longer shows the boundary";
  // Data 0 and 2 lie at squared distance 9, data 1 and 3 one float beyond it. The pairs differ in
  // sign and axis, and the two that are kept tie, so index order decides that 0 precedes 2.
  const std::vector<double> x = {3.0, s, -3.0, 0.0}, y = {0.0, 0.0, 0.0, -s};
  const NeighbourSearch search(x, y, {}, {3.0, 90.0f});
  NeighbourResult result;
  search.find({0.0, 0.0, 0.0}, -1, result);
  EXPECT_EQ(result.indices, (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(result.squared_distances, (std::vector<float>{9.0f, 9.0f}));
}

TEST(NeighbourSearch, SameBitsAsSrchsupr) {
  // Float coordinates, so that SRCHSUPR holds the very same data. SRCHSUPR leaves equal distances
  // in no defined order and its data reordered: its list is put in the caller's order and
  // sorted by distance then index before it is compared.
  struct Case {
    SearchEllipsoid ellipsoid;
    int per_octant;
    bool three_d;
  };
  const Case cases[] = {
      {{6.0, 90.0f}, 0, true},
      {{9.0, 130.0f, 35.0f, -20.0f, 0.3f, 0.15f}, 2, true},
      {{7.0, 73.0f, 0.0f, 0.0f, 0.1f, 1.0f}, 0, false},
      {{5.0, 20.0f, 10.0f, 0.0f, 0.7f, 0.5f}, 1, true},
  };
  const int count = 2000;
  const int nodes = 40, blocks = 10;  // a 40 x 40 x 40 grid of unit cells from 0
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "azimuth " << c.ellipsoid.azimuth);
    std::mt19937_64 g(c.per_octant + 11);
    std::vector<float> fx, fy, fz;
    for (int n = 0; n < count; ++n) {
      fx.push_back(static_cast<float>(uniform(g, 0.0, nodes)));
      fy.push_back(static_cast<float>(uniform(g, 0.0, nodes)));
      fz.push_back(c.three_d ? static_cast<float>(uniform(g, 0.0, nodes)) : 0.0f);
    }
    // Widening float to double is exact, so both searches see equal coordinates. These copies must
    // be made before SETSUPR runs, because it reorders fx, fy and fz and the indices of the search
    // refer to the original order.
    const std::vector<double> x(fx.begin(), fx.end()), y(fy.begin(), fy.end()),
        z(fz.begin(), fz.end());
    const NeighbourSearch search(x, y,
                                 c.three_d ? std::span<const double>(z) : std::span<const double>(),
                                 c.ellipsoid, c.per_octant);

    // The routines' set-up, carrying each datum's index in the first secondary array.
    std::vector<float> values(count), keys(count), index(count);
    // A float holds whole numbers exactly up to 2^24, so the indices up to 1999 survive being
    // carried as floats.
    for (int n = 0; n < count; ++n) index[n] = static_cast<float>(n);
    const int nz = c.three_d ? nodes : 1, bz = c.three_d ? blocks : 1;
    std::vector<int> cumulative(blocks * blocks * bz);
    int nx, ny, nzb;
    float ox, sx, oy, sy, oz, sz;
    // The origin is the centre of the first cell: 40 unit cells centred on 0.5 to 39.5 cover 0 to
    // 40, the range the coordinates are drawn from.
    const float origin = 0.5f, spacing = 1.0f;
    const int extra = 1;
    subs::SETSUPR(nodes, origin, spacing, nodes, origin, spacing, nz, origin, spacing, count,
                  fx.data(), fy.data(), fz.data(), values.data(), keys.data(), extra, index.data(),
                  nullptr, nullptr, blocks, blocks, bz, cumulative.data(), nx, ox, sx, ny, oy, sy,
                  nzb, oz, sz);
    double m[9];
    const int one = 1;
    const auto& e = c.ellipsoid;
    subs::SETROT(e.azimuth, e.dip, e.rake, e.ratio_minor, e.ratio_vertical, one, one, m);
    const float limit = static_cast<float>(e.radius * e.radius);
    // Block offsets along an axis with nx blocks run from -(nx - 1) to nx - 1, which is 2 * nx - 1
    // values. With 10 blocks on each axis that makes 19 * 19 * 19 = 6859 entries, and with a
    // single layer 361. PICKSUP writes into these arrays, so they must have this room beforehand.
    const int capacity = (2 * nx - 1) * (2 * ny - 1) * (2 * nzb - 1);
    std::vector<int> tx(capacity), ty(capacity), tz(capacity);
    int offsets = 0;
    subs::PICKSUP(nx, sx, ny, sy, nzb, sz, one, one, m, limit, offsets, tx.data(), ty.data(),
                  tz.data());

    NeighbourResult result;
    std::vector<float> distances(count), positions(count);
    for (int l = 0; l < 50; ++l) {
      SCOPED_TRACE(testing::Message() << "location " << l);
      // Inside the grid: outside it SRCHSUPR searches from the edge block, which its template
      // does not cover.
      const float lx = static_cast<float>(uniform(g, 0.0, nodes));
      const float ly = static_cast<float>(uniform(g, 0.0, nodes));
      const float lz = c.three_d ? static_cast<float>(uniform(g, 0.0, nodes)) : 0.0f;
      int found = 0, octants = 0;
      subs::SRCHSUPR(lx, ly, lz, limit, one, one, m, offsets, tx.data(), ty.data(), tz.data(),
                     c.per_octant, count, fx.data(), fy.data(), fz.data(), distances.data(),
                     cumulative.data(), nx, ox, sx, ny, oy, sy, nzb, oz, sz, found,
                     positions.data(), octants);
      std::vector<std::pair<float, std::int64_t>> theirs;
      for (int t = 0; t < found; ++t) {
        // SRCHSUPR reports one-based positions in the reordered arrays, stored as floats. Position
        // 5 becomes p = 4, and index[4] then gives the datum's place in the caller's order.
        const int p = static_cast<int>(positions[t]) - 1;
        theirs.emplace_back(distances[t], static_cast<std::int64_t>(index[p]));
      }
      std::sort(theirs.begin(), theirs.end());

      search.find({lx, ly, lz}, -1, result);
      std::vector<std::pair<float, std::int64_t>> ours;
      for (std::size_t t = 0; t < result.size(); ++t)
        ours.emplace_back(result.squared_distances[t], result.indices[t]);
      EXPECT_EQ(ours, theirs);
      if (c.per_octant > 0) {
        EXPECT_EQ(result.octants_filled, octants);
      }
    }
  }
}

TEST(NeighbourSearch, KeepsItsOwnCopyAndLeavesTheCallersArrays) {
  std::mt19937_64 g(3);
  std::vector<double> x, y, z;
  for (int n = 0; n < 500; ++n) {
    x.push_back(uniform(g, 0, 10));
    y.push_back(uniform(g, 0, 10));
    z.push_back(uniform(g, 0, 10));
  }
  // The copies are taken before the search is built, so the comparisons below would reveal a
  // reordering of the caller's arrays during construction.
  const auto x0 = x, y0 = y, z0 = z;
  const SearchEllipsoid e{2.0, 30.0f, 0.0f, 0.0f, 0.5f, 0.5f};
  const NeighbourSearch search(x, y, z, e, 2);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(y, y0);
  EXPECT_EQ(z, z0);
  // The form of std::equal with four iterators also compares the lengths, so a shorter or longer
  // copy fails too.
  EXPECT_TRUE(std::equal(x.begin(), x.end(), search.x().begin(), search.x().end()));
  EXPECT_TRUE(std::equal(z.begin(), z.end(), search.z().begin(), search.z().end()));
  EXPECT_EQ(search.size(), 500);
  EXPECT_EQ(search.per_octant(), 2);
  EXPECT_EQ(search.ellipsoid().azimuth, 30.0f);

  // The search does not read the caller's arrays after it is built.
  NeighbourResult before, after;
  search.find({5, 5, 5}, -1, before);
  // Were the search still reading x, each datum would now have dx = 0 and the second result would
  // differ from the first.
  std::fill(x.begin(), x.end(), 5.0);
  search.find({5, 5, 5}, -1, after);
  expect_same(after, before);
  // Two empty results would also compare equal, so this makes sure the comparison above had
  // neighbours to compare.
  EXPECT_GT(after.size(), 0u);

  // A 2-D search keeps z empty.
  const NeighbourSearch flat(x0, y0, {}, e);
  EXPECT_TRUE(flat.z().empty());
}

TEST(NeighbourSearch, ConcurrentFindsGiveTheSingleThreadedResults) {
  std::mt19937_64 g(5);
  const Box box{{0, 0, 0}, {50, 50, 20}};
  const Data data = make_data(Layout::uniform, 20000, true, box, g);
  const NeighbourSearch search(data.x, data.y, data.z, {4.0, 45.0f, 10.0f, 0.0f, 0.6f, 0.5f}, 2);
  std::vector<Point> locations;
  for (int l = 0; l < 400; ++l)
    locations.push_back({uniform(g, 0, 50), uniform(g, 0, 50), uniform(g, 0, 20)});
  std::vector<NeighbourResult> expected(locations.size());
  // The expected results come from the same search object before any thread starts, so a
  // difference later points to the threads and not to the search method.
  for (std::size_t l = 0; l < locations.size(); ++l) search.find(locations[l], 10, expected[l]);

  constexpr int threads = 4;
  // All the space is allocated before the threads start. Each thread writes only to got[t], so no
  // element is shared and no lock is needed; growing the vectors inside the threads would break
  // this.
  std::vector<std::vector<NeighbourResult>> got(threads,
                                                std::vector<NeighbourResult>(locations.size()));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      // Each thread has its own result to write to, while the search object is shared and is used
      // through a const reference to find().
      NeighbourResult result;
      // Each thread walks the locations from its own start, so that the threads overlap.
      for (std::size_t r = 0; r < locations.size(); ++r) {
        // The four threads start at locations 0, 97, 194 and 291 and wrap round at 400: thread 3
        // reaches location 0 at r = 109. Every thread still visits each location once.
        const std::size_t l = (r + static_cast<std::size_t>(t) * 97) % locations.size();
        search.find(locations[l], 10, result);
        got[t][l] = result;
      }
    });
  }
  // Joining before the comparison makes the threads' writes visible here and keeps the
  // expectations on the main thread.
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; ++t) {
    for (std::size_t l = 0; l < locations.size(); ++l) {
      SCOPED_TRACE(testing::Message() << "thread " << t << " location " << l);
      expect_same(got[t][l], expected[l]);
    }
  }
}

TEST(NeighbourSearch, RejectsBadArgumentsNamingThem) {
  const std::vector<double> three = {1, 2, 3}, two = {1, 2};
  const std::vector<double> with_nan = {1, std::nan(""), 3};
  const double inf = INFINITY;
  const std::vector<double> with_inf = {1, 2, -inf};
  const SearchEllipsoid good{5.0};
  const auto with = [&](auto change) {
    SearchEllipsoid e = good;
    change(e);
    return e;
  };
  struct Case {
    std::vector<double> x, y, z;
    SearchEllipsoid ellipsoid;
    std::vector<std::string> words;  // the message names the argument and the value
  };
  const Case cases[] = {
      {three, two, {}, good, {"y.size()", "2", "3"}},
      {three, three, two, good, {"z.size()", "2"}},
      {with_nan, three, {}, good, {"x[1]", "nan"}},
      {three, with_inf, {}, good, {"y[2]", "-inf"}},
      {three, three, with_nan, good, {"z[1]", "nan"}},
      {three, three, {}, with([](auto& e) { e.radius = 0.0; }), {"ellipsoid.radius", "0"}},
      {three, three, {}, with([](auto& e) { e.radius = -2.5; }), {"ellipsoid.radius", "-2.5"}},
      {three, three, {}, with([](auto& e) { e.radius = NAN; }), {"ellipsoid.radius", "nan"}},
      {three, three, {}, with([&](auto& e) { e.radius = -inf; }), {"ellipsoid.radius", "-inf"}},
      {three,
       three,
       {},
       with([](auto& e) { e.ratio_minor = 0.0f; }),
       {"ellipsoid.ratio_minor", "0"}},
      {three,
       three,
       {},
       with([](auto& e) { e.ratio_vertical = -1.0f; }),
       {"ellipsoid.ratio_vertical", "-1"}},
      // Below SETROT's floor: refused rather than searched as another ellipsoid.
      {three,
       three,
       {},
       with([](auto& e) { e.ratio_minor = 1.0e-21f; }),
       {"ellipsoid.ratio_minor", "1e-21", "1e-20"}},
      {three,
       three,
       {},
       with([](auto& e) { e.ratio_vertical = std::nextafter(1.0e-20f, 0.0f); }),
       {"ellipsoid.ratio_vertical", "9.999999e-21"}},
      {three,
       three,
       {},
       with([&](auto& e) { e.ratio_vertical = static_cast<float>(inf); }),
       {"ellipsoid.ratio_vertical", "inf"}},
      {three, three, {}, with([](auto& e) { e.dip = NAN; }), {"ellipsoid.dip", "nan"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.front());
    try {
      const NeighbourSearch search(c.x, c.y, c.z, c.ellipsoid);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      const std::string message = error.what();
      for (const auto& w : c.words) EXPECT_NE(message.find(w), std::string::npos) << message;
    }
  }

  EXPECT_NO_THROW(NeighbourSearch(three, three, {}, with([](auto& e) {
                    e.ratio_minor = 1.0e-20f;
                    e.ratio_vertical = 1.0e-20f;
                  })));

  const NeighbourSearch search(three, three, {}, good);
  NeighbourResult result;
  EXPECT_THROW(search.find({0.0, std::nan(""), 0.0}, -1, result), std::invalid_argument);
  EXPECT_THROW(search.find({inf, 0.0, 0.0}, -1, result), std::invalid_argument);
}

TEST(NeighbourSearchSort, OrdersByDistanceThenIndex) {
  // The order used when indices no longer fit beside a distance in one key.
  std::mt19937_64 g(9);
  // The sizes include the empty list, a single entry and the smallest lists that can be out of
  // order.
  for (const std::size_t n : {0u, 1u, 2u, 3u, 17u, 300u}) {
    SCOPED_TRACE(testing::Message() << n << " entries");
    std::vector<float> d;
    std::vector<std::int64_t> i;
    std::vector<std::pair<float, std::int64_t>> expected;
    for (std::size_t t = 0; t < n; ++t) {
      // Eight possible distances for up to 300 entries give long runs of equal values, so the
      // order by index is tested as well as the order by distance.
      d.push_back(static_cast<float>(g() % 8));  // many ties
      // Adding 2^40 puts the indices beyond 32 bits, so an index cut to 32 bits would show up in
      // the comparison. An index may repeat; entries equal in both parts are interchangeable, so
      // the expected order is still unambiguous.
      i.push_back(static_cast<std::int64_t>(g() % 1000) + (std::int64_t{1} << 40));
      expected.emplace_back(d.back(), i.back());
    }
    std::sort(expected.begin(), expected.end());
    // Both arrays are sorted in place and have to move together. Pairing them up again afterwards
    // shows whether each index is still beside its own distance.
    subs::detail::sort_by_distance_then_index(d, i);
    std::vector<std::pair<float, std::int64_t>> got;
    for (std::size_t t = 0; t < n; ++t) got.emplace_back(d[t], i[t]);
    EXPECT_EQ(got, expected);
  }
}

}  // namespace
