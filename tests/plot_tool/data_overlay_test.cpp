// kolbix-plot --data: an experimental variogram table of kolbix-variogram drawn over the model's
// curves, run through the real binary and looked at through Ghostscript.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "api/parameter_file.h"
#include "plot_tool/plot_tool.h"
#include "tests/plot_tool/picture_support.h"
#include "tests/plot_tool/plot_tool_fixture.h"

namespace fs = std::filesystem;
using picture::Result;
using plot_tool_test::parameter_text;

namespace {

class DataOverlay : public plot_tool_test::PlotTool {};

// A header and lag lines in kolbix-variogram's layout (1X, I4, 1X, F12.4, 1X, F15.6, 1X, I12,
// 1X, F15.6, 1X, F15.6); the reals as text, so that a line can hold NaN as the tool writes it.
std::string header(int direction, const char* azimuth, const char* dip,
                   const char* measure = "semivariogram") {
  char line[128];
  std::snprintf(line, sizeof line,
                "Experimental variogram for direction: %3d  azimuth %7s  dip %6s  %s\n", direction,
                azimuth, dip, measure);
  return line;
}
std::string lag(int number, const char* distance, const char* value, long long pairs) {
  char line[128];
  std::snprintf(line, sizeof line, " %4d %12s %15s %12lld %15s %15s\n", number, distance, value,
                pairs, "0.100000", "0.200000");
  return line;
}

// Nugget 0.2 and a spherical structure of 0.8, range 10 along north and 5 across, 40 lags of 0.5
// north: the curve runs from 0.2 to the sill 1 at distance 10 and stays there up to 20.
const std::string north_model =
    parameter_text("m.var", 40, {{0, 0, 0.5f}}, 0.2f, {{1, 0.8f, 10.0f, 5.0f, 10.0f}});

TEST_F(DataOverlay, LagsWithPairsAreCirclesWhoseAreaFollowsTheirPairs) {
  REQUIRE_GHOSTSCRIPT();
  tabulate("m.par", north_model);
  // Every lag far from the curve, so that ink near it is the circle's alone.
  const std::string data = header(1, "0.00", "0.00") +
                           lag(1, "2.0000", "0.900000", 400) +  // the most pairs
                           lag(2, "6.0000", "0.300000", 100) +  // a quarter: half the radius
                           lag(3, "14.0000", "0.500000", 0) +   // values, but no pairs
                           lag(4, "NaN", "NaN", 0) +            // as the tool writes an empty lag
                           lag(5, "25.0000", "1.400000", 50) +  // beyond the model's distances
                           lag(6, "20.0000", "NaN", 3);         // pairs, but nothing to place
  put(path("d.var"), data);
  const Result r = plot({"-p", "m.par", "--data", "d.var"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(contents(path("d.var")), data);
  const fs::path eps = folder_ / "m.eps";

  const std::string text = picture::text_of(folder_, eps);
  for (const char* word :
       {"data d.var", "400 pairs", "marker area ~ pairs", "1 data lag left out", "sill 1"}) {
    EXPECT_NE(text.find(word), std::string::npos) << "missing: " << word << "\n" << text;
  }

  const kolbix_plot::Table table = kolbix_plot::read_table(folder_ / "m.var");
  const kolbix_plot::DataTable data_table = kolbix_plot::read_data_table(folder_ / "d.var");
  const kolbix_plot::Frame frame = kolbix_plot::frame_for(
      table,
      kolbix_plot::model_annotation(subs::read_parameter_file(folder_ / "m.par"), "m.par", "m.var"),
      &data_table);
  EXPECT_GE(frame.distance_max, 25.0) << "the axes leave out the data beyond the model";
  EXPECT_GE(frame.variogram_max, 1.4) << "the axes leave out the data above the sill";

  picture::Greymap map;
  ASSERT_TRUE(picture::render(folder_, eps, 288, map));
  const double largest = kolbix_plot::data_marker_largest / 10.0;  // points
  struct Probe {
    const char* what;
    float distance, value;
    double dx;  // offset in points, to the right of the lag's point
    bool ink;
  };
  const Probe probes[] = {
      {"the most pairs: the largest circle", 2.0f, 0.9f, largest, true},
      {"a circle is not filled", 2.0f, 0.9f, 0.0, false},
      {"inside the largest circle", 2.0f, 0.9f, largest / 2, false},
      {"a quarter of the pairs: half the radius", 6.0f, 0.3f, largest / 2, true},
      {"a quarter of the pairs: not the largest circle", 6.0f, 0.3f, largest, false},
      {"beyond the model's distances, above its sill", 25.0f, 1.4f, largest / std::sqrt(8.0), true},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const double x = frame.page_x(p.distance) / 10.0 + p.dx, y = frame.page_y(p.value) / 10.0;
    const int dark = map.darkest(x - 0.7, y - 0.7, x + 0.7, y + 0.7);
    if (p.ink) {
      EXPECT_LT(dark, 128) << "no ink at " << x << " " << y;
    } else {
      EXPECT_GT(dark, 230) << "ink at " << x << " " << y;
    }
  }
  {
    SCOPED_TRACE("a lag without pairs is not drawn, whatever its values");
    const double x = frame.page_x(14.0f) / 10.0, y = frame.page_y(0.5f) / 10.0;
    EXPECT_GT(map.darkest(x - largest, y - largest, x + largest, y + largest), 230);
  }
}

// Data and model that do not belong together: one line says so, and the picture is drawn.
TEST_F(DataOverlay, DirectionsThatDoNotMatchAreSaidInOneLine) {
  REQUIRE_GHOSTSCRIPT();
  const std::string north_east =
      parameter_text("m.var", 4, {{0, 0, 1}, {90, 10, 1}}, 0.1f, {{1, 0.9f, 3, 3, 3}});
  const std::string lags = lag(1, "1.0000", "0.500000", 10);
  struct Case {
    const char* what;
    std::string data;
    std::string err;        // after "kolbix-plot: warning: "; empty for none
    std::string word = "";  // in the picture's text
  };
  const Case cases[] = {
      {"the same directions", header(1, "0.00", "0.00") + lags + header(2, "90.00", "10.00") + lags,
       ""},
      {"the same lines, the other way along",
       header(1, "180.00", "0.00") + lags + header(2, "270.00", "-10.00") + lags, ""},
      {"fewer data directions", header(1, "0.00", "0.00") + lags, ""},
      {"a direction more than the model",
       header(1, "0.00", "0.00") + lags + header(2, "90.00", "10.00") + lags +
           header(3, "45.00", "0.00") + lags,
       "d.var has 3 directions, m.var 2: direction 3 of the data has no model curve",
       "3: data only, azm 45, dip 0"},
      {"another azimuth", header(1, "0.00", "0.00") + lags + header(2, "45.00", "10.00") + lags,
       "d.var and m.par differ in direction 2: azimuth 45, dip 10 in the data, azimuth 90, dip "
       "10 in the model"},
      {"two directions differ",
       header(1, "0.00", "5.00") + lags + header(2, "90.00", "0.00") + lags,
       "d.var and m.par differ in 2 directions, the first 1: azimuth 0, dip 5 in the data, "
       "azimuth 0, dip 0 in the model"},
      {"a covariance", header(1, "0.00", "0.00", "covariance") + lags,
       "d.var holds a covariance, not a variogram: its points are drawn as they are"},
  };
  tabulate("m.par", north_east);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("d.var"), c.data);
    fs::remove(folder_ / "m.eps");
    const Result r = plot({"-p", "m.par", "-d", "d.var"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err.empty() ? "" : "kolbix-plot: warning: " + c.err + "\n");
    ASSERT_TRUE(fs::exists(folder_ / "m.eps")) << "no picture";
    if (!c.word.empty()) {
      const std::string text = picture::text_of(folder_, folder_ / "m.eps");
      EXPECT_NE(text.find(c.word), std::string::npos) << "missing: " << c.word << "\n" << text;
    }
  }
}

// A data table that cannot be used gives one line naming it, and nothing is written: least of
// all over the data table itself.
TEST_F(DataOverlay, DataTablesThatCannotBeUsedGiveOneLine) {
  const std::string model =
      "Model Variogram for Direction:  1\n"
      "   1     0.000      0.00000      1      1.00000      1.00000\n"
      "   2     1.000      0.50000      1      0.50000      0.50000\n";
  const std::string good = header(1, "0.00", "0.00") + lag(1, "1.0000", "0.500000", 10);
  struct Case {
    const char* what;
    std::string data;  // the text of d.var
    std::vector<std::string> args;
    std::string message;  // after "kolbix-plot: "
  };
  const Case cases[] = {
      {"a word for a value",
       good + "    2       2.0000        zero           10     0.1     0.2\n",
       {"m.var", "-d", "d.var"},
       "d.var: line 3: not a table line: '    2       2.0000"},
      {"a lag line with a field missing",
       header(1, "0.00", "0.00") + "    1   1.0   0.5   10\n",
       {"m.var", "-d", "d.var"},
       "d.var: line 2: not a table line"},
      {"a negative count of pairs",
       good + lag(2, "2.0000", "0.600000", -3),
       {"m.var", "-d", "d.var"},
       "d.var: line 3: not a number of pairs: '-3'"},
      {"a header without its dip",
       "Experimental variogram for direction:   1  azimuth    0.00  semivariogram\n" +
           lag(1, "1.0000", "0.500000", 10),
       {"m.var", "-d", "d.var"},
       "d.var: line 1: not a direction header"},
      {"a header without lags",
       good + header(2, "90.00", "0.00"),
       {"m.var", "-d", "d.var"},
       "d.var: line 3: direction 2 has no lag lines"},
      {"a lag line first",
       lag(1, "1.0000", "0.500000", 10) + good,
       {"m.var", "-d", "d.var"},
       "d.var: line 1: a lag line before the first direction header"},
      {"an empty file", "", {"m.var", "-d", "d.var"}, "d.var: no direction in the table"},
      {"the model's table for the data",
       good,
       {"m.var", "-d", "m.var"},
       "m.var: line 1: a model's table, not an experimental variogram (draw it as TABLE)"},
      {"the data for the model's table",
       good,
       {"d.var", "-o", "p.eps"},
       "d.var: line 1: an experimental variogram table, not a model's (draw it with --data)"},
      {"a missing data table",
       good,
       {"m.var", "-d", "missing.var"},
       "cannot read missing.var: No such file"},
      {"the picture over the data",
       good,
       {"m.var", "-d", "d.var", "-o", "d.var"},
       "the picture d.var would overwrite its input"},
      {"the PNG over the data",
       good,
       {"m.var", "-d", "d.png", "-o", "d.eps", "--png"},
       "the PNG d.png would overwrite its input"},
  };
  put(path("m.var"), model);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("d.var"), c.data);
    put(path("d.png"), c.data);
    const Result r = plot(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("kolbix-plot: " + c.message), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(contents(path("d.var")), c.data);
    EXPECT_EQ(contents(path("d.png")), c.data);
    EXPECT_EQ(files(), (std::vector<std::string>{"d.png", "d.var", "m.var"}))
        << "a picture or a temporary left";
  }
}

// The parts of the data reader that the binary's messages do not show.
TEST(DataTableReader, HeadersAndFieldsOutOfTheOrdinary) {
  const kolbix_plot::DataTable t = kolbix_plot::parse_data_table(
      "Experimental variogram for direction: ***  azimuth ******* dip ******  robust "
      "semivariogram\r\n"
      "\n" +
          lag(1, "************", "0.250000", 12) + lag(2, "3.0000", "Infinity", 0) +
          " 1000       4.0000        0.500000 ************        0.100000        0.200000\n",
      "t");
  ASSERT_EQ(t.directions.size(), 1u);
  const kolbix_plot::DataDirection& d = t.directions[0];
  EXPECT_FALSE(d.azimuth);
  EXPECT_FALSE(d.dip);
  EXPECT_EQ(d.measure, "robust semivariogram");
  ASSERT_EQ(d.points.size(), 3u);
  EXPECT_FALSE(d.points[0].distance);
  EXPECT_EQ(d.points[0].value, 0.25f);
  EXPECT_EQ(d.points[0].pairs, 12);
  EXPECT_FALSE(d.points[1].value);
  EXPECT_EQ(d.points[1].pairs, 0);
  EXPECT_FALSE(d.points[2].pairs) << "a count too wide for its column";
  EXPECT_EQ(d.points[2].distance, 4.0f);
}

}  // namespace
