/*
 * Runs two tables of cases through the plotting code's blank-handling routines: CHKTITLE, which
 * edits a title in place, and STRLEN, which returns a length through its last argument. Both take
 * a pointer and an explicit length, and the cases concentrate on the ends of that range.
 */
#include <gtest/gtest.h>

#include <string>

#include "subs/plot/plot.h"

namespace {

TEST(Chktitle, MovesTheTitleLeftAndCutsTheExplanation) {
  struct Case {
    const char* what;
    std::string text;
    int length;  // of the part cleaned; characters beyond it must stay
    std::string expected;
  };
  // The title starts at character 151 and its marker at 199, both past 132, so a routine that
  // handled only the first 132 characters would fail.
  const std::string long_title = std::string(150, ' ') + std::string("Porosity") +
                                 std::string(40, ' ') + std::string("-Title") +
                                 std::string(100, ' ');
  // Counting from 1, a marker is found only if it starts at or before length - 5: in "abc -X la"
  // it starts at 5 with a limit of 4, and one more character raises the limit to 5. The cut then
  // blanks everything from the marker to the length.
  const Case cases[] = {
      {"leading blanks out, explanation blanked", "  Grade map    -Title of plot", 29,
       std::string("Grade map") + std::string(20, ' ')},
      {"marker starting after length - 5 is not seen", "abc -X la", 9, "abc -X la"},
      {"marker starting at length - 5 is", "abc -X lab", 10,
       std::string("abc") + std::string(7, ' ')},
      {"lower-case x is no marker", "Porosity -x label", 17, "Porosity -x label"},
      {"only the last position holds a character", "    Z", 5, "    Z"},
      {"moved, no search at length 5", "   Zq", 5, "Zq   "},
      {"length 1 changes nothing", " a", 1, " a"},
      {"the first marker in the text wins, whichever it is", "x -titl y -Y label", 18,
       std::string("x") + std::string(17, ' ')},
      {"-Y la", "Depth -Y label here", 19, std::string("Depth") + std::string(14, ' ')},
      {"-TITL", "Depth -TITLE here", 17, std::string("Depth") + std::string(12, ' ')},
      {"-Titl", "Depth -Title here", 17, std::string("Depth") + std::string(12, ' ')},
      {"-X la (searched after the move)", "   Depth -X label", 17,
       std::string("Depth") + std::string(12, ' ')},
      {"characters beyond the length stay", "  ab-titlXY", 9, "ab       XY"},
      {"a line longer than 132 characters", long_title, static_cast<int>(long_title.size()),
       std::string("Porosity") + std::string(long_title.size() - 8, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // CHKTITLE writes into this copy. Comparing the whole string also checks the characters beyond
    // the length, such as the XY that must stay put.
    std::string text = c.text;
    subs::CHKTITLE(text.data(), c.length);
    EXPECT_EQ(text, c.expected);
  }
}

TEST(Strlen, FindsTheLastCharacterThatIsNotABlank) {
  struct Case {
    // Each max_length stays within its literal, so no blank or character is read from beyond it. A
    // negative maximum comes back unchanged.
    const char* text;
    int max_length;
    int expected;
  };
  const Case cases[] = {
      {"abc  ", 5, 3}, {"     ", 5, 0}, {"abc", -2, -2}, {"abc\t", 4, 4},  // a tab is no blank
      {"abcde", 2, 2},                                                     // only the first max
      {"  a  ", 5, 3}, {"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + std::to_string(c.max_length));
    // Starts at a value no case expects, so a call that leaves length unset fails, even where the
    // answer is 0.
    int length = 12345;
    subs::STRLEN(c.text, c.max_length, length);
    EXPECT_EQ(length, c.expected);
  }
}

}  // namespace
