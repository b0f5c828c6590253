// Record layouts: parsing the notation, writing to a unit and into a text variable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "textio/textio.h"

namespace {

using textio::Layout;
using textio::Value;
using Code = Layout::Code;

// One full record takes eight values: four before the group and one for each of its four rounds.
// The fields before the group fill 34 columns (1+3+1+9+1+12+1+6) and a round adds 13, so records
// that stop early are 34, 47 or 60 columns long in the cases below.
constexpr const char* lag_line = "1X, I3, 1X, F9.3, 1X, F12.5, 1X, I6, 4(1X, F12.5)";

TEST(LayoutParse, FlattensGroupsAndLinksTheirBrackets) {
  const Layout layout(R"( 2 ( I3 , 3("a""b", 2X) ), /, A, A4, F9.3 )");
  struct Expected {
    Code code;
    // For brackets, partner is the index of the matching bracket: the outer group spans fields 0
    // to 6 and the inner one 3 to 5. The outer group_end therefore holds a real 0, the same number
    // that fields without a partner carry, so partner means something only together with code. The
    // repeat count sits on group_begin alone.
    int width, decimals, count, partner;
  } expected[] = {
      {Code::group_begin, 0, 0, 2, 6}, {Code::integer, 3, 0, 0, 0},
      {Code::group_begin, 0, 0, 3, 5}, {Code::literal, 0, 0, 0, 0},
      {Code::blanks, 2, 0, 0, 0},      {Code::group_end, 0, 0, 0, 2},
      {Code::group_end, 0, 0, 0, 0},   {Code::record_end, 0, 0, 0, 0},
      {Code::text, 0, 0, 0, 0},        {Code::text_width, 4, 0, 0, 0},
      {Code::real, 9, 3, 0, 0},
  };
  const auto fields = layout.fields();
  // Must stop the test on a mismatch, because the loop runs to fields.size() and would index past
  // the end of expected if the parser returned more fields.
  ASSERT_EQ(fields.size(), std::size(expected));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    SCOPED_TRACE("field " + std::to_string(i));
    EXPECT_EQ(fields[i].code, expected[i].code);
    EXPECT_EQ(fields[i].width, expected[i].width);
    EXPECT_EQ(fields[i].decimals, expected[i].decimals);
    EXPECT_EQ(fields[i].count, expected[i].count);
    EXPECT_EQ(fields[i].partner, expected[i].partner);
  }
  // A doubled quote inside a literal stands for one quote. The text is fetched through the layout,
  // since the width of a literal field stays 0.
  EXPECT_EQ(layout.literal(fields[3]), "a\"b");
}

// Errors surface when the Layout is constructed, before any unit is involved. The rules covered
// include widths of at least 1, a count before each bracket and before X, single commas between
// fields, capital letters only, no blank inside a field, and a width that fits the integer type.
TEST(LayoutParse, MalformedNotationThrows) {
  const char* cases[] = {
      "I0",    "I",           "F9",   "F9.",  "F0.1",  "F9.x",         "A0",     "0X",    "X",
      "0(I3)", "2()",         "(I3)", "2(I3", "I3)",   "I3,",          ",I3",    "I3 I4", "I3,,I4",
      "\"abc", "\"a\" \"b\"", "Q3",   "i3",   "F 9.3", "I99999999999", "2(I3,)", "3",     "2(I3))",
  };
  for (const char* notation : cases) {
    SCOPED_TRACE(notation);
    EXPECT_THROW(Layout{notation}, std::invalid_argument);
  }
}

// Writes through a real unit and a temporary file, and gives back the file's bytes.
class LayoutWrite : public ::testing::Test {
 protected:
  static constexpr int unit = 31;
  void SetUp() override {
    // The process id keeps test processes running at the same time off each other's file. Within
    // one process the tests share the name, so TearDown has to remove it.
    path_ = ::testing::TempDir() + "layout_write_" + std::to_string(::getpid()) + ".txt";
  }
  void TearDown() override {
    // A write that throws out of written() skips its close, so open units are dropped before the
    // file is removed and the next test reuses the unit number.
    textio::discard_all();
    std::remove(path_.c_str());
  }
  // Closing comes before reading, so that buffered output has reached the file. Cases in a loop
  // reuse the same path without removing it; this works because a write produces at least one
  // record, even for an empty layout, and the file then ends where that record ends.
  std::string written(const Layout& layout, const std::vector<Value>& values) {
    textio::open_write(unit, path_);
    textio::write(unit, layout, values);
    textio::close(unit);
    return contents();
  }
  std::string contents() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  std::string path_;
};

