// Standard normal quantile and distribution function: published values, the limits and their
// strictness, the precision each step is evaluated in, and the accuracy over a fine grid against
// an independent double-precision reference.

#include <gtest/gtest.h>

#include <cmath>

#include "subs/dist/dist.h"

namespace {

// Reference distribution function and its quantile by Newton steps, both in double.
double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }
double quantile(double p) {
  double x = 0.0;
  for (int k = 0; k < 200; ++k) {
    const double density = std::exp(-0.5 * x * x) / std::sqrt(2.0 * M_PI);
    const double next = x - (phi(x) - p) / density;
    if (next == x) break;
    x = next;
  }
  return x;
}

TEST(Gauinv, ValuesAndLimits) {
  struct Case {
    double p;
    float expected, tolerance;
    int flag;
  };
  const Case cases[] = {
      {0.5, 0.0f, 0.0f, 0},
      {0.975, 1.95996f, 5e-6f, 0},
      {0.025, -1.95996f, 5e-6f, 0},
      {0.1, -1.28155f, 5e-6f, 0},
      {1.0e-9, -5.9978f, 5e-5f, 0},
      {0.9999999999, 6.361f, 5e-4f, 0},
      // The lower limit is the 32-bit 1e-10, which a 64-bit 1e-10 falls short of; the limit
      // itself is evaluated, and so is the upper limit.
      {1.0e-10, -1.0e10f, 0.0f, 1},
      {static_cast<double>(1.0e-10f), -6.361f, 5e-4f, 0},
      {0.0, -1.0e10f, 0.0f, 1},
      {-0.5, -1.0e10f, 0.0f, 1},
      {std::nextafter(0.9999999999, 1.0), 1.0e10f, 0.0f, 1},
      {1.0, 1.0e10f, 0.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "p " << c.p);
    float deviate = -99.0f;
    int flag = -1;
    subs::GAUINV(c.p, deviate, flag);
    EXPECT_NEAR(deviate, c.expected, c.tolerance);
    EXPECT_EQ(flag, c.flag);
  }
}

TEST(Gauinv, JustAboveOneHalfIsPositive) {
  // p a hair above one half came back negative: p and 1 - p both round to the same 32-bit
  // value there, and comparing those rounded values mistook p for the lower half.
  for (const int e : {26, 27, 30, 40, 52}) {
    const double p = 0.5 + std::ldexp(1.0, -e);
    SCOPED_TRACE(::testing::Message() << "p = 1/2 + 2^-" << e);
    float above = 0.0f, below = 0.0f;
    int flag = -1;
    subs::GAUINV(p, above, flag);
    subs::GAUINV(1.0 - p, below, flag);
    EXPECT_GE(above, 0.0f);
    EXPECT_EQ(above, -below);
  }
}

TEST(Gauinv, EvaluatedInDoubleWithSingleCoefficients) {
  // Bit-exact values: at 0.003 an all-single evaluation lands one unit lower, and at 0.023 the
  // coefficients at full double precision land one unit higher.
  struct Case {
    double p;
    float expected;
  };
  const Case cases[] = {{0.003, -0x1.5fb74cp+1f}, {0.023, -0x1.fed21ap+0f}};
  for (const auto& c : cases) {
    float deviate = 0.0f;
    int flag = -1;
    subs::GAUINV(c.p, deviate, flag);
    EXPECT_EQ(deviate, c.expected) << "p " << c.p;
  }
}

TEST(Gauinv, AccurateOverTheWholeRange) {
  // The approximation itself is good to about 1.5e-8 in the deviate; rounding the result and the
  // coefficients to 32 bits adds up to about 6e-8 relative. Measured worst: 7.1e-8 relative, so
  // 1.5e-7 relative (absolute below |x| = 1) leaves room without hiding a wrong coefficient.
  double worst = 0.0;
  auto check = [&](double p) {
    float deviate = 0.0f;
    int flag = -1;
    subs::GAUINV(p, deviate, flag);
    ASSERT_EQ(flag, 0) << p;
    const double x = quantile(p);
    const double error = std::fabs(deviate - x) / std::fmax(1.0, std::fabs(x));
    worst = std::fmax(worst, error);
    ASSERT_LE(error, 1.5e-7) << "p " << p << " deviate " << deviate << " reference " << x;
  };
  for (int k = 1; k < 20000; ++k) check(k / 20000.0);
  for (double e = -9.99; e < -0.3; e += 0.01) {
    check(std::pow(10.0, e));
    check(1.0 - std::pow(10.0, e));
  }
  RecordProperty("worst_relative_error", std::to_string(worst));
}

TEST(Gcum, ValuesAndTails) {
  struct Case {
    float x, expected, tolerance;
  };
  const Case cases[] = {
      {0.0f, 0.5f, 1e-7f},
      {1.0f, 0.841345f, 1e-6f},
      {-1.96f, 0.024998f, 1e-6f},
      {1.96f, 0.975002f, 1e-6f},
      // Beyond six the density is not evaluated: exactly 0 and 1.
      {6.5f, 1.0f, 0.0f},
      {-7.0f, 0.0f, 0.0f},
      {1.0e30f, 1.0f, 0.0f},
      {-1.0e30f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(subs::GCUM(c.x), c.expected, c.tolerance) << "x " << c.x;
  }
}

TEST(Gcum, EvaluatedInSingleThroughout) {
  // Bit-exact values of the all-single evaluation. At -5 the sum 1 - e*s rounds in single, so
  // the lower tail is a multiple of 2^-24 where a double evaluation gives 2.871e-7; at 0.005 the
  // density term or the sum formed in double and rounded once lands one or two units lower.
  struct Case {
    float x, expected;
  };
  const Case cases[] = {
      {-5.0f, 0x1.4p-22f},
      {0.005f, 0x1.010578p-1f},
  };
  for (const auto& c : cases) EXPECT_EQ(subs::GCUM(c.x), c.expected) << "x " << c.x;
}

TEST(Gcum, AccurateOverTheWholeRange) {
  // The formula is good to 7.5e-8; the 32-bit constants bring that to 1.5e-7 (measured with a
  // double evaluation), and the single-precision steps add a few units of 6e-8 near one half.
  // Measured worst: 2.8e-7, so 3.5e-7 absolute.
  for (int k = -80000; k <= 80000; ++k) {
    const float x = static_cast<float>(k) * 1e-4f;
    const float g = subs::GCUM(x);
    ASSERT_LE(std::fabs(g - phi(x)), 3.5e-7) << "x " << x;
    // 1 - g is exact in single for g in [1/2, 1], so the halves mirror bit for bit (zero is
    // not negative, whatever its sign bit).
    if (k > 0) {
      ASSERT_EQ(subs::GCUM(-x), 1.0f - g) << "x " << x;
    }
  }
}

}  // namespace
