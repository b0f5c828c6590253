/*
 * Checks first_duplicate and merge_duplicates against quadratic searches written out in the tests,
 * then the messages of the exceptions both throw on bad arguments. The lattice helper makes
 * repeatable data with many shared locations, in two or three dimensions, and an empty z stands
 * for 2-D data throughout. The merge test builds its expected locations, means and counts by
 * walking the data in input order, so the order of the result is tested along with its contents.
 */
#include "api/duplicates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

using subs::first_duplicate;
using subs::merge_duplicates;

// Data on a coarse lattice, so that many fall at one location, some only in x and y (3-D data
// that differ in z alone are distinct).
struct Data {
  std::vector<double> x, y, z, values;
};

// There are only 7 x 7 = 49 locations in x and y, and twice that with z, so 300 data must repeat
// some. The steps 0.5 and 0.25 are exact in binary, so equal cells give equal doubles and == is
// enough to find twins.
Data lattice(int count, bool three_d, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> cell(0, 6);
  std::uniform_real_distribution<double> value(-5.0, 5.0);
  Data d;
  for (int i = 0; i < count; ++i) {
    d.x.push_back(cell(gen) * 0.5);
    d.y.push_back(cell(gen) * 0.25 - 1.0);
    if (three_d) d.z.push_back(cell(gen) < 5 ? 0.0 : 1.0);
    d.values.push_back(value(gen));
  }
  return d;
}

bool same(const Data& d, std::size_t i, std::size_t j) {
  // The comparison is by ==, which takes 0.0 and -0.0 as one coordinate; a comparison of bits
  // would not.
  return d.x[i] == d.x[j] && d.y[i] == d.y[j] && (d.z.empty() || d.z[i] == d.z[j]);
}

// The first pair by brute force: the smallest j with an earlier twin, and its first twin.
std::optional<std::pair<std::int64_t, std::int64_t>> brute_first(const Data& d) {
  for (std::size_t j = 0; j < d.x.size(); ++j) {
    for (std::size_t i = 0; i < j; ++i) {
      if (same(d, i, j)) return std::pair<std::int64_t, std::int64_t>(i, j);
    }
  }
  return std::nullopt;
}

TEST(FirstDuplicate, MatchesBruteForce) {
  for (const bool three_d : {false, true}) {
    for (const int count : {0, 1, 2, 5, 12, 40, 300}) {
      for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(::testing::Message() << three_d << " " << count << " " << seed);
        const Data d = lattice(count, three_d, seed);
        EXPECT_EQ(first_duplicate(d.x, d.y, d.z), brute_first(d));
      }
    }
  }
  // A later pair whose second datum comes first, and 0 and -0 as one coordinate.
  const std::vector<double> x{1, 2, 3, 2, 1, 0.0, -0.0}, y{0, 0, 0, 0, 0, 5, 5};
  // Data 0 and 4 are twins as well, but the smallest second index decides: 3 comes before 4, so
  // the pair is (1, 3) and not (0, 4).
  EXPECT_EQ(first_duplicate(x, y, {}), (std::pair<std::int64_t, std::int64_t>(1, 3)));
  const std::vector<double> zeros_x{0.0, 7.0, -0.0}, zeros_y{1, 1, 1};
  EXPECT_EQ(first_duplicate(zeros_x, zeros_y, {}), (std::pair<std::int64_t, std::int64_t>(0, 2)));
}

TEST(MergeDuplicates, MeansInTheOrderOfFirstAppearance) {
  for (const bool three_d : {false, true}) {
    for (const int count : {0, 1, 7, 300}) {
      SCOPED_TRACE(::testing::Message() << three_d << " " << count);
      const Data d = lattice(count, three_d, 17);
      const subs::MergedData m = merge_duplicates(d.x, d.y, d.z, d.values);
      // Brute force: walk the data, open a location when it is new, sum into it otherwise.
      Data expect;
      std::vector<std::int64_t> counts;
      for (std::size_t i = 0; i < d.x.size(); ++i) {
        std::size_t k = 0;
        while (k < expect.x.size() &&
               !(expect.x[k] == d.x[i] && expect.y[k] == d.y[i] &&
                 (d.z.empty() || expect.z[k] == d.z[i]))) {
          ++k;
        }
        if (k == expect.x.size()) {
          expect.x.push_back(d.x[i]);
          expect.y.push_back(d.y[i]);
          if (three_d) expect.z.push_back(d.z[i]);
          expect.values.push_back(0.0);
          counts.push_back(0);
        }
        // Values are summed in input order and divided once at the end. The means are compared
        // exactly below, so another order of summation could fail by a rounding.
        expect.values[k] += d.values[i];
        ++counts[k];
      }
      for (std::size_t k = 0; k < counts.size(); ++k) {
        expect.values[k] /= static_cast<double>(counts[k]);
      }
      EXPECT_EQ(m.x, expect.x);
      EXPECT_EQ(m.y, expect.y);
      EXPECT_EQ(m.z, expect.z);
      EXPECT_EQ(m.values, expect.values);
      EXPECT_EQ(m.counts, counts);
      // No two merged locations may coincide, or merging would have left a duplicate behind.
      EXPECT_FALSE(first_duplicate(m.x, m.y, m.z).has_value());
    }
  }
}

TEST(Duplicates, RefusesBadArgumentsByName) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Each value of big is finite, but the first two add up to 2e308, beyond the largest double of
  // about 1.8e308.
  const std::vector<double> two{1, 2}, three{1, 2, 3}, with_nan{1, nan, 3}, big{1e308, 1e308, 0};
  // Data 0 and 1 share x = 0, so they fall together only in the entry whose y is {0, 0, 1}; with y
  // = {1, 2, 3} all three stay apart and nothing is summed.
  const std::vector<double> x{0, 0, 1};
  struct Refusal {
    std::vector<double> y, z, values;
    const char* expected;
  };
  const Refusal table[] = {
      {two, {}, three, "y.size() = 2 differs from x.size() = 3"},
      {three, two, three, "z.size() = 2"},
      {with_nan, {}, three, "y[1] = nan is not finite"},
      {three, with_nan, three, "z[1] = nan is not finite"},
      {three, {}, with_nan, "values[1] = nan is not finite"},
      {three, {}, two, "values.size() = 2"},
      {{0, 0, 1}, {}, big, "the sum of the 2 values at (0, 0, 0) overflows"},
  };
  for (const Refusal& r : table) {
    SCOPED_TRACE(r.expected);
    try {
      merge_duplicates(x, r.y, r.z, r.values);
      // Reached only when the call returns without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(r.expected));
    }
  }
  EXPECT_THROW(first_duplicate(x, with_nan, {}), std::invalid_argument);
}

}  // namespace
