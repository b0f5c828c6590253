// The table file end to end. The fixture data/kolbix.var is the table of the blank parameter file;
// its lines were checked by hand against the model (nugget 0.2, two spherical structures of 0.4
// with range 10 along north and 5 along east):
//   direction 1, lag 1 and the near-origin line: distance 0, variogram 0, covariance 1, correlation
//   1; lag 2 at 0.5 north: r = 0.05, covariance 0.8 (1 - 1.5 r + 0.5 r^3) = 0.74005; lag 21 at 10,
//   the range: variogram 1, covariance 0; lag 41 at 20 is the last line; direction 2, lag 6 at 2.5
//   east counts as 5: r = 0.5, covariance 0.25; lag 11 at 5 reaches the range.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "api/direction.h"
#include "subs/cova/cova.h"
#include "tests/tool/kolbix_run.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix_test {
namespace {

using namespace std::string_literals;

// Puts the text together in the order the program reads it: START, the table file name, the
// directions, the model. `directions` has to bring its own count line and end with a newline,
// because the model follows directly: "1 3\n0 0 1\n" is one direction with 3 lags, at azimuth 0,
// dip 0 and lag distance 1.
std::string model_file(
    const std::string& name, const std::string& directions,
    const std::string& model = "2 0.2\n1 0.4 0 0 0\n10 5 10\n1 0.4 0 0 0\n10 5 10\n") {
  return "START\n" + name + "\n" + directions + model;
}

// The layout of a lag line of the table file.
const textio::Layout lag_line_layout("1X, I3, 1X, F9.3, 1X, F12.5, 1X, I6, 4(1X, F12.5)");

using Table = KolbixTest;

TEST_F(Table, BlankModelFixture) {
  const std::vector<std::string> lines = lines_of(read_file(test_data("kolbix.var")));
  ASSERT_EQ(lines.size(), 86u);  // per direction the header and 40 + 2 lag lines
  EXPECT_EQ(lines[0], "Model Variogram for Direction:  1");
  EXPECT_EQ(lines[1], "   1     0.000      0.00000      2      1.00000      1.00000");
  // With a direction's header at index h, lag 1 stands at h + 1, the near-origin line at h + 2,
  // and lag n from 2 on at h + n + 1. So lag 21 of direction 1 is at 22, and lag 6 of direction 2,
  // whose header is at 43, is at 50.
  EXPECT_EQ(lines[2], lines[1]);  // the near-origin point counts as zero separation
  EXPECT_EQ(lines[3], "   2     0.500      0.25995      2      0.74005      0.74005");
  EXPECT_EQ(lines[22], "  21    10.000      1.00000      2      0.00000      0.00000");
  EXPECT_EQ(lines[42], "  41    20.000      1.00000      2      0.00000      0.00000");
  EXPECT_EQ(lines[43], "Model Variogram for Direction:  2");
  EXPECT_EQ(lines[50], "   6     2.500      0.75000      2      0.25000      0.25000");
  EXPECT_EQ(lines[55], "  11     5.000      1.00000      2      0.00000      0.00000");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0 && i != 43) {
      // A lag line is 4 + 10 + 13 + 7 characters up to the integer, then two reals of 13 each with
      // their blank: 60. The two headers are shorter and are skipped.
      EXPECT_EQ(lines[i].size(), 60u) << i;
    }
  }
}

