// Super block search: the cell index rule, the super block grid and the data ordering, the search
// template, and the search itself against a brute-force scan of all data.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "subs/cova/cova.h"

namespace {

struct Ellipsoid {
  float ang1, ang2, ang3, anis1, anis2;
};

// A set of `count` matrices with the ellipsoid written at `index`; the other slots hold garbage
// so that a routine reading the wrong matrix shows.
std::vector<double> matrix_set(const Ellipsoid& e, int index = 1, int count = 1) {
  std::vector<double> set(9 * count, 7.0);
  subs::SETROT(e.ang1, e.ang2, e.ang3, e.anis1, e.anis2, index, count, set.data());
  return set;
}

struct Axis {
  int nodes;
  float origin, spacing;
  int max_blocks;
};

// Data reordered by SETSUPR, with the super block grid it returned.
struct Blocks {
  std::vector<float> x, y, z, values, keys, extra_1, extra_2, extra_3;
  std::vector<int> cumulative;
  int nx = 0, ny = 0, nz = 0;
  float ox = 0, sx = 0, oy = 0, sy = 0, oz = 0, sz = 0;
  int block_count() const { return nx * ny * nz; }
};

Blocks setsupr(const Axis& ax, const Axis& ay, const Axis& az, std::vector<float> x,
               std::vector<float> y, std::vector<float> z, int extra_count = 0) {
  Blocks b;
  const int n = static_cast<int>(x.size());
  b.x = std::move(x);
  b.y = std::move(y);
  b.z = std::move(z);
  for (int i = 0; i < n; ++i) {
    b.values.push_back(100.0f + static_cast<float>(i));
    b.extra_1.push_back(200.0f + static_cast<float>(i));
    b.extra_2.push_back(300.0f + static_cast<float>(i));
    b.extra_3.push_back(400.0f + static_cast<float>(i));
  }
  b.keys.assign(n, -1.0f);
  b.cumulative.assign(ax.max_blocks * ay.max_blocks * az.max_blocks, -99);
  subs::SETSUPR(ax.nodes, ax.origin, ax.spacing, ay.nodes, ay.origin, ay.spacing, az.nodes,
                az.origin, az.spacing, n, b.x.data(), b.y.data(), b.z.data(), b.values.data(),
                b.keys.data(), extra_count, b.extra_1.data(), b.extra_2.data(), b.extra_3.data(),
                ax.max_blocks, ay.max_blocks, az.max_blocks, b.cumulative.data(), b.nx, b.ox, b.sx,
                b.ny, b.oy, b.sy, b.nz, b.oz, b.sz);
  return b;
}

using Offset = std::tuple<int, int, int>;

std::vector<Offset> picksup(const Blocks& b, const std::vector<double>& set, int index, int count,
                            float radius_squared) {
  const int capacity = (2 * b.nx - 1) * (2 * b.ny - 1) * (2 * b.nz - 1);
  std::vector<int> ox(capacity), oy(capacity), oz(capacity);
  int n = -1;
  subs::PICKSUP(b.nx, b.sx, b.ny, b.sy, b.nz, b.sz, index, count, set.data(), radius_squared, n,
                ox.data(), oy.data(), oz.data());
  std::vector<Offset> offsets;
  for (int t = 0; t < n; ++t) offsets.emplace_back(ox[t], oy[t], oz[t]);
  return offsets;
}

struct Found {
  std::vector<int> positions;  // 1-based positions in the reordered arrays
  std::vector<float> distances;
  int octants_filled;
  std::vector<float> whole_indices;  // all of found_indices, one slot more than the data, from -1
};

Found srchsupr(const Blocks& b, const std::vector<Offset>& offsets, const std::vector<double>& set,
               int index, int count, float radius_squared, float lx, float ly, float lz,
               int per_octant, int octants_before = -7) {
  std::vector<int> ox, oy, oz;
  for (const auto& [i, j, k] : offsets) {
    ox.push_back(i);
    oy.push_back(j);
    oz.push_back(k);
  }
  const int n = static_cast<int>(b.x.size());
  const int offset_count = static_cast<int>(offsets.size());
  std::vector<float> distances(n + 1, -1.0f), indices(n + 1, -1.0f);
  int found = -1;
  Found f{{}, {}, octants_before, {}};
  subs::SRCHSUPR(lx, ly, lz, radius_squared, index, count, set.data(), offset_count, ox.data(),
                 oy.data(), oz.data(), per_octant, n, b.x.data(), b.y.data(), b.z.data(),
                 distances.data(), b.cumulative.data(), b.nx, b.ox, b.sx, b.ny, b.oy, b.sy, b.nz,
                 b.oz, b.sz, found, indices.data(), f.octants_filled);
  for (int t = 0; t < found; ++t) {
    f.positions.push_back(static_cast<int>(indices[t]));
    f.distances.push_back(distances[t]);
  }
  f.whole_indices = indices;
  return f;
}

// The smallest squared length over the 27 distinct corner-difference vectors of offset
// (i, j, k), which is what the 64 corner pairs reduce to.
double corner_minimum(const Blocks& b, const std::vector<double>& set, int index, int count, int i,
                      int j, int k) {
  const float zero = 0.0f;
  double best = 1.0e21;
  for (int e = -1; e <= 1; ++e)
    for (int f = -1; f <= 1; ++f)
      for (int g = -1; g <= 1; ++g) {
        const float vx = static_cast<float>(i + e) * b.sx;
        const float vy = static_cast<float>(j + f) * b.sy;
        const float vz = static_cast<float>(k + g) * b.sz;
        best = std::min(best, subs::SQDIST(zero, zero, zero, vx, vy, vz, index, count, set.data()));
      }
  return best;
}

// The template by the corner pairs alone.
std::vector<Offset> corner_template(const Blocks& b, const std::vector<double>& set, int index,
                                    int count, float radius_squared) {
  std::vector<Offset> offsets;
  for (int i = 1 - b.nx; i < b.nx; ++i)
    for (int j = 1 - b.ny; j < b.ny; ++j)
      for (int k = 1 - b.nz; k < b.nz; ++k) {
        const double best = corner_minimum(b, set, index, count, i, j, k);
        if (static_cast<float>(best) <= radius_squared) offsets.emplace_back(i, j, k);
      }
  return offsets;
}

bool contains_all(const std::vector<Offset>& outer, const std::vector<Offset>& inner) {
  const std::set<Offset> s(outer.begin(), outer.end());
  return std::all_of(inner.begin(), inner.end(), [&](const Offset& o) { return s.count(o); });
}

// Uniform in [low, high) from the raw generator, so that the data do not depend on the standard
// library's distributions.
float uniform(std::mt19937& g, float low, float high) {
  const float u = static_cast<float>(g() >> 8) * 0x1.0p-24f;
  const float v = low + (high - low) * u;
  return v < high ? v : low;
}

// -------------------------------------------------------------------------------------------

TEST(Getindx, CellIndexRuleAndClamping) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    int cells;
    float centre, size, coordinate;
    int index;
    bool inside;
  };
  const Case cases[] = {
      {10, 0.5f, 1.0f, 0.0f, 1, true},
      {10, 0.5f, 1.0f, -0.01f, 1, false},
      {10, 0.5f, 1.0f, 9.99f, 10, true},
      {10, 0.5f, 1.0f, 10.0f, 10, false},
      {10, 0.5f, 1.0f, 1.0f, 2, true},  // a cell owns its lower edge
      {10, 0.5f, 1.0f, 0.99f, 1, true},
      {10, 0.5f, 1.0f, -0.5f, 1, false},  // truncation toward zero gives 0 here, not -1
      // A 32-bit quotient rounds up to 58 here; the 64-bit one stays below it.
      {100, 0.1f, 0.1f, 5.75f, 57, true},
      // Quotients that no int can hold, or none at all, are clamped before conversion.
      {10, 0.5f, 1.0f, 3.0e38f, 10, false},
      {10, 0.5f, 1.0f, -3.0e38f, 1, false},
      {10, 0.5f, 1.0f, inf, 10, false},
      {10, 0.5f, 1.0f, -inf, 1, false},
      {10, 0.5f, 1.0f, nan, 1, false},
      {10, 0.5f, 0.0f, 0.5f, 1, false},  // 0/0
      {INT_MAX, 0.0f, 1.0f, 3.0e9f, INT_MAX, false},
      {INT_MAX, 0.0f, 1.0f, 1.0e9f, 1000000001, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "cells " << c.cells << " centre " << c.centre << " size "
                                    << c.size << " coordinate " << c.coordinate);
    int index = -5;
    bool inside = !c.inside;
    subs::GETINDX(c.cells, c.centre, c.size, c.coordinate, index, inside);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(inside, c.inside);
  }
}

