// BEYOND: which argument is given, the categorical draw, every class and tail model in both
// directions, the global-table shapes and their fallbacks, and sweeps showing that every tail
// rises through its threshold and converts back to where it started.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "subs/dist/dist.h"

namespace {

struct Model {
  int type = 1;
  std::vector<float> z, f;    // thresholds and their probabilities
  std::vector<float> gv, gc;  // global table
  float vmin = 0, vmax = 5;
  int lower = 1;
  float lower_par = 1;
  int middle = 1;
  float middle_par = 1;
  int upper = 1;
  float upper_par = 1;
};

struct Out {
  float z, f;
  int flag;
};

Out beyond(const Model& s, float z, float f) {
  Out o{z, f, -1};
  const int n = static_cast<int>(s.z.size());
  const int nn = static_cast<int>(s.gv.size());
  subs::BEYOND(s.type, n, s.z.data(), s.f.data(), nn, s.gv.data(), s.gc.data(), s.vmin, s.vmax,
               s.lower, s.lower_par, s.middle, s.middle_par, s.upper, s.upper_par, o.z, o.f,
               o.flag);
  return o;
}

// Thresholds 1, 2, 3 with probabilities 0.2, 0.5, 0.8 on [0, 5].
Model classes(int lower, float lower_par, int middle, float middle_par, int upper,
              float upper_par) {
  Model s;
  s.z = {1, 2, 3};
  s.f = {0.2f, 0.5f, 0.8f};
  s.lower = lower;
  s.lower_par = lower_par;
  s.middle = middle;
  s.middle_par = middle_par;
  s.upper = upper;
  s.upper_par = upper_par;
  return s;
}
const Model kLinear = classes(1, 1, 1, 1, 1, 1);

// Global values 1..6 with probabilities 0, 0.2, ..., 1 on [0, 7].
Model on_global(std::vector<float> z, std::vector<float> f, int lower, int middle, int upper) {
  Model s;
  s.z = std::move(z);
  s.f = std::move(f);
  s.gv = {1, 2, 3, 4, 5, 6};
  s.gc = {0, 0.2f, 0.4f, 0.6f, 0.8f, 1};
  s.vmax = 7;
  s.lower = lower;
  s.middle = middle;
  s.upper = upper;
  return s;
}

Model without_global(Model s) {
  s.gv.clear();
  s.gc.clear();
  return s;
}

struct Case {
  const char* name;
  Model setup;
  float z, f;            // in; -1 marks the absent one
  float want_z, want_f;  // out
  int flag;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Out o = beyond(c.setup, c.z, c.f);
    EXPECT_EQ(o.flag, c.flag);
    EXPECT_NEAR(o.z, c.want_z, 1e-5f * std::max(1.0f, std::fabs(c.want_z)));
    EXPECT_NEAR(o.f, c.want_f, 1e-6f);
  }
}

TEST(BeyondTest, ExactlyOneOfValueAndProbability) {
  check({
      {"neither", kLinear, -1, -1, -1, -1, 1},
      {"neither, far below", kLinear, -3, -1.5f, -3, -1.5f, 1},
      {"both", kLinear, 2.5f, 0.5f, 2.5f, 0.5f, 1},
      {"probability", kLinear, -1, 0.35f, 1.5f, 0.35f, 0},
      {"value", kLinear, 1.5f, -1, 1.5f, 0.35f, 0},
      {"value just above -1", kLinear, -0.999f, -1, 0, -0.1998f, 0},
  });
}

TEST(BeyondTest, WithoutThresholdsNothingIsConverted) {
  Model s = kLinear;
  s.z.clear();
  s.f.clear();
  const Out o = beyond(s, -1, 0.5f);
  EXPECT_EQ(o.flag, 1);
  EXPECT_EQ(o.z, -1);
  EXPECT_EQ(o.f, 0.5f);
}