// Runs the program once per case and compares chosen lines by their beginnings, so a case can pin
// down just the lag number and distance, or the whole line. The line count is checked too, which
// catches extra or lost lines that the chosen ones would not show.
TEST_F(Table, LinesForChosenDirections) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<std::pair<std::size_t, std::string>> expected_lines;  // line number from 0, text
    std::size_t expected_count;
  };
  // A direction gives 1 + nlag + 2 lines, so 1000 lags give 1003, while nlag -5 leaves the header
  // alone. In the first case the near-origin point lies 0.0001 of the lag away, at 0.01: r = 0.001
  // of the range 10, covariance 0.8 (1 - 0.0015) = 0.7988, and the nugget 0.2 goes to the
  // variogram, 0.2012. In the last case 200000.000 needs ten characters where the distance field
  // has nine.
  const Case cases[] = {
      {"a lag of 100: the near-origin point lies outside the zero-separation threshold",
       model_file("t.var", "1 1\n0 0 100\n"),
       {{1, "   1     0.000      0.00000      1      1.00000      1.00000"},
        {2, "   1     0.000      0.20120      1      0.79880      0.79880"},
        {3, "   2   100.000      1.00000      1      0.00000      0.00000"}},
       4},
      {"a lag of 0.1 accumulated in 32-bit reals: lag 40 at 3.8999984 shows 3.900",
       model_file("t.var", "1 40\n0 0 0.1\n"),
       {{41, "  40     3.900"}},
       43},
      {"azimuth 0, dip 0, lag 1, 3 lags: distances 0, 0, 1, 2, 3",
       model_file("t.var", "1 3\n0 0 1\n"),
       {{1, "   1     0.000"},
        {2, "   1     0.000"},
        {3, "   2     1.000"},
        {4, "   3     2.000"},
        {5, "   4     3.000"}},
       6},
      {"dip 90 points along the vertical axis, whose range is 20 here: 5 counts as 2.5",
       model_file("t.var", "1 1\n0 90 5\n", "1 0.2\n1 0.8 0 0 0\n10 10 20\n"),
       {{3, "   2     5.000      0.49375      1      0.50625      0.50625"}},
       4},
      {"nlag 0: the header and two lines at distance 0",
       model_file("t.var", "2 0\n0 0 1\n90 0 1\n"),
       {{0, "Model Variogram for Direction:  1"},
        {1, "   1     0.000"},
        {2, "   1     0.000"},
        {3, "Model Variogram for Direction:  2"}},
       6},
      {"nlag below 0: headers only",
       model_file("t.var", "2 -5\n0 0 1\n90 0 1\n"),
       {{0, "Model Variogram for Direction:  1"}, {1, "Model Variogram for Direction:  2"}},
       2},
      {"lag numbers from 1000 on show asterisks",
       model_file("t.var", "1 1000\n0 0 1\n"),
       {{1000, " 999   998.000"}, {1001, " ***   999.000"}, {1002, " ***  1000.000"}},
       1003},
      {"a covariance of 0 at the origin: the correlation is not a number",
       model_file("t.var", "1 1\n0 0 1\n", "1 0\n1 0 0 0 0\n10 10 10\n"),
       {{1, "   1     0.000      0.00000      1      0.00000          NaN"},
        {3, "   2     1.000      0.00000      1      0.00000          NaN"}},
       4},
      {"values too wide show asterisks",
       model_file("t.var", "1 1\n0 0 200000\n", "1 0\n4 1 0 0 0\n2 1 1\n"),
       {{3, "   2 ********* ************      1 ************ ************"}},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table of the case before must not be there to be read in place of one that this run
    // failed to write.
    fs::remove(path("t.var"));
    put("model.par", c.file);
    const Outcome r = run({"model.par"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(get("t.var"));
    EXPECT_EQ(lines.size(), c.expected_count);
    for (const auto& [number, text] : c.expected_lines) {
      // Stops before the index is used on a table that is too short. Being an ASSERT, it also ends
      // the remaining cases.
      ASSERT_LT(number, lines.size());
      EXPECT_EQ(lines[number].substr(0, text.size()), text) << "line " << number;
    }
  }
}

// The table writer makes its lag line field by field, at the columns of the layout of the table
// file; written through that layout, every kind of value must give the same line.
TEST_F(Table, LagLineWriterMatchesTheLayout) {
  // The fixed seed gives the same 200000 lines on each run, so a line number in a failure can be
  // looked up again.
  std::mt19937_64 random(20240613);
  auto below = [&](std::uint64_t n) { return static_cast<int>(random() % n); };
  // Values at the edges of the fields. As a 32-bit real 999999.99999f is 1000000, which with five
  // decimals takes 13 characters in a field of 12; 99999.9995f becomes 100000, too wide for F9.3.
  // The small negative ones round to zero digits, where the two writers must agree on the sign.
  const float specials[] = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            99999.9995f,
                            99999.999f,
                            999999.99999f,
                            -99999.999995f,
                            -0.0000049f,
                            -0.0004f};
  // A quarter of the draws are raw bit patterns, a quarter come from the special values, and half
  // have a random exponent and fraction. That last half keeps many values within the fields'
  // widths, where the digits and their rounding are compared and not just asterisks.
  auto real = [&]() -> float {
    switch (below(4)) {
      case 0:  // any bit pattern
        return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
      case 1:
        return specials[below(std::size(specials))];
      default: {  // magnitudes from 2^-20 to 2^24, either sign
        const float v = std::ldexp(1.0f + static_cast<float>(random() & 0xffffff) / 16777216.0f,
                                   below(45) - 20);
        return (random() & 1) != 0 ? -v : v;
      }
    }
  };
  // A quarter of the draws are any 32-bit integer. The others first pick a power of ten from 1 to
  // 10^8 as the bound, so short and long numbers are both frequent; a bound of 1 gives 0, and the
  // modulus is never 0.
  auto integer = [&]() -> int {
    if (below(4) == 0) return static_cast<int>(static_cast<std::uint32_t>(random()));
    const int v = static_cast<int>(random() % static_cast<std::uint64_t>(std::pow(10, below(9))));
    return below(8) == 0 ? -v : v;
  };

  // The table file itself is on unit 2, as its error messages show, so the comparison file needs
  // another number while both are open.
  constexpr int layout_unit = 9;
  kolbix::open_table(path("writer.var").string());
  textio::open_write(layout_unit, path("layout.var").string());
  for (int line = 0; line < 200000; ++line) {
    // The values are drawn into variables first, in a fixed order, so that both writers get the
    // same ones.
    const int lag = integer(), ndir = integer();
    const float distance = real(), variogram = real(), covariance = real(), correlation = real();
    kolbix::write_lag_line(lag, distance, variogram, ndir, covariance, correlation);
    textio::write(layout_unit, lag_line_layout,
                  {lag, distance, variogram, ndir, covariance, correlation});
  }
  // Both files are closed before they are read back, so that no line is still waiting in a buffer.
  kolbix::close_table();
  textio::close(layout_unit);

  const std::vector<std::string> written = lines_of(get("writer.var"));
  const std::vector<std::string> expected = lines_of(get("layout.var"));
  ASSERT_EQ(written.size(), expected.size());
  int differing = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    // The count goes up for each line that differs, but just the first five are printed; a
    // systematic difference would otherwise fill the log with up to 200000 messages. The
    // comparison is of text, so NaN needs no special treatment.
    if (written[i] != expected[i] && ++differing <= 5) {
      ADD_FAILURE() << "line " << i << ": '" << written[i] << "', layout '" << expected[i] << "'";
    }
  }
  EXPECT_EQ(differing, 0);
}

