// The parameter file of kolbix-variogram: its groups in the tool's reading rules, and messages
// that name the file, the line, the item expected and the text found.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "api/parameter_file.h"
#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

// Hands parameter texts straight to parse_parameters, with no file on disk, and checks either the
// Parameters it returns or the ParameterFileError it throws. The second argument is the file name
// that messages begin with. One test reads the blank text, one reads values in the looser forms
// the rules allow, and one spoils a good text one line at a time. Each parse stands alone, so the
// tests share no state.
TEST(VariogramParameters, TheBlankFileReadsAsItsComments) {
  const Parameters p = parse_parameters(blank_parameter_text(), "blank.par");
  EXPECT_EQ(p.data_file, "kolbix-variogram.dat");
  EXPECT_EQ(p.columns.x, 1);
  EXPECT_EQ(p.columns.y, 2);
  EXPECT_EQ(p.columns.z, 0);
  EXPECT_EQ(p.columns.variable, 3);
  EXPECT_EQ(p.columns.second, 0);  // read for the cross-semivariogram only
  EXPECT_EQ(p.tmin, -1.0e21f);
  EXPECT_EQ(p.tmax, 1.0e21f);
  EXPECT_EQ(p.nlag, 15);
  EXPECT_EQ(p.lag, 5.0f);
  // A negative lag tolerance comes through as written: the parser neither refuses it nor puts
  // another value in its place.
  EXPECT_EQ(p.lag_tolerance, -1.0f);
  // An ASSERT, because the next line takes directions[2]; with fewer directions that would read
  // past the end of the vector.
  ASSERT_EQ(p.directions.size(), 3u);
  const subs::VariogramDirection& east = p.directions[2];
  EXPECT_EQ(east.azimuth, 90.0f);
  EXPECT_EQ(east.azimuth_tolerance, 22.5f);
  EXPECT_EQ(east.dip, 0.0f);
  EXPECT_EQ(east.dip_tolerance, 90.0f);
  EXPECT_EQ(east.horizontal_bandwidth, 10.0);
  // The field is a double, but the value has passed through a 32-bit real. 10^21 is not exact in
  // 24 bits, so the plain double 1.0e21 would not compare equal here.
  EXPECT_EQ(east.vertical_bandwidth, static_cast<double>(1.0e21f));
  EXPECT_EQ(p.measure, subs::VariogramMeasure::semivariogram);
  EXPECT_EQ(p.table_file, "kolbix-variogram.var");
}

// Commas, repeats, nulls keeping the previous direction's values, values over two lines, CRLF
// line ends, a name cut where the tool cuts it.
TEST(VariogramParameters, FreeFormatValuesAsTheToolReadsThem) {
  // The four columns are spread over two lines, and the words after the 5 are ignored. Direction 1
  // reads as 45, 30, 30, 10, 1e21, 2.
  const Parameters p = parse_parameters(
      "header\r\nSTART\r\n"
      "data file.csv  -the data\r\n"
      "2,3,4,\r\n"
      "5           the variable on the next line\r\n"
      "0 1\r\n"
      "7 2.5 1.25\r\n"
      "2\r\n"
      "45 2*30 10 1e21 2\r\n"
      ",,,,, 3     five nulls keep direction 1's values\r\n"
      "5 6\r\n"
      "out.var\r\n",
      "p.par");
  EXPECT_EQ(p.data_file, "data file.csv");
  EXPECT_EQ(p.columns.x, 2);
  EXPECT_EQ(p.columns.y, 3);
  EXPECT_EQ(p.columns.z, 4);
  EXPECT_EQ(p.columns.variable, 5);
  // The 6 comes from the measure's line, "5 6", not from the line of the other columns; measure 5
  // is the one that needs it.
  EXPECT_EQ(p.columns.second, 6);
  EXPECT_EQ(p.lag_tolerance, 1.25f);
  ASSERT_EQ(p.directions.size(), 2u);
  EXPECT_EQ(p.directions[0].azimuth_tolerance, 30.0f);
  // 2*30 stands for two values of 30, so it fills both the azimuth tolerance and the dip.
  EXPECT_EQ(p.directions[0].dip, 30.0f);
  EXPECT_EQ(p.directions[1].azimuth, 45.0f);
  EXPECT_EQ(p.directions[1].dip_tolerance, 10.0f);
  // Only the sixth value is given after the five commas, so 3 replaces direction 1's 2 while the
  // 45 and the 10 above are carried over.
  EXPECT_EQ(p.directions[1].vertical_bandwidth, 3.0);
  EXPECT_EQ(p.measure, subs::VariogramMeasure::cross_semivariogram);
  EXPECT_EQ(p.table_file, "out.var");
}

