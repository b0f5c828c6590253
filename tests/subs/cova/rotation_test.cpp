/*
 * Checks the rotation matrices that subs::SETROT writes and the squared distances that
 * subs::SQDIST computes from them. Expected values come from hand-worked axis vectors within a
 * tolerance, or from a formula replayed in the same precisions and compared bit for bit. Both
 * routines work on a flat array holding several matrices interleaved, so matrices are read back
 * through one index formula and turned into 3x3 rows before comparison. A matrix must be written
 * by SETROT before SQDIST measures with it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "subs/cova/cova.h"

namespace {

// Entry (m, i, j) of a flat matrix set with first extent max_matrices.
double entry(const std::vector<double>& set, int max_matrices, int m, int i, int j) {
  // Indices are 1-based and the matrix number varies fastest, then the row, then the column. With
  // max_matrices 3, entry (2, 1, 2) sits at 1 + 0 + 9 = 10, so neighbouring elements belong to
  // different matrices.
  return set[(m - 1) + (i - 1) * max_matrices + (j - 1) * 3 * max_matrices];
}

using Rows = std::array<std::array<double, 3>, 3>;

Rows rows_of(const std::vector<double>& set, int max_matrices, int m) {
  Rows r{};
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) r[i - 1][j - 1] = entry(set, max_matrices, m, i, j);
  return r;
}

Rows setrot(float ang1, float ang2, float ang3, float anis1, float anis2) {
  // Nine doubles suffice because both the matrix number and max_matrices are 1; the set is then a
  // single 3x3 matrix stored column by column.
  std::vector<double> set(9, 0.0);
  subs::SETROT(ang1, ang2, ang3, anis1, anis2, 1, 1, set.data());
  return rows_of(set, 1, 1);
}

// Compares representations, so unlike == it tells +0 from -0 and accepts a NaN that matches its
// own bit pattern.
bool same_bits(double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

// Reference of the matrix with the stated precisions: angle conversion in float, trigonometry,
// reciprocals and products in double; the ratio guard through fmax, which returns eps for NaN.
Rows reference_matrix(float ang1, float ang2, float ang3, float anis1, float anis2) {
  const float k = 0.017453292f;
  // Turns an azimuth measured from +y into an angle from +x. Azimuth 270 takes the second branch
  // and gives 180; -90 gives 540, the same direction but a different float, so its sines may
  // differ in the last bits.
  const float shifted = (ang1 >= 0.0f && ang1 < 270.0f) ? 90.0f - ang1 : 450.0f - ang1;
  const float a = shifted * k;
  // The dip is negated, so a dip of 30 makes -sb positive and the major axis gets +0.5 as its
  // third component.
  const float b = -ang2 * k;
  const float t = ang3 * k;
  const double sa = std::sin(double{a}), ca = std::cos(double{a});
  const double sb = std::sin(double{b}), cb = std::cos(double{b});
  const double st = std::sin(double{t}), ct = std::cos(double{t});
  // Rows 2 and 3 are stretched by the reciprocal ratio: a ratio of 0.5 doubles the row, so one
  // unit along that axis counts as two.
  const double r1 = 1.0 / double{std::fmax(anis1, 1.0e-20f)};
  const double r2 = 1.0 / double{std::fmax(anis2, 1.0e-20f)};
  Rows r{};
  r[0] = {cb * ca, cb * sa, -sb};
  // The grouping of products and sums is part of the reference, since regrouping can change the
  // last bit.
  r[1] = {r1 * (-ct * sa + st * sb * ca), r1 * (ct * ca + st * sb * sa), r1 * (st * cb)};
  r[2] = {r2 * (st * sa + ct * sb * ca), r2 * (-st * ca + ct * sb * sa), r2 * (ct * cb)};
  return r;
}

TEST(Setrot, RowsForTypicalAngles) {
  const double h = std::sqrt(3.0) / 2.0;
  struct Case {
    const char* name;
    float ang1, ang2, ang3;
    Rows expected;
  };
  const Case cases[] = {
      {"north", 0, 0, 0, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}},
      {"east", 90, 0, 0, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
      {"west 270", 270, 0, 0, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}},
      {"west -90", -90, 0, 0, {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}},
      {"dip 30", 0, 30, 0, {{{0, h, 0.5}, {-1, 0, 0}, {0, -0.5, h}}}},
      {"third angle 90", 0, 0, 90, {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rows r = setrot(c.ang1, c.ang2, c.ang3, 1.0f, 1.0f);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        // The float angle factor is off pi/180 by ~1e-9 relative; degrees of a few
        // hundred leave ~1e-7 in the sines.
        EXPECT_NEAR(r[i][j], c.expected[i][j], 1e-6) << "row " << i + 1 << " col " << j + 1;
  }
}

TEST(Setrot, MatchesReferenceBitForBit) {
  struct Case {
    float ang1, ang2, ang3, anis1, anis2;
  };
  // The fixed cases sit on both sides of the azimuth switch at 270, go past a full turn, and
  // include one ratio below the 1e-20 guard.
  std::vector<Case> cases = {
      {0, 0, 0, 1, 1},
      {90, 0, 0, 1, 1},
      {270, 0, 0, 1, 1},
      {-90, 0, 0, 1, 1},
      {269.99f, 10, 5, 0.3f, 0.7f},
      {720, -45, 33, 0.5f, 0.25f},
      {1e-3f, 89.5f, -120, 2.0f, 1e-21f},
  };
  std::mt19937 gen(20240611u);
  // Angles reach both azimuth branches, while ratios start at 0.01 and so leave the guard to the
  // fixed cases.
  std::uniform_real_distribution<float> angle(-400.0f, 800.0f), ratio(0.01f, 3.0f);
  for (int n = 0; n < 200; ++n)
    cases.push_back({angle(gen), angle(gen), angle(gen), ratio(gen), ratio(gen)});
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.ang1 << " " << c.ang2 << " " << c.ang3 << " " << c.anis1 << " " << c.anis2);
    const Rows got = setrot(c.ang1, c.ang2, c.ang3, c.anis1, c.anis2);
    const Rows want = reference_matrix(c.ang1, c.ang2, c.ang3, c.anis1, c.anis2);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_TRUE(same_bits(got[i][j], want[i][j]))
            << "(" << i + 1 << "," << j + 1 << ") " << got[i][j] << " vs " << want[i][j];
  }
}

TEST(Setrot, AngleConversionIsSinglePrecision) {
  // An azimuth whose double-precision conversion differs from the float one: a routine that
  // converts in double gives a measurably different (1,1) entry.
  const float ang1 = 37.3f;
  const float alpha_f = (90.0f - ang1) * 0.017453292f;
  const double alpha_d = (90.0 - double{ang1}) * 0.017453292;
  // If both conversions gave the same cosine, the check below could not tell them apart.
  ASSERT_NE(std::cos(double{alpha_f}), std::cos(alpha_d));
  const Rows r = setrot(ang1, 0, 0, 1, 1);
  // With zero dip cb is exactly 1, so entry (1,1) is the cosine itself.
  EXPECT_TRUE(same_bits(r[0][0], std::cos(double{alpha_f})));
}

TEST(Setrot, DegenerateRatiosBecomeTiny) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    float anis1, anis2;
    double row2_scale, row3_scale;
  };
  // Taken from the widened float, whose rounding error can far exceed the 1e-12 relative tolerance
  // used below.
  const double big = 1.0 / double{1.0e-20f};
  const Case cases[] = {
      {"zero", 0.0f, 1.0f, big, 1.0},
      {"negative", 1.0f, -1.0f, 1.0, big},
      {"nan", nan, nan, big, big},
      {"below eps", 1.0e-25f, 1.0f, big, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Rows r = setrot(0, 0, 0, c.anis1, c.anis2);
    // With zero angles row 2 is the unit vector (-1, 0, 0) and row 3 is (0, 0, 1); the float
    // right angle leaves sin(alpha) 1e-15 short of 1.
    EXPECT_NEAR(r[1][0], -c.row2_scale, 1e-12 * c.row2_scale);
    EXPECT_NEAR(r[2][2], c.row3_scale, 1e-12 * c.row3_scale);
    // An unguarded zero ratio would give an infinite reciprocal, and infinity times a zero
    // component is NaN.
    for (const auto& row : r)
      for (double v : row) EXPECT_FALSE(std::isnan(v));
  }
}

TEST(Setrot, WritesOnlyItsOwnMatrix) {
  const int max_matrices = 3;
  // The fill value exposes stray writes: matrix 2 owns elements 1, 4, 7 up to 25, each with a
  // neighbour's element on either side.
  std::vector<double> set(9 * max_matrices, -7.0);
  subs::SETROT(30, 20, 10, 0.5f, 0.25f, 2, max_matrices, set.data());
  const Rows want = reference_matrix(30, 20, 10, 0.5f, 0.25f);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      EXPECT_EQ(entry(set, max_matrices, 1, i, j), -7.0);
      EXPECT_EQ(entry(set, max_matrices, 3, i, j), -7.0);
      EXPECT_TRUE(same_bits(entry(set, max_matrices, 2, i, j), want[i - 1][j - 1]));
    }
  }
}

TEST(Sqdist, UnitStepsUnderAnisotropy) {
  std::vector<double> set(9, 0.0);
  // Ratios 0.5 and 0.25 scale the axes by 2 and 4, hence squared distances 4 and 16, and 4 + 1 +
  // 16 = 21 for the diagonal.
  subs::SETROT(0, 0, 0, 0.5f, 0.25f, 1, 1, set.data());
  struct Case {
    const char* name;
    float dx, dy, dz;
    double expected;
  };
  const Case cases[] = {
      {"x, second axis", 1, 0, 0, 4.0}, {"y, major axis", 0, 1, 0, 1.0},
      {"z, third axis", 0, 0, 1, 16.0}, {"negative x", -1, 0, 0, 4.0},
      {"diagonal", 1, 1, 1, 21.0},      {"same point", 0, 0, 0, 0.0},
  };
  const float x0 = 100.0f, y0 = -50.0f, z0 = 3.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float x = x0 + c.dx, y = y0 + c.dy, z = z0 + c.dz;
    // The float right angle leaves cos(alpha) at -4e-8 instead of 0, so cross terms of a
    // diagonal step shift the result by a few 1e-7.
    EXPECT_NEAR(subs::SQDIST(x, y, z, x0, y0, z0, 1, 1, set.data()), c.expected,
                1e-6 * (1 + c.expected));
  }
}

TEST(Sqdist, IdenticalPointsGiveZeroWithAnyMatrix) {
  std::vector<double> set(9, 0.0);
  // The ratio 1e-30 is raised to the guard value, so row 2 is scaled by about 1e20, yet zero
  // differences must still cancel it.
  subs::SETROT(123, -40, 77, 1e-30f, 0.1f, 1, 1, set.data());
  const double d = subs::SQDIST(1.5f, -2.5f, 1e6f, 1.5f, -2.5f, 1e6f, 1, 1, set.data());
  EXPECT_TRUE(same_bits(d, 0.0));  // +0, not -0
}

TEST(Sqdist, MatchesReferenceBitForBit) {
  // Matrix 2 of a set of 3, so a wrong stride reads the neighbouring matrices.
  const int max_matrices = 3;
  std::vector<double> set(9 * max_matrices, 0.0);
  subs::SETROT(10, 0, 0, 1, 1, 1, max_matrices, set.data());
  subs::SETROT(57, 22, -13, 0.3f, 0.6f, 2, max_matrices, set.data());
  subs::SETROT(200, 80, 45, 2, 5, 3, max_matrices, set.data());
  std::mt19937 gen(77u);
  std::uniform_real_distribution<float> coord(-1000.0f, 1000.0f);
  for (int n = 0; n < 500; ++n) {
    const float p[6] = {coord(gen), coord(gen), coord(gen), coord(gen), coord(gen), coord(gen)};
    // Coordinates are widened before subtracting; a float subtraction could round the difference.
    const double d[3] = {double{p[0]} - double{p[3]}, double{p[1]} - double{p[4]},
                         double{p[2]} - double{p[5]}};
    double want = 0.0;
    for (int i = 1; i <= 3; ++i) {
      // The first two products are added before the third, and the squares are then summed in row
      // order; another order could change the last bits.
      const double u = (entry(set, 3, 2, i, 1) * d[0] + entry(set, 3, 2, i, 2) * d[1]) +
                       entry(set, 3, 2, i, 3) * d[2];
      want = want + u * u;
    }
    const double got =
        subs::SQDIST(p[0], p[1], p[2], p[3], p[4], p[5], 2, max_matrices, set.data());
    ASSERT_TRUE(same_bits(got, want)) << n << ": " << got << " vs " << want;
  }
}

}  // namespace
