#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "textio/textio.h"

namespace fs = std::filesystem;
using textio::ReadStatus;
using textio::Target;

namespace {

constexpr int unit = 17;
constexpr int int_before = -7;  // what every item holds before a read
constexpr float real_before = -7.5f;
constexpr double keep = 1e300;  // expected value of an item the read must leave alone

struct Case {
  const char* contents;  // the whole file
  const char* kinds;     // one read per group of 'i' (integer) and 'f' (real), groups split by '|'
  std::vector<double> expected;        // every item of every read; keep for one left unchanged
  ReadStatus status = ReadStatus::ok;  // of the last read; the reads before it must succeed
};

class FreeReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fs::temp_directory_path() /
            ("textio_free_read_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    previous_ = textio::set_end_handler(textio::throw_ending);
  }
  void TearDown() override {
    textio::discard_all();
    textio::set_end_handler(previous_);
    fs::remove(file_);
  }

  // Writes contents as the whole file and opens it as the unit.
  void open(const std::string& contents) {
    textio::discard_all();
    std::ofstream(file_, std::ios::binary) << contents;
    textio::open_read(unit, file_.string());
  }

  // Runs the reads of kinds on the open unit; returns the status of the last one.
  static ReadStatus read_groups(const std::string& kinds, std::vector<double>& values) {
    ReadStatus status = ReadStatus::ok;
    std::size_t begin = 0;
    for (;;) {
      const std::size_t bar = kinds.find('|', begin);
      const std::string group =
          kinds.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin);
      std::vector<int> ints(group.size(), int_before);
      std::vector<float> reals(group.size(), real_before);
      std::vector<Target> items;
      for (std::size_t k = 0; k < group.size(); ++k) {
        if (group[k] == 'i') {
          items.emplace_back(ints[k]);
        } else {
          items.emplace_back(reals[k]);
        }
      }
      status = textio::read_values(unit, items);
      for (std::size_t k = 0; k < group.size(); ++k) {
        if (group[k] == 'i') {
          values.push_back(ints[k] == int_before ? keep : ints[k]);
        } else {
          values.push_back(reals[k] == real_before ? keep : reals[k]);
        }
      }
      if (bar == std::string::npos) return status;
      EXPECT_EQ(status, ReadStatus::ok) << "a read before the last";
      begin = bar + 1;
    }
  }

  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << "contents \"" << c.contents << "\", kinds " << c.kinds);
      open(c.contents);
      std::vector<double> got;
      EXPECT_EQ(read_groups(c.kinds, got), c.status);
      ASSERT_EQ(got.size(), c.expected.size());
      for (std::size_t k = 0; k < got.size(); ++k) {
        // The expected reals are exact in float, so every comparison is exact.
        EXPECT_EQ(got[k], c.expected[k])
            << "item " << k + 1 << (c.expected[k] == keep ? " (kept)" : "");
      }
    }
  }

  // One read of a single real per line of lines; fills values and statuses.
  void read_reals(const std::vector<std::string>& lines, std::vector<float>& values,
                  std::vector<ReadStatus>& statuses) {
    std::string contents;
    for (const auto& l : lines) contents += l + "\n";
    open(contents);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      float v = real_before;
      statuses.push_back(textio::read_values(unit, {v}));
      values.push_back(v);
    }
  }

  fs::path file_;
  textio::EndHandler previous_ = nullptr;
};