TEST_F(LayoutWrite, RecordsFollowTheLayoutRules) {
  // Column by column: 1X I3, 1X F9.3, 1X F12.5, 1X I6, then 1X F12.5 twice.
  const std::string lag_ones = std::string("   1") + "     0.000" + "      0.00000" + "      2" +
                               "      1.00000" + "      1.00000";
  // Guards the cut points used below: 60 less one 13-column round is 47, and less two is 34.
  ASSERT_EQ(lag_ones.size(), 60u);
  // Output stops at the first field that needs a value when none is left, but literals met before
  // it are still written: 3("ab", I1) with two values gives ab1ab2ab. Blanks from X are held back
  // until something visible follows, so they vanish before a slash, an empty text or the end of
  // the record.
  struct Case {
    const char* what;
    const char* notation;
    std::vector<Value> values;
    // A slash ends a record and so does the end of the layout, which is why "/" alone yields two
    // line ends. Numbers too wide for their field become asterisks: 1000 in I3 gives ***, and
    // 123456.000 needs 10 columns where F9.3 has 9. Text is cut on the right or padded on the
    // left: A3 turns abcdef into abc, A4 puts three blanks before x.
    std::string expected;
  } cases[] = {
      {"lag line, six values", lag_line, {1, 0.0f, 0.0f, 2, 1.0f, 1.0f}, lag_ones + "\n"},
      {"lag line, five values", lag_line, {1, 0.0f, 0.0f, 2, 1.0f}, lag_ones.substr(0, 47) + "\n"},
      {"lag line, four values", lag_line, {1, 0.0f, 0.0f, 2}, lag_ones.substr(0, 34) + "\n"},
      {"lag line, no values", lag_line, {}, "\n"},
      {"lag line, overflow",
       lag_line,
       {1000, 123456.0f, -1.0e6f, 2, 0.5f, -0.5f},
       " *** ********* ************      2      0.50000     -0.50000\n"},
      {"start record",
       R"(/, " KOLBIX Version: ", F5.3, /)",
       {3.0f},
       "\n KOLBIX Version: 3.000\n\n"},
      {"literal after the last value",
       R"("Model Variogram for Direction: ", I2)",
       {1},
       "Model Variogram for Direction:  1\n"},
      {"group stops at the first field without a value",
       "1X, I3, 4(1X, F12.5)",
       {7, 1.5f, -2.0f},
       "   7      1.50000     -2.00000\n"},
      {"literal before the stopping field", R"(3("ab", I1))", {1, 2}, "ab1ab2ab\n"},
      {"nested group, values left over ignored", R"(2(I1, 2("x")))", {1, 2, 3}, "1xx2xx\n"},
      {"slash inside a group", "2(I1, /)", {1, 2}, "1\n2\n\n"},
      {"slash then a field without a value", "I1, /, I1", {1}, "1\n\n"},
      {"blanks kept before a literal", R"(I1, 2X, "|")", {1}, "1  |\n"},
      {"blanks dropped before a slash", "I1, 3X, /, I1", {1, 2}, "1\n2\n"},
      {"blanks dropped at the end", R"("a", 2X)", {}, "a\n"},
      {"blanks dropped before an empty text", "2X, A", {""}, "\n"},
      {"literal blanks kept", R"(I1, "  ")", {1}, "1  \n"},
      {"A at its declared length", "A, A3, A4", {"ab  ", "abcdef", "x"}, "ab  abc   x\n"},
      {"empty layout", "", {}, "\n"},
      {"slash alone", "/", {}, "\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(written(Layout(c.notation), c.values), c.expected);
  }
}

// Kinds are not converted, so even the integer 1 is refused by F9.3. In the last case the first
// record is valid and only the second value is wrong, which shows that checking finishes before
// output starts.
TEST_F(LayoutWrite, ValueOfTheWrongKindThrowsBeforeAnythingIsWritten) {
  struct Case {
    const char* notation;
    std::vector<Value> values;
  } cases[] = {
      {"I3", {1.5f}},           {"I3", {"7"}}, {"F9.3", {1}},
      {"F9.3", {"1.0"}},        {"A3", {2}},   {"A", {1.0f}},
      {"I1, /, I1", {1, 2.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notation);
    textio::open_write(unit, path_);
    EXPECT_THROW(textio::write(unit, Layout(c.notation), c.values), std::invalid_argument);
    textio::close(unit);
    // Relies on no case writing anything: opening does not empty an existing file, so a record
    // left by one case would still be there for the next.
    EXPECT_EQ(contents(), "");
  }
}

// The throwing handler turns a fatal ending into a textio::Ending that a test can catch instead of
// losing the process. The handler is shared by the whole process, so the previous one is put back
// afterwards.
class InternalWrite : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = textio::set_end_handler(textio::throw_ending); }
  void TearDown() override { textio::set_end_handler(previous_); }
  textio::EndHandler previous_ = nullptr;
};

