// A whole page drawn through the plotting routines and run through a real PostScript interpreter
// (Ghostscript): the page must run without an error, every text must come out as it was given,
// and the rasterised page must have ink where the axes and fills are and none where nothing is.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "subs/plot/plot.h"
#include "tests/support/ghostscript.h"
#include "tests/support/scratch_test.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

constexpr int unit = 32;

// Page units are 1/300 inch (the scale below); the page is 2550 by 3300 of them. Each text
// procedure also prints the string it shows, so that the strings can be compared with what was
// drawn.
constexpr std::string_view prologue = R"ps(%!PS-Adobe-3.0
%%BoundingBox: 0 0 612 792
%%EndComments
/m {moveto} bind def
/l {lineto} bind def
/n {newpath} bind def
/c {closepath} bind def
/s {stroke} bind def
/tr {translate} bind def
/shown {(shown:) print dup print (\n) print} bind def
/ltext {shown show} bind def
/ctext {shown dup stringwidth pop -2 div 0 rmoveto show} bind def
/rtext {shown dup stringwidth pop neg 0 rmoveto show} bind def
0.24 0.24 scale
)ps";

constexpr int dpi = 150;
constexpr double pixels_per_unit = 0.24 * dpi / 72.0;  // 0.5

using testsupport::Greymap;

// The pixel over page point (u, v), v upward; white beyond the page.
int at_page(const Greymap& map, double u, double v) {
  return map.at(static_cast<int>(u * pixels_per_unit),
                map.height - 1 - static_cast<int>(v * pixels_per_unit));
}

// What a box of the page (page units, corners u0 v0 u1 v1) must hold.
enum class Expect {
  ink,     // at least one dark pixel
  blank,   // white throughout
  black,   // black throughout
  gray,    // a mid grey throughout
  dashed,  // a horizontal line through the box's middle, broken by gaps
  solid,   // a horizontal line through the box's middle, unbroken
};

struct Probe {
  const char* what;
  double u0, v0, u1, v1;
  Expect expect;
};

std::string check(const Greymap& map, const Probe& p) {
  int black = 0, dark = 0, white = 0, grey = 0, total = 0;
  int inked_columns = 0, columns = 0;
  const double step = 1.0 / pixels_per_unit;
  for (double u = p.u0; u <= p.u1; u += step) {
    bool column_inked = false;
    for (double v = p.v0; v <= p.v1; v += step) {
      const int g = at_page(map, u, v);
      ++total;
      if (g < 30) ++black;
      if (g < 100) {
        ++dark;
        column_inked = true;
      } else if (g > 250) {
        ++white;
      } else if (g >= 110 && g <= 145) {
        ++grey;
      }
    }
    ++columns;
    if (column_inked) ++inked_columns;
  }
  std::ostringstream why;
  why << black << " black, " << dark << " dark, " << white << " white, " << grey << " grey of "
      << total << " pixels; " << inked_columns << " of " << columns << " columns inked";
  bool ok = false;
  switch (p.expect) {
    case Expect::ink:
      ok = dark > 0;
      break;
    case Expect::blank:
      ok = white == total;
      break;
    case Expect::black:
      ok = black == total;
      break;
    case Expect::gray:
      ok = grey == total;
      break;
    case Expect::dashed:
      ok = inked_columns > columns / 4 && inked_columns < columns * 3 / 4;
      break;
    case Expect::solid:
      ok = inked_columns == columns;
      break;
  }
  return ok ? "" : why.str();
}

class RenderTest : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    previous_page_ = subs::plot_page;
  }
  void TearDown() override {
    subs::plot_page = previous_page_;
    ScratchTest::TearDown();
  }

  // User coordinates (0, 0) at page point (u, v), one user unit per page unit.
  static void place_origin(float u, float v) {
    subs::plot_page = {.output_unit = unit,
                       .page_scale = 1.0f,
                       .page_xmin = u,
                       .page_xmax = u + 1000.0f,
                       .page_ymin = v,
                       .page_ymax = v + 1000.0f,
                       .user_xmin = 0.0f,
                       .user_xmax = 1000.0f,
                       .user_ymin = 0.0f,
                       .user_ymax = 1000.0f};
  }

  subs::PlotPage previous_page_;
};