TEST(BeyondTest, CategoricalDrawsTheFirstCategoryReached) {
  Model s;
  s.type = 0;
  s.z = {1, 2, 3};
  s.f = {0.2f, 0.5f, 0.3f};
  check({
      {"equal to the running sum stays low", s, -1, 0.2f, 1, 0.2f, 1},
      {"second", s, -1, 0.6f, 2, 0.6f, 1},
      {"last", s, -1, 0.95f, 3, 0.95f, 1},
      {"beyond the total leaves z", s, -1, 1.5f, -1, 1.5f, 1},
      // The branch reads the probability even when the value is the one given.
      {"value given reads the absent probability", s, 7, -1, 1, -1, 1},
      {"both given is refused first", s, 7, 0.6f, 7, 0.6f, 1},
  });
}

TEST(BeyondTest, ClassAndTailModelsBothWays) {
  const float power_up = 0.8f + 0.2f * std::sqrt(0.5f);  // upper power 0.5 at z = 4
  check({
      {"lower linear", kLinear, 0.5f, -1, 0.5f, 0.1f, 0},
      {"lower linear back", kLinear, -1, 0.1f, 0.5f, 0.1f, 0},
      {"lower linear at z(1)", kLinear, 1, -1, 1, 0.2f, 0},
      {"lower linear below value_min is limited", kLinear, -0.5f, -1, 0, -0.1f, 0},
      {"lower power", classes(2, 2, 1, 1, 1, 1), 0.5f, -1, 0.5f, 0.05f, 0},
      {"lower power back", classes(2, 2, 1, 1, 1, 1), -1, 0.05f, 0.5f, 0.05f, 0},
      {"lower power below value_min", classes(2, 2.5f, 1, 1, 1, 1), -0.5f, -1, 0, 0, 0},
      {"lower power below probability 0", classes(2, 2.5f, 1, 1, 1, 1), -1, -0.5f, 0, -0.5f, 0},
      {"middle linear", kLinear, 1.5f, -1, 1.5f, 0.35f, 0},
      {"middle linear back", kLinear, -1, 0.35f, 1.5f, 0.35f, 0},
      {"middle power", classes(1, 1, 2, 2, 1, 1), 1.5f, -1, 1.5f, 0.275f, 0},
      {"middle power back", classes(1, 1, 2, 2, 1, 1), -1, 0.275f, 1.5f, 0.275f, 0},
      {"upper linear", kLinear, 4, -1, 4, 0.9f, 0},
      {"upper linear back", kLinear, -1, 0.9f, 4, 0.9f, 0},
      {"upper linear at F(n)", kLinear, -1, 0.8f, 3, 0.8f, 0},
      {"upper power", classes(1, 1, 1, 1, 2, 0.5f), 4, -1, 4, power_up, 0},
      {"upper power back", classes(1, 1, 1, 1, 2, 0.5f), -1, power_up, 4, power_up, 0},
      // lambda = 3 * 0.2
      {"hyperbolic", classes(1, 1, 1, 1, 4, 1), 4, -1, 4, 0.85f, 0},
      {"hyperbolic back", classes(1, 1, 1, 1, 4, 1), -1, 0.85f, 4, 0.85f, 0},
      {"hyperbolic input above value_max is limited", classes(1, 1, 1, 1, 4, 1), 6, -1, 5, 0.9f, 0},
      {"hyperbolic output above value_max is limited", classes(1, 1, 1, 1, 4, 1), -1, 0.9f, 5, 0.9f,
       0},
      {"hyperbolic at probability 1", classes(1, 1, 1, 1, 4, 1), -1, 1, 5, 1, 0},
      {"hyperbolic above probability 1", classes(1, 1, 1, 1, 4, 1), -1, 1.2f, 5, 1.2f, 0},
  });
}

