// Table lookup and interpolation: the worked lookups on small ascending and descending tables,
// the quirks callers depend on (the whole-table shortcut, the corrected start written back), a
// property check of both searches against a linear scan, and the interval guards of the three
// interpolators.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string_view>
#include <vector>

#include "subs/dist/dist.h"

namespace {

TEST(Locate, SmallTables) {
  const float up[] = {1, 2, 3, 4};
  const double dup[] = {1, 2, 3, 4};
  const double ddown[] = {4, 3, 2, 1};
  struct Case {
    const char* table;
    double value;
    int expected;
  };
  // LOCATE gives the full length at or above the last entry; DLOCATE never leaves 0..n-1, and
  // serves a descending table as well.
  const Case cases[] = {
      {"locate", 0.5, 0}, {"locate", 1, 0},  {"locate", 1.5, 1}, {"locate", 2, 1},
      {"locate", 3.5, 3}, {"locate", 4, 4},  {"locate", 9, 4},   {"dup", 0.5, 0},
      {"dup", 1, 0},      {"dup", 3.5, 3},   {"dup", 4, 3},      {"dup", 9, 3},
      {"ddown", 9, 0},    {"ddown", 4, 1},   {"ddown", 3.5, 1},  {"ddown", 2, 3},
      {"ddown", 1, 3},    {"ddown", 0.5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.table << " value " << c.value);
    const std::string_view table = c.table;
    int position = -7;
    if (table == "locate") {
      int first = 1;
      subs::LOCATE(up, 4, first, 4, static_cast<float>(c.value), position);
      EXPECT_EQ(first, 1);
    } else {
      subs::DLOCATE(table == "dup" ? dup : ddown, 4, 1, 4, c.value, position);
    }
    EXPECT_EQ(position, c.expected);
  }
}

TEST(Locate, StartAndStretch) {
  const float table[] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    int first, last;
    float value;
    int expected_position, expected_first;
  };
  const Case cases[] = {
      // A start of 0 or below searches from 1 and comes back corrected.
      {0, 8, 2.5f, 2, 1},
      {-3, 8, 0.5f, 0, 1},
      // The shortcut looks at table(8), not at the end of the stretch: 6 lies beyond the stretch
      // 1..4 yet bisects to its last interval, while 8 takes the shortcut to last_index.
      {1, 4, 6.0f, 3, 1},
      {1, 4, 8.0f, 4, 1},
      {3, 6, 1.0f, 2, 3},
      // One entry: first_index - 1 from the bisection, or the shortcut.
      {5, 5, 5.5f, 4, 5},
      {5, 5, 9.0f, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "stretch " << c.first << ".." << c.last << " value " << c.value);
    int first = c.first, position = -7;
    subs::LOCATE(table, 8, first, c.last, c.value, position);
    EXPECT_EQ(position, c.expected_position);
    EXPECT_EQ(first, c.expected_first);
  }
  // DLOCATE takes the start as given; one entry gives first_index - 1 whatever the value.
  const double wide[] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (const double value : {0.5, 3.5, 99.0}) {
    int position = -7;
    subs::DLOCATE(wide, 8, 3, 3, value, position);
    EXPECT_EQ(position, 2) << value;
  }
}

// Linear-scan references: the last k in first..last-1 with table(k) < value (ascending) or
// table(k) >= value (descending, equal end entries included), else first - 1.
template <typename Real>
int scan(const std::vector<Real>& t, int first, int last, Real value) {
  const bool ascending = t[last - 1] > t[first - 1];
  int found = first - 1;
  for (int k = first; k <= last - 1; ++k) {
    if (ascending ? t[k - 1] < value : t[k - 1] >= value) found = k;
  }
  return found;
}