TEST_F(FreeReadTest, SeparatorsLinesAndTheRestOfTheLine) {
  check({
      {"2,40\n", "ii", {2, 40}},
      {"2 40\n", "ii", {2, 40}},
      {"2\t40\n", "ii", {2, 40}},
      {"  2 ,\t40  \n", "ii", {2, 40}},
      {"2   40   -comment\n", "ii", {2, 40}},
      {"2\n40\n", "ii", {2, 40}},
      {"\n \n2\n\t\n40\n", "ii", {2, 40}},
      {"2\r\n40\r\n", "ii", {2, 40}},
      // What follows the last value is never looked at, however it reads.
      {"2 40 1.2.3 x/,,\n", "ii", {2, 40}},
      {"2 40,\n", "ii", {2, 40}},
      {"2 40 7\n8 9\n", "ii|ii", {2, 40, 8, 9}},
      // A line with too few values takes the rest from the next one and skips what follows.
      {"2\n0.5 1 0.4\n5 6\n", "if|ii", {2, 0.5, 5, 6}},
      // A read starts on a fresh record, even one without items.
      {"1 2\n3 4\n", "|ii", {3, 4}},
      {"1    0.25  0.0   0.0   0.0    -it,cc,ang1,ang2,ang3\n", "ifff", {1, 0.25, 0, 0}},
      // The last line needs no line end.
      {"2 40", "ii", {2, 40}},
      {"2\n40", "ii", {2, 40}},
  });
}

TEST_F(FreeReadTest, RepeatsNullsAndSlash) {
  check({
      {"2*7\n", "ii", {7, 7}},
      {"1 3*0.5\n", "ifff", {1, 0.5, 0.5, 0.5}},
      {"4*2\n", "ifff", {2, 2, 2, 2}},
      {"007*3\n", "ii", {3, 3}},
      // A repeat running past the last item fills up to it, and the rest of the line is skipped.
      {"5*3 x\n", "ii", {3, 3}},
      {"99999999999*3\n", "ii", {3, 3}},
      {"1 2*4\n9\n", "ii|i", {1, 4, 9}},
      // r* with no value leaves r items.
      {"2*\n", "ii", {keep, keep}},
      {"2* 5\n", "iii", {keep, keep, 5}},
      {"1*,5\n", "ii", {keep, 5}},
      {"1*/\n", "ii", {keep, keep}},
      // Commas: at the start of a read or after another comma (across blanks and line ends) a
      // null value; after a value, and after a value and a line end, only a separator.
      {",5\n", "ii", {keep, 5}},
      {"\n , 5\n", "ii", {keep, 5}},
      {"3,,4\n", "iii", {3, keep, 4}},
      {"3 , , 4\n", "iii", {3, keep, 4}},
      {"3,\n,4\n", "iii", {3, keep, 4}},
      {"3\n,4\n", "ii", {3, 4}},
      {",,\n7\n", "ii|i", {keep, keep, 7}},
      {"3,,\n7\n", "ii|i", {3, keep, 7}},
      // A slash ends the read at once; after a value it still takes the value.
      {"/\n", "ii", {keep, keep}},
      {"40/\n", "ii", {40, keep}},
      {"1,/ 2\n", "ii", {1, keep}},
      {"1 / 2\n3 4\n", "ii|ii", {1, keep, 3, 4}},
      {"1\n/\n", "ii", {1, keep}},
  });
}

TEST_F(FreeReadTest, NumberForms) {
  check({
      {"1E3 1e3 1D3 1d3\n", "ffff", {1000, 1000, 1000, 1000}},
      {"1.5E+2 -2.5e-1 +3D0 2.5d-0\n", "ffff", {150, -0.25, 3, 2.5}},
      {".5 5. -.5 +5.\n", "ffff", {0.5, 5, -0.5, 5}},
      {"00012.500 -0 1.e1 .25E1\n", "ffff", {12.5, 0, 10, 2.5}},
      {"12 -3\n", "ff", {12, -3}},
      {"+12 -0\n", "ii", {12, 0}},
      {"2147483647 -2147483648\n", "ii", {2147483647, -2147483648.0}},
      {"00000000002147483647\n", "i", {2147483647}},
      // Underflow is no error: the nearest float is zero or a subnormal.
      {"1e-50 -1e-99999999999\n", "ff", {0, 0}},
      {"0e99999 0.000e-7\n", "ff", {0, 0}},
      {"3.4028234663852886e38\n", "f", {FLT_MAX}},
  });
}

