// Rendering of single fields: Iw, Fw.d, Aw.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "textio/textio.h"

namespace {

// Also the target that steps_from hands to std::nextafter to walk upwards, and its negative to
// walk downwards.
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan_value = std::numeric_limits<float>::quiet_NaN();

// Renders into the middle of a guarded buffer, so a write outside the field shows as a failure.
template <typename Render>
std::string rendered(int width, Render render) {
  // Eight '#' stand on either side of the field. Since the field itself starts out as '#' too, a
  // column the renderer leaves unwritten shows up in the returned text.
  std::string buffer(static_cast<std::size_t>(width) + 16, '#');
  render(buffer.data() + 8);
  // EXPECT, because an ASSERT cannot stand in a function that returns a value; the field is still
  // returned after a broken guard, so the caller's comparison runs as well.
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

// The minus takes a column like a digit, and a number that does not fit fills the whole field with
// asterisks: -123 gives *** in I3 and appears in full in I4. INT_MIN needs eleven columns and has
// no positive counterpart in int, so it also tests how a renderer gets at the digits of a negative
// value.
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
    SCOPED_TRACE(testing::Message() << "I" << c.width << " " << c.value);
    EXPECT_EQ(integer_field(c.width, c.value), c.expected);
  }
}

// The expected texts follow one order: round to the decimals kept, drop the minus of a zero, drop
// the 0 before the point if the text is too long, and fill with asterisks if it still is. So
// 9.9996f at three decimals becomes 10.000, six characters, which F6.3 shows and F5.3 cannot.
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
    SCOPED_TRACE(testing::Message() << "F" << c.width << "." << c.decimals << " " << c.value);
    EXPECT_EQ(real_field(c.width, c.decimals, c.value), c.expected);
  }
}

// A NaN shows no sign, even when negated. An infinity is written out where it fits, else shortened
// to Inf, else replaced by asterisks. The minus counts towards the length: -Infinity needs nine
// columns, so at eight it becomes -Inf behind four blanks.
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
    SCOPED_TRACE(testing::Message() << "F" << c.width << ".3 " << c.value);
    EXPECT_EQ(real_field(c.width, 3, c.value), c.expected);
  }
}

