// Rendering of single fields: Iw, Fw.d, Aw.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "textio/textio.h"

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// Renders into the middle of a guarded buffer, so a write outside the field shows as a failure.
template <typename Render>
std::string rendered(int width, Render render) {
  std::string buffer(static_cast<std::size_t>(width) + 16, '#');
  render(buffer.data() + 8);
  EXPECT_EQ(buffer.substr(0, 8), "########") << "written before the field";
  EXPECT_EQ(buffer.substr(buffer.size() - 8), "########") << "written after the field";
  return buffer.substr(8, static_cast<std::size_t>(width));
}

std::string integer_field(int width, int value) {
  return rendered(width, [&](char* out) { textio::render_integer(out, width, value); });
}
std::string real_field(int width, int decimals, float value) {
  return rendered(width, [&](char* out) { textio::render_real(out, width, decimals, value); });
}
std::string text_field(int width, std::string_view text) {
  return rendered(width, [&](char* out) { textio::render_text(out, width, text); });
}

TEST(RenderInteger, RightAlignedOrAsterisks) {
  struct Case {
    int width, value;
    const char* expected;
  } cases[] = {
      {3, 1000, "***"},
      {2, 100, "**"},
      {6, 2, "     2"},
      {1, 0, "0"},
      {3, -12, "-12"},
      {3, -123, "***"},
      {4, -123, "-123"},
      {2, -1, "-1"},
      {1, -1, "*"},
      {11, INT_MIN, "-2147483648"},
      {10, INT_MIN, "**********"},
      {10, INT_MAX, "2147483647"},
      {12, 40, "          40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("I" + std::to_string(c.width) + " " + std::to_string(c.value));
    EXPECT_EQ(integer_field(c.width, c.value), c.expected);
  }
}

TEST(RenderReal, RoundingSignLeadingZeroAndOverflow) {
  struct Case {
    int width, decimals;
    float value;
    const char* expected;
  } cases[] = {
      {5, 3, 3.0f, "3.000"},
      {9, 3, 0.5f, "    0.500"},
      {9, 3, 1234567.0f, "*********"},
      {12, 5, -0.25f, "    -0.25000"},
      // Rounding to zero never shows a sign, whatever the sign of the value.
      {9, 3, 0.0004f, "    0.000"},
      {9, 3, -0.0004f, "    0.000"},
      {5, 3, -0.0f, "0.000"},
      {4, 3, -0.0004f, ".000"},
      // The "0" before the point only where there is room for it.
      {4, 3, 0.5f, ".500"},
      {5, 3, -0.5f, "-.500"},
      {6, 3, -0.5f, "-0.500"},
      {4, 3, -0.5f, "****"},
      {2, 0, 0.4f, "0."},
      {1, 0, 0.4f, "."},
      {3, 3, 0.5f, "***"},
      // Rounding that carries into a new integer digit, then must still fit.
      {6, 3, 9.9996f, "10.000"},
      {5, 3, 9.9996f, "*****"},
      {5, 3, 0.9996f, "1.000"},
      {4, 3, 0.9996f, "****"},
      // Exact ties go to even; 0.3f is a little below 0.3, 2.675f below 2.675.
      {4, 2, 0.125f, "0.12"},
      {4, 2, 0.375f, "0.38"},
      {3, 0, 2.5f, " 2."},
      {3, 0, 3.5f, " 4."},
      {3, 0, -0.5f, " 0."},
      {4, 2, 2.675f, "2.67"},
      {17, 15, 0.3f, "0.300000011920929"},
      // The lag table's columns at their limits.
      {9, 3, 99999.9921875f, "99999.992"},
      {9, 3, 99999.9995f, "*********"},
      {12, 5, 999999.94f, "999999.93750"},
      {12, 5, 1000000.0f, "************"},
      {12, 5, -99999.99f, "-99999.99219"},
      {12, 5, -100000.0f, "************"},
      // Exact digits of the extremes.
      {41, 1, std::numeric_limits<float>::max(), "340282346638528859811704183484516925440.0"},
      {47, 45, std::numeric_limits<float>::denorm_min(),
       "0.000000000000000000000000000000000000000000001"},
      {48, 46, -std::numeric_limits<float>::denorm_min(),
       "-.0000000000000000000000000000000000000000000014"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("F" + std::to_string(c.width) + "." + std::to_string(c.decimals) + " " +
                 std::to_string(c.value));
    EXPECT_EQ(real_field(c.width, c.decimals, c.value), c.expected);
  }
}

TEST(RenderReal, NaNAndInfinitiesShortenThenOverflow) {
  struct Case {
    int width;
    float value;
    const char* expected;
  } cases[] = {
      {12, nan_value, "         NaN"},
      {3, nan_value, "NaN"},
      {2, nan_value, "**"},
      {3, -nan_value, "NaN"},
      {9, inf, " Infinity"},
      {8, inf, "Infinity"},
      {7, inf, "    Inf"},
      {3, inf, "Inf"},
      {2, inf, "**"},
      {9, -inf, "-Infinity"},
      {8, -inf, "    -Inf"},
      {4, -inf, "-Inf"},
      {3, -inf, "***"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("F" + std::to_string(c.width) + ".3 " + std::to_string(c.value));
    EXPECT_EQ(real_field(c.width, 3, c.value), c.expected);
  }
}

TEST(RenderText, TruncatedOrRightAligned) {
  struct Case {
    int width;
    const char* text;
    const char* expected;
  } cases[] = {
      {3, "abcdef", "abc"}, {5, "ab", "   ab"}, {2, "ab", "ab"}, {3, "", "   "}, {4, "a  ", " a  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("A") + std::to_string(c.width) + " '" + c.text + "'");
    EXPECT_EQ(text_field(c.width, c.text), c.expected);
  }
}

// Fw.d from the C library's exact conversion, with the field rules applied to its text.
std::string reference_real(int width, int decimals, float value) {
  auto right = [&](std::string s) {
    return s.size() > static_cast<std::size_t>(width)
               ? std::string(static_cast<std::size_t>(width), '*')
               : std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
  };
  if (std::isnan(value)) return right("NaN");
  if (std::isinf(value)) {
    std::string full = value < 0 ? "-Infinity" : "Infinity";
    return right(full.size() <= static_cast<std::size_t>(width) ? full
                                                                : full.substr(0, full.size() - 5));
  }
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%#.*f", decimals, static_cast<double>(value));
  std::string s = buffer;
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  const std::size_t zero = s[0] == '-' ? 1 : 0;
  if (s.size() > static_cast<std::size_t>(width) && s.compare(zero, 2, "0.") == 0) s.erase(zero, 1);
  return right(s);
}

TEST(RenderReal, AgreesWithTheCLibraryOnRandomValues) {
  std::mt19937_64 random(20240611);
  auto below = [&](std::uint64_t n) { return static_cast<int>(random() % n); };
  int failures = 0;
  char out[256];
  for (int sample = 0; sample < 1000000; ++sample) {
    int width = 1 + below(50);
    int decimals = below(static_cast<std::uint64_t>(width) + 3);
    float value = 0;
    switch (sample % 10) {
      case 0:
      case 1:
      case 2:
      case 3:  // any bit pattern
        value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        break;
      case 4:
      case 5:
      case 6: {  // magnitudes a table shows
        const float unit = std::ldexp(1.0f, below(50) - 30);
        value = unit *
                std::bit_cast<float>(0x3f800000u | static_cast<std::uint32_t>(random() & 0x7fffff));
        if (random() & 1) value = -value;
        break;
      }
      case 7:
      case 8: {  // exact decimal ties: an odd multiple of 2^-j has a 5 in decimal j
        const int j = 1 + below(40);
        value = std::ldexp(static_cast<float>((random() & 0xffffff) | 1), -j);
        decimals = j - 1;
        width = decimals + 2 + below(12);
        break;
      }
      default:  // long decimal parts
        value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        decimals = 30 + below(130);
        width = decimals + 1 + below(50);
        break;
    }
    textio::render_real(out, width, decimals, value);
    const std::string got(out, static_cast<std::size_t>(width));
    const std::string expected = reference_real(width, decimals, value);
    if (got != expected && ++failures <= 10) {
      ADD_FAILURE() << "F" << width << "." << decimals << " of bits 0x" << std::hex
                    << std::bit_cast<std::uint32_t>(value) << ": got '" << got << "', expected '"
                    << expected << "'";
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
