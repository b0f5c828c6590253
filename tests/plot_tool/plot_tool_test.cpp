// kolbix-plot as a user runs it: the tables kolbix writes, drawn and then looked at through
// Ghostscript the way a person would look at the picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "api/model.h"
#include "api/parameter_file.h"
#include "plot_tool/plot_tool.h"
#include "tests/plot_tool/child_process.h"
#include "tests/plot_tool/picture_support.h"
#include "tests/plot_tool/plot_tool_fixture.h"
#include "tests/support/scratch_test.h"

namespace fs = std::filesystem;
using picture::Result;
using plot_tool_test::parameter_text;
using plot_tool_test::PlotTool;
using plot_tool_test::Structure;

namespace {

// Nugget 0.2 and one spherical structure of 0.8, range 10 along north and 5 across; two
// directions, north and east, 40 lags of 0.5.
const std::string known_model = parameter_text("known.var", 40, {{0, 0, 0.5f}, {90, 0, 0.5f}},
                                               0.2f, {{1, 0.8f, 10.0f, 5.0f, 10.0f}});

TEST_F(PlotTool, PictureOfAKnownModelShowsItsCurvesLegendAndLabels) {
  REQUIRE_GHOSTSCRIPT();
  tabulate("known.par", known_model);
  const Result r = plot({"--parameters", "known.par"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const fs::path eps = folder_ / "known.eps";  // beside the table, by default
  ASSERT_TRUE(fs::exists(eps)) << r.out;

  {
    SCOPED_TRACE("a one-page EPS that leaves no state behind");
    const std::string text = picture::read_file(eps);
    // The origin 0 0 matters further down: page coordinates from the frame are used as distances
    // from the picture's lower left corner.
    EXPECT_TRUE(text.starts_with("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 "));
    // Ghostscript notes the depth of the operand and dictionary stacks, runs the picture and
    // prints how much each has grown. A picture leaving one number behind would print 1 and 0
    // instead of 0 and 0.
    const Result state = picture::run_command(
        folder_, {picture::ghostscript().string(), "-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE",
                  "-c", "count /before exch def countdictstack /dicts exch def", "-f", eps.string(), "-c",
                  "count before sub = countdictstack dicts sub = flush"});
    EXPECT_EQ(state.status, 0);
    EXPECT_EQ(state.err, "");
    EXPECT_EQ(state.out, "0\n0\n") << "operands and dictionaries left after the picture";
  }
  {
    SCOPED_TRACE("nothing outside the bounding box");
    const std::string text = picture::read_file(eps);
    double x0, y0, x1, y1;
    std::istringstream(text.substr(text.find("%%BoundingBox:") + 14)) >> x0 >> y0 >> x1 >> y1;
    const picture::Box marked = picture::marked_area(folder_, eps);
    EXPECT_FALSE(marked.empty());
    // The marks must stay two points inside the declared box on each side. marked_area does not
    // crop the page to that box, so ink beyond it is measured and not cut away.
    EXPECT_GE(marked.x0, x0 + 2);
    EXPECT_GE(marked.y0, y0 + 2);
    EXPECT_LE(marked.x1, x1 - 2);
    EXPECT_LE(marked.y1, y1 - 2);
  }
  {
    SCOPED_TRACE("the words a reader looks for");
    const std::string text = picture::text_of(folder_, eps);
    for (const char* word :
         {"Nugget 0.2 + 0.8 Spherical (10, 5, 10)", "1: azm 0, dip 0, lag 0.5",
          "2: azm 90, dip 0, lag 0.5", "sill 1", "nugget 0.2", "Distance", "Variogram", "10.0",
          "20.0", "0.00", "1.00"}) {
      EXPECT_NE(text.find(word), std::string::npos) << "missing: " << word << "\n" << text;
    }
  }

  // Ink where the model puts its curves. The frame maps table values to points on the page.
  const kolbix_plot::Table table = kolbix_plot::read_table(folder_ / "known.var");
  const subs::ParameterFile parameters = subs::read_parameter_file(folder_ / "known.par");
  // The frame comes from the plot program's own code, fed the same table, parameters and names as
  // the run above, so the probes follow a change of layout instead of relying on fixed page
  // positions.
  const kolbix_plot::Frame frame = kolbix_plot::frame_for(
      table, kolbix_plot::model_annotation(parameters, "known.par", "known.var"));
  picture::Greymap map;
  ASSERT_TRUE(picture::render(folder_, eps, 288, map));
  auto at = [&](float distance, float variogram) {
    // The frame counts in tenths of a point, darkest in points.
    return std::pair{frame.page_x(distance) / 10.0, frame.page_y(variogram) / 10.0};
  };
  // Azimuth turns from north towards east, so sine gives the east part and cosine the north part:
  // azimuth 90 with h 4 is about (4, 0). The value comes from the model and not the table, so the
  // picture is held against the model itself.
  auto gamma = [&](float azimuth, float h) {
    const float a = azimuth * 0.017453292f;
    return parameters.model.variogram(h * std::sin(a), h * std::cos(a), 0.0f);
  };
  struct Probe {
    const char* what;
    float distance, variogram;
    double dx, dy;  // offset of the probe in points
    bool ink;
  };
  // Spherical at 8 of 10: 1.5 x 0.8 - 0.5 x 0.8^3 = 0.944, and 0.2 + 0.8 x 0.944 = 0.955.
  const float below_sill = gamma(0.0f, 8.0f);  // 0.955, about 6 points under the sill line
  // About 0.26, so the first segment's middle lies near 0.23, while a segment from zero would have
  // its middle at 0.13.
  const float first_lag = gamma(0.0f, 0.5f);
  // Probes for blank paper stand beside those for ink: 0.955 is on the north curve at distance 8,
  // but at 12, past the range of 10, the curve must be at 1 and this height blank. dx and dy shift
  // a probe by points, for marks whose size is set on paper and not by a table value, such as the
  // 2.4 that reaches the edge of the starting circle.
  const Probe probes[] = {
      {"north curve before its range", 8.0f, below_sill, 0, 0, true},
      {"north curve has reached the sill after its range", 12.0f, below_sill, 0, 0, false},
      {"north curve at its range, on the sill", 10.0f, 1.0f, 0, 0, true},
      {"east curve below the sill before its range", 4.0f, gamma(90.0f, 4.0f), 0, 0, true},
      {"east curve has reached the sill after its range", 6.0f, below_sill, 0, 0, false},
      {"north curve half way", 5.0f, gamma(0.0f, 5.0f), 0, 0, true},
      {"between the curves", 3.0f, (gamma(0.0f, 3.0f) + gamma(90.0f, 3.0f)) / 2, 0, 0, false},
      // From the nugget, not from 0, to the first lag: the segment's middle has ink, the
      // middle of a segment from 0 has none.
      {"the curves start at the nugget", 0.25f, (0.2f + first_lag) / 2, 0, 0, true},
      {"nothing rises from zero", 0.25f, first_lag / 2, 0, 0, false},
      {"the circle where the curves start", 0.0f, 0.2f, 2.4, 0, true},
      {"the value at distance 0", 0.0f, 0.0f, 0, 0, true},
      {"above the sill", 15.0f, 1.0f, 0, 8, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const auto [x, y] = at(p.distance, p.variogram);
    const int dark = map.darkest(x + p.dx - 0.7, y + p.dy - 0.7, x + p.dx + 0.7, y + p.dy + 0.7);
    if (p.ink) {
      // 0 is black and 255 white. The gap between 128 and 230 belongs to neither side: a middling
      // grey fails a probe for ink and a probe for none.
      EXPECT_LT(dark, 128) << "no ink at " << x + p.dx << " " << y + p.dy;
    } else {
      EXPECT_GT(dark, 230) << "ink at " << x + p.dx << " " << y + p.dy;
    }
  }
}

TEST_F(PlotTool, MalformedTablesAreRefusedWithTheirLine) {
  const std::string good_header = "Model Variogram for Direction:  1\n";
  const std::string good_line =
      "   1     0.000      0.00000      1      1.00000      1.00000\n";
  struct Case {
    const char* what;
    std::string text;
    std::string message;  // after "kolbix-plot: <file>: "
  };
  // The number is that of the offending line counting from 1, the header included; a header
  // followed by no lags is reported at its own line, 3 in that case. The empty file has no line to
  // name.
  const Case cases[] = {
      {"a line of words", good_header + good_line + "this is no table line\n",
       "line 3: not a table line: 'this is no table line'"},
      {"a lag line with a field missing", good_header + "   1     0.000      0.00000      1\n",
       "line 2: not a table line"},
      {"a lag line with a word for a value",
       good_header + "   1     0.000      zero      1      1.00000      1.00000\n",
       "line 2: not a table line"},
      {"a lag line first", good_line + good_header, "line 1: a lag line before the first"},
      {"a header without lags", good_header + good_line + good_header,
       "line 3: direction 2 has no lag lines"},
      {"a header with no number", "Model Variogram for Direction: one\n" + good_line,
       "line 1: not a direction header"},
      {"an empty file", "", "no direction in the table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("bad.var"), c.text);
    const Result r = plot({"bad.var"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find("kolbix-plot: bad.var: " + c.message), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(files(), std::vector<std::string>{"bad.var"}) << "a picture or a temporary left";
  }
}

TEST_F(PlotTool, InputsAndOutputsThatCannotBeUsedGiveOneLine) {
  put(path("t.var"), "Model Variogram for Direction:  1\n"
                     "   1     0.000      0.00000      1      1.00000      1.00000\n");
  fs::copy_file(folder_ / "t.var", folder_ / "t.var ");  // a name is taken as it is given
  fs::create_directory(folder_ / "folder.var");
  put(path("bad.par"), "START OF PARAMETERS:\nt.var\nnot numbers\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"a missing table", {"missing.var"}, 1, "cannot read missing.var: No such file"},
      {"a folder for a table", {"folder.var"}, 1, "cannot read folder.var: it is a folder"},
      {"a missing parameter file", {"-p", "missing.par"}, 1, "cannot read missing.par"},
      {"a malformed parameter file", {"-p", "bad.par"}, 1, "bad.par"},
      {"a picture in a missing folder", {"t.var", "-o", "no/where.eps"}, 1,
       "cannot write no/where.eps"},
      {"the picture over its table", {"t.var", "-o", "t.var"}, 1, "the picture t.var would overwrite its input"},
      {"the picture over its table, a name ending in a blank", {"t.var ", "-o", "t.var "}, 1,
       "the picture t.var  would overwrite its input"},
      // The console output goes to a file here; the name leads to it through a link.
      {"the picture into the console output", {"t.var", "-o", "/proc/self/fd/1"}, 1,
       "the picture /proc/self/fd/1 is where the console output goes"},
      {"an unknown option", {"--colour", "t.var"}, 2, "unknown option '--colour'"},
      {"no table", {}, 2, "no table given"},
      {"two tables", {"t.var", "u.var"}, 2, "one table at a time"},
      {"an option without its value", {"t.var", "-o"}, 2, "option -o needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = plot(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.find("kolbix-plot: " + c.message), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"bad.par", "folder.var", "t.var", "t.var "}));
  }
}

TEST_F(PlotTool, HelpAndVersion) {
  Result r = plot({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* topic : {"Usage: kolbix-plot", "--parameters", "--data", "--png", "asterisks", "NaN",
                            "power model", "24 directions", "Exit status"}) {
    EXPECT_NE(r.out.find(topic), std::string::npos) << topic;
  }
  r = plot({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("kolbix-plot "), 0u);
}

TEST_F(PlotTool, PngThroughGhostscriptAndAClearLineWithoutIt) {
  REQUIRE_GHOSTSCRIPT();
  tabulate("known.par", known_model);
  Result r = plot({"-p", "known.par", "-o", "out.eps", "--png", "--dpi", "50"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(picture::read_file(folder_ / "out.png").starts_with("\x89PNG"));

  // Removed so that its absence at the end speaks for the second run and not the first.
  fs::remove(folder_ / "out.png");
  fs::create_directory(folder_ / "bin");  // a PATH without Ghostscript
  // The new PATH holds only an empty folder, so gs cannot be found. The missing PNG is an error,
  // but the message still has to say where the EPS is.
  r = plot({"-p", "known.par", "-o", "out.eps", "--png"}, "PATH=" + (folder_ / "bin").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "kolbix-plot: no PNG: Ghostscript (gs) is not installed; the picture is in "
                   "out.eps\n");
  EXPECT_TRUE(fs::exists(folder_ / "out.eps"));
  EXPECT_FALSE(fs::exists(folder_ / "out.png"));
}

// Tables out of the ordinary draw a page that Ghostscript runs without a complaint, with every
// text on the page, and say in the legend what became of what could not be drawn.
TEST_F(PlotTool, UnusualTablesDrawSensibly) {
  REQUIRE_GHOSTSCRIPT();
  std::vector<std::array<float, 3>> hundred, thirty;
  // Azimuths 3.6 degrees apart, so the 16th is 15 x 3.6 = 54, the last one the legend names before
  // "+ 84 more directions".
  for (int d = 0; d < 100; ++d) hundred.push_back({3.6f * static_cast<float>(d), 0.0f, 1.0f});
  for (int d = 0; d < 30; ++d) thirty.push_back({6.0f * static_cast<float>(d), 0.0f, 1.0f});
  // A model whose title takes three lines, which leaves the legend less room.
  const std::vector<Structure> four = {{1, 0.21875f, 10.625f, 2.375f, 10.625f},
                                       {2, 0.21875f, 20.875f, 4.625f, 20.875f},
                                       {3, 0.21875f, 5.125f, 5.375f, 5.125f},
                                       {1, 0.21875f, 7.375f, 3.625f, 7.375f}};
  const std::string header = "Model Variogram for Direction:  1\n";
  struct Case {
    const char* what;
    std::string parameters;  // made into a table by kolbix; else the table itself
    std::string table;
    std::vector<std::string> words;  // in the picture's text
  };
  // In the asterisk table three lines cannot be placed: the second and the last have no variogram
  // and the third no distance. Asterisks in the other columns cost nothing, so the count is 3.
  const Case cases[] = {
      {"asterisk fields",
       "",
       header + "   1     0.000      0.00000      1 ************      1.00000\n"
                "   1     0.000 ************      1      0.50000      0.50000\n"
                "   2 *********      0.50000      1      0.50000      0.50000\n"
                "   3     2.000      0.70000      1      0.30000      0.30000\n"
                " ***     3.000      0.80000 ******      0.20000      0.20000\n"
                "   4     4.000 ************      1      0.10000      0.10000\n",
       {"3 values left out", "isolated value", "Direction 1"}},
      {"NaN correlations (sill 0)",
       "",
       header + "   1     0.000      0.00000      1      0.00000          NaN\n"
                "   1     0.000      0.00000      1      0.00000          NaN\n"
                "   2     1.000      0.00000      1      0.00000          NaN\n",
       {"sill 0"}},
      {"no lags", parameter_text("t.var", 0, {{0, 0, 1}}, 0.3f, {{2, 0.7f, 4, 4, 4}}), "",
       {"1: azm 0, dip 0, lag 1", "nugget 0.3", "1.0"}},
      {"one lag", parameter_text("t.var", 1, {{0, 0, 1}}, 0.0f, {{3, 1.0f, 4, 4, 4}}), "",
       {"Gaussian", "sill 1"}},
      {"a hundred directions",
       parameter_text("t.var", 5, hundred, 0.1f, {{1, 1.0f, 10, 2, 10}}), "",
       {"16: azm 54", "+ 84 more directions", "styles repeat after 24"}},
      {"a power model", parameter_text("t.var", 10, {{0, 0, 2}}, 0.2f, {{4, 1.0f, 1.5f, 1, 1}}),
       "", {"Power (exponent 1.5)", "no sill: power model"}},
      // The curve starts at the nugget, above every value of the table: the axis reaches it.
      {"a power model without lags and a large nugget",
       parameter_text("t.var", 0, {{0, 0, 2}}, 3.0f, {{4, 1.0f, 1.5f, 1, 1}}), "",
       {"nugget 3", "3.00"}},
      // The legend names fewer directions rather than pass the page's bottom edge.
      {"thirty directions under a title of three lines",
       parameter_text("t.var", 0, thirty, 0.125f, four), "",
       {"+ 0.21875 Spherical (7.375, 3.625, 7.375)", "+ 16 more directions",
        "styles repeat after 24", "isolated value"}},
      {"a power model, table alone", "",
       header + "   1     0.000      0.00000      1    999.20001      1.00000\n"
                "   1     0.000      0.20000      1    999.00000      0.99980\n"
                "   2     2.000      3.02843      1    996.17157      0.99697\n",
       {"sill 999.2 not shown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case with its own table is drawn from the table alone; the others go through kolbix and
    // are drawn with the parameter file. Both paths end in t.var and so in t.eps.
    std::vector<std::string> args = {"t.var"};
    if (!c.parameters.empty()) {
      tabulate("t.par", c.parameters);
      args = {"-p", "t.par"};
    } else {
      put(path("t.var"), c.table);
    }
    // Without this the picture of the previous case could stand in for one not written. Removing a
    // file that is not there is no error.
    fs::remove(folder_ / "t.eps");
    const Result r = plot(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path eps = folder_ / "t.eps";
    picture::Greymap map;
    // render also fails when Ghostscript writes anything to its error output, which is what this
    // step is for. The pixels are not looked at, so 36 dots per inch is enough.
    ASSERT_TRUE(picture::render(folder_, eps, 36, map));
    const std::string text = picture::text_of(folder_, eps);
    for (const std::string& word : c.words) {
      EXPECT_NE(text.find(word), std::string::npos) << "missing: " << word << "\n" << text;
    }
    const double width = kolbix_plot::page_width / 10.0, height = kolbix_plot::page_height / 10.0;
    // The spans are measured from the page's top left corner, so a large y is near the bottom
    // edge. Both ends are checked in x and y, which covers text that runs upwards as well.
    for (const picture::TextSpan& span : picture::text_spans(folder_, eps)) {
      SCOPED_TRACE(span.text);
      for (const double x : {span.x0, span.x1}) {
        EXPECT_GE(x, 2.0);
        EXPECT_LE(x, width - 2.0);
      }
      for (const double y : {span.y0, span.y1}) {
        EXPECT_GE(y, 2.0);
        EXPECT_LE(y, height - 2.0) << "a text on or past the page's bottom edge";
      }
    }
  }
}

// A title of one's own is the page's and the header's, written as it was given.
TEST_F(PlotTool, ATitleOfItsOwnHeadsThePageAndTheHeader) {
  REQUIRE_GHOSTSCRIPT();
  put(path("t.var"), "Model Variogram for Direction:  1\n"
                     "   1     0.000      0.00000      1      1.00000      1.00000\n"
                     "   2     1.000      0.50000      1      0.50000      0.50000\n");
  // RIGHT is also the name of a placeholder in the picture's procedures.
  const Result r = plot({"t.var", "--title", "RIGHT side (left) \\ 2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path eps = folder_ / "t.eps";
  const std::string text = picture::read_file(eps);
  // In the file each parenthesis and the backslash has a backslash before it; the newlines on both
  // sides hold the title to a line of its own.
  EXPECT_NE(text.find("\n%%Title: (RIGHT side \\(left\\) \\\\ 2)\n"), std::string::npos)
      << text.substr(0, 300);
  const std::string shown = picture::text_of(folder_, eps);
  EXPECT_NE(shown.find("RIGHT side (left) \\ 2"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("Variogram table"), std::string::npos) << shown;
}

const std::string small_table = "Model Variogram for Direction:  1\n"
                                "   1     0.000      0.00000      1      1.00000      1.00000\n"
                                "   2     1.000      0.50000      1      0.50000      0.50000\n";

// The picture used to be renamed over whatever had its name: a FIFO became a file, and as the
// superuser -o /dev/full replaced the device node. A FIFO or a character device is written
// through and stays; a link stays and the file it leads to gets the picture.
TEST_F(PlotTool, AFifoOrALinkForThePictureStays) {
  put(path("t.var"), small_table);
  ASSERT_EQ(::mkfifo(path("pic.eps").c_str(), 0644), 0);
  // The FIFO by its name, then as an open descriptor (where no temporary file can be made), the
  // way a shell hands on a process substitution. Readers and runs are bounded: a run that
  // replaced the FIFO would leave its reader waiting on a FIFO nobody writes.
  const Result r = picture::run_command(
      folder_, {"sh", "-c",
                "export TMPDIR=\"$PWD\"; "
                "timeout 10 cat pic.eps >copy.eps & timeout 10 \"$0\" t.var -o pic.eps || exit; "
                "wait; "
                "timeout 10 cat pic.eps >copy3.eps & exec 3>pic.eps; "
                "timeout 10 \"$0\" t.var -o /dev/fd/3; s=$?; exec 3>&-; wait; exit $s",
                KOLBIX_PLOT_BINARY});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "kolbix-plot: picture in pic.eps\nkolbix-plot: picture in /dev/fd/3\n");
  EXPECT_TRUE(fs::is_fifo(folder_ / "pic.eps")) << "the FIFO was replaced";
  const std::string copy = picture::read_file(folder_ / "copy.eps");
  EXPECT_TRUE(copy.starts_with("%!PS-Adobe-3.0 EPSF-3.0\n")) << copy.substr(0, 100);
  EXPECT_TRUE(copy.ends_with("%%EOF\n")) << "the picture came through cut short";
  EXPECT_EQ(picture::read_file(folder_ / "copy3.eps"), copy);

  fs::create_symlink("target.eps", folder_ / "link.eps");
  put(path("target.eps"), "an older picture\n");
  EXPECT_EQ(plot({"t.var", "-o", "link.eps"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "link.eps")) << "the link was replaced";
  EXPECT_EQ(picture::read_file(folder_ / "target.eps"), copy);
  EXPECT_EQ(files(),
            (std::vector<std::string>{"copy.eps", "copy3.eps", "link.eps", "pic.eps", "t.var",
                                      "target.eps"}));
}

TEST_F(PlotTool, DeviceNodesForThePictureStay) {
  if (::geteuid() != 0) GTEST_SKIP() << "making device nodes needs the superuser";
  put(path("t.var"), small_table);
  struct Case {
    const char* what;
    const char* name;
    mode_t type;
    unsigned major, minor;  // of a copy of /dev/null, /dev/full or a loop disk
    std::vector<std::string> more_args;
    int status;
    std::string out, err;
  };
  const Case cases[] = {
      {"a character device takes the picture", "null.dev", S_IFCHR, 1, 3, {}, 0,
       "kolbix-plot: picture in null.dev\n", ""},
      {"a full device refuses it", "full.dev", S_IFCHR, 1, 7, {}, 1, "",
       "kolbix-plot: cannot write full.dev: No space left on device\n"},
      {"a block device is never written", "disk.dev", S_IFBLK, 7, 0, {}, 1, "",
       "kolbix-plot: cannot write disk.dev: not a regular file, character device or FIFO\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(::mknod(path(c.name).c_str(), c.type | 0644, makedev(c.major, c.minor)), 0);
    std::vector<std::string> args = {"t.var", "-o", c.name};
    args.insert(args.end(), c.more_args.begin(), c.more_args.end());
    const Result r = plot(args, "TMPDIR=" + folder_.string());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    struct stat st {};
    ASSERT_EQ(::lstat(path(c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << "the device node was replaced";
    EXPECT_EQ(st.st_rdev, makedev(c.major, c.minor));
    EXPECT_EQ(files(), (std::vector<std::string>{c.name, "t.var"})) << "a temporary left";
    fs::remove(folder_ / c.name);
  }
}

// --png once wrote its PNG over the table or the parameter file when one was named like it, and
// over the picture itself for -o pic.png; the EPS path already refused to overwrite an input.
TEST_F(PlotTool, ThePngNeverOverwritesAnInputOrThePicture) {
  put(path("t.png"), small_table);
  put(path("k.png"), parameter_text("t.png", 1, {{0, 0, 1}}, 0.1f, {{1, 0.9f, 10, 10, 10}}));
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"the table", {"t.png", "--png"}, "the PNG t.png would overwrite its input"},
      {"the parameter file", {"-p", "k.png", "-o", "k.eps", "--png"},
       "the PNG k.png would overwrite its input"},
      {"the picture", {"t.png", "-o", "pic.png", "--png"},
       "the PNG pic.png would overwrite the picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = plot(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kolbix-plot: " + c.err + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(picture::read_file(folder_ / "t.png"), small_table);
    EXPECT_EQ(files(), (std::vector<std::string>{"k.png", "t.png"}));
  }
}

// Values near the largest float had the axis limits rounded out past it, and a title of some
// thousands of parts pushed the plot off the page: either way the picture held fields of
// asterisks that Ghostscript refused, while the run said it was done.
TEST_F(PlotTool, ValuesNearTheLargestFloatAndEndlessTitlesGiveAPageThatRuns) {
  REQUIRE_GHOSTSCRIPT();
  const std::string header = "Model Variogram for Direction:  1\n";
  std::string endless_title = "part0";
  for (int i = 1; i < 3000; ++i) endless_title += " + part" + std::to_string(i);
  struct Case {
    const char* what;
    std::string table;
    std::vector<std::string> more_args;
    std::vector<std::string> words;  // in the picture's text
  };
  const Case cases[] = {
      {"a variogram value near minus the largest float",
       header + "   1     0.000      0.00000      1      1.00000      1.00000\n"
                "   2     1.000       -3e38      1 ************      1.00000\n",
       {}, {"Variogram (x 1e36)"}},
      {"a sill beyond the largest float", header + "   1     0.000  2e38  1  2e38  1.00000\n",
       {}, {}},
      {"distances at both ends of the floats",
       header + "   1  -3.4e38  1.0  1  1.0  1.0\n   2   3.4e38  2.0  1  0.5  0.5\n", {},
       {"Distance (x 1e36)"}},
      {"a title of 3000 parts", small_table, {"--title", endless_title},
       {"part0 + part1 + part2", "..."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("t.var"), c.table);
    std::vector<std::string> args = {"t.var"};
    args.insert(args.end(), c.more_args.begin(), c.more_args.end());
    const Result r = plot(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string eps = picture::read_file(folder_ / "t.eps");
    EXPECT_EQ(eps.find("*****"), std::string::npos) << "a field too wide for its record";
    picture::Greymap map;
    EXPECT_TRUE(picture::render(folder_, folder_ / "t.eps", 36, map));
    const std::string text = picture::text_of(folder_, folder_ / "t.eps");
    for (const std::string& word : c.words) {
      EXPECT_NE(text.find(word), std::string::npos) << "missing: " << word << "\n" << text;
    }
  }
}

// A table line too long for the memory the run may have once ended in std::bad_alloc and an
// abort (status 134), or, when the stream reading it swallowed the failure, in a message about a
// line that was never read in full.
TEST_F(PlotTool, OutOfMemoryGivesOneLine) {
  if (child_process::reserves_address_space) {
    GTEST_SKIP() << "a sanitizer build cannot run under a limit of its address space";
  }
  put(path("huge.var"), "Model Variogram for Direction:  1\n");
  fs::resize_file(folder_ / "huge.var", std::uintmax_t{1} << 30);  // a line of 1 GB, sparse
  const pid_t pid = child_process::start(folder_, {KOLBIX_PLOT_BINARY, "huge.var"},
                                         {.environment = {}, .address_space_limit = rlim_t{256} << 20});
  ASSERT_GT(pid, 0);
  const std::optional<int> status = child_process::wait_for(pid, std::chrono::seconds(60));
  ASSERT_TRUE(status) << "still running after a minute";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  EXPECT_EQ(contents(path(".stderr")), "kolbix-plot: out of memory reading huge.var\n");
  fs::remove(folder_ / ".stdout");
  fs::remove(folder_ / ".stderr");
  EXPECT_EQ(files(), std::vector<std::string>{"huge.var"});
}

// A run ended by SIGINT or SIGTERM left its temporary file behind, and a Ghostscript it had
// started ran on. It now cleans up and ends by the same signal, whatever it was waiting for.
TEST_F(PlotTool, ARunEndedByASignalLeavesNothingBehind) {
  // A Ghostscript that says it started, with its process id, and then waits.
  fs::create_directory(folder_ / "bin");
  put(path("bin/gs"), "#!/bin/sh\necho $$ >gs-started\nexec sleep 30\n");
  fs::permissions(folder_ / "bin/gs", fs::perms::owner_all);
  const std::string path_variable = path("bin") + ":/usr/bin:/bin";
  struct Case {
    const char* what;
    int signal_number;
    std::string fifo;  // the table or the picture
    std::vector<std::string> args;
    std::string ready;  // a file that shows the run has come where it waits; none: a moment
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {"reading a FIFO table", SIGTERM, "t.var", {"t.var"}, "", {"bin", "t.var"}},
      {"writing into a FIFO nobody reads", SIGTERM, "pic.eps", {"t.var", "-o", "pic.eps"},
       ".pic.eps.", {"bin", "pic.eps", "t.var"}},
      {"waiting for Ghostscript", SIGTERM, "", {"t.var", "--png"}, "gs-started",
       {"bin", "gs-started", "t.eps", "t.var"}},
      {"waiting for Ghostscript, interrupted", SIGINT, "", {"t.var", "--png"}, "gs-started",
       {"bin", "gs-started", "t.eps", "t.var"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& name : files()) {
      if (name != "bin") fs::remove(folder_ / name);
    }
    if (c.fifo != "t.var") put(path("t.var"), small_table);
    if (!c.fifo.empty()) {
      ASSERT_EQ(::mkfifo(path(c.fifo).c_str(), 0644), 0);
    }
    std::vector<std::string> command = {KOLBIX_PLOT_BINARY};
    command.insert(command.end(), c.args.begin(), c.args.end());
    const pid_t pid = child_process::start(
        folder_, command,
        {.environment = {{"PATH", path_variable}, {"TMPDIR", folder_.string()}}});
    ASSERT_GT(pid, 0);
    auto has_ready_file = [&] {
      for (const std::string& name : files()) {
        if (name.starts_with(c.ready)) return true;
      }
      return false;
    };
    if (c.ready.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } else {
      EXPECT_TRUE(child_process::comes_true(has_ready_file, std::chrono::seconds(10)))
          << "the run did not come to " << c.ready;
    }
    ::kill(pid, c.signal_number);
    const std::optional<int> status = child_process::wait_for(pid, std::chrono::seconds(10));
    ASSERT_TRUE(status) << "still running after the signal";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal_number)
        << "wait status " << *status;
    if (const std::string started = contents(path("gs-started")); !started.empty()) {
      const pid_t gs = std::stoi(started);
      const bool gone = child_process::comes_true(
          [&] { return ::kill(gs, 0) != 0; }, std::chrono::seconds(2));
      EXPECT_TRUE(gone) << "Ghostscript still runs";
      if (!gone) ::kill(gs, SIGKILL);
    }
    fs::remove(folder_ / ".stdout");
    fs::remove(folder_ / ".stderr");
    EXPECT_EQ(files(), c.left) << "a temporary file left";
  }
}

// The parts of the reader that the binary's messages do not show.
TEST(PlotToolTable, FieldsAreTakenApartByBlanks) {
  // The lines mix carriage returns, a blank line, a direction number of asterisks and a lag number
  // of four digits; none of these may cost a point.
  const kolbix_plot::Table t = kolbix_plot::parse_table(
      "Model Variogram for Direction: **\r\n"
      "   1     0.000      0.00000      1      1.00000      1.00000\r\n"
      "\n"
      "   2     0.500          NaN      1     Infinity      1.00000\r\n"
      "1001 *********      0.26000 ******      0.74000      0.74000\n",
      "t");
  ASSERT_EQ(t.directions.size(), 1u);
  const auto& p = t.directions[0].points;
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].distance, 0.0f);
  EXPECT_EQ(p[0].covariance, 1.0f);
  EXPECT_EQ(p[1].distance, 0.5f);
  // NaN, Infinity and asterisks each leave their field without a value, while the rest of the line
  // is still read: the last line has no distance but a variogram of 0.26.
  EXPECT_FALSE(p[1].variogram);
  EXPECT_FALSE(p[1].covariance);
  EXPECT_FALSE(p[2].distance);
  EXPECT_EQ(p[2].variogram, 0.26f);
}

}  // namespace