TEST(Setsupr, SuperBlockGridOnEachAxis) {
  struct Case {
    Axis axis;
    int blocks;
    float size, origin;
  };
  // 13 nodes of 0.1 in 10 blocks: formed in 32 bits, or from the rounded size, the size and
  // the first centre come out one unit off.
  const double size_13 = 13.0 * double{0.1f} / 10.0;
  const Case cases[] = {
      {{100, 0.5f, 1.0f, 21},
       21,
       static_cast<float>(100.0 / 21.0),
       static_cast<float>(50.0 / 21.0)},
      {{5, 2.0f, 3.0f, 21}, 5, 3.0f, 2.0f},  // one block per node, centred on the nodes
      {{1, -4.0f, 2.0f, 1}, 1, 2.0f, -4.0f},
      {{13, 0.1f, 0.1f, 10},
       10,
       static_cast<float>(size_13),
       static_cast<float>((double{0.1f} - 0.5 * double{0.1f}) + 0.5 * size_13)},
  };
  const Axis single{1, 0.0f, 1.0f, 1};
  for (const auto& c : cases) {
    for (int axis = 0; axis < 3; ++axis) {
      SCOPED_TRACE(testing::Message() << "nodes " << c.axis.nodes << " axis " << axis);
      const Blocks b = setsupr(axis == 0 ? c.axis : single, axis == 1 ? c.axis : single,
                               axis == 2 ? c.axis : single, {}, {}, {});
      const int blocks[] = {b.nx, b.ny, b.nz};
      const float sizes[] = {b.sx, b.sy, b.sz};
      const float origins[] = {b.ox, b.oy, b.oz};
      EXPECT_EQ(blocks[axis], c.blocks);
      EXPECT_EQ(sizes[axis], c.size);
      EXPECT_EQ(origins[axis], c.origin);
      for (int other = 0; other < 3; ++other) {
        if (other != axis) {
          EXPECT_EQ(blocks[other], 1);
        }
      }
      // Every block's count is cleared, data or not.
      for (int n = 0; n < b.block_count(); ++n) EXPECT_EQ(b.cumulative[n], 0);
    }
  }
}

