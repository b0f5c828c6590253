// find() started from a hint must return exactly what find() without one returns, whatever the
// hint: the previous location's neighbours, data far away, too few, repeated, or the result
// itself; and so must the copy with fine cells, with a hint or without.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include "api/neighbour_search.h"

namespace {

using subs::NeighbourResult;
using subs::NeighbourSearch;
using subs::Point;
using subs::SearchEllipsoid;

struct Case {
  const char* name;
  bool three_d;
  double radius;
  float ratio_minor, ratio_vertical;
  int per_octant;
  std::int64_t max_count;
};

TEST(NeighbourSearchHint, SameResultAsWithoutHint) {
  const Case cases[] = {
      {"isotropic, 16", false, 12.0, 1.0f, 1.0f, 0, 16},
      {"anisotropic 3-D, 24", true, 20.0, 0.4f, 0.3f, 0, 24},
      {"more wanted than within reach", false, 4.0, 1.0f, 1.0f, 0, 40},
      {"octants (no shortcut)", true, 20.0, 0.7f, 0.5f, 2, 16},
      {"unlimited radius (no shortcut)", true, std::numeric_limits<double>::infinity(), 0.7f, 0.5f,
       0, 16},
      {"one", false, 12.0, 0.5f, 1.0f, 0, 1},
  };
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::vector<double> x(3000), y(3000), z(3000);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Every fifth datum on a lattice, so that equal distances (ties broken by index) occur.
    x[i] = i % 5 == 0 ? static_cast<double>(i % 97) : u(gen);
    y[i] = i % 5 == 0 ? static_cast<double>(i % 89) : u(gen);
    z[i] = i % 5 == 0 ? 3.0 : u(gen) / 5.0;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SearchEllipsoid e;
    e.radius = c.radius;
    e.azimuth = 35.0f;
    e.dip = c.three_d ? 10.0f : 0.0f;
    e.ratio_minor = c.ratio_minor;
    e.ratio_vertical = c.ratio_vertical;
    const NeighbourSearch search(x, y, c.three_d ? z : std::vector<double>{}, e, c.per_octant);
    const NeighbourSearch fine = search.with_fine_cells();
    NeighbourResult expect, got, previous;
    std::int64_t compared = 0;
    for (int step = 0; step < 400; ++step) {
      // A walk along a row, with jumps now and then.
      const Point at{step % 50 == 0 ? u(gen) : 0.7 * (step % 140),
                     3.0 + 0.6 * (step / 140) + (step % 7), c.three_d ? 2.5 : 0.0};
      search.find(at, c.max_count, expect);
      const std::vector<std::int64_t> far = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                             14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
                                             28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
      std::vector<std::int64_t> repeated(static_cast<std::size_t>(c.max_count) + 3,
                                         expect.indices.empty() ? 0 : expect.indices[0]);
      const std::vector<std::vector<std::int64_t>> hints = {
          previous.indices, far, repeated, expect.indices, {}};
      for (const std::vector<std::int64_t>& hint : hints) {
        for (const NeighbourSearch* s : {&search, &fine}) {
          s->find(at, c.max_count, hint, got);
          ASSERT_EQ(got.indices, expect.indices);
          ASSERT_EQ(got.squared_distances, expect.squared_distances);
          ASSERT_EQ(got.octants_filled, expect.octants_filled);
          ++compared;
        }
      }
      fine.find(at, c.max_count, got);
      ASSERT_EQ(got.indices, expect.indices);
      ASSERT_EQ(got.squared_distances, expect.squared_distances);
      // The hint may be the result being written.
      got = previous;
      search.find(at, c.max_count, got.indices, got);
      ASSERT_EQ(got.indices, expect.indices);
      ASSERT_EQ(got.squared_distances, expect.squared_distances);
      previous = expect;
    }
    EXPECT_GT(compared, 0);
  }
}

TEST(NeighbourSearchHint, RefusesAnIndexOutsideTheData) {
  const std::vector<double> x = {0.0, 1.0, 2.0}, y = {0.0, 0.0, 0.0};
  SearchEllipsoid e;
  e.radius = 5.0;
  const NeighbourSearch search(x, y, {}, e);
  NeighbourResult r;
  for (const std::int64_t bad : {std::int64_t{-1}, std::int64_t{3}}) {
    const std::vector<std::int64_t> hint = {0, bad};
    EXPECT_THROW(search.find(Point{0.5, 0.0, 0.0}, 2, hint, r), std::invalid_argument);
  }
}

}  // namespace