TEST(BeyondTest, UnknownOptionOnlyMattersInItsPart) {
  check({
      {"middle unknown, value in upper tail", classes(1, 1, 9, 1, 1, 1), 4, -1, 4, 0.9f, 0},
      {"middle unknown, value in lower tail", classes(1, 1, 9, 1, 1, 1), 0.5f, -1, 0.5f, 0.1f, 0},
      {"middle unknown, value in middle", classes(1, 1, 9, 1, 1, 1), 1.5f, -1, 1.5f, -1, 2},
      {"middle hyperbolic is unknown", classes(1, 1, 4, 1, 1, 1), -1, 0.35f, -1, 0.35f, 2},
      {"lower hyperbolic is unknown", classes(4, 1, 1, 1, 1, 1), -1, 0.1f, -1, 0.1f, 2},
      {"upper unknown at z(n)", classes(1, 1, 1, 1, 0, 1), 3, -1, 3, -1, 2},
      // No limiting either: z stays above value_max.
      {"upper unknown skips the limit", classes(1, 1, 1, 1, 9, 1), 6, -1, 6, -1, 2},
  });
}

TEST(BeyondTest, SingleThresholdHasTwoTails) {
  Model s;
  s.z = {2};
  s.f = {0.5f};
  s.vmax = 5;
  s.middle = 9;  // never reached
  check({
      {"below", s, 1, -1, 1, 0.25f, 0},
      {"above", s, 3.5f, -1, 3.5f, 0.75f, 0},
      {"at", s, 2, -1, 2, 0.5f, 0},
      {"back below", s, -1, 0.25f, 1, 0.25f, 0},
  });
}

TEST(BeyondTest, GlobalTableShapes) {
  const Model lower = on_global({3.5f, 5.5f}, {0.5f, 0.75f}, 3, 1, 1);
  const Model upper = on_global({1.5f, 2.5f}, {0.25f, 0.5f}, 1, 1, 3);
  const Model middle = on_global({1.5f, 4.5f}, {0.2f, 0.8f}, 1, 3, 1);
  // z(1) below the first global value: the bracket starts at global entry 1.
  const Model middle_from_0 = on_global({0.5f, 4.5f}, {0.2f, 0.8f}, 1, 3, 1);
  // Thresholds outside the global table leave the tails linear.
  const Model outside = on_global({0.5f, 6.5f}, {0.2f, 0.8f}, 3, 1, 3);
  const float up3 = 0.5f + 0.5f * (0.1f / 0.7f);  // G(3) = 0.4 mapped from [G(2.5), 1] = [0.3, 1]
  check({
      {"lower shape", lower, 2, -1, 2, 0.2f, 0},
      {"lower shape back", lower, -1, 0.3f, 2.5f, 0.3f, 0},
      {"lower below the global table", lower, 0.5f, -1, 0.5f, 0, 0},
      {"upper shape", upper, 3, -1, 3, up3, 0},
      {"upper shape back", upper, -1, up3, 3, up3, 0},
      {"upper above the global table", upper, 6.5f, -1, 6.5f, 1, 0},
      {"middle shape", middle, 3, -1, 3, 0.5f, 0},
      {"middle shape back", middle, -1, 0.5f, 3, 0.5f, 0},
      {"middle from index 0", middle_from_0, 3, -1, 3, 0.6f, 0},
      {"middle from index 0 back", middle_from_0, -1, 0.6f, 3, 0.6f, 0},
      {"lower outside", outside, 0.25f, -1, 0.25f, 0.1f, 0},
      {"upper outside", outside, 6.75f, -1, 6.75f, 0.9f, 0},
      {"no global table, lower", without_global(classes(3, 1, 3, 1, 3, 1)), 0.5f, -1, 0.5f, 0.1f,
       0},
      {"no global table, middle", without_global(classes(3, 1, 3, 1, 3, 1)), -1, 0.35f, 1.5f, 0.35f,
       0},
      {"no global table, upper", without_global(classes(3, 1, 3, 1, 3, 1)), 4, -1, 4, 0.9f, 0},
  });
}