TEST(Locate, AgreesWithLinearScan) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> step(0, 2);  // repeated entries are common
  std::uniform_int_distribution<int> length(1, 12);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = length(rng);
    std::vector<float> t(n);
    t[0] = static_cast<float>(step(rng));
    for (int k = 1; k < n; ++k) t[k] = t[k - 1] + static_cast<float>(step(rng));
    std::vector<double> down(t.rbegin(), t.rend());
    std::vector<double> up(t.begin(), t.end());
    std::uniform_int_distribution<int> pick(1, n);
    int first = pick(rng), last = pick(rng);
    if (first > last) std::swap(first, last);
    for (int v2 = -1; v2 <= 2 * static_cast<int>(t[n - 1]) + 3; ++v2) {
      const float value = 0.5f * static_cast<float>(v2);  // hits every entry and every gap
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n << " stretch " << first
                                        << ".." << last << " value " << value);
      int start = first, position = -7;
      subs::LOCATE(t.data(), n, start, last, value, position);
      const int expected = value >= t[n - 1] ? last : scan(t, first, last, value);
      ASSERT_EQ(position, expected);
      subs::DLOCATE(up.data(), n, first, last, value, position);
      ASSERT_EQ(position, scan(up, first, last, static_cast<double>(value)));
      subs::DLOCATE(down.data(), n, first, last, value, position);
      ASSERT_EQ(position, scan(down, first, last, static_cast<double>(value)));
    }
  }
}

TEST(Interpolate, PowerCurve) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float tiny = 1.0e-20f;
  struct Case {
    float x_low, x_high, y_low, y_high, x_value, power, expected;
  };
  const Case cases[] = {
      {1, 3, 10, 20, 2, 1, 15},     // power 1: the straight line
      {1, 3, 10, 20, 4, 1, 25},     // not clamped to the interval
      {0, 2, 0, 8, 1, 2, 2},        // stays low longer
      {0, 4, 0, 8, 1, 0.5f, 4},     // rises early
      {0, 1, 0, 8, -1, 2, 8},       // below x_low with an integer power
      {0, 1, 0, 8, -1, 0.5f, nan},  // below x_low with a fractional power
      {2, 2, 10, 20, 99, 3, 15},    // vanishing interval: the mean, whatever x_value
      {3, 2, 10, 20, 2.5f, 1, 15},  // a reversed interval too
      // The guard is strict: an interval of exactly the threshold is interpolated.
      {0, tiny, 0, 2, tiny, 1, 2},
      {0, std::nextafter(tiny, 0.0f), 0, 2, tiny, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.x_low << ".." << c.x_high << " at " << c.x_value << " power " << c.power);
    const float y = subs::POWINT(c.x_low, c.x_high, c.y_low, c.y_high, c.x_value, c.power);
    const double dy = subs::DPOWINT(c.x_low, c.x_high, c.y_low, c.y_high, c.x_value, c.power);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(y));
      EXPECT_TRUE(std::isnan(dy));
    } else {
      EXPECT_FLOAT_EQ(y, c.expected);
      EXPECT_DOUBLE_EQ(dy, c.expected);
    }
  }
}

TEST(Interpolate, WideGuardKeepsItsSinglePrecisionValue) {
  // The 64-bit twin switches at the 32-bit threshold, just below an exact 1e-20.
  const double guard = 1.0e-20f;
  ASSERT_LT(guard, 1.0e-20);
  EXPECT_DOUBLE_EQ(subs::DPOWINT(0.0, guard, 0.0, 2.0, guard, 1.0), 2.0);
  EXPECT_DOUBLE_EQ(subs::DPOWINT(0.0, std::nextafter(guard, 0.0), 0.0, 2.0, guard, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(subs::DPOWINT(0.0, 1.0e-20, 0.0, 2.0, 1.0e-20, 1.0), 2.0);
}

TEST(Interpolate, StraightLine) {
  struct Case {
    float x_low, x_high, y_low, y_high, x_value, expected;
  };
  const Case cases[] = {
      {1, 3, 10, 20, 2, 15},
      {1, 3, 10, 20, 0, 5},
      // A vanishing interval is widened to the threshold, not averaged.
      {0, 0, 0, 1, 1.0e-20f, 1},
      {0, 0, 0, 1, 0, 0},
      {1, 0, 0, 1, 1 + 0.5f, 0.5e20f},
      // The rise is multiplied before dividing: 0.1 * 7 / 9 differs in its last bit from
      // 0.1 * (7 / 9) and from (0.1 / 9) * 7.
      {0, 9, 0, 7, 0.1f, 0x1.3e93e8p-4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x_low << ".." << c.x_high << " at " << c.x_value);
    const float y = subs::LININT(c.x_low, c.x_high, c.y_low, c.y_high, c.x_value);
    EXPECT_EQ(y, c.expected);
  }
}

}  // namespace