TEST(Setsupr, ReordersDataAndCompanionsAndCountsCumulatively) {
  // Three blocks along x of width 1 from 0; counts 2, 0, 1 with the block-3 datum given first.
  const Axis ax{3, 0.5f, 1.0f, 3};
  const Axis one{1, 0.0f, 1.0f, 1};
  for (const int extra_count : {0, 1, 3}) {
    SCOPED_TRACE(testing::Message() << "extra_count " << extra_count);
    const Blocks b = setsupr(ax, one, one, {2.5f, 0.2f, 0.7f}, {0.1f, 0.2f, 0.3f},
                             {-0.1f, -0.2f, -0.3f}, extra_count);
    EXPECT_EQ(b.cumulative, (std::vector<int>{2, 2, 3}));
    EXPECT_EQ(b.keys, (std::vector<float>{1.0f, 1.0f, 3.0f}));
    // The third datum is the input's first, with everything that belongs to it.
    EXPECT_EQ(b.x[2], 2.5f);
    EXPECT_EQ(b.y[2], 0.1f);
    EXPECT_EQ(b.z[2], -0.1f);
    EXPECT_EQ(b.values[2], 100.0f);
    const std::vector<float>* extras[] = {&b.extra_1, &b.extra_2, &b.extra_3};
    for (int e = 0; e < 3; ++e) {
      const float base = 200.0f + 100.0f * static_cast<float>(e);
      // Carried arrays move with the data; the others keep their input order.
      EXPECT_EQ((*extras[e])[2], e < extra_count ? base : base + 2.0f) << "extra " << e + 1;
    }
    std::multiset<float> first_two{b.x[0], b.x[1]};
    EXPECT_EQ(first_two, (std::multiset<float>{0.2f, 0.7f}));
  }
}

TEST(Setsupr, BlockNumberAndEdgeBlocks) {
  // 6 x 8 x 4 nodes of size 1 in 3 x 4 x 2 super blocks of size 2; x varies fastest.
  const Axis ax{6, 0.5f, 1.0f, 3}, ay{8, 0.5f, 1.0f, 4}, az{4, 0.5f, 1.0f, 2};
  struct Case {
    float x, y, z;
    int block;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 0.0f, 1},
      {3.0f, 5.9f, 2.0f, 2 + 2 * 3 + 1 * 12},
      {5.99f, 7.99f, 3.99f, 24},
      {50.0f, 1.0f, 1.0f, 3},       // beyond the upper x edge: last block along x
      {1.0f, -30.0f, 1.0f, 1},      // below the lower y edge: first block along y
      {1.0f, 1.0f, 4.0f, 1 + 12},   // on the upper z edge, which belongs to no cell
      {-1.0f, 9.0f, -1.0f, 1 + 9},  // two axes clamped at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    const Blocks b = setsupr(ax, ay, az, {c.x}, {c.y}, {c.z});
    ASSERT_EQ(b.block_count(), 24);
    EXPECT_EQ(b.keys[0], static_cast<float>(c.block));
    for (int n = 1; n <= 24; ++n) EXPECT_EQ(b.cumulative[n - 1], n < c.block ? 0 : 1) << n;
  }
}

