// The data file of kolbix-variogram (the console programs' reader): separators, the header line,
// missing values, trimming, and errors that name the file, the line and the column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/data_file.h"

namespace kolbix_console {
namespace {

DataSelection columns(int x, int y, int z, int variable, int second = 0) {
  DataSelection p;
  p.columns = {x, y, z, variable, second};
  p.tmin = -100.0f;
  p.tmax = 100.0f;
  return p;
}

using Values = std::vector<double>;

// The same three data written in every way the reader takes.
TEST(VariogramData, CommasBlanksTabsAndLineEndsReadAlike) {
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"blanks", "east north depth grade\n1 2 3 4\n5 6 7 8\n-9.5 +10 1e1 12\n"},
      {"commas, blanks around them",
       "east, north ,depth,grade\n1,2,3,4\n 5 , 6 , 7 , 8 \n-9.5,+10,1e1,12"},
      {"tabs, CRLF, blank lines, a byte order mark",
       "\xef\xbb\xbf"
       "east\tnorth\tdepth\tgrade\r\n\r\n1\t2\t3\t4\r\n  \r\n5\t6\t7\t8\r\n"
       "-9.5\t10\t10\t12\r\n"},
      {"more columns than are read",
       "east north depth grade note\n1 2 3 4 a\n5 6 7 8 b\n"
       "-9.5 10 10 12 c\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DataSet d = parse_data(c.text, "d.dat", columns(1, 2, 3, 4));
    EXPECT_EQ(d.names[0], "east");
    EXPECT_EQ(d.names[3], "grade");
    EXPECT_EQ(d.x, (Values{1, 5, -9.5}));
    EXPECT_EQ(d.y, (Values{2, 6, 10}));
    EXPECT_EQ(d.z, (Values{3, 7, 10}));
    EXPECT_EQ(d.values, (Values{4, 8, 12}));
    EXPECT_TRUE(d.second_values.empty());
    EXPECT_EQ(d.rows, 3);
  }
}

// Coordinates without a column: z empty for 2-D data, y and z empty for 1-D data, y as 0 when
// only z has a column.
TEST(VariogramData, CoordinatesWithoutAColumn) {
  const std::string text = "a b c\n1 2 3\n4 5 6\n";
  DataSet d = parse_data(text, "d.dat", columns(1, 2, 0, 3));
  EXPECT_EQ(d.y, (Values{2, 5}));
  EXPECT_TRUE(d.z.empty());
  d = parse_data(text, "d.dat", columns(1, 0, 0, 3));
  EXPECT_TRUE(d.y.empty());
  EXPECT_TRUE(d.z.empty());
  d = parse_data(text, "d.dat", columns(0, 0, 2, 3));
  EXPECT_EQ(d.x, (Values{0, 0}));
  EXPECT_EQ(d.y, (Values{0, 0}));
  EXPECT_EQ(d.z, (Values{2, 5}));
}

// A row with a missing coordinate or value, or a value outside [tmin, tmax), is left out; the
// other rows keep their order.
TEST(VariogramData, MissingAndTrimmedRowsAreLeftOut) {
  const std::string text =
      "x,y,v,w,unused\n"
      "1,0,5,5,x\n"
      ",0,5,5,\n"      // empty x
      "2,NA,5,5,\n"    // NA y
      "3,0,nan,5,\n"   // nan v
      "4,0,5,NaN,\n"   // NaN w
      "5,0,-100,5,\n"  // v at tmin: kept
      "6,0,100,5,\n"   // v at tmax: out
      "7,0,5,100,\n"   // w at tmax: out
      "8,0,-101,5,\n"  // v below tmin: out
      "9,0,99.5,-100,\n";
  const DataSet d = parse_data(text, "d.dat", columns(1, 2, 0, 3, 4));
  EXPECT_EQ(d.x, (Values{1, 5, 9}));
  EXPECT_EQ(d.values, (Values{5, -100, 99.5}));
  EXPECT_EQ(d.second_values, (Values{5, 5, -100}));
  EXPECT_EQ(d.rows, 10);
  EXPECT_EQ(d.missing, 4);
  EXPECT_EQ(d.trimmed, 3);

  // Without the second variable its column is not looked at.
  const DataSet one = parse_data(text, "d.dat", columns(1, 2, 0, 3));
  EXPECT_EQ(one.x, (Values{1, 4, 5, 7, 9}));
}

TEST(VariogramData, MistakesNameTheLineAndTheColumn) {
  struct Case {
    std::string text;
    DataSelection parameters;
    std::string message;
    std::int64_t line;
  };
  const Case cases[] = {
      {"", columns(1, 2, 0, 3),
       "d.dat: line 1: expected a header line of column names, found the end of the file", 1},
      {"\n  \n", columns(1, 2, 0, 3),
       "d.dat: line 3: expected a header line of column names, found the end of the file", 3},
      {"1 2 3\n4 5 6\n", columns(1, 2, 0, 3),
       "d.dat: line 1: expected a header line of column names, found numbers only: \"1 2 3\"", 1},
      {"x y v\n1 2 3\n", columns(1, 2, 0, 4),
       "d.dat: line 1: expected a name for column 4 (the variable's column), found 3 names", 1},
      {"x y v w\n1 2 3 4\n1 2 3 4\n1 2 3\n", columns(1, 2, 0, 4),
       "d.dat: line 4: expected 4 columns, found 3: \"1 2 3\"", 4},
      {"x,y,v\n1,2,3\n\n1,2,3.0.1\n", columns(1, 2, 0, 3),
       "d.dat: line 4, column 3 (v): expected a number or a missing value (an empty field, NA, "
       "NaN), found \"3.0.1\"",
       4},
      {"x y v\n1 north 3\n", columns(1, 2, 0, 3),
       "d.dat: line 2, column 2 (y): expected a number or a missing value (an empty field, NA, "
       "NaN), found \"north\"",
       2},
      {"x y v\ninf 2 3\n", columns(1, 2, 0, 3),
       "d.dat: line 2, column 1 (x): expected a finite number, found \"inf\"", 2},
      {"x y v\n1 2 1e400\n", columns(1, 2, 0, 3),
       "d.dat: line 2, column 3 (v): expected a finite number, found \"1e400\"", 2},
      // A column that is not read may hold anything.
      {"x y v w\n1 2 3 4\n1 2 3 four\n1 2 3.5.5 4\n", columns(1, 2, 0, 3),
       "d.dat: line 4, column 3 (v): expected a number or a missing value (an empty field, NA, "
       "NaN), found \"3.5.5\"",
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      parse_data(c.text, "d.dat", c.parameters);
      ADD_FAILURE() << "read without a complaint";
    } catch (const DataFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.line(), c.line);
    }
  }
}

}  // namespace
}  // namespace kolbix_console
