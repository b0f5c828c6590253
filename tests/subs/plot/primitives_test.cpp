/*
 * Checks the PostScript lines that the line, fill and text routines write to their output unit,
 * compared as whole strings. In the table tests a case usually calls begin(), which gives a fresh
 * file, the standard page and a known remembered width and font; then it draws, and records()
 * closes the unit and reads back what came after the marker. Drawing goes through the global
 * subs::plot_page, so a case that alters the page must do so after begin().
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "subs/plot/plot.h"
#include "tests/support/scratch_test.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

using Records = std::vector<std::string>;

struct Point {
  float x, y;
};

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Captures what the drawing routines write. Before each test the routines' memories are set to a
// width, font and size that no case uses, so the first width and font records of a case are
// always written. The memories belong to the file, so they are set in the file of records itself,
// ahead of a marker line; records() leaves out everything up to the marker.
class Primitives : public testsupport::ScratchTest {
 protected:
  static constexpr int unit = 41;

  void SetUp() override {
    ScratchTest::SetUp();
    begin();
  }

  // A known memory, the standard page and a new file for the records; a table's cases call it
  // each in turn.
  void begin() {
    // After records() the unit is already closed, so this call has to work on a closed unit too.
    textio::close(unit);
    // Must come before the priming calls below, since the page names the unit they write to. It
    // also undoes whatever the case before changed.
    subs::plot_page = page();
    file_ = folder_ / ("records" + std::to_string(++files_));
    textio::open_write(unit, file_.string());
    // The values matter to later cases: a line of width -1 finds that width remembered and writes
    // no width record, and text of size -1 in font 10 writes no font record. Tests that look only
    // at other records rely on this.
    line({}, -1.0f, 0);
    // The text must not be blank, since a blank text does not make its font the remembered one.
    text(0.0f, 0.0f, "x", -1.0f, 10);
    textio::write_record(unit, primed);
  }

  // x 0..10 onto 0..500 and y -5..5 onto 100..600, unscaled.
  static subs::PlotPage page() {
    subs::PlotPage p;
    p.output_unit = unit;
    p.page_scale = 1.0f;
    // Both axes give 50 page units per user unit. For example x = 3.333 becomes 166.65 and y = 0
    // becomes 100 + 5 * 50 = 350.
    p.page_xmin = 0.0f, p.page_xmax = 500.0f, p.user_xmin = 0.0f, p.user_xmax = 10.0f;
    p.page_ymin = 100.0f, p.page_ymax = 600.0f, p.user_ymin = -5.0f, p.user_ymax = 5.0f;
    return p;
  }

  static void split(const std::vector<Point>& points, std::vector<float>& x,
                    std::vector<float>& y) {
    for (const Point& p : points) x.push_back(p.x), y.push_back(p.y);
    x.push_back(0.0f), y.push_back(0.0f);  // a valid pointer for no points
  }
  // PSLINE; returns the dash index as the caller's variable holds it afterwards.
  static int line(const std::vector<Point>& points, float width, int dash) {
    std::vector<float> x, y;
    split(points, x, y);
    // Counted from points, so the extra zero that split() appends is not drawn.
    const int n = static_cast<int>(points.size());
    // dash is this helper's own copy; PSLINE may change it, and returning it shows the caller what
    // it became.
    subs::PSLINE(n, x.data(), y.data(), width, dash);
    return dash;
  }
  static void fill(const std::vector<Point>& points, float width, float gray) {
    std::vector<float> x, y;
    split(points, x, y);
    const int n = static_cast<int>(points.size());
    subs::PSFILL(n, x.data(), y.data(), width, gray);
  }
  // PSTEXT on text(1:len(text)); returns the caller's text as it is afterwards.
  static std::string text(float x, float y, std::string s, float size, int font, float angle = 0.0f,
                          int justification = 0) {
    const int n = static_cast<int>(s.size());
    // PSTEXT works directly in this copy of the text, with n as its length, and may trim and shift
    // it.
    subs::PSTEXT(x, y, n, s.data(), size, font, angle, justification);
    return s;
  }

  Records records() const {
    // Closing completes the file before it is read. Nothing more can be drawn into it, so a
    // further case needs begin() again.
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

const std::vector<Point> zigzag = {{0.0f, -5.0f}, {3.333f, 0.0f}, {10.0f, 5.0f}};
// The three points on the standard page: (0, -5) gives 0 100, (3.333, 0) gives 166 350 after
// cutting, and (10, 5) gives 500 600. Each number takes five characters.
const Records zigzag_path = {"    0   100 m", "  166   350 l", "  500   600 l"};

std::string repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

Records join(std::initializer_list<Records> parts) {
  Records all;
  for (const Records& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(Primitives, LineRecords) {
  struct Case {
    const char* what;
    std::function<void()> draw;
    Records expected;
  };
  const Case cases[] = {
      {"solid polyline", [] { line(zigzag, 0.5f, 0); },
       join({{" 0.500 setlinewidth", "n"}, zigzag_path, {"s"}})},
      {"an unchanged width is not written again",
       [] {
         line(zigzag, 0.5f, 0);
         line(zigzag, 0.5f, 0);
       },
       join({{" 0.500 setlinewidth", "n"}, zigzag_path, {"s", "n"}, zigzag_path, {"s"}})},
      {"dashed: the entry as 24 characters, then back to solid", [] { line(zigzag, 1.25f, 2); },
       join({{" 1.250 setlinewidth", "[13 14 13 20] 0 setdash "},
             {"n"},
             zigzag_path,
             {"s", "[] 0 setdash"}})},
      {"no points: every record but the path",
       [] { line({}, 2.0f, 3); },
       {" 2.000 setlinewidth", "[12 21 4 21] 0 setdash  ", "n", "s", "[] 0 setdash"}},
      {"a negative dash index draws solid",
       [] {
         line({{0.0f, 0.0f}}, 2.0f, -4);
       },
       {" 2.000 setlinewidth", "n", "    0   350 m", "s"}},
      {"PSFILL's width neither reads nor changes the remembered one",
       [] {
         line({}, 0.3f, 0);
         fill({}, 0.5f, 0.5f);
         line({}, 0.3f, 0);
       },
       {" 0.300 setlinewidth", "n", "s", " 0.500 setlinewidth", "n", "c gsave ", "0.50 setgray",
        "fill", "grestore s", "0.00 setgray", "n", "s"}},
      {"width divided by page_scale",
       [] {
         // Set inside the case and not before the loop, since begin() restores the page: 0.5 /
         // 0.25 gives the 2.000 expected.
         subs::plot_page.page_scale = 0.25f;
         line({}, 0.5f, 0);
       },
       {" 2.000 setlinewidth", "n", "s"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    c.draw();
    EXPECT_EQ(records(), c.expected);
  }
}

TEST_F(Primitives, DashIndexAboveTenIsLimitedInTheCallersVariable) {
  struct Case {
    int dash;
    int after;
    std::string entry;
  };
  const Case cases[] = {
      {1, 1, "[40 20] 0 setdash"},   {4, 4, "[10 10] 0 setdash"},   {7, 7, "[40 40] 0 setdash"},
      {10, 10, "[50 50] 0 setdash"}, {12, 10, "[50 50] 0 setdash"}, {0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dash);
    // All cases go into one file, in order, so the records are compared once after the loop. Width
    // -1 matches the primed one and adds no record. Index 12 comes back as 10 and draws with entry
    // 10.
    EXPECT_EQ(line({}, -1.0f, c.dash), c.after);
  }
  Records expected;
  for (const Case& c : cases) {
    if (c.entry.empty()) {
      expected.insert(expected.end(), {"n", "s"});
    } else {
      expected.insert(expected.end(), {padded(c.entry, 24), "n", "s", "[] 0 setdash"});
    }
  }
  EXPECT_EQ(records(), expected);
}

TEST_F(Primitives, FillRecords) {
  struct Case {
    const char* what;
    float width, gray;
    Records expected;
  };
  // The two forms end differently. At widths 0 and 0.0001 the path is closed and filled, and the
  // grey is reset with 0.0. At width 2 the fill stands between gsave and grestore, because fill
  // uses up the path and the stroke still needs it; the reset is then 0.00.
  const Case cases[] = {
      {"fill only", 0.0f, 0.5f,
       join({{" 0.000 setlinewidth", "n"},
             zigzag_path,
             {"c", "0.50 setgray", "fill", "0.0 setgray"}})},
      {"width at the threshold still fills only", 0.0001f, 0.25f,
       join({{" 0.000 setlinewidth", "n"},
             zigzag_path,
             {"c", "0.25 setgray", "fill", "0.0 setgray"}})},
      {"fill and outline, the grey written as given", 2.0f, 1.5f,
       join({{" 2.000 setlinewidth", "n"},
             zigzag_path,
             {"c gsave ", "1.50 setgray", "fill", "grestore s", "0.00 setgray"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    fill(zigzag, c.width, c.gray);
    fill(zigzag, c.width, c.gray);  // the width record is written every time
    EXPECT_EQ(records(), join({c.expected, c.expected}));
  }
}

// One point through PSLINE shows the conversion of both coordinates in the move record.
TEST_F(Primitives, CoordinatesAreCutTowardZeroAndOverflowAsAsterisks) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float scale;
    float user_xmax, page_xmax;
    Point p;
    std::string move;
  };
  // -20.5 * 50 = -1025 still fits five characters, while 2000 * 50 = 100000 does not. With an
  // empty user range the factor is 500 / 0, infinite: at the range's end 0 times infinity is NaN,
  // off it the product is infinite, and neither has an integer value.
  const Case cases[] = {
      {"166.65 cut", 1.0f, 10.0f, 500.0f, {3.333f, 0.0f}, "  166   350 m"},
      {"-0.05 cut to 0", 1.0f, 10.0f, 500.0f, {-0.001f, -5.0f}, "    0   100 m"},
      {"extrapolated, negative", 1.0f, 10.0f, 500.0f, {-20.5f, -7.0f}, "-1025     0 m"},
      {"divided by page_scale", 0.5f, 10.0f, 500.0f, {3.333f, 0.0f}, "  333   700 m"},
      // 3.75 * float(100 / 3) is 124.99999 in float; 3.75 * 100 / 3, like the exact value, is 125.
      {"the factor is formed first, in float", 1.0f, 3.0f, 100.0f, {3.75f, 0.0f}, "  124   350 m"},
      {"too wide for I5", 1.0f, 10.0f, 500.0f, {2000.0f, -2005.0f}, "***** ***** m"},
      {"beyond int", 1.0f, 10.0f, 500.0f, {1.0e30f, -1.0e30f}, "***** ***** m"},
      {"not finite", 1.0f, 10.0f, 500.0f, {inf, std::nanf("")}, "***** ***** m"},
      {"empty user range, at its end", 1.0f, 0.0f, 500.0f, {0.0f, 0.0f}, "*****   350 m"},
      {"empty user range, off it", 1.0f, 0.0f, 500.0f, {1.0f, 0.0f}, "*****   350 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    subs::plot_page.page_scale = c.scale;
    subs::plot_page.user_xmax = c.user_xmax;
    subs::plot_page.page_xmax = c.page_xmax;
    line({c.p}, -1.0f, 0);
    EXPECT_EQ(records(), (Records{"n", c.move, "s"}));
  }
}

TEST_F(Primitives, SmallPageScaleIsCorrectedByLineAndFillOnly) {
  for (bool by_fill : {false, true}) {
    SCOPED_TRACE(by_fill ? "PSFILL" : "PSLINE");
    begin();
    subs::plot_page.page_scale = 0.005f;
    // Before the correction PSTEXT divides by the tiny scale as it stands.
    text(0.0f, -5.0f, "a", 12.0f, 1);
    EXPECT_EQ(subs::plot_page.page_scale, 0.005f);
    if (by_fill) {
      fill({}, 0.0f, 0.0f);
    } else {
      line({}, 0.5f, 0);
    }
    EXPECT_EQ(subs::plot_page.page_scale, 1.0f);
    text(0.0f, -5.0f, "b", 24.0f, 1);
    const Records r = records();
    // The size is unsigned, so with fewer than three records r.size() - 3 would wrap round and
    // index far outside.
    ASSERT_GE(r.size(), 3u);
    // The font entry takes the first 32 characters, so the size starts at offset 32: 12 / 0.005 =
    // 2400. In the same way y is 100 / 0.005 = 20000.
    EXPECT_EQ(r[0].substr(32), "2400 scalefont setfont");
    EXPECT_EQ(r[1], "    0 20000 m");
    // Counted from the end, because PSLINE and PSFILL write different numbers of records in
    // between.
    EXPECT_EQ(r[r.size() - 3], "/NimbusSanL-Regu       findfont   24 scalefont setfont");
    EXPECT_EQ(r[r.size() - 2], "    0   100 m");
  }
}

TEST_F(Primitives, TextRecords) {
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    std::function<void()> draw;
    Records expected;
  };
  // The name padded to 23 characters plus findfont and a blank make 32; the size follows in four
  // characters.
  const std::string regu = "/NimbusSanL-Regu       findfont ";
  // Justification 1 gives ctext and 2 gives rtext; 0, 7 and -1 all give ltext. A rotated text
  // moves the origin to its point, turns, draws at 0 0, then undoes the turn before the shift. The
  // undoing must run in reverse order, or the origin would not come back to where it was.
  const Case cases[] = {
      {"font record, move, centred text",
       [] { text(3.333f, 0.0f, "Porosity", 12.0f, 1, 0.0f, 1); },
       {regu + "  12 scalefont setfont", "  166   350 m", "(Porosity) ctext"}},
      {"same font and size: one font record; other justifications",
       [] {
         text(0.0f, -5.0f, "a", 12.0f, 3, 0.0f, 2);
         text(0.0f, -5.0f, "b", 12.0f, 3, 0.0f, 7);
         text(0.0f, -5.0f, "c", 12.0f, 3, 0.0f, -1);
       },
       {"/NimbusSanL-BoldItal   findfont   12 scalefont setfont", "    0   100 m", "(a) rtext",
        "    0   100 m", "(b) ltext", "    0   100 m", "(c) ltext"}},
      {"12.0 then 12.4: the sizes differ as reals, both cut to 12",
       [] {
         // The memory keeps the uncut size, so 12.4 counts as new although the record it writes is
         // the same.
         text(0.0f, -5.0f, "a", 12.0f, 1);
         text(0.0f, -5.0f, "b", 12.4f, 1);
       },
       {regu + "  12 scalefont setfont", "    0   100 m", "(a) ltext",
        regu + "  12 scalefont setfont", "    0   100 m", "(b) ltext"}},
      {"a new font alone writes the record",
       [] {
         text(0.0f, -5.0f, "a", 12.0f, 1);
         text(0.0f, -5.0f, "b", 12.0f, 10);
       },
       {regu + "  12 scalefont setfont", "    0   100 m", "(a) ltext",
        "/Courier-BoldOblique   findfont   12 scalefont setfont", "    0   100 m", "(b) ltext"}},
      {"an all-blank text writes nothing, and its font stays pending",
       [] {
         text(0.0f, -5.0f, "    ", 12.0f, 2);
         text(0.0f, -5.0f, "", 12.0f, 2);
         text(0.0f, -5.0f, "a", 12.0f, 2);
       },
       {"/NimbusSanL-Bold       findfont   12 scalefont setfont", "    0   100 m", "(a) ltext"}},
      {"a font index outside 1..10 writes no font record and is not remembered",
       [] {
         text(0.0f, -5.0f, "a", 12.0f, 4);
         text(0.0f, -5.0f, "b", 12.0f, 0);
         // Neither index 11 nor size 30 is remembered, so the last text, font 4 at 12, still
         // matches the first and writes no font record.
         text(0.0f, -5.0f, "c", 30.0f, 11);
         text(0.0f, -5.0f, "d", 12.0f, 4);
       },
       {"/Times-Roman           findfont   12 scalefont setfont", "    0   100 m", "(a) ltext",
        "    0   100 m", "(b) ltext", "    0   100 m", "(c) ltext", "    0   100 m", "(d) ltext"}},
      {"rotated about the point and back",
       [] { text(3.333f, 0.0f, "R", 12.0f, 1, 90.7f, 2); },
       {regu + "  12 scalefont setfont", "  166   350 translate", "   90 rotate", "    0     0 m",
        "(R) rtext", "  -90 rotate", " -166  -350 translate"}},
      {"a negative angle is cut toward zero",
       [] { text(0.0f, -5.0f, "R", 12.0f, 1, -45.9f); },
       {regu + "  12 scalefont setfont", "    0   100 translate", "  -45 rotate", "    0     0 m",
        "(R) ltext", "   45 rotate", "    0  -100 translate"}},
      {"only 0.0 exactly is upright: 0.5 rotates by 0",
       [] { text(0.0f, -5.0f, "R", 12.0f, 1, 0.5f); },
       {regu + "  12 scalefont setfont", "    0   100 translate", "    0 rotate", "    0     0 m",
        "(R) ltext", "    0 rotate", "    0  -100 translate"}},
      {"an angle, a size and a point without an integer value give asterisks",
       [=] { text(2000.0f, 0.0f, "R", nan, 1, 3.0e9f); },
       {regu + "**** scalefont setfont", "*****   350 translate", "***** rotate", "    0     0 m",
        "(R) ltext", "***** rotate", "*****  -350 translate"}},
      {"an angle whose negation does not fit int",
       [] { text(0.0f, -5.0f, "R", 12.0f, 1, -2147483648.0f); },
       {regu + "  12 scalefont setfont", "    0   100 translate", "***** rotate", "    0     0 m",
        "(R) ltext", "***** rotate", "    0  -100 translate"}},
      {"page_scale 0 is used as it is",
       [] {
         // 12 / 0 and 100 / 0 are infinite and x is 0 / 0, which is NaN, so all three numbers turn
         // to asterisks.
         subs::plot_page.page_scale = 0.0f;
         text(0.0f, -5.0f, "z", 12.0f, 1);
       },
       {regu + "**** scalefont setfont", "***** ***** m", "(z) ltext"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    begin();
    c.draw();
    EXPECT_EQ(records(), c.expected);
  }
}

TEST_F(Primitives, TextIsTrimmedAndShiftedInPlace) {
  struct Case {
    std::string text;
    std::string after;
    std::string record;
  };
  // Leading blanks go as if the text moved left one place at a time while its last character
  // stayed: "  abcd" becomes " abcdd" and then "abcddd", of which only the trimmed four characters
  // are written. Trailing blanks are left out of the record but stay in the caller's text. Of the
  // 130 letters 124 are written, and the caller's text keeps them all.
  const Case cases[] = {
      {"  abcd", "abcddd", "(abcd) ltext"},
      {"abcd  ", "abcd  ", "(abcd) ltext"},
      {" a b ", "a b  ", "(a b) ltext"},
      {"   ", "   ", ""},
      {std::string(130, 'a'), std::string(130, 'a'),
       std::string("(") + std::string(124, 'a') + ") ltext"},
  };
  Records expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Size -1 and font 10 are the primed ones, so no font record comes between; a blank text,
    // marked by an empty record, adds nothing at all.
    EXPECT_EQ(text(0.0f, -5.0f, c.text, -1.0f, 10), c.after);
    if (!c.record.empty()) expected.insert(expected.end(), {"    0   100 m", c.record});
  }
  EXPECT_EQ(records(), expected);
}

// Titles with a parenthesis, such as "Porosity (%)", ended the PostScript string early; the rest
// of the title then ran as PostScript, which broke the page or ran whatever the title said.
TEST_F(Primitives, ParenthesesAndBackslashesInTextAreEscaped) {
  struct Case {
    std::string text;
    std::string record;
  };
  // The limit of 124 counts characters before escaping: 130 parentheses give 124 escaped ones, 248
  // characters between the outer brackets.
  const Case cases[] = {
      {"Porosity (%)", "(Porosity \\(%\\)) ltext"},
      {") show (", "(\\) show \\() ltext"},
      {"C:\\data", "(C:\\\\data) ltext"},
      {std::string(130, ')'),
       std::string("(") + repeated("\\)", 124) + ") ltext"},  // all 124 escaped
  };
  Records expected;
  for (const Case& c : cases) {
    text(0.0f, -5.0f, c.text, -1.0f, 10);
    expected.insert(expected.end(), {"    0   100 m", c.record});
  }
  EXPECT_EQ(records(), expected);
}

TEST_F(Primitives, FontEntriesArePaddedTo32Characters) {
  // In the order of the font index, which starts at 1.
  const char* names[] = {"/NimbusSanL-Regu",    "/NimbusSanL-Bold", "/NimbusSanL-BoldItal",
                         "/Times-Roman",        "/Times-Bold",      "/Times-Italic",
                         "/Times-BoldItalic",   "/Courier",         "/Courier-Bold",
                         "/Courier-BoldOblique"};
  Records expected;
  for (int font = 1; font <= 10; ++font) {
    // Each font differs from the one before, so every call writes a font record. Font 1 also
    // differs from the primed font 10.
    text(0.0f, -5.0f, "a", 12.0f, font);
    expected.push_back(padded(names[font - 1], 23) + "findfont   12 scalefont setfont");
    expected.insert(expected.end(), {"    0   100 m", "(a) ltext"});
  }
  EXPECT_EQ(records(), expected);
}

}  // namespace