TEST_F(FreeReadTest, ReadErrors) {
  check({
      {"abc\n", "i", {keep}, ReadStatus::error},
      {"2.0\n", "i", {keep}, ReadStatus::error},
      {"1e3\n", "i", {keep}, ReadStatus::error},
      {"2147483648\n", "i", {keep}, ReadStatus::error},
      {"-2147483649\n", "i", {keep}, ReadStatus::error},
      {"99999999999\n", "i", {keep}, ReadStatus::error},
      {"--1\n", "i", {keep}, ReadStatus::error},
      {"+\n", "i", {keep}, ReadStatus::error},
      {"1.2.3\n", "f", {keep}, ReadStatus::error},
      {"--1\n", "f", {keep}, ReadStatus::error},
      {"1e\n", "f", {keep}, ReadStatus::error},
      {"1e+\n", "f", {keep}, ReadStatus::error},
      {"1e1.5\n", "f", {keep}, ReadStatus::error},
      {".\n", "f", {keep}, ReadStatus::error},
      {"-.e1\n", "f", {keep}, ReadStatus::error},
      {"e5\n", "f", {keep}, ReadStatus::error},
      {"1.5f\n", "f", {keep}, ReadStatus::error},
      {"0x10\n", "f", {keep}, ReadStatus::error},
      {"inf\n", "f", {keep}, ReadStatus::error},
      {"nan\n", "f", {keep}, ReadStatus::error},
      {"1e39\n", "f", {keep}, ReadStatus::error},
      {"-1e39\n", "f", {keep}, ReadStatus::error},
      {"1e99999999999\n", "f", {keep}, ReadStatus::error},
      {"1;2\n", "ii", {keep, keep}, ReadStatus::error},
      {"0*5\n", "ii", {keep, keep}, ReadStatus::error},
      {"00*\n", "ii", {keep, keep}, ReadStatus::error},
      {"*5\n", "ii", {keep, keep}, ReadStatus::error},
      {"+2*5\n", "ii", {keep, keep}, ReadStatus::error},
      {"2*x\n", "ii", {keep, keep}, ReadStatus::error},
      {"3*4*5\n", "ii", {keep, keep}, ReadStatus::error},
      // Values before the error keep what they received; an error comes before the end of file.
      {"2*2.5\n", "fif", {2.5, keep, keep}, ReadStatus::error},
      {"1 x", "ii", {1, keep}, ReadStatus::error},
      // The last value is taken whole: its token is not cut where the number seems to end.
      {"2 40abc\n", "ii", {2, keep}, ReadStatus::error},
  });
}

TEST_F(FreeReadTest, EndOfFile) {
  check({
      {"", "ii", {keep, keep}, ReadStatus::end_of_file},
      {"", "", {}, ReadStatus::end_of_file},
      {"\n\n  \n", "i", {keep}, ReadStatus::end_of_file},
      {"1\n", "ii", {1, keep}, ReadStatus::end_of_file},
      {"1,", "ii", {1, keep}, ReadStatus::end_of_file},
      {"2*", "iii", {keep, keep, keep}, ReadStatus::end_of_file},
      {"1 2\n", "ii|i", {1, 2, keep}, ReadStatus::end_of_file},
  });
}

