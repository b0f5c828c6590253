/*
 * Checks that CHKNAM cuts a blank-padded field down to the name at its start by overwriting the
 * rest with blanks in place. Each case goes through a helper that runs it on a copy and returns
 * the whole field, so the comparison covers the blanks behind the name as well. One table uses
 * long padded fields, the other short ones whose length may end before the field does.
 */
#include <gtest/gtest.h>

#include <string>

#include "subs/names/names.h"

namespace {

// Text longer than length would be cut, not kept whole.
std::string padded(std::string text, std::size_t length) {
  text.resize(length, ' ');
  return text;
}

// The length must not exceed the field's size, since CHKNAM sees only a pointer and this number.
std::string chknam(std::string field, int length) {
  subs::CHKNAM(field.data(), length);
  return field;
}

TEST(Chknam, TrimsNamesAsReadFromWholeLines) {
  struct Case {
    const char* what;
    std::string field;
    std::string expected;
  };
  const std::size_t L = 512;
  const Case cases[] = {
      {"table file line of the blank parameter file",
       padded("kolbix.var                   -file for variogram output", L),
       padded("kolbix.var", L)},
      {"single blank, then the comment: cut at the minus sign",
       padded("kolbix.var -file for variogram output", L), padded("kolbix.var", L)},
      {"comment straight after the name", padded("kolbix.var-file for output", L),
       padded("kolbix.var", L)},
      {"backslash followed by fi inside a path", padded("C:\\data\\files\\out.var", L),
       padded("C:\\data", L)},
      {"minus fi inside the name is a marker too", padded("my-file.var", L), padded("my", L)},
      {"a capital FI is no marker", padded("my-FILE.var", L), padded("my-FILE.var", L)},
      {"one blank inside is kept", padded("my table.var", L), padded("my table.var", L)},
      {"two blanks inside cut at the first", padded("my  table.var", L), padded("my", L)},
      {"all blanks stay blanks", padded("", L), padded("", L)},
      {"one leading blank is kept", padded(" out.var", L), padded(" out.var", L)},
      {"two leading blanks blank everything", padded("  out.var", L), padded("", L)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(chknam(c.field, static_cast<int>(L)), c.expected);
  }
}

TEST(Chknam, TouchesOnlyTheFirstLengthCharacters) {
  struct Case {
    std::string field;
    int length;
    std::string expected;
  };
  // In the last case the pair at 3..4 blanks 3 to 5: the c at 5 goes, while the d at 6 stays.
  const Case cases[] = {
      {"x  y-fi", 1, "x  y-fi"},  // L = 1: no step can act
      {"   ", 1, "   "},
      {"a  b", 2, "a  b"},        // L = 2: the pair at 2..3 lies beyond the length
      {"a  bc", 4, "a   c"},      // the pair at 2..3 blanks 2 to L only
      {"-fi", 2, "-fi"},          // markers need L >= 3
      {"ab-fi", 4, "ab-fi"},      // the marker does not fit in the first four characters
      {"ab-fiXX", 5, "ab   XX"},  // cut to L, not beyond
      {"ab  cd  ", 5, "ab   d  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field + " / " + std::to_string(c.length));
    EXPECT_EQ(chknam(c.field, c.length), c.expected);
  }
}

}  // namespace