// Texts that only survive the interpreter when their parentheses and backslashes are escaped.
constexpr std::string_view rotated_text = "Closing ) first, then ( and a \\";
constexpr std::string_view block_line = "Block (1 \\ two)) end";

TEST_F(RenderTest, APageOfAxesFillsAndTextsRendersAsDrawn) {
  const fs::path gs = testsupport::ghostscript();
  ASSERT_FALSE(gs.empty())
      << "Ghostscript (gs) is needed for this test and is not on PATH: apt-get install ghostscript";

  const fs::path page_file = folder_ / "page.ps";
  textio::open_write(unit, page_file.string());
  {
    std::string_view rest = prologue;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      textio::write_record(unit, rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }

  // Two plots side by side, axis rectangles 500 by 400: arithmetic with the 45-degree line, and
  // logarithmic on both axes.
  place_origin(300.0f, 300.0f);
  subs::SCAL(0.0f, 10.0f, 0.0f, 10.0f, 0.0f, 500.0f, 0.0f, 400.0f, 0, 1);
  place_origin(1400.0f, 300.0f);
  subs::SCAL(1.0f, 1000.0f, 1.0f, 1000.0f, 0.0f, 500.0f, 0.0f, 400.0f, 3, 0);

  // Above them, in page coordinates: a black square, a grey outlined triangle, grid cells shaded
  // by the share of a rectangle they hold, a dashed and a solid line, rotated text.
  place_origin(0.0f, 0.0f);
  {
    const float x[] = {300.0f, 700.0f, 700.0f, 300.0f};
    const float y[] = {1000.0f, 1000.0f, 1400.0f, 1400.0f};
    subs::PSFILL(4, x, y, 0.0f, 0.0f);
  }
  {
    const float x[] = {900.0f, 1300.0f, 1100.0f};
    const float y[] = {1000.0f, 1000.0f, 1400.0f};
    subs::PSFILL(3, x, y, 4.0f, 0.5f);
  }
  {
    // Columns 1 and 2 lie wholly inside x 1500..1750, column 3 half; rows 1..3 wholly.
    const float x[] = {1500.0f, 1750.0f, 1750.0f, 1500.0f, 1500.0f};
    const float y[] = {1100.0f, 1100.0f, 1400.0f, 1400.0f, 1100.0f};
    int count = 0, column[16], row[16];
    float fraction[16];
    subs::FAREA(1400.0f, 100.0f, 1500.0f, 100.0f, 5, x, y, 16, count, column, row, fraction);
    ASSERT_EQ(count, 9);
    for (int k = 0; k < count; ++k) {
      const float u = 1500.0f + 100.0f * static_cast<float>(column[k] - 1);
      const float v = 1400.0f - 100.0f * static_cast<float>(row[k]);
      const float cx[] = {u, u + 100.0f, u + 100.0f, u};
      const float cy[] = {v, v, v + 100.0f, v + 100.0f};
      subs::PSFILL(4, cx, cy, 0.0f, 1.0f - fraction[k]);
    }
  }
  {
    const float x[] = {300.0f, 1300.0f};
    const float dashed_y[] = {1600.0f, 1600.0f};
    const float solid_y[] = {1700.0f, 1700.0f};
    int dash = 4;
    subs::PSLINE(2, x, dashed_y, 6.0f, dash);
    int solid = 0;
    subs::PSLINE(2, x, solid_y, 6.0f, solid);
  }
  {
    std::string text(rotated_text);
    subs::PSTEXT(2200.0f, 1000.0f, static_cast<int>(text.size()), text.data(), 40.0f, 1, 90.0f, 0);
  }

  // A text block at the top, two lines, the first with the "$ " prefix; its shifts move the
  // origin, so it comes last.
  {
    std::string first(block_line);
    subs::TBTEXT(300, 2400, static_cast<int>(first.size()), first.data(), 12.0f, 1, 0, unit, 60, 1);
    std::string second = "  second line  ";
    subs::TBTEXT(300, 2400, static_cast<int>(second.size()), second.data(), 12.0f, 4, 0, unit, 60,
                 0);
  }
  textio::write_record(unit, "showpage");
  textio::close(unit);

  const fs::path raster = folder_ / "page.pgm";
  const testsupport::CommandResult run = testsupport::run_ghostscript(
      folder_, "pgmraw", raster.string(),
      {"-sPAPERSIZE=letter", "-dFIXEDMEDIA", "-r" + std::to_string(dpi)}, page_file);
  const std::string output = run.out + run.err;
  ASSERT_EQ(run.status, 0) << "gs failed:\n" << output << "\npage:\n" << contents(page_file);
  ASSERT_EQ(output.find("Error:"), std::string::npos) << output;

  {
    SCOPED_TRACE("texts as the interpreter shows them");
    std::vector<std::string> shown;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("shown:", 0) == 0) shown.push_back(line.substr(6));
    auto has = [&](std::string_view text) {
      for (const std::string& s : shown)
        if (s == text) return true;
      return false;
    };
    for (std::string_view text :
         {rotated_text, std::string_view("$ Block (1 \\ two)) end"),
          std::string_view("second line"), std::string_view("10.0"), std::string_view("1000")}) {
      EXPECT_TRUE(has(text)) << "not shown: " << text << "\n" << output;
    }
  }

  Greymap map;
  ASSERT_TRUE(read_greymap(contents(raster), map)) << "not a greymap: " << raster;
  ASSERT_EQ(map.width, 1275);
  ASSERT_EQ(map.height, 1650);
  const Probe probes[] = {
      // The arithmetic plot: bottom and left axis lines, a major tick under the bottom axis, the
      // diagonal at its middle, an empty stretch below the diagonal and no top or right edge.
      {"bottom axis, arithmetic", 400, 296, 404, 304, Expect::ink},
      {"bottom axis, far end", 780, 296, 784, 304, Expect::ink},
      {"left axis, arithmetic", 296, 500, 304, 504, Expect::ink},
      {"major tick at x 4, below where minor ticks end", 498, 290, 502, 293, Expect::ink},
      {"diagonal middle", 546, 496, 554, 504, Expect::ink},
      {"below the diagonal", 650, 330, 780, 420, Expect::blank},
      {"no top edge", 360, 690, 740, 710, Expect::blank},
      {"no right edge", 790, 360, 810, 640, Expect::blank},
      // The logarithmic plot: axes, the tick at 10 (one third along), nothing inside.
      {"bottom axis, logarithmic", 1600, 296, 1604, 304, Expect::ink},
      {"left axis, logarithmic", 1396, 500, 1404, 504, Expect::ink},
      {"tick at 10", 1562, 290, 1570, 296, Expect::ink},
      {"inside the log plot", 1450, 340, 1880, 680, Expect::blank},
      // The fills.
      {"black square", 320, 1020, 680, 1380, Expect::black},
      {"grey triangle", 1060, 1080, 1140, 1160, Expect::gray},
      {"grid cell wholly inside", 1510, 1310, 1590, 1390, Expect::black},
      {"grid cell half inside", 1710, 1310, 1790, 1390, Expect::gray},
      {"dashed line", 400, 1600, 1200, 1600, Expect::dashed},
      {"solid line after it", 400, 1700, 1200, 1700, Expect::solid},
      {"rotated text", 2150, 1100, 2200, 1500, Expect::ink},
      {"text block", 300, 2380, 900, 2440, Expect::ink},
      // Where nothing is drawn.
      {"between square and triangle", 720, 1000, 880, 1400, Expect::blank},
      {"top of the page", 0, 2700, 2550, 3300, Expect::blank},
      {"right margin", 2300, 0, 2550, 2300, Expect::blank},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(check(map, p), "");
  }
}

}  // namespace
