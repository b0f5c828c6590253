#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "subs/plot/plot.h"

namespace {

struct Colour {
  std::string text;  // the three hexadecimal texts, red green blue
  float red, green, blue;
};

Colour colour_of(float value) {
  char r[2], g[2], b[2];
  Colour c;
  subs::RED(value, r, c.red);
  subs::GREEN(value, g, c.green);
  subs::BLUE(value, b, c.blue);
  c.text = std::string(r, 2) + std::string(g, 2) + std::string(b, 2);
  return c;
}

class ColourScaleTest : public ::testing::Test {
 protected:
  void SetUp() override { subs::colour_scale = {0.0f, 1.0f, 0.0f, 0.25f, 0.5f, 0.75f}; }
  void TearDown() override { subs::colour_scale = {}; }
};

TEST_F(ColourScaleTest, QuarterBreaksRunFromBlueToRed) {
  struct Case {
    float value;
    int red, green, blue;
    const char* text;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {-0.1f, 0, 0, 255, "0101FF"},  // a component of 0 still shows as 01
      {0.1f, 0, 170, 255, "01AAFF"},
      {0.3f, 0, 255, 237, "01FFED"},  // red from its second test,
                                      // green from its third
      {0.5f, 0, 255, 0, "01FF01"},    // red's arc at 0
      {0.6f, 170, 255, 0, "AAFF01"},
      {0.9f, 255, 170, 0, "FFAA01"},
      {1.0f, 255, 0, 0, "FF0101"},
      {1.2f, 255, 0, 0, "FF0101"},  // green's arc off the circle
      {nan, 255, 0, 0, "FF0101"},   // every break test fails; the arc of NaN is its floor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Colour got = colour_of(c.value);
    EXPECT_EQ(got.text, c.text);
    EXPECT_EQ(got.red, static_cast<float>(c.red) / 255.0f);
    EXPECT_EQ(got.green, static_cast<float>(c.green) / 255.0f);
    EXPECT_EQ(got.blue, static_cast<float>(c.blue) / 255.0f);
  }
}

TEST_F(ColourScaleTest, ArcIsLimitedAtItsTopAndFallsToZero) {
  // With break_2 at the top of the scale, green is the arc of the position all the way up.
  subs::colour_scale.break_2 = 1.0f;
  subs::colour_scale.break_4 = 2.0f;
  struct Case {
    float value;
    int green;
  };
  const Case cases[] = {
      {0.0f, 0}, {0.1f, 170}, {0.35f, 255}, {0.6f, 147}, {0.7f, 0}, {0.95f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(colour_of(c.value).green, static_cast<float>(c.green) / 255.0f);
  }
}

TEST(Hexa, CorrectsTheComponentAndGivesTwoDigits) {
  struct Case {
    int component;
    const char* text;
    int corrected;
  };
  const Case cases[] = {
      {300, "FF", 255}, {-5, "01", 1},    {0, "01", 1},
      {160, "A0", 160}, {255, "FF", 255}, {10, "0A", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    int component = c.component;
    const std::array<char, 2> text = subs::HEXA(component);
    EXPECT_EQ(std::string(text.data(), 2), c.text);
    EXPECT_EQ(component, c.corrected);
  }
}

}  // namespace