// Messages are compared whole, so a change of wording in the parser has to be made here too. A
// text that cannot be read as its type is quoted in the message; a number that is read but out of
// range is shown without quotes.
TEST(VariogramParameters, MistakesNameTheLineTheItemAndTheText) {
  // A correct file, line by line; each case replaces one line.
  const std::vector<std::string> good = {
      "START", "d.dat", "1 2 0 3", "-1 1", "4 1.0 -1", "1", "0 90 0 90 1e21 1e21", "1 0", "t.var"};
  struct Case {
    std::size_t line;  // from 1; 0: the file cut after `cut` lines
    std::string text;
    std::string message;
    // Used only when line is 0; the default lets the replacing cases leave it out.
    std::size_t cut = 0;
  };
  const Case cases[] = {
      {1, "HEADER",
       "p.par: line 10: expected a line starting with \"STAR\" (the end of the "
       "header), found the end of the file"},
      {2, "", "p.par: line 2: expected the data file name, found \"\""},
      {3, "1 y 0 3", "p.par: line 3: expected the y column (an integer: 0 for none), found \"y\""},
      {3, "1 2 -1 3", "p.par: line 3: expected the z column of 0 (none) or more, found -1"},
      {3, "1 2 0 0", "p.par: line 3: expected the variable's column of at least 1, found 0"},
      {4, "1 1", "p.par: line 4: expected tmin below tmax, found 1 and 1"},
      {4, "-1 1e39",
       "p.par: line 4: expected tmax (a real: values from it on are left out), "
       "found \"1e39\""},
      {5, "0 1.0 -1", "p.par: line 5: expected nlag of at least 1, found 0"},
      {5, "4 0 -1", "p.par: line 5: expected a lag spacing above 0, found 0"},
      {5, "4.5 1 -1",
       "p.par: line 5: expected nlag (an integer: the number of lags), found "
       "\"4.5\""},
      {6, "0", "p.par: line 6: expected ndir of at least 1, found 0"},
      {7, "0 90 0 90 -1 1e21",
       "p.par: line 7: expected bandwidths of 0 or more of direction "
       "1, found -1 and 1e+21"},
      {7, "0 90 0 -5 1e21 1e21",
       "p.par: line 7: expected tolerances of 0 or more of direction 1, found 90 and -5"},
      {7, "0 90 0 north",
       "p.par: line 7: expected dtol of direction 1 (a real: the dip "
       "tolerance in degrees), found \"north\""},
      {8, "6 0", "p.par: line 8: expected a measure from 1 to 5, found 6"},
      {8, "5 0",
       "p.par: line 8: expected the second variable's column of at least 1 for the "
       "cross-semivariogram, found 0"},
      {8, "semivariogram",
       "p.par: line 8: expected the measure (an integer: 1 semivariogram, "
       "2 robust, 3 covariance, 4 correlogram, 5 cross-semivariogram), "
       "found \"semivariogram\""},
      {0, "",
       "p.par: line 7: expected azm of direction 1 (a real: the azimuth in degrees), "
       "found the end of the file",
       6},
      {0, "", "p.par: line 9: expected the table file name, found the end of the file", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string text;
    for (std::size_t k = 0; k < good.size(); ++k) {
      if (c.line == 0 && k == c.cut) break;
      text += (k + 1 == c.line ? c.text : good[k]) + "\n";
    }
    try {
      parse_parameters(text, "p.par");
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "read without a complaint";
    } catch (const subs::ParameterFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace kolbix_variogram