// Sweeps z over [value_min, value_max] with the given tails: F never falls, takes F(1) and F(n)
// at the outer thresholds, moves by small steps only, and converts back to z where it rises.
void sweep_tails(const Model& s) {
  const float z1 = s.z.front(), zn = s.z.back();
  EXPECT_NEAR(beyond(s, z1, -1).f, s.f.front(), 1e-6f) << "at z(1)";
  EXPECT_NEAR(beyond(s, zn, -1).f, s.f.back(), 1e-6f) << "at z(n)";
  float previous = beyond(s, s.vmin, -1).f;
  for (int i = 1; i <= 1400; ++i) {
    const float z = s.vmin + (s.vmax - s.vmin) * static_cast<float>(i) / 1400;
    const Out o = beyond(s, z, -1);
    ASSERT_EQ(o.flag, 0);
    ASSERT_GE(o.f, previous) << "at z = " << z;
    ASSERT_LT(o.f - previous, 0.02f) << "jump at z = " << z;
    if (o.f > previous) {  // where F is level, any z of the level is a valid way back
      const Out back = beyond(s, -1, o.f);
      ASSERT_NEAR(back.z, z, 2e-4f) << "back from F = " << o.f;
    }
    previous = o.f;
  }
}

Model realistic(int lower, float lower_par, int upper, float upper_par) {
  Model s;
  s.z = {1, 3, 5};
  s.f = {0.15f, 0.45f, 0.85f};
  s.gv = {0.3f, 0.9f, 1.4f, 2.2f, 3.1f, 3.3f, 4.0f, 4.6f, 5.5f, 6.1f};
  s.gc = {0.05f, 0.12f, 0.2f, 0.33f, 0.45f, 0.5f, 0.62f, 0.75f, 0.9f, 0.97f};
  s.vmax = 7;
  s.lower = lower;
  s.lower_par = lower_par;
  s.upper = upper;
  s.upper_par = upper_par;
  return s;
}

TEST(BeyondTest, EveryTailRisesThroughItsThreshold) {
  struct Tails {
    int lower;
    float lower_par;
    int upper;
    float upper_par;
  };
  for (const Tails& t : std::vector<Tails>{
           {1, 1, 1, 1}, {2, 2.5f, 2, 0.6f}, {3, 1, 3, 1}, {2, 0.7f, 4, 1.5f}, {3, 1, 4, 3}}) {
    SCOPED_TRACE(::testing::Message() << "lower " << t.lower << ", upper " << t.upper);
    sweep_tails(realistic(t.lower, t.lower_par, t.upper, t.upper_par));
  }
}

// Regression: the upper tail from the global table raised its lookup index whenever the global
// value there lay below z, which always holds, so it interpolated one global interval too high:
// thresholds 1.5, 2.5 (0.25, 0.5) on the global table 1..6 gave F = 0.417 at z(n) = 2.5.
TEST(BeyondTest, GlobalUpperTailStartsAtTheLastThreshold) {
  const Model s = on_global({1.5f, 2.5f}, {0.25f, 0.5f}, 1, 1, 3);
  EXPECT_FLOAT_EQ(beyond(s, 2.5f, -1).f, 0.5f);
  sweep_tails(s);
}

// Regression: the lower tail from the global table was scaled by the global probability of the
// last global value below z(1) instead of the one at z(1): thresholds 3.5, 5.5 (0.5, 0.75) on the
// global table 1..6 gave F = 0.625 at z(1) = 3.5.
TEST(BeyondTest, GlobalLowerTailEndsAtTheFirstThreshold) {
  const Model s = on_global({3.5f, 5.5f}, {0.5f, 0.75f}, 3, 1, 1);
  EXPECT_FLOAT_EQ(beyond(s, 3.5f, -1).f, 0.5f);
  sweep_tails(s);
}

}  // namespace