TEST(Picksup, IsotropicTemplateOfFiveByFiveBlocks) {
  // 5 x 5 x 1 blocks of size 10: the nearest corners of offset (i, j) lie
  // 10 * (max(|i| - 1, 0), max(|j| - 1, 0)) apart.
  const Axis a{5, 5.0f, 10.0f, 5}, flat{1, 5.0f, 10.0f, 1};
  const Blocks b = setsupr(a, a, flat, {}, {}, {});
  const auto set = matrix_set({90.0f, 0.0f, 0.0f, 1.0f, 1.0f});

  std::vector<Offset> expected;
  for (int i = -2; i <= 2; ++i)
    for (int j = -2; j <= 2; ++j)
      if (std::abs(i) + std::abs(j) <= 3) expected.emplace_back(i, j, 0);
  ASSERT_EQ(expected.size(), 21u);
  EXPECT_EQ(picksup(b, set, 1, 1, 150.0f), expected);

  struct Case {
    float radius_squared;
    size_t count;
  };
  const Case cases[] = {
      {100.0f, 21},                       // a block at exactly the radius is kept
      {std::nextafter(100.0f, 0.0f), 9},  // just below it is not
      {200.0f, 25},
      {std::nextafter(200.0f, 0.0f), 21},
      {0.0f, 9},  // touching blocks are at distance 0
      {-1.0f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius squared " << c.radius_squared);
    EXPECT_EQ(picksup(b, set, 1, 1, c.radius_squared).size(), c.count);
  }
}

// Projected gradient descent of |R v|^2 over the box from the best of a lattice of start points:
// an upper bound of the box minimum that converges onto it.
double box_minimum_by_descent(const std::vector<double>& set, int index, int count,
                              const double low[3], const double high[3]) {
  double a[3][3] = {};  // R^T R
  for (int r = 0; r < 3; ++r)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        a[i][j] += set[(index - 1) + r * count + i * 3 * count] *
                   set[(index - 1) + r * count + j * 3 * count];
  const auto q = [&](const double v[3]) {
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s += v[i] * a[i][j] * v[j];
    return s;
  };
  // The grid's first point starts the search, so that v holds a point even when no q is below
  // HUGE_VAL (a NaN in the matrices).
  double v[3] = {low[0], low[1], low[2]}, best = q(v);
  const int steps = 8;
  for (int i = 0; i <= steps; ++i)
    for (int j = 0; j <= steps; ++j)
      for (int k = 0; k <= steps; ++k) {
        const int ijk[3] = {i, j, k};
        double p[3];
        for (int d = 0; d < 3; ++d) p[d] = low[d] + (high[d] - low[d]) * ijk[d] / steps;
        if (q(p) < best) {
          best = q(p);
          std::copy(p, p + 3, v);
        }
      }
  const double step = 0.5 / (a[0][0] + a[1][1] + a[2][2]);  // below 1 / largest eigenvalue
  for (int it = 0; it < 2000; ++it) {
    double g[3];
    for (int d = 0; d < 3; ++d) g[d] = 2.0 * (a[d][0] * v[0] + a[d][1] * v[1] + a[d][2] * v[2]);
    for (int d = 0; d < 3; ++d) v[d] = std::clamp(v[d] - step * g[d], low[d], high[d]);
  }
  return std::min(best, q(v));
}

TEST(Picksup, TemplateHoldsExactlyTheBlocksWithinTheRadius) {
  struct Case {
    Ellipsoid ellipsoid;
    float size_x, size_y, size_z, radius_squared;
    bool axis_aligned;
  };
  const Case cases[] = {
      {{90.0f, 0.0f, 0.0f, 1.0f, 1.0f}, 10.0f, 10.0f, 10.0f, 450.0f, true},
      {{0.0f, 0.0f, 0.0f, 0.5f, 0.25f}, 10.0f, 7.0f, 4.0f, 900.0f, true},
      {{90.0f, 0.0f, 0.0f, 0.3f, 0.6f}, 3.0f, 12.0f, 5.0f, 700.0f, true},
      {{35.0f, 0.0f, 0.0f, 0.3f, 1.0f}, 10.0f, 10.0f, 10.0f, 900.0f, false},
      {{120.0f, 25.0f, 40.0f, 0.4f, 0.25f}, 8.0f, 11.0f, 6.0f, 1500.0f, false},
      {{-70.0f, -60.0f, 10.0f, 0.2f, 0.5f}, 10.0f, 5.0f, 10.0f, 2000.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "ellipsoid " << c.ellipsoid.ang1 << " " << c.ellipsoid.ang2 << " "
                 << c.ellipsoid.ang3 << " " << c.ellipsoid.anis1 << " " << c.ellipsoid.anis2);
    const Blocks b = setsupr({6, 0.5f * c.size_x, c.size_x, 6}, {6, 0.5f * c.size_y, c.size_y, 6},
                             {5, 0.5f * c.size_z, c.size_z, 5}, {}, {}, {});
    const auto set = matrix_set(c.ellipsoid, 2, 3);
    const auto offsets = picksup(b, set, 2, 3, c.radius_squared);
    const auto corners = corner_template(b, set, 2, 3, c.radius_squared);
    if (c.axis_aligned) {
      EXPECT_EQ(offsets, corners);
      continue;
    }
    EXPECT_TRUE(contains_all(offsets, corners));
    const std::set<Offset> kept(offsets.begin(), offsets.end());
    std::vector<std::pair<Offset, double>> misjudged;  // blocks the corner pairs misjudge
    for (int i = 1 - b.nx; i < b.nx; ++i)
      for (int j = 1 - b.ny; j < b.ny; ++j)
        for (int k = 1 - b.nz; k < b.nz; ++k) {
          const double low[3] = {static_cast<float>(i - 1) * b.sx, static_cast<float>(j - 1) * b.sy,
                                 static_cast<float>(k - 1) * b.sz};
          const double high[3] = {static_cast<float>(i + 1) * b.sx,
                                  static_cast<float>(j + 1) * b.sy,
                                  static_cast<float>(k + 1) * b.sz};
          const double m = box_minimum_by_descent(set, 2, 3, low, high);
          const bool in = kept.count({i, j, k}) > 0;
          // Any box point within the radius demands the block; a kept block must
          // have one within the radius, up to the descent's convergence.
          if (m <= 0.999 * c.radius_squared) {
            EXPECT_TRUE(in) << i << " " << j << " " << k;
          }
          if (m > 1.001 * c.radius_squared) {
            EXPECT_FALSE(in) << i << " " << j << " " << k;
          }
          if (m < 0.99 * corner_minimum(b, set, 2, 3, i, j, k)) {
            misjudged.push_back({{i, j, k}, m});
          }
        }
    // A radius just above or below a misjudged block's own minimum puts it in or out.
    ASSERT_GT(misjudged.size(), 10u);
    for (size_t t = 0; t < misjudged.size(); t += misjudged.size() / 10) {
      const auto& [offset, m] = misjudged[t];
      SCOPED_TRACE(testing::Message() << "block " << std::get<0>(offset) << " "
                                      << std::get<1>(offset) << " " << std::get<2>(offset));
      const auto above = picksup(b, set, 2, 3, static_cast<float>(1.002 * m));
      const auto below = picksup(b, set, 2, 3, static_cast<float>(0.998 * m));
      EXPECT_TRUE(contains_all(above, {offset}));
      EXPECT_FALSE(contains_all(below, {offset}));
    }
  }
}

TEST(Picksup, NearlyFlatEllipsoidsStayFiniteAndKeepTheCornerTemplate) {
  // Ratios of 0 and 1e-20 make rows of 1e20: the face and edge solves meet near-singular and
  // overflowing systems and must fall back without losing a corner-rule block.
  const Ellipsoid cases[] = {
      {30.0f, 30.0f, 30.0f, 0.0f, 0.5f},
      {30.0f, 30.0f, 30.0f, 1.0e-20f, 1.0e-20f},
      {0.0f, 45.0f, 0.0f, 1.0f, 0.0f},
      {10.0f, 0.0f, 0.0f, 0.0f, 0.0f},
  };
  const Axis a{5, 5.0f, 10.0f, 5};
  const Blocks b = setsupr(a, a, a, {}, {}, {});
  for (const auto& e : cases) {
    SCOPED_TRACE(testing::Message()
                 << e.ang1 << " " << e.ang2 << " " << e.ang3 << " " << e.anis1 << " " << e.anis2);
    const auto set = matrix_set(e);
    for (const float radius_squared : {0.0f, 400.0f, 1.0e30f}) {
      const auto offsets = picksup(b, set, 1, 1, radius_squared);
      EXPECT_TRUE(contains_all(offsets, corner_template(b, set, 1, 1, radius_squared)));
      EXPECT_TRUE(contains_all(offsets, {{0, 0, 0}}));
    }
  }
}

TEST(Srchsupr, DatumExactlyAtTheRadiusIsKept) {
  const Axis a{10, 0.5f, 1.0f, 5};
  const Blocks b = setsupr(a, a, a, {2.3f, 7.9f}, {4.1f, 1.0f}, {5.7f, 9.0f});
  const auto set = matrix_set({20.0f, 10.0f, 0.0f, 0.7f, 0.5f});
  const float lx = 3.1f, ly = 3.3f, lz = 4.9f;
  // Position 1 holds the datum at (2.3, 4.1, 5.7) after sorting: it lies in the lower block.
  ASSERT_EQ(b.x[0], 2.3f);
  const float d =
      static_cast<float>(subs::SQDIST(lx, ly, lz, b.x[0], b.y[0], b.z[0], 1, 1, set.data()));
  struct Case {
    float radius_squared;
    size_t found;
  };
  const Case cases[] = {{d, 1}, {std::nextafter(d, 0.0f), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "radius squared " << c.radius_squared);
    const auto offsets = picksup(b, set, 1, 1, c.radius_squared);
    const Found f = srchsupr(b, offsets, set, 1, 1, c.radius_squared, lx, ly, lz, 0);
    ASSERT_EQ(f.positions.size(), c.found);
    if (c.found == 1) {
      EXPECT_EQ(f.positions[0], 1);
      EXPECT_EQ(f.distances[0], d);
    }
  }
}

TEST(Srchsupr, OctantLimit) {
  // Isotropic, around (50, 50, 50). Sorted by distance the data fall in octants 1, 2, 3, 8,
  // 1, 7, 7, so a limit of one drops the second of octant 1 and the second of octant 7.
  const Axis a{10, 5.0f, 10.0f, 10};
  struct Datum {
    float dx, dy, dz;
  };
  const Datum data[] = {
      {0.0f, 1.0f, 0.0f},     // octant 1, 1
      {-3.0f, 4.0f, 0.0f},    // octant 1, 25
      {2.0f, 0.0f, 0.0f},     // octant 2, 4
      {-3.0f, 0.0f, 0.0f},    // octant 3, 9
      {0.0f, 0.0f, -4.0f},    // octant 8, 16
      {-6.0f, 0.0f, -0.5f},   // octant 7, 36.25
      {-5.0f, -1.0f, -1.0f},  // octant 7, 27
  };
  std::vector<float> x, y, z;
  for (const auto& d : data) {
    x.push_back(50.0f + d.dx);
    y.push_back(50.0f + d.dy);
    z.push_back(50.0f + d.dz);
  }
  const Blocks b = setsupr(a, a, a, x, y, z);
  const auto set = matrix_set({90.0f, 0.0f, 0.0f, 1.0f, 1.0f});
  const float r = 100.0f;
  const auto offsets = picksup(b, set, 1, 1, r);
  struct Case {
    int per_octant;
    std::vector<float> distances;
    int octants_filled;
  };
  const Case cases[] = {
      {1, {1.0f, 4.0f, 9.0f, 16.0f, 27.0f}, 5},
      {2, {1.0f, 4.0f, 9.0f, 16.0f, 25.0f, 27.0f, 36.25f}, 5},
      {0, {1.0f, 4.0f, 9.0f, 16.0f, 25.0f, 27.0f, 36.25f}, -7},  // left as it was
      {-3, {1.0f, 4.0f, 9.0f, 16.0f, 25.0f, 27.0f, 36.25f}, -7},
  };
  const Found all = srchsupr(b, offsets, set, 1, 1, r, 50.0f, 50.0f, 50.0f, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "per_octant " << c.per_octant);
    const Found f = srchsupr(b, offsets, set, 1, 1, r, 50.0f, 50.0f, 50.0f, c.per_octant);
    EXPECT_EQ(f.distances, c.distances);
    EXPECT_EQ(f.octants_filled, c.octants_filled);
    // Regression: the limit rewrites the sorted list in place, and the entries past the kept ones
    // were left as the search's internal codes instead of the rest of the sorted positions. The
    // whole array must be the sorted list with the kept entries moved to its front (the distances
    // here are distinct, so each kept one names its place in the list), and past the list what
    // the caller left there.
    std::vector<float> expected = all.whole_indices;
    for (size_t t = 0; t < f.distances.size(); ++t) {
      const auto place = std::find(all.distances.begin(), all.distances.end(), f.distances[t]);
      expected[t] = all.whole_indices[static_cast<size_t>(place - all.distances.begin())];
    }
    EXPECT_EQ(f.whole_indices, expected);
    // Each kept position still names the datum its distance belongs to.
    for (size_t t = 0; t < f.positions.size(); ++t) {
      const int p = f.positions[t] - 1;
      const double d = subs::SQDIST(50.0f, 50.0f, 50.0f, b.x[p], b.y[p], b.z[p], 1, 1, set.data());
      EXPECT_EQ(static_cast<float>(d), f.distances[t]) << t;
    }
  }
}