// With nlag 0 a direction takes three lines, which puts the header of direction d at 3 (d - 1).
// The number field of the header is two wide: 99 still fits, 100 does not.
TEST_F(Table, DirectionHundredShowsAsterisks) {
  std::string directions = "100 0\n";
  for (int d = 0; d < 100; ++d) directions += "0 0 1\n";
  put("model.par", model_file("t.var", directions));
  const Outcome r = run({"model.par"});
  ASSERT_EQ(r.status, 0);
  const std::vector<std::string> lines = lines_of(get("t.var"));
  ASSERT_EQ(lines.size(), 300u);
  EXPECT_EQ(lines[3 * 98], "Model Variogram for Direction: 99");
  EXPECT_EQ(lines[3 * 99], "Model Variogram for Direction: **");
}

// Without a direction there is no header and so no first record, and it is the first record that
// cuts an existing file.
TEST_F(Table, NoDirectionsLeaveAnExistingTableUnchanged) {
  put("t.var", "former table\n");
  put("model.par", model_file("t.var", "0 40\n"));
  const Outcome r = run({"model.par"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(get("t.var"), "former table\n");
}

TEST_F(Table, ExistingTableIsCutToTheNewOne) {
  // Far longer than the new table and without a newline: if the old text were merely overwritten
  // at its start, the rest of it would show up as a fourth line.
  put("t.var", std::string(100000, 'x'));
  put("model.par", model_file("t.var", "1 0\n0 0 1\n"));
  ASSERT_EQ(run({"model.par"}).status, 0);
  EXPECT_EQ(lines_of(get("t.var")).size(), 3u);
}

TEST_F(Table, TableFileThatCannotBeWritten) {
  struct Case {
    const char* what;
    std::string name;
    std::string expected_err;
  };
  // /dev/full can be opened and fails on writing, hence code 26 where the others give 25. The s
  // suffix keeps the characters after the NUL, which a plain literal would lose; the message shows
  // the name up to the NUL. The relative names appear in the messages with the test folder in
  // front.
  const Case cases[] = {
      {"no such folder", "missing/t.var",
       "fatal (25): cannot open file, unit 2, file " + path("missing/t.var").string() +
           ": No such file or directory\n"},
      {"a full disk", "/dev/full",
       "fatal (26): write failed, unit 2, file /dev/full: No space left on device\n"},
      {"a folder", "sub",
       "fatal (25): cannot open file, unit 2, file " + path("sub").string() + ": Is a directory\n"},
      {"a NUL byte in the name", "out\0.var"s,
       "fatal (25): cannot open file, unit 2, file " + path("out").string() +
           ": the name holds a NUL character\n"},
      {"a name line of ten million letters: its first 512 are too long a name",
       std::string(10'000'000, 'x'),
       "fatal (25): cannot open file, unit 2, file " + path(std::string(512, 'x')).string() +
           ": File name too long\n"},
  };
  // The folder has to exist before the run, or the name "sub" would simply create a new table
  // file.
  fs::create_directories(path("sub"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("model.par", model_file(c.name, "1 10\n0 0 1\n"));
    const Outcome r = run({"model.par"});
    EXPECT_EQ(r.err, c.expected_err);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out.find("Finished"), std::string::npos);
  }
}

// The table file is opened only once the parameters passed, and cut only at its first record.
TEST_F(Table, ExistingTableSurvivesARunThatEndsEarly) {
  struct Case {
    const char* what;
    std::string model;
    int expected_status;
  };
  // A read error and a refused model end with status 0, a file that ends too soon with status 2.
  // The status alone therefore does not tell whether a table was made, which is why "Finished" and
  // the old content are checked as well.
  const Case cases[] = {
      {"a read error", "2 0.2\n1 0.4 0 0 zero\n", 0},
      {"an invalid power structure", "1 0\n4 1 0 0 0\n3 1 1\n", 0},
      {"no structure", "0 0.2\n", 0},
      {"the file ends inside a structure", "1 0.2\n1 0.8 0 0 0\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("t.var", "former table\n");
    put("model.par", model_file("t.var", "1 10\n0 0 1\n", c.model));
    const Outcome r = run({"model.par"});
    EXPECT_EQ(r.status, c.expected_status);
    EXPECT_EQ(r.out.find("Finished"), std::string::npos);
    EXPECT_EQ(get("t.var"), "former table\n");
  }
}

TEST_F(Table, TableFileThatIsTheParameterFileIsRefused) {
  fs::create_directories(path("sub"));
  // Four spellings of one file, among them a symbolic link and a path through a subfolder:
  // comparing the names as text would find just the first.
  for (const char* name : {"model.par", "./model.par", "sub/../model.par", "link.par"}) {
    SCOPED_TRACE(name);
    const std::string file = model_file(name, "1 10\n0 0 1\n");
    put("model.par", file);
    // create_symlink fails when the name is already taken, so the link from the round before has
    // to go first.
    fs::remove(path("link.par"));
    fs::create_symlink("model.par", path("link.par"));
    const Outcome r = run({"model.par"});
    EXPECT_EQ(r.err,
              " ERROR - the output file is the parameter file itself: choose another name\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("model.par"), file);
  }
}

// "kolbix model.par > t.var" with the table named t.var gave status 0 and a table whose first
// lines the console text, flushed last, had overwritten. Such a table file is now refused.
TEST_F(Table, TableFileThatIsTheConsoleIsRefused) {
  struct Case {
    const char* what;
    std::string name;
    fs::path stdout_file;
  };
  const Case cases[] = {
      {"the file standard output goes to", "t.var", path("t.var")},
      {"standard output by its device name", "/dev/stdout", path("console.txt")},
      {"the file the error output goes to", ".stderr", path("console.txt")},
  };
  const std::string refusal =
      " ERROR - the output file is where the console output goes: choose another name\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(c.stdout_file);
    put("model.par", model_file(c.name, "1 10\n0 0 1\n"));
    const Outcome r = run({"model.par"}, "", c.stdout_file);
    EXPECT_EQ(r.err, refusal);
    EXPECT_EQ(r.status, 0);
    const std::string console = read_file(c.stdout_file);
    EXPECT_EQ(console.find("Model Variogram"), std::string::npos);
    // The console text must still begin with the program's usual first lines, which shows that the
    // refused table did not cut or overwrite it.
    EXPECT_EQ(console.substr(0, start_lines.size()), start_lines);
  }
  // A device keeps no text that one writer could overwrite for another.
  put("model.par", model_file("/dev/null", "1 10\n0 0 1\n"));
  const Outcome r = run({"model.par"}, "", "/dev/null");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The lag table evaluates through subs::Model, which refuses some models that the tool accepts
// (types outside 1 to 5, ranges of 0 or less, negative contributions, an infinite sill); those
// must still be tabulated exactly as COVA3 gives them. The expected table is built here from SETROT and COVA3 directly.
TEST_F(Table, ModelsTheInterfaceRefusesAreTabulatedByTheRoutines) {
  // The fields stand in the order of the parameter file; its other two angles are written as 0
  // below.
  struct Structure {
    int it;
    float cc, ang1, a_hmax, a_hmin, a_vert;
  };
  struct Case {
    const char* what;
    std::vector<Structure> structures;
  };
  const Case cases[] = {
      {"a type outside 1 to 5 beside a spherical one",
       {{7, 0.3f, 0, 10, 10, 10}, {1, 0.5f, 30, 8, 4, 8}}},
      {"a spherical range of 0", {{1, 0.4f, 0, 0, 5, 10}, {2, 0.4f, 0, 12, 6, 12}}},
      {"a negative minor range", {{3, 0.6f, 45, 9, -3, 9}}},
      {"a minor range of 0", {{5, 0.2f, 0, 6, 0, 6}, {1, 0.5f, 0, 10, 10, 10}}},
      {"a negative contribution", {{1, -0.3f, 0, 10, 10, 10}, {2, 0.5f, 30, 8, 4, 8}}},
      {"a sill that overflows", {{1, 3e38f, 0, 10, 10, 10}, {2, 3e38f, 30, 8, 4, 8}}},
  };
  // These repeat numbers that stand as text in the parameter file below ("0.1" and "0.75"); change
  // both together.
  const float c0 = 0.1f;
  const float azimuths[] = {0.0f, 60.0f};
  const int nlag = 12;
  const float lag = 0.75f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int nst = static_cast<int>(c.structures.size());
    std::string text = "START\nt.var\n2 " + std::to_string(nlag) + "\n";
    for (float azimuth : azimuths) text += std::to_string(azimuth) + " 0 0.75\n";
    text += std::to_string(nst) + " 0.1\n";
    int it[kolbix::max_structures] = {};
    float cc[kolbix::max_structures] = {}, a_hmax[kolbix::max_structures] = {};
    double rotation[kolbix::max_matrices * 9] = {};
    for (int k = 0; k < nst; ++k) {
      const Structure& s = c.structures[k];
      // std::to_string writes six decimals. A case value that needs more would reach the program
      // as another number than the one given to COVA3 here.
      text += std::to_string(s.it) + " " + std::to_string(s.cc) + " " + std::to_string(s.ang1) +
              " 0 0\n" + std::to_string(s.a_hmax) + " " + std::to_string(s.a_hmin) + " " +
              std::to_string(s.a_vert) + "\n";
      it[k] = s.it;
      cc[k] = s.cc;
      a_hmax[k] = s.a_hmax;
      // The floor keeps a major range of 0 from dividing by zero: with a minor range of 5 the
      // ratio becomes 5e20, which a 32-bit real still holds.
      const float divisor = std::max(s.a_hmax, 1.0e-20f);
      const float anis1 = s.a_hmin / divisor, anis2 = s.a_vert / divisor, zero = 0.0f;
      // Matrices are numbered from 1, matching first_matrix below, so structure k uses matrix k +
      // 1.
      subs::SETROT(s.ang1, zero, zero, anis1, anis2, k + 1, kolbix::max_matrices, rotation);
    }
    put("t.par", text);
    const Outcome r = run({"t.par"});
    ASSERT_EQ(r.status, 0) << r.err;

    const int variable = 1, first_matrix = 1;
    const float origin = 0.0f;
    // Makes one expected lag line from the covariance between the origin and (x, y, z). The
    // distance is passed in, because the near-origin line shows that of lag 1 and not its own. The
    // 2 in the fourth field is the number of directions, the same on the lines of both.
    auto line = [&](int number, float x, float y, float z, float distance) {
      float sill = 0.0f, covariance = 0.0f;
      subs::COVA3(origin, origin, origin, x, y, z, variable, &nst, kolbix::max_structures, &c0, it,
                  cc, a_hmax, first_matrix, kolbix::max_matrices, rotation, sill, covariance);
      char out[60];
      textio::write_internal(
          out, 60, lag_line_layout,
          {number, distance, sill - covariance, 2, covariance, covariance / sill});
      return std::string(out, 60);
    };
    std::vector<std::string> expected;
    for (int d = 0; d < 2; ++d) {
      expected.push_back("Model Variogram for Direction:  " + std::to_string(d + 1));
      const subs::Direction direction = subs::make_direction(azimuths[d], 0.0f, lag);
      // Starts one step before the origin, so that the first addition in the loop gives exactly 0.
      float x = -direction.x_offset, y = -direction.y_offset, z = -direction.z_offset;
      for (int i = 1; i <= nlag + 1; ++i) {
        // The offsets are added up step by step in 32-bit reals, as the table does; i times the
        // offset could round differently and change a last digit.
        x = x + direction.x_offset;
        y = y + direction.y_offset;
        z = z + direction.z_offset;
        const float sum = (y * y + x * x) + z * z;
        const float distance = std::sqrt(std::max(sum, 0.0f));
        expected.push_back(line(i, x, y, z, distance));
        // The extra line carries number 1 again and follows lag 1 directly. Its point lies 0.0001
        // of the lag along the direction, here 0.000075 from the origin.
        if (i == 1) {
          const float near = 0.0001f;
          expected.push_back(line(1, near * direction.x_offset + x, near * direction.y_offset + y,
                                  near * direction.z_offset + z, distance));
        }
      }
    }
    // Compares whole lines, 15 per direction: the header, 13 lags and the near-origin line.
    EXPECT_EQ(lines_of(get("t.var")), expected);
  }
}

}  // namespace
}  // namespace kolbix_test
