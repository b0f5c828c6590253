// The table of kolbix-variogram: its fixed-width lag line, the direction header, and the marker
// of a lag without pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The fields, 1X, I4, 1X, F12.4, 1X, F15.6, 1X, I12, 1X, F15.6, 1X, F15.6, column by column.
TEST(VariogramTable, LagLineFields) {
  struct Case {
    int lag;
    double distance, value;
    std::int64_t pairs;
    double tail, head;
    std::string line;
  };
  const Case cases[] = {
      {1, 0.25, 2.0 / 3.0, 3, -1.5, 1.0e-7,
       "    1       0.2500        0.666667            3       -1.500000        0.000000"},
      {12, nan, nan, 0, nan, nan,
       "   12          NaN             NaN            0             NaN             NaN"},
      // Too wide for the field: asterisks, a double beyond the 32-bit range included; a count
      // past the 32-bit range still shows.
      {10000, 1.0e7, 1.0e9, 5000000000, -1.0e8, 1.0e300,
       " **** ************ ***************   5000000000 *************** ***************"},
      // Widest values that fit; the value as its 32-bit real; no "-" on a value that rounds to 0.
      {9999, 99999.5, -9999999.0, 999999999999, -0.0000004, 12345.678,
       " 9999   99999.5000 -9999999.000000 999999999999        0.000000    12345.677734"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = lag_line(c.lag, c.distance, c.value, c.pairs, c.tail, c.head);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(line.size(), 79u);
  }
}

TEST(VariogramTable, DirectionHeaderAndEmptyLags) {
  Parameters p;
  p.directions = {{0.0f, 0.0f, 90.0f, 90.0f}, {112.5f, -30.0f, 22.5f, 10.0f}};
  p.measure = subs::VariogramMeasure::robust;
  subs::ExperimentalVariogram r;
  r.directions = 2;
  r.lags = 1;
  r.pairs = {2, 0};
  r.distance = {1.0, 0.0};
  r.value = {0.5, 0.0};  // a bin without pairs shows NaN whatever its sums hold
  r.tail_mean = {1.0, 0.0};
  r.head_mean = {2.0, 0.0};
  EXPECT_EQ(table_text(p, r),
            "Experimental variogram for direction:   1  azimuth    0.00  dip   0.00  robust "
            "semivariogram\n"
            "    1       1.0000        0.500000            2        1.000000        2.000000\n"
            "Experimental variogram for direction:   2  azimuth  112.50  dip -30.00  robust "
            "semivariogram\n"
            "    1          NaN             NaN            0             NaN             NaN\n");
}

}  // namespace
}  // namespace kolbix_variogram