TEST(Srchsupr, OctantOfBoundaryDirections) {
  // With one datum per octant allowed, the data kept show which octant each offset fell in:
  // a datum sharing an octant with a nearer one is dropped.
  struct Case {
    const char* name;
    std::vector<std::vector<float>> offsets;  // dx, dy, dz, in ascending distance
    std::vector<size_t> kept;                 // indices into offsets
    int octants_filled;
  };
  const Case cases[] = {
      {"half axes and the zero dz plane each belong to one octant",
       {{0, 1, 0},
        {2, 0, 0},
        {-3, 0, 0},
        {0, -4, 0},
        {0, 5, -0.5f},
        {6, 0, -0.5f},
        {-7, 0, -0.5f},
        {0, -8, -0.5f}},
       {0, 1, 2, 3, 4, 5, 6, 7},
       8},
      {"at the location and directly above fall in 4, directly below in 8",
       {{0, 0, 0}, {0, 0, 1}, {0, 0, -2}},
       {0, 2},
       2},
      {"the location and the negative y half axis share octant 4",
       {{0, 0, 0}, {0, -1, 0}, {0, 2, 0}},
       {0, 2},
       2},
  };
  const Axis a{4, 5.0f, 10.0f, 4};
  const auto set = matrix_set({90.0f, 0.0f, 0.0f, 1.0f, 1.0f});
  const float r = 100.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x, y, z;
    for (const auto& o : c.offsets) {
      x.push_back(20.0f + o[0]);
      y.push_back(20.0f + o[1]);
      z.push_back(20.0f + o[2]);
    }
    const Blocks b = setsupr(a, a, a, x, y, z);
    const Found f = srchsupr(b, picksup(b, set, 1, 1, r), set, 1, 1, r, 20.0f, 20.0f, 20.0f, 1);
    std::vector<float> expected;
    for (const size_t k : c.kept) {
      expected.push_back(static_cast<float>(
          subs::SQDIST(20.0f, 20.0f, 20.0f, x[k], y[k], z[k], 1, 1, set.data())));
    }
    EXPECT_EQ(f.distances, expected);
    EXPECT_EQ(f.octants_filled, c.octants_filled);
  }
}