// Random tokens of every form against the C library converting the same token (D written as e).
TEST_F(FreeReadTest, RealsMatchTheCLibrary) {
  std::mt19937 rng(20240611);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<std::string> tokens;
  for (int t = 0; t < 3000; ++t) {
    const char* const signs[] = {"", "+", "-"};
    std::string s = signs[pick(3)];
    const int whole = pick(4) == 0 ? 0 : pick(25) + 1;
    const int fraction = pick(3) == 0 ? -1 : pick(25);  // -1: no decimal point
    if (whole == 0 && fraction <= 0) continue;
    for (int k = 0; k < whole; ++k)
      s += static_cast<char>('0' + (k == 0 && pick(3) == 0 ? 0 : pick(10)));
    if (fraction >= 0) s += '.';
    for (int k = 0; k < fraction; ++k) s += static_cast<char>('0' + pick(10));
    if (pick(3) != 0) {
      s += "EeDd"[pick(4)];
      const int sign = pick(3);  // none, plus, minus
      if (sign > 0) s += "+-"[sign - 1];
      // Magnitudes from far below the subnormals to beyond the largest float.
      s += std::to_string(sign == 2 ? pick(80) : pick(50));
    }
    tokens.push_back(s);
  }
  // Digit strings longer than any exponent limit, brought back into range by their exponent: the
  // written exponent and the digit count must meet before anything is limited. The first two
  // once read as 100000 and 0.01.
  // Built by appending: g++ 12 at -O3 sees a false overlap in "literal" + std::string.
  auto joined = [](std::initializer_list<std::string_view> parts) {
    std::string s;
    for (const std::string_view part : parts) s.append(part);
    return s;
  };
  tokens.push_back(joined({"1", std::string(100005, '0'), "e-100003"}));
  tokens.push_back(joined({"0.", std::string(100001, '0'), "1e100004"}));
  for (int t = 0; t < 12; ++t) {
    const int length = 100000 + pick(60000);
    const int shift = pick(85) - 45;  // where the value lands: about 10^-45 to 10^39
    std::string digits;
    for (int k = 0; k < length; ++k) digits += static_cast<char>('0' + pick(10));
    digits[0] = static_cast<char>('1' + pick(9));
    const std::string_view sign = t % 3 == 0 ? "-" : "";
    if (t % 2 == 0) {
      // Whole digits scaled down: about 10^(length - 1) times 10^(shift - length + 1).
      const char letter[] = {"Ee"[pick(2)], '\0'};
      tokens.push_back(joined({sign, digits, letter, std::to_string(shift - length + 1)}));
    } else {
      // Leading zeros after the point scaled up: 0.000...0ddd times 10^(zeros + shift + 1).
      const int zeros = 100000 + pick(5000);
      const char letter[] = {"Dd"[pick(2)], '+', '\0'};
      tokens.push_back(joined({sign, "0.", std::string(zeros, '0'),
                               std::string_view(digits).substr(0, 200), letter,
                               std::to_string(zeros + shift + 1)}));
    }
  }
  std::vector<float> values;
  std::vector<ReadStatus> statuses;
  read_reals(tokens, values, statuses);
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    // The long tokens are shown by their ends and length.
    SCOPED_TRACE(tokens[k].size() <= 200 ? tokens[k]
                                         : tokens[k].substr(0, 60) + "... (" +
                                               std::to_string(tokens[k].size()) + " characters) " +
                                               tokens[k].substr(tokens[k].size() - 20));
    std::string c_form = tokens[k];
    for (char& ch : c_form) {
      if (ch == 'D' || ch == 'd') ch = 'e';
    }
    const float expected = std::strtof(c_form.c_str(), nullptr);
    if (std::isinf(expected)) {
      EXPECT_EQ(statuses[k], ReadStatus::error);
    } else {
      ASSERT_EQ(statuses[k], ReadStatus::ok);
      EXPECT_EQ(std::bit_cast<std::uint32_t>(values[k]), std::bit_cast<std::uint32_t>(expected));
    }
  }
}

// The exact decimal midpoint between two adjacent floats rounds to the one with an even last bit;
// anything above or below it, however far down the digits, goes to the nearer one. Written out
// in full these tokens run past 100 significant digits.
TEST_F(FreeReadTest, MidpointsRoundToEven) {
  std::mt19937 rng(7);
  std::vector<float> lows = {0.0f, FLT_TRUE_MIN, FLT_MIN, 1.0f, 16777216.0f, 0.1f};
  for (int k = 0; k < 200; ++k) {
    // Below the largest finite float, covering normal and subnormal magnitudes alike.
    lows.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(rng() % 0x7f7fffffu)));
  }
  auto exact = [](double v, const char* exponent_letter) {
    char text[256];
    std::snprintf(text, sizeof text, "%.160e", v);  // the doubles here have short exact expansions
    std::string s(text);
    s[s.find('e')] = *exponent_letter;
    return s;
  };
  struct Expect {
    std::string token;
    float value;
  };
  std::vector<Expect> expects;
  for (const float low : lows) {
    const float high = std::nextafter(low, INFINITY);
    const double mid = (static_cast<double>(low) + static_cast<double>(high)) / 2;  // exact
    const float even = (std::bit_cast<std::uint32_t>(low) & 1u) == 0 ? low : high;
    const std::string full = exact(mid, "e");
    // Just above the midpoint: a nonzero digit after more than 160 digits.
    std::string above = full;
    above.insert(above.find('e'), "0000000001");
    std::string trimmed = full.substr(0, full.find('e'));
    trimmed.erase(trimmed.find_last_not_of('0') + 1);
    trimmed.append("D").append(full, full.find('e') + 1);
    expects.push_back({full, even});
    expects.push_back({"-" + full, -even});
    expects.push_back({trimmed, even});
    expects.push_back({above, high});
    expects.push_back({exact(std::nextafter(mid, 0.0), "d"), low});
  }
  std::vector<std::string> tokens;
  for (const auto& e : expects) tokens.push_back(e.token);
  std::vector<float> values;
  std::vector<ReadStatus> statuses;
  read_reals(tokens, values, statuses);
  for (std::size_t k = 0; k < expects.size(); ++k) {
    SCOPED_TRACE(expects[k].token);
    ASSERT_EQ(statuses[k], ReadStatus::ok);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(values[k]),
              std::bit_cast<std::uint32_t>(expects[k].value));
  }
}