TEST_F(InternalWrite, RecordFromTheFirstCharacterRestBlanks) {
  struct Case {
    const char* notation;
    std::vector<Value> values;
    int length;
    std::string expected;
  } cases[] = {
      {R"x("(", I3, ")")x", {7}, 10, "(  7)     "},
      {R"x("(", I3, ")")x", {7}, 5, "(  7)"},
      {"I2, 3X", {5}, 6, " 5    "},
      {"A4", {}, 3, "   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notation);
    // The filler shows up in the comparison if any position is left unwritten. With A4 and no
    // value the record is empty, so it fits three characters and the variable becomes all blanks.
    std::string variable(static_cast<std::size_t>(c.length), '#');
    textio::write_internal(variable.data(), c.length, Layout(c.notation), c.values);
    EXPECT_EQ(variable, c.expected);
  }
}

TEST_F(InternalWrite, TooLongOrSecondRecordIsFatal) {
  struct Case {
    const char* notation;
    std::vector<Value> values;
    std::string line;
  } cases[] = {
      {"I5",
       {12},
       "fatal (27): internal write of a record of 5 characters into a text variable of 4 "
       "characters"},
      {"I2, /, I2",
       {1, 2},
       "fatal (27): internal write of 2 records into a text variable of 4 characters, which holds "
       "one"},
      {"/",
       {},
       "fatal (27): internal write of 2 records into a text variable of 4 characters, which holds "
       "one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notation);
    // Four characters are one too few for I5. In the two slash cases the records themselves would
    // fit, and the count of two is what makes the call fatal.
    std::string variable = "####";
    try {
      textio::write_internal(variable.data(), 4, Layout(c.notation), c.values);
      ADD_FAILURE() << "no fatal error";
    } catch (const textio::Ending& ending) {
      EXPECT_EQ(ending.exit_status, textio::fatal_exit_status);
      EXPECT_TRUE(ending.has_line);
      EXPECT_EQ(ending.line, c.line);
    }
    EXPECT_EQ(variable, "####") << "the variable is left as it was";
  }
}

TEST(InternalWriteDeathTest, TooLongEndsTheProcessWithTheFatalLine) {
  // The statement runs in a child process, so resetting the handler there leaves this process
  // alone. With the default handler the fatal line goes to standard error, and the anchored
  // pattern rejects other output around it.
  EXPECT_EXIT(
      {
        textio::set_end_handler(nullptr);
        char variable[4];
        textio::write_internal(variable, 4, Layout("F9.3"), {1.0f});
      },
      ::testing::ExitedWithCode(textio::fatal_exit_status),
      "^fatal \\(27\\): internal write of a record of 9 characters into a text variable of 4 "
      "characters\n$");
}

}  // namespace