TEST(Srchsupr, FindsDatumBeyondEveryCornerPairOfItsBlock) {
  // Regression: the template kept a block only when a corner pair of the two blocks lay within
  // the radius, so under a rotated ellipsoid a block met only along its edge was left out.
  // 10 x 10 x 1 blocks of size 10; the ellipsoid's major axis runs about 16.7 degrees north of
  // east with a ratio of 0.1, and the datum sits three blocks east along that axis.
  const Axis a{10, 5.0f, 10.0f, 10}, flat{1, 0.0f, 10.0f, 1};
  const float lx = 49.9f, ly = 40.5f;
  const Blocks b = setsupr(a, a, flat, {70.1f, 10.0f}, {46.56f, 90.0f}, {0.0f, 0.0f});
  const auto set = matrix_set({73.3f, 0.0f, 0.0f, 0.1f, 1.0f});
  const float r = 500.0f;

  const auto corners = corner_template(b, set, 1, 1, r);
  ASSERT_FALSE(contains_all(corners, {{3, 0, 0}})) << "the fixture no longer shows the fault";
  const auto offsets = picksup(b, set, 1, 1, r);
  EXPECT_TRUE(contains_all(offsets, {{3, 0, 0}, {2, 0, 0}}));

  const Found f = srchsupr(b, offsets, set, 1, 1, r, lx, ly, 0.0f, 0);
  ASSERT_EQ(f.positions.size(), 1u);
  EXPECT_EQ(b.x[f.positions[0] - 1], 70.1f);
  EXPECT_LT(f.distances[0], r);
}

