/*
 * Compares the PostScript records TBTEXT writes, line for line, with expected ones. Within a test,
 * begin() opens a fresh file and primes the font memories, line() makes one TBTEXT call, and
 * records() closes the file and returns what follows the marker. The first test starts a new file
 * for each case, while the later ones write all their cases to one file and compare once at the
 * end. Tests that pass the primed size -1 and font 10 get no font records, so they expect only a
 * position and a text record per line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "subs/plot/plot.h"
#include "tests/support/scratch_test.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

using Records = std::vector<std::string>;

// Captures what TBTEXT writes. Before each case TBTEXT's and PSTEXT's font memories are set to a
// font and size that no case uses, and the page block is left empty with a page_scale of 0: text
// blocks must not depend on it. The memories belong to the file, so they are set in the file of
// records itself, ahead of a marker line; records() leaves out everything up to the marker.
class TextBlock : public testsupport::ScratchTest {
 protected:
  static constexpr int unit = 42;

  // The priming calls must come after the open and before the marker, so that their own records
  // are cut off with it. The scale is 1 while PSTEXT is primed and drops to 0 only afterwards.
  void begin() {
    textio::close(unit);
    subs::plot_page = subs::PlotPage{};
    subs::plot_page.output_unit = unit;
    subs::plot_page.page_scale = 1.0f;
    // The counter gives records1, records2 and so on, so no case in a test reuses an earlier
    // case's file.
    file_ = folder_ / ("records" + std::to_string(++files_));
    textio::open_write(unit, file_.string());
    line(0, 0, "x", -1.0f, 10);
    std::string x = "x";
    subs::PSTEXT(0.0f, 0.0f, 1, x.data(), -1.0f, 10, 0.0f, 0);
    textio::write_record(unit, primed);
    subs::plot_page.page_scale = 0.0f;
  }

  // TBTEXT on text(1:len(text)); returns the caller's text as it is afterwards.
  static std::string line(int page_x, int page_y, std::string text, float size, int font,
                          int justification = 0, int line_advance = 0, int prefix_flag = 0) {
    // TBTEXT takes a pointer and a length and edits the characters in place; it works on this
    // by-value copy, which is returned so that a test can check the edit.
    const int n = static_cast<int>(text.size());
    subs::TBTEXT(page_x, page_y, n, text.data(), size, font, justification, unit, line_advance,
                 prefix_flag);
    return text;
  }

  // Closing comes first so that the file is finished before it is read; nothing more can be
  // written until begin() opens another. If the marker is missing, every line is returned and the
  // comparison fails with the full contents in view.
  Records records() const {
    textio::close(unit);
    Records all = lines(file_);
    const auto marker = std::find(all.begin(), all.end(), primed);
    if (marker != all.end()) all.erase(all.begin(), marker + 1);
    return all;
  }

  static constexpr const char* primed = "% primed";
  fs::path file_;
  int files_ = 0;
};

// The string constructor repeats only a single character; an escaped backslash is two, so it needs
// this.
std::string repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// The name is padded to 23 characters and "findfont " adds 9, which makes the 32 of a font entry;
// the size follows in a field 4 wide.
const std::string helvetica = "/Helvetica             findfont ";

TEST_F(TextBlock, Records) {
  struct Case {
    const char* what;
    std::function<void()> write;
    Records expected;
  };
  const Case cases[] = {
      {"a first line with a shift after it",
       [] { line(100, 700, "Mean", 12.0f, 1, 0, 50); },
       {helvetica + "  50 scalefont setfont", "  100   700 m", "(Mean) ltext", "    0   -50 tr"}},
      {"prefix, no shift for line_advance 0 or below",
       [] {
         // Justification 0, 1 and 2 select ltext, ctext and rtext. Only flag 1 adds the "$ "
         // prefix, flag 2 does not, and the three lines share one font record.
         line(100, 700, "note", 12.0f, 1, 0, 0, 1);
         line(100, 650, "note", 12.0f, 1, 1, -5, 2);
         line(100, 600, "note", 12.0f, 1, 2, 0, 0);
       },
       {helvetica + "  50 scalefont setfont", "  100   700 m", "($ note) ltext", "  100   650 m",
        "(note) ctext", "  100   600 m", "(note) rtext"}},
      {"one font record for an unchanged font and size; PSTEXT keeps its own memory",
       [] {
         line(0, 0, "a", 12.0f, 1);
         std::string b = "b";
         // PSTEXT needs a scale of 1 here and then writes size 12 unchanged, while TBTEXT turns
         // the same 12 into 50. The last line() must write no font record even though PSTEXT has
         // set another font in between.
         subs::plot_page.page_scale = 1.0f;
         subs::PSTEXT(0.0f, 0.0f, 1, b.data(), 12.0f, 1, 0.0f, 0);
         line(0, 0, "c", 12.0f, 1);
       },
       {helvetica + "  50 scalefont setfont", "    0     0 m", "(a) ltext",
        "/NimbusSanL-Regu       findfont   12 scalefont setfont", "***** ***** m", "(b) ltext",
        "    0     0 m", "(c) ltext"}},
      {"an all-blank line writes nothing, and its font stays pending",
       [] {
         // Neither the prefix nor the shift of 50 may appear for the blank line. Had it remembered
         // font 2, the next line would lack its font record.
         line(0, 0, "   ", 12.0f, 2, 0, 50, 1);
         line(0, 0, "a", 12.0f, 2);
       },
       {"/Helvetica-Bold        findfont   50 scalefont setfont", "    0     0 m", "(a) ltext"}},
      {"a font index outside 1..10 writes no font record and is not remembered",
       [] {
         // The last line repeats the first one's font and size. If 0 or 11 had been remembered, it
         // would write a second font record.
         line(0, 0, "a", 10.0f, 4);
         line(0, 0, "b", 12.0f, 0);
         line(0, 0, "c", 12.0f, 11);
         line(0, 0, "d", 10.0f, 4);
       },
       {"/Times-Roman           findfont   41 scalefont setfont", "    0     0 m", "(a) ltext",
        "    0     0 m", "(b) ltext", "    0     0 m", "(c) ltext", "    0     0 m", "(d) ltext"}},
      {"numbers too wide for their fields",
       [] {
         // Positions and shifts have 5 columns, sizes 4: 100000 and -100000 do not fit and become
         // stars, while -1 does. The other two sizes are beyond the range of an int and not a
         // number.
         line(100000, -1, "a", 3000.0f, 1, 0, 100000);
         line(0, 0, "b", 1.0e10f, 1);
         line(0, 0, "c", std::nanf(""), 1);
       },
       {helvetica + "**** scalefont setfont", "*****    -1 m", "(a) ltext", "    0 ***** tr",
        helvetica + "**** scalefont setfont", "    0     0 m", "(b) ltext",
        helvetica + "**** scalefont setfont", "    0     0 m", "(c) ltext"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    c.write();
    EXPECT_EQ(records(), c.expected);
  }
}

TEST_F(TextBlock, TextIsTrimmedShiftedAndLimited) {
  struct Case {
    std::string text;
    int prefix_flag;
    // The caller's text after the call. Moving it left fills the freed end with its last
    // character, so "  Mean" becomes "Meannn", though only "Mean" is drawn.
    std::string after;
    std::string record;
  };
  const Case cases[] = {
      {"  Mean", 0, "Meannn", "(Mean) ltext"},
      {" a b  ", 1, "a b   ", "($ a b) ltext"},
      {std::string(130, 'a'), 0, std::string(130, 'a'), "(" + std::string(124, 'a') + ") ltext"},
      {std::string(130, 'a'), 1, std::string(130, 'a'), "($ " + std::string(122, 'a') + ") ltext"},
  };
  // One file serves all cases, so expected grows in call order and a stray record in one case
  // shifts those after it. The prefix counts towards the limit of 124 characters: 122 of the text
  // remain beside "$ ".
  begin();
  Records expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(line(0, 0, c.text, -1.0f, 10, 0, 0, c.prefix_flag), c.after);
    expected.insert(expected.end(), {"    0     0 m", c.record});
  }
  EXPECT_EQ(records(), expected);
}

// Block lines such as "Mean (declustered)" ended the PostScript string early; the rest of the
// line then ran as PostScript, which broke the page or ran whatever the line said.
TEST_F(TextBlock, ParenthesesAndBackslashesInTextAreEscaped) {
  struct Case {
    std::string text;
    int prefix_flag;
    std::string record;
  };
  const Case cases[] = {
      {"Mean (declustered)", 0, "(Mean \\(declustered\\)) ltext"},
      {") show (a\\b", 1, "($ \\) show \\(a\\\\b) ltext"},
      {std::string(130, '\\'), 1, "($ " + repeated("\\\\", 122) + ") ltext"},  // all escaped
  };
  begin();
  Records expected;
  for (const Case& c : cases) {
    // The limit applies before escaping: 122 of the 130 backslashes are kept and each is doubled,
    // giving 244 characters after the prefix, with no escape pair cut in half.
    line(0, 0, c.text, -1.0f, 10, 0, 0, c.prefix_flag);
    expected.insert(expected.end(), {"    0     0 m", c.record});
  }
  EXPECT_EQ(records(), expected);
}

TEST_F(TextBlock, FontEntriesArePaddedTo32Characters) {
  const char* names[] = {"/Helvetica",          "/Helvetica-Bold", "/Helvetica-BoldOblique",
                         "/Times-Roman",        "/Times-Bold",     "/Times-Italic",
                         "/Times-BoldItalic",   "/Courier",        "/Courier-Bold",
                         "/Courier-BoldOblique"};
  begin();
  Records expected;
  // Font indices start at 1, hence names[font - 1]. Each pass changes the font, so each must write
  // a font record although the size stays 12.
  for (int font = 1; font <= 10; ++font) {
    line(0, 0, "a", 12.0f, font);
    std::string entry = names[font - 1];
    entry.resize(23, ' ');
    expected.insert(expected.end(),
                    {entry + "findfont   50 scalefont setfont", "    0     0 m", "(a) ltext"});
  }
  EXPECT_EQ(records(), expected);
}

}  // namespace