// Halfway between the largest float and 2^128 already rounds to infinity, an overflow; just below
// it is the largest float.
TEST_F(FreeReadTest, OverflowStartsAtTheLastMidpoint) {
  const double mid = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
  char at[64], below[64];
  std::snprintf(at, sizeof at, "%.0f", mid);
  std::snprintf(below, sizeof below, "%.0f", std::nextafter(mid, 0.0));
  std::vector<float> values;
  std::vector<ReadStatus> statuses;
  read_reals({at, below}, values, statuses);
  EXPECT_EQ(statuses[0], ReadStatus::error) << at;
  EXPECT_EQ(statuses[1], ReadStatus::ok) << below;
  EXPECT_EQ(values[1], FLT_MAX);
}

TEST_F(FreeReadTest, TextFields) {
  open("ab\nabcdefg\r\n\nxy\r\n");
  struct Step {
    int width;
    const char* expected;  // nullptr: end of file
  };
  const Step steps[] = {{4, "ab  "}, {4, "abcd"}, {3, "   "}, {4, "xy  "}, {4, nullptr}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.expected ? s.expected : "end of file");
    char field[8];
    std::fill(std::begin(field), std::end(field), '#');
    const ReadStatus status = textio::read_text(unit, field, s.width);
    if (s.expected == nullptr) {
      EXPECT_EQ(status, ReadStatus::end_of_file);
      continue;
    }
    EXPECT_EQ(status, ReadStatus::ok);
    // Exactly width characters are written: the guard after them is untouched.
    EXPECT_EQ(std::string(field, static_cast<std::size_t>(s.width) + 1),
              std::string(s.expected) + "#");
  }
}

TEST_F(FreeReadTest, AfterAnErrorTheNextReadTakesTheNextLine) {
  open("x 1\n5 6\n");
  int a = 0, b = 0;
  EXPECT_EQ(textio::read_values(unit, {a, b}), ReadStatus::error);
  ASSERT_EQ(textio::read_values(unit, {a, b}), ReadStatus::ok);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
}

// A text read and a value read share the unit: each takes whole records.
TEST_F(FreeReadTest, TextAndValuesTakeWholeRecords) {
  open("STARt here 9 9\n2 40 -directions\nkolbix.var  -file\n");
  char field[4];
  ASSERT_EQ(textio::read_text(unit, field, 4), ReadStatus::ok);
  EXPECT_EQ(std::string(field, 4), "STAR");
  int ndir = 0, nlag = 0;
  ASSERT_EQ(textio::read_values(unit, {ndir, nlag}), ReadStatus::ok);
  EXPECT_EQ(ndir, 2);
  EXPECT_EQ(nlag, 40);
  char name[12];
  ASSERT_EQ(textio::read_text(unit, name, 12), ReadStatus::ok);
  EXPECT_EQ(std::string(name, 12), "kolbix.var  ");
}

}  // namespace