TEST(Srchsupr, MatchesBruteForceScan) {
  // Random data and locations all lie inside the model grid: outside it the search starts from
  // the nearest edge block, which the template does not cover, as documented.
  struct Case {
    Axis x, y, z;
    Ellipsoid ellipsoid;
    float radius;
    int data_count;
    unsigned seed;
  };
  const Case cases[] = {
      {{50, 0.5f, 1.0f, 10},
       {40, 0.5f, 1.0f, 8},
       {1, 0.5f, 1.0f, 1},
       {90.0f, 0.0f, 0.0f, 1.0f, 1.0f},
       7.5f,
       800,
       1},
      {{30, 10.0f, 2.0f, 7},
       {30, -5.0f, 2.0f, 7},
       {10, 0.0f, 3.0f, 4},
       {0.0f, 0.0f, 0.0f, 0.5f, 0.25f},
       18.0f,
       1500,
       2},
      {{40, 0.5f, 1.0f, 13},
       {40, 0.5f, 1.0f, 13},
       {1, 0.0f, 1.0f, 1},
       {73.0f, 0.0f, 0.0f, 0.1f, 1.0f},
       15.0f,
       1200,
       3},
      {{20, 0.25f, 0.5f, 9},
       {25, 0.25f, 0.5f, 10},
       {15, 0.25f, 0.5f, 6},
       {130.0f, 35.0f, -20.0f, 0.3f, 0.15f},
       4.0f,
       2000,
       4},
      {{64, 1.0f, 2.0f, 21},
       {16, 1.0f, 2.0f, 21},
       {8, 1.0f, 2.0f, 21},
       {-40.0f, -70.0f, 60.0f, 0.05f, 0.4f},
       30.0f,
       1500,
       5},
      {{12, 0.5f, 1.0f, 12},
       {12, 0.5f, 1.0f, 12},
       {12, 0.5f, 1.0f, 12},
       {300.0f, 80.0f, 15.0f, 0.7f, 0.02f},
       6.0f,
       1000,
       6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    std::mt19937 g(c.seed);
    const auto low = [](const Axis& a) { return a.origin - 0.5f * a.spacing; };
    const auto high = [](const Axis& a) {
      return a.origin - 0.5f * a.spacing + static_cast<float>(a.nodes) * a.spacing;
    };
    std::vector<float> x, y, z;
    for (int n = 0; n < c.data_count; ++n) {
      x.push_back(uniform(g, low(c.x), high(c.x)));
      y.push_back(uniform(g, low(c.y), high(c.y)));
      z.push_back(uniform(g, low(c.z), high(c.z)));
    }
    const Blocks b = setsupr(c.x, c.y, c.z, x, y, z);
    const auto set = matrix_set(c.ellipsoid, 3, 4);
    const float r = c.radius * c.radius;
    const auto offsets = picksup(b, set, 3, 4, r);

    for (int l = 0; l < 40; ++l) {
      const float lx = uniform(g, low(c.x), high(c.x));
      const float ly = uniform(g, low(c.y), high(c.y));
      const float lz = uniform(g, low(c.z), high(c.z));
      SCOPED_TRACE(testing::Message() << "location " << l);

      std::vector<std::pair<float, int>> brute;  // (distance, position)
      for (int n = 0; n < c.data_count; ++n) {
        const float d =
            static_cast<float>(subs::SQDIST(lx, ly, lz, b.x[n], b.y[n], b.z[n], 3, 4, set.data()));
        if (d <= r) brute.emplace_back(d, n + 1);
      }
      std::sort(brute.begin(), brute.end());

      const Found all = srchsupr(b, offsets, set, 3, 4, r, lx, ly, lz, 0);
      ASSERT_EQ(all.positions.size(), brute.size());
      EXPECT_TRUE(std::is_sorted(all.distances.begin(), all.distances.end()));
      std::vector<std::pair<float, int>> found;
      for (size_t t = 0; t < all.positions.size(); ++t)
        found.emplace_back(all.distances[t], all.positions[t]);
      std::sort(found.begin(), found.end());
      ASSERT_EQ(found, brute);

      // Two per octant: each octant keeps its nearest, and every octant with a candidate
      // counts (once 16 are taken, all eight octants are full anyway).
      const auto octant = [&](int p) {
        const float dx = b.x[p - 1] - lx, dy = b.y[p - 1] - ly, dz = b.z[p - 1] - lz;
        const int quadrant = (dx <= 0 && dy > 0)   ? 1
                             : (dx > 0 && dy >= 0) ? 2
                             : (dx < 0 && dy <= 0) ? 3
                                                   : 4;
        return dz < 0 ? quadrant + 4 : quadrant;
      };
      std::vector<float> by_octant[9];
      for (const auto& [d, p] : brute) by_octant[octant(p)].push_back(d);
      const Found limited = srchsupr(b, offsets, set, 3, 4, r, lx, ly, lz, 2);
      EXPECT_TRUE(std::is_sorted(limited.distances.begin(), limited.distances.end()));
      std::vector<float> kept[9];
      for (size_t t = 0; t < limited.positions.size(); ++t)
        kept[octant(limited.positions[t])].push_back(limited.distances[t]);
      int filled = 0;
      for (int o = 1; o <= 8; ++o) {
        const size_t keep = std::min<size_t>(2, by_octant[o].size());
        EXPECT_EQ(kept[o], std::vector<float>(by_octant[o].begin(), by_octant[o].begin() + keep))
            << "octant " << o;
        if (!by_octant[o].empty()) ++filled;
      }
      EXPECT_EQ(limited.octants_filled, filled);
    }
  }
}

TEST(Srchsupr, PositionsBeyondTwoToTheTwentyFourth) {
  // Regression: the positions were kept as 32-bit reals, which round above 2^24, and the octant
  // step read the datum at the rounded position: another datum, or one past the end of the
  // arrays for the last. Three data lie in the last of three blocks along x, behind 2^24 data in
  // the first block that the search never visits; only the arrays' ends are written, so the
  // untouched pages cost no memory.
  constexpr int n = (1 << 24) + 3;
  const std::unique_ptr<float[]> x(new float[n]), y(new float[n]), z(new float[n]);
  struct Datum {
    int position;  // 1-based
    float x, y, z;
  };
  const Datum data[] = {
      {n - 3, 25.0f, -0.3f, 0.0f},  // in block 1: the datum a rounded n - 2 reads, in octant 4
      {n - 2, 25.0f, 0.5f, 0.0f},   // octant 1, 0.25
      {n - 1, 25.0f, -0.7f, 0.0f},  // octant 4, 0.49
      {n, 25.0f, 0.9f, 0.0f},       // octant 1, 0.81
  };
  for (const auto& d : data) {
    x[d.position - 1] = d.x;
    y[d.position - 1] = d.y;
    z[d.position - 1] = d.z;
  }
  Blocks b;  // the grid and counts SETSUPR leaves for this order
  b.nx = 3;
  b.ox = 5.0f;
  b.sx = 10.0f;
  b.ny = b.nz = 1;
  b.sy = b.sz = 10.0f;
  b.cumulative = {n - 3, n - 3, n};
  const auto set = matrix_set({90.0f, 0.0f, 0.0f, 1.0f, 1.0f});
  const float r = 1.0f;
  const auto offsets = picksup(b, set, 1, 1, r);
  std::vector<int> ox, oy, oz;
  for (const auto& [i, j, k] : offsets) {
    ox.push_back(i);
    oy.push_back(j);
    oz.push_back(k);
  }
  const auto distance = [&](int position) {
    return static_cast<float>(subs::SQDIST(25.0f, 0.0f, 0.0f, x[position - 1], y[position - 1],
                                           z[position - 1], 1, 1, set.data()));
  };
  struct Case {
    int per_octant;
    std::vector<int> positions;
    int octants_filled;
  };
  const Case cases[] = {
      {0, {n - 2, n - 1, n}, -7},
      {1, {n - 2, n - 1}, 2},
      {2, {n - 2, n - 1, n}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "per_octant " << c.per_octant);
    // Room for exactly the data that can be found, so that a write past them shows too.
    std::vector<float> distances(3, -1.0f), indices(3, -1.0f);
    int found = -1, octants = -7;
    const int offset_count = static_cast<int>(offsets.size());
    subs::SRCHSUPR(25.0f, 0.0f, 0.0f, r, 1, 1, set.data(), offset_count, ox.data(), oy.data(),
                   oz.data(), c.per_octant, n, x.get(), y.get(), z.get(), distances.data(),
                   b.cumulative.data(), b.nx, b.ox, b.sx, b.ny, b.oy, b.sy, b.nz, b.oz, b.sz, found,
                   indices.data(), octants);
    ASSERT_EQ(found, static_cast<int>(c.positions.size()));
    for (int t = 0; t < found; ++t) {
      const int p = c.positions[t];
      EXPECT_EQ(distances[t], distance(p)) << t;
      // Reported as the nearest real: n - 2 and n round to even, n - 1 is exact.
      EXPECT_EQ(indices[t], static_cast<float>(p)) << t;
    }
    EXPECT_EQ(octants, c.octants_filled);
  }
}

}  // namespace
