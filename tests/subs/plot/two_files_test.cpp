// Fault pinned here: the drawing routines remembered their last pen width and fonts for the whole
// run, so the second PostScript file a program wrote got no setlinewidth and no font record, and
// Ghostscript showed none of its text. What they remember now belongs to the file it went to.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "subs/plot/plot.h"
#include "tests/support/ghostscript.h"
#include "tests/support/scratch_test.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view prologue = R"ps(%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 300 200
/m {moveto} bind def
/l {lineto} bind def
/n {newpath} bind def
/c {closepath} bind def
/s {stroke} bind def
/tr {translate} bind def
/ltext {show} bind def
/ctext {dup stringwidth pop -2 div 0 rmoveto show} bind def
/rtext {dup stringwidth pop neg 0 rmoveto show} bind def)ps";

class TwoFiles : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    previous_page_ = subs::plot_page;
    subs::plot_page = {.output_unit = 0,
                       .page_scale = 1.0f,
                       .page_xmin = 0.0f,
                       .page_xmax = 300.0f,
                       .page_ymin = 0.0f,
                       .page_ymax = 200.0f,
                       .user_xmin = 0.0f,
                       .user_xmax = 300.0f,
                       .user_ymin = 0.0f,
                       .user_ymax = 200.0f};
  }
  void TearDown() override {
    subs::plot_page = previous_page_;
    ScratchTest::TearDown();
  }

 public:
  void open(int unit, const std::string& name) {
    textio::open_write(unit, path(name));
    std::string_view rest = prologue;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      textio::write_record(unit, rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
  }
  // A line, a text and a text-block line, the same in every file.
  static void draw(int unit) {
    subs::plot_page.output_unit = unit;
    const float x[] = {20.0f, 280.0f}, y[] = {40.0f, 40.0f};
    int dash = 0;
    subs::PSLINE(2, x, y, 3.0f, dash);
    std::string text = "Sill";
    subs::PSTEXT(150.0f, 100.0f, 4, text.data(), 30.0f, 1, 0.0f, 1);
    std::string block = "Legend";
    subs::TBTEXT(20, 150, 6, block.data(), 4.0f, 1, 0, unit, 0, 0);
  }
  static void finish(int unit) {
    textio::write_record(unit, "showpage");
    textio::close(unit);
  }

 protected:
  subs::PlotPage previous_page_;
};

TEST_F(TwoFiles, EveryFileGetsItsOwnWidthAndFontRecordsAndShowsItsText) {
  struct Case {
    const char* what;
    std::function<void(TwoFiles&)> write;
    std::vector<std::string> files;
    int drawings;  // in each file
  };
  const Case cases[] = {
      {"a second file on the same unit",
       [](TwoFiles& t) {
         t.open(20, "a.eps"), draw(20), finish(20);
         t.open(20, "b.eps"), draw(20), finish(20);
       },
       {"a.eps", "b.eps"},
       1},
      {"the same file written again",
       [](TwoFiles& t) {
         t.open(20, "a.eps"), draw(20), finish(20);
         t.open(20, "a.eps"), draw(20), finish(20);
       },
       {"a.eps"},
       1},
      {"two files open at once, drawn in turn",
       [](TwoFiles& t) {
         t.open(20, "a.eps"), t.open(21, "b.eps");
         draw(20), draw(21), draw(20), draw(21);
         finish(20), finish(21);
       },
       {"a.eps", "b.eps"},
       2},
  };
  const fs::path gs = testsupport::ghostscript();
  ASSERT_FALSE(gs.empty())
      << "Ghostscript (gs) is needed for this test: apt-get install ghostscript";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.write(*this);
    for (const std::string& name : c.files) {
      SCOPED_TRACE(name);
      // Within a file the routines still write a width or font only once.
      const std::vector<std::string> records = lines(path(name));
      auto count = [&](std::string_view part) {
        return std::count_if(records.begin(), records.end(), [&](const std::string& r) {
          return r.find(part) != std::string::npos;
        });
      };
      EXPECT_EQ(count("setlinewidth"), 1);
      EXPECT_EQ(count("/NimbusSanL-Regu"), 1);
      EXPECT_EQ(count("/Helvetica "), 1);
      EXPECT_EQ(count("(Sill) ctext"), c.drawings);

      // Ghostscript's text device gives back the words of every file, each in its font.
      const testsupport::CommandResult run =
          testsupport::run_ghostscript(folder_, "txtwrite", "-", {}, path(name));
      const std::string shown = run.out + run.err;
      ASSERT_EQ(run.status, 0) << shown;
      EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
      EXPECT_NE(shown.find("Sill"), std::string::npos) << shown;
      EXPECT_NE(shown.find("Legend"), std::string::npos) << shown;
    }
  }
}

}  // namespace