// Unlike a number, a text that is too long keeps its leading characters instead of turning into
// asterisks. Trailing blanks belong to the text: "a  " is three characters long, so four columns
// put a single blank before it.
TEST(RenderText, TruncatedOrRightAligned) {
  struct Case {
    int width;
    const char* text;
    const char* expected;
  } cases[] = {
      {3, "abcdef", "abc"}, {5, "ab", "   ab"}, {2, "ab", "ab"}, {3, "", "   "}, {4, "a  ", " a  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "A" << c.width << " '" << c.text << "'");
    EXPECT_EQ(text_field(c.width, c.text), c.expected);
  }
}

// Fw.d from the C library's exact conversion, with the field rules applied to its text.
std::string reference_real(int width, int decimals, float value) {
  // Comparing the sizes first keeps the unsigned subtraction in the padding branch from wrapping
  // round.
  auto right = [&](std::string s) {
    return s.size() > static_cast<std::size_t>(width)
               ? std::string(static_cast<std::size_t>(width), '*')
               : std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
  };
  // NaN and the infinities are settled before snprintf, whose own spellings (nan, inf) differ from
  // the field's.
  if (std::isnan(value)) return right("NaN");
  if (std::isinf(value)) {
    std::string full = value < 0 ? "-Infinity" : "Infinity";
    // Cutting five characters drops "inity" and keeps any sign: Infinity becomes Inf and -Infinity
    // becomes -Inf. If even that is too long, right() turns it into asterisks.
    return right(full.size() <= static_cast<std::size_t>(width) ? full
                                                                : full.substr(0, full.size() - 5));
  }
  // Ample for the longest text asked for here: a sign, 39 integer digits, the point and 159
  // decimals make 200 characters.
  char buffer[512];
  // The '#' flag keeps the point when there are no decimals, so 3.5f at F3.0 gives "4." and not
  // "4". The cast to double is exact, so the value is rounded just once, by snprintf.
  std::snprintf(buffer, sizeof buffer, "%#.*f", decimals, static_cast<double>(value));
  std::string s = buffer;
  // A text made up of '-', '0' and '.' alone is a value that rounded to zero, and it loses its
  // minus: -0.0004f at three decimals goes from "-0.000" to "0.000". This has to come before the
  // length test below, as it can make the text fit.
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  const std::size_t zero = s[0] == '-' ? 1 : 0;
  // The 0 goes only when the text is too long, and from behind the minus if there is one: -0.5f in
  // F5.3 turns from "-0.500" into "-.500". Matching "0." leaves the zeros of a number such as
  // 10.000 alone.
  if (s.size() > static_cast<std::size_t>(width) && s.compare(zero, 2, "0.") == 0) s.erase(zero, 1);
  return right(s);
}

// Renders a field into a guarded buffer and holds it against the reference, reporting the first
// few that differ (describe() names the field and value).
class Agreement {
 public:
  // The width may be at most 256, the room between the guards of buffer_; the widest field drawn
  // below has 209 columns. The expected text must be exactly width characters long, since it is
  // compared whole.
  template <typename Render, typename Describe>
  void check(int width, Render render, const std::string& expected, Describe describe) {
    // Refilled for each field, so that nothing left by the previous one can pass for output of
    // this one.
    std::fill(std::begin(buffer_), std::end(buffer_), '#');
    render(buffer_ + guard);
    const std::string_view got(buffer_ + guard, static_cast<std::size_t>(width));
    const std::string_view guard_text(unused, guard);
    // The second guard is looked for right after this field's last column, not at the end of
    // buffer_, so that writing a single character too many is noticed at any width.
    const bool outside = std::string_view(buffer_, guard) != guard_text ||
                         std::string_view(buffer_ + guard + width, guard) != guard_text;
    // The count goes up only on a disagreement, because || stops at the first true operand. After
    // ten reports further failures are still counted but no longer printed.
    if ((got == expected && !outside) || ++failures_ > 10) return;
    ADD_FAILURE() << describe() << ": got '" << got << "', expected '" << expected << "'"
                  << (outside ? ", and written outside the field" : "");
  }
  int failures() const { return failures_; }

 private:
  static constexpr int guard = 16;
  // Must hold guard characters, and the same one that check() fills the buffer with.
  static constexpr char unused[] = "################";
  char buffer_[guard + 256 + guard];
  int failures_ = 0;
};

std::string real_code(int width, int decimals, float value) {
  std::ostringstream s;
  // The bits identify the float exactly, including NaNs and subnormals, where a short decimal text
  // would not. Width and decimals are written before std::hex takes effect and so stay decimal.
  s << "F" << width << "." << decimals << " of bits 0x" << std::hex
    << std::bit_cast<std::uint32_t>(value);
  return s.str();
}

// Nine or fewer decimals and values below 2^40 in texts of up to 16 characters take a shorter way
// than the rest; besides values of every kind, the sources below crowd the edges of that way and
// of the field: 2^40, the magnitudes where one more digit is needed or a value rounds to zero,
// exact ties at the decimal kept, and texts of 15 to 17 characters, in the formats the tool and
// the library write and in a grid of others.
TEST(RenderReal, AgreesWithTheCLibraryOnRandomValues) {
  // The fixed seed makes a failure repeatable. All sources draw from this one generator in turn,
  // so changing the draws or the sample count of one also changes the values of those after it.
  std::mt19937_64 random(20240611);
  auto below = [&](std::uint64_t n) { return static_cast<int>(random() % n); };
  auto signed_randomly = [&](float v) { return (random() & 1) != 0 ? -v : v; };
  auto bits = [&](std::uint32_t b) { return std::bit_cast<float>(b); };
  // Moves by adjacent floats, up for positive steps and down for negative ones; callers pass
  // below(9) - 4, which is -4 to 4.
  auto steps_from = [&](float v, int steps) {
    for (; steps > 0; --steps) v = std::nextafter(v, inf);
    for (; steps < 0; ++steps) v = std::nextafter(v, -inf);
    return v;
  };
  struct Format {
    int width, decimals;
  };
  constexpr Format written[] = {{5, 3},  {9, 3},  {12, 5}, {12, 0}, {12, 1}, {12, 2},
                                {12, 3}, {12, 4}, {12, 6}, {12, 7}, {12, 8}, {12, 9}};
  // A format written by the tool or the library, or one of the grid F1.0 to F40.12.
  auto format = [&] {
    if ((random() & 1) != 0) return written[below(std::size(written))];
    const int width = 1 + below(40);
    // Decimals run up to width + 1, with a limit of 12, so the grid includes formats too narrow
    // for their own decimals, such as F1.2.
    return Format{width, below(std::min(width + 2, 13))};
  };
  struct Sample {
    int width, decimals;
    float value;
  };
  struct Source {
    const char* what;
    int samples;
    std::function<Sample()> next;
  };
  const Source sources[] = {
      {"any bit pattern", 400000,
       [&] {
         // Braced initialisers are evaluated from left to right, which fixes the order of the
         // random draws within a Sample. Raw bits also bring in NaNs, infinities and subnormals.
         const int width = 1 + below(50);
         return Sample{width, below(static_cast<std::uint64_t>(width) + 3),
                       bits(static_cast<std::uint32_t>(random()))};
       }},
      {"magnitudes a table shows", 300000,
       [&] {
         const int width = 1 + below(50);
         // A power of two from 2^-30 to 2^19. The bits on the next line make a float from 1 up to
         // but not including 2, so the values lie between 2^-30 and 2^20.
         const float unit = std::ldexp(1.0f, below(50) - 30);
         const float v = unit * bits(0x3f800000u | static_cast<std::uint32_t>(random() & 0x7fffff));
         return Sample{width, below(static_cast<std::uint64_t>(width) + 3), signed_randomly(v)};
       }},
      {"exact decimal ties: an odd multiple of 2^-j has a 5 in decimal j", 200000,
       [&] {
         const int j = 1 + below(40), decimals = j - 1;
         // The odd number has at most 24 bits, so the cast to float is exact and the tie survives.
         // With j = 3 and the odd number 1 the value is 0.125, halfway between 0.12 and 0.13 at
         // two decimals.
         const float v = std::ldexp(static_cast<float>((random() & 0xffffff) | 1), -j);
         return Sample{decimals + 2 + below(12), decimals, v};
       }},
      {"long decimal parts", 100000,
       [&] {
         const int decimals = 30 + below(130);
         return Sample{decimals + 1 + below(50), decimals,
                       bits(static_cast<std::uint32_t>(random()))};
       }},
      {"every magnitude below 2^45 in the formats", 1000000,
       [&] {
         const Format f = format();
         // Biased exponents 0 to 171: 0 gives zero and the subnormals, and 171 stands for 2^44,
         // the last binade below 2^45.
         const auto biased = static_cast<std::uint32_t>(below(127 + 45));
         const float v = bits((biased << 23) | static_cast<std::uint32_t>(random() & 0x7fffff));
         return Sample{f.width, f.decimals, signed_randomly(v)};
       }},
      {"exact ties at up to ten decimals, of every length", 1000000,
       [&] {
         Format f = format();
         if (f.decimals > 10) f.decimals = below(11);
         // At most 24 bits, again to keep the cast exact, and a random length so that short ties
         // are as frequent as long ones. Two decimals and the odd number 3 give 3/8 = 0.375,
         // halfway between 0.37 and 0.38.
         const int length = 1 + below(24);
         const auto odd = (random() & ((std::uint64_t{1} << length) - 1)) | 1;
         const float v = std::ldexp(static_cast<float>(odd), -(f.decimals + 1));
         return Sample{f.width, f.decimals, signed_randomly(v)};
       }},
      {"the two binades around 2^40, crowded at 2^40", 500000,
       [&] {
         const int decimals = below(12), width = 10 + below(16);
         // The offset is added to the bit pattern, where one step is one adjacent float and 2^23
         // steps are a whole binade. The wide spread thus covers 2^39 up to 2^41, the narrow one
         // 16 floats on either side of 2^40.
         const int spread = (random() & 1) != 0 ? 1 << 23 : 16;
         const float v =
             bits(std::bit_cast<std::uint32_t>(std::ldexp(1.0f, 40)) + below(2 * spread) - spread);
         return Sample{width, decimals, signed_randomly(v)};
       }},
      {"next to where one more digit is needed", 1000000,
       [&] {
         const Format f = format();
         // 10^j, or the least value that rounds to it at these decimals.
         const int j = below(14);
         const double power = std::pow(10.0, j);
         // With j = 1 and three decimals the second edge is 10 - 0.0005 = 9.9995, where the text
         // grows from 9.999 to 10.000.
         const double edge =
             (random() & 1) != 0 ? power : power - 0.5 * std::pow(10.0, -f.decimals);
         const float v = signed_randomly(steps_from(static_cast<float>(edge), below(9) - 4));
         // Widths where the text just fits, just does not, and around.
         const int width = (random() & 1) != 0 ? f.width : std::max(1, j + f.decimals + below(5));
         return Sample{width, f.decimals, v};
       }},
      {"next to where a value rounds to zero, and tiny values", 500000,
       [&] {
         const Format f = format();
         const float v =
             (random() & 3) != 0
                 ? steps_from(static_cast<float>(0.5 * std::pow(10.0, -f.decimals)), below(9) - 4)
                 : bits(static_cast<std::uint32_t>(random() & 0x7ffffff));  // 0 and below 2^-100
         return Sample{f.width, f.decimals, signed_randomly(v)};
       }},
      {"texts of 15 to 17 characters", 500000,
       [&] {
         const int decimals = below(11), length = 15 + below(3);
         const bool minus = (random() & 1) != 0;
         // What remains of the length after the point, the decimals and the minus: 16 characters
         // with five decimals and no minus leave ten digits, hence values from 10^9 to 10^10.
         const int integer_digits = std::max(0, length - 1 - decimals - (minus ? 1 : 0));
         const double low = integer_digits == 0 ? 0.0 : std::pow(10.0, integer_digits - 1);
         const double high = std::pow(10.0, integer_digits);
         // The top 53 random bits divided by 2^53, a fraction from 0 up to but not including 1
         // that a double holds exactly.
         const double u = static_cast<double>(random() >> 11) / 9007199254740992.0;
         const auto v = static_cast<float>(low + (high - low) * u);
         // Widths from one column too few to three to spare.
         return Sample{length - 1 + below(5), decimals, minus ? -v : v};
       }},
  };
  for (const Source& source : sources) {
    SCOPED_TRACE(source.what);
    // A new Agreement per source, so that one failing source does not use up the ten reports of
    // the next.
    Agreement agreement;
    for (int i = 0; i < source.samples; ++i) {
      const Sample c = source.next();
      agreement.check(
          c.width, [&](char* out) { textio::render_real(out, c.width, c.decimals, c.value); },
          reference_real(c.width, c.decimals, c.value),
          [&] { return real_code(c.width, c.decimals, c.value); });
    }
    EXPECT_EQ(agreement.failures(), 0);
  }
}

TEST(RenderInteger, AgreesWithToStringOnRandomValues) {
  std::mt19937_64 random(20240612);
  Agreement agreement;
  for (int sample = 0; sample < 300000; ++sample) {
    const int width = 1 + static_cast<int>(random() % 20);
    // Any value, or one of a random number of digits, either sign.
    int value = static_cast<int>(static_cast<std::uint32_t>(random()));
    if (sample % 2 == 0) {
      // Uniform 32-bit values have nine or ten digits about 95 times in 100, so every second
      // sample draws the number of digits first to reach the short ones. Zero digits means a
      // modulus of 1 and hence the value 0.
      const int digits = static_cast<int>(random() % 11);
      value = static_cast<int>(random() % static_cast<std::uint64_t>(std::pow(10.0, digits)));
      if ((random() & 1) != 0) value = -value;
    }
    const std::string text = std::to_string(value);
    const std::string expected =
        text.size() > static_cast<std::size_t>(width)
            ? std::string(static_cast<std::size_t>(width), '*')
            : std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
    agreement.check(
        width, [&](char* out) { textio::render_integer(out, width, value); }, expected,
        [&] { return (testing::Message() << "I" << width << " of " << value).GetString(); });
  }
  EXPECT_EQ(agreement.failures(), 0);
}

}  // namespace
