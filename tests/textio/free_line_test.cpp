/*
 * Checks the lines that textio makes of a list of items without a format, down to the exact
 * blanks. One test renders single reals into their 15 columns in memory. The other sends whole
 * item lists through a unit to a temporary file and reads the lines back, which shows where lines
 * break and where blanks go. Lines hold at most 80 characters, the leading blank included.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

// The lines that write_free makes of items.
std::vector<std::string> free_lines(std::initializer_list<textio::Value> items) {
  // The process id keeps test programs running side by side apart. Calls within one program share
  // the name, which works because each removes its file before it returns.
  const fs::path file = fs::temp_directory_path() / ("textio_free_" + std::to_string(::getpid()));
  textio::open_write(9, file.string());
  textio::write_free(9, items);
  // Closed before the file is read back, so that the line in progress is complete on disk.
  textio::close(9);
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  fs::remove(file);
  return lines;
}

std::string real15(float value) {
  char out[15];
  textio::render_free_real(out, value);
  // render_free_real is given no length and out has no room for a terminator, so the string is
  // built from exactly 15 characters.
  return std::string(out, 15);
}

// Values from 0.1 to below 10^7 take the fixed form, with four blanks where an exponent would
// stand; zero and the rest take the exponent form. The literal 9999999.5f is already the float
// 10000000, hence its exponent.
TEST(FreeLine, RealsShowSevenSignificantDigits) {
  struct Case {
    float value;
    const char* expected;
  };
  const Case cases[] = {
      {0.5f, "  0.5000000    "},         {10.0f, "   10.00000    "},
      {0.0f, "  0.0000000E+00"},         {-0.0f, "  0.0000000E+00"},
      {-0.25f, " -0.2500000    "},       {0.1f, "  0.1000000    "},
      {3.0f, "   3.000000    "},         {1234567.0f, "   1234567.    "},
      {-9999999.0f, "  -9999999.    "},  {1.0e7f, "  0.1000000E+08"},
      {0.099999994f, "  0.9999999E-01"}, {9999999.5f, "  0.1000000E+08"},
      {0.099999999f, "  0.1000000    "},  // rounds up to 0.1000000: fixed form
      {-1.0e-20f, " -0.1000000E-19"},    {3.4028235e38f, "  0.3402823E+39"},
      {1.0e-45f, "  0.1401298E-44"},     {1.0f / 3.0f, "  0.3333333    "},
      {2.5e-8f, "  0.2500000E-07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(real15(c.value), c.expected);
  }
  EXPECT_EQ(real15(std::numeric_limits<float>::quiet_NaN()), "            NaN");
  EXPECT_EQ(real15(-std::numeric_limits<float>::infinity()), "      -Infinity");
}

TEST(FreeLine, ItemsFollowTheLineRules) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> expected;
  };
  const std::string field512 = "kolbix.var" + std::string(502, ' ');
  const std::string label15 = " output file = ";
  // The long text does not start behind the label: the label's line ends after 16 characters. The
  // 512 characters then split into 79 + 5 * 79 + 38, each piece behind a blank.
  std::vector<std::string> name_lines = {std::string(" ").append(label15, 0, 15)};
  name_lines.push_back(" kolbix.var" + std::string(69, ' '));
  for (int i = 0; i < 5; ++i) name_lines.push_back(" " + std::string(79, ' '));
  name_lines.push_back(" " + std::string(38, ' '));
  // Integers take 12 columns and reals 15. In the second case 1 + 21 + 12 + 3 * 15 = 79 columns
  // are used, so a fourth real would end at 94 and wraps.
  const Case cases[] = {
      {"label and two integers: 38 characters",
       free_lines({" ndir,nlag = ", 2, 40}),
       {"  ndir,nlag =            2          40"}},
      {"21-character label, an integer and four reals: the fourth real wraps",
       free_lines({" it,cc,ang[1,2,3] =  ", 1, 0.4f, 0.0f, 0.0f, 0.0f}),
       {"  it,cc,ang[1,2,3] =             1  0.4000000      0.0000000E+00  0.0000000E+00",
        "  0.0000000E+00"}},
      {"a 512-character text goes in pieces of 79", free_lines({label15, field512}), name_lines},
      {"no items: one blank", free_lines({}), {" "}},
      {"texts after texts take no blank; after a number they do",
       free_lines({"ab", "cd", 7, "ef"}),
       {" abcd           7 ef"}},
      {"a text that still fits ends the line exactly at 80",
       free_lines({std::string(79, 'x')}),
       {" " + std::string(79, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing the whole lists also catches a missing or an extra line.
    EXPECT_EQ(c.lines, c.expected);
  }
}

}  // namespace
