// The parameter file reader: the blank file's example model, the tool's reading rules written
// in many ways, malformed files with the line and the text of their error, and files that
// cannot be read.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "api/parameter_file.h"
#include "tests/support/scratch_test.h"

namespace {

using namespace std::string_literals;

// The blank parameter file the tool writes, kept with the tool's tests.
std::filesystem::path blank_path() {
  // The folder comes from a macro set by the build, so the test reads the same blank file whatever
  // directory it is run from.
  return std::filesystem::path(KOLBIX_TOOL_TEST_DATA) / "kolbix.par";
}

std::string blank_file() { return testsupport::file_contents(blank_path()); }

// Puts a carriage return before each line feed and copies everything else, so "a\nb" becomes
// "a\r\nb". A last line without a line feed gets nothing, which keeps texts that stop in mid-line
// usable in the malformed cases.
std::string crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Everything read, floats by their bits, for comparing two reads at a glance.
std::string summary(const subs::ParameterFile& p) {
  std::ostringstream s;
  // Writing the bits in hex makes equal summaries mean equal floats: a difference in the last
  // place shows, and so does 0.0 against -0.0. The switch back to decimal matters because the
  // stream keeps its base, and the structure types printed later are integers.
  auto f = [&](float v) { s << ' ' << std::hex << std::bit_cast<std::uint32_t>(v) << std::dec; };
  s << "file " << p.table_file << " nlag " << p.nlag << '\n';
  for (const subs::Direction& d : p.directions) {
    s << "dir";
    // Both the angles as read and the offsets derived from them go in, so a direction with the
    // right angles but wrong offsets still differs.
    for (const float v : {d.azimuth, d.dip, d.lag, d.x_offset, d.y_offset, d.z_offset}) f(v);
    s << '\n';
  }
  s << "nugget";
  f(p.model.nugget());
  s << '\n';
  for (const subs::Structure& st : p.model.structures()) {
    s << "structure " << static_cast<int>(st.type);
    for (const float v : {st.contribution, st.azimuth, st.dip, st.rake, st.range_major,
                          st.range_minor, st.range_vertical}) {
      f(v);
    }
    s << '\n';
  }
  return s.str();
}

// The blank file's model written out plainly: what the reader must make of it.
std::string example_summary() {
  subs::ParameterFile p;
  p.table_file = "kolbix.var";
  p.nlag = 40;
  p.directions = {subs::make_direction(0.0f, 0.0f, 0.5f), subs::make_direction(90.0f, 0.0f, 0.5f)};
  // The ranges come before the angles here, while the file has the angles on a structure's first
  // line and the ranges on its second.
  const subs::Structure spherical{subs::StructureType::spherical, 0.4f, {10, 5, 10}, {0, 0, 0}};
  p.model = subs::Model(0.2f, {spherical, spherical});
  return summary(p);
}

// The run of blanks after the name is what ends it; the rest of the line is a comment that must
// not reach table_file.
const std::string name_line = "kolbix.var                   -file for variogram output\n";
std::string with_values(const std::string& values) {
  return "Header line\nSTART OF PARAMETERS:\n" + name_line + values;
}
// In order: ndir and nlag, one line per direction, nst and c0, then two lines per structure. Texts
// built from it must read to the same summary as the blank file, so a change here has to be
// matched in example_summary.
const std::string example_values =
    "2 40\n0 0 0.5\n90 0 0.5\n2 0.2\n1 0.4 0 0 0\n10 5 10\n1 0.4 0 0 0\n10 5 10\n";

TEST(ParameterFileTest, BlankFileReadsToTheExampleModel) {
  const subs::ParameterFile p = subs::read_parameter_file(blank_path());
  EXPECT_EQ(summary(p), example_summary());
  // The offsets are the tool's: north for azimuth 0, east for 90.
  ASSERT_EQ(p.directions.size(), 2u);
  // The expected summary takes its offsets from make_direction, so these two constants are the
  // check that does not depend on that function.
  EXPECT_EQ(p.directions[0].y_offset, 0.5f);
  EXPECT_EQ(p.directions[1].x_offset, 0.5f);
  // The sill is the nugget plus the contributions: 0.2 + 0.4 + 0.4.
  EXPECT_EQ(p.model.sill(), 1.0f);
}

// Each text is a different spelling of one and the same model, so a single expected summary serves
// them all. A new case must keep the values of the example and vary only how they are written.
TEST(ParameterFileTest, TheToolsReadingRules) {
  const std::string blank = blank_file();
  struct Case {
    const char* what;
    std::string text;
  };
  // Two details of these texts are easy to break. Cutting two characters from the converted blank
  // file removes exactly its last carriage return and line feed. The s suffix on the header with a
  // NUL keeps its full length; as a plain literal it would end at its first byte and add nothing.
  const Case cases[] = {
      {"line ends of another system", crlf(blank)},
      {"the same without a line end after the last line", crlf(blank).substr(0, crlf(blank).size() - 2)},
      {"no header before the marker, anything after STAR", "STARS\n" + name_line + example_values},
      {"a small-letter start is no marker", "start\nSTART\n" + name_line + example_values},
      {"NUL bytes and a carriage return inside the header", "\0x\rx\n"s + blank},
      {"the name line cut at its first double blank",
       "STAR\nkolbix.var  still the -comment\n" + example_values},
      {"the name cut at -fi", "STAR\nkolbix.var-file\n" + example_values},
      {"commas, tabs and comments",
       with_values("2,40 -dirs\n0,\t0,0.5 -first\n90 , 0 , 0.5\n2,0.2\n1,0.4,0,0,0\n10,5,10\n"
                   "1,0.4,0,0,0,\n10,5,10\n")},
      {"repeat counts", with_values("2 40\n2*0 0.5\n90 0 0.5\n2 0.2\n1 0.4 3*0\n10 5 10\n"
                                    "1 0.4 3*0.0\n10 5 10\n")},
      {"values spread over lines and blank lines",
       with_values("2\n\n40\n0 0\n0.5\n90 0 0.5\n2 0.2\n1 0.4 0\n0 0\n10 5 10\n1 0.4 0 0 0\n"
                   "10\n5\n10\n")},
      {"a line holding only nst takes c0 from the next one and skips the rest of it",
       with_values("2 40\n0 0 0.5\n90 0 0.5\n2\n0.2 9 9 9 junk\n1 0.4 0 0 0\n10 5 10\n"
                   "1 0.4 0 0 0\n10 5 10\n")},
      // A slash or a null keeps the previous direction's dip and lag, and the previous
      // structure's minor and vertical ranges.
      {"a slash keeps values", with_values("2 40\n0 0 0.5\n90 /\n2 0.2\n1 0.4 0 0 0\n10 5 10\n"
                                           "1 0.4 0 0 0\n10 /\n")},
      {"nulls keep values", with_values("2 40\n0 0 0.5\n90,,,\n2 0.2\n1 0.4 0 0 0\n10 5 10\n"
                                        "1 0.4 0 0 0\n10 2*\n")},
      {"exponents and signs", with_values("2 40\n0 +0 5E-1\n9D1 +0.0 .5\n2 2e-1\n1 4d-1 0 0 0\n"
                                          "1E1 5. 10\n1 0.4 0 0 0\n10 5 10\n")},
  };
  const std::string want = example_summary();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Catching here turns an exception into a failure of this one case, and the cases after it
    // still run.
    try {
      EXPECT_EQ(summary(subs::parse_parameter_file(c.text)), want);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  }
}

TEST(ParameterFileTest, OtherDirectionsAndModels) {
  const subs::ParameterFile p = subs::parse_parameter_file(
      "STAR\nout.var\n3 12\n33.7 -12.25 1.7\n-45 60 0.25\n0 90 2\n3 0\n"
      "4 1.5 0 0 0\n2 1 1\n2 0.5 30 10 -5\n40 20 5\n5 0.25 0 0 0\n7 7 7\n");
  EXPECT_EQ(p.table_file, "out.var");
  EXPECT_EQ(p.nlag, 12);
  ASSERT_EQ(p.directions.size(), 3u);
  const float angles[3][3] = {{33.7f, -12.25f, 1.7f}, {-45.0f, 60.0f, 0.25f}, {0.0f, 90.0f, 2.0f}};
  for (int d = 0; d < 3; ++d) {
    // The expected offsets start from float literals of the same angles, so the bits agree only if
    // the reader turns decimals such as 33.7 and -12.25 into the same floats as the compiler.
    const subs::Direction want = subs::make_direction(angles[d][0], angles[d][1], angles[d][2]);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.directions[d].x_offset),
              std::bit_cast<std::uint32_t>(want.x_offset));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.directions[d].y_offset),
              std::bit_cast<std::uint32_t>(want.y_offset));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(p.directions[d].z_offset),
              std::bit_cast<std::uint32_t>(want.z_offset));
  }
  ASSERT_EQ(p.model.structures().size(), 3u);
  EXPECT_EQ(p.model.structures()[0].type, subs::StructureType::power);
  EXPECT_EQ(p.model.structures()[0].range_major, 2.0f);  // the largest exponent is accepted
  EXPECT_EQ(p.model.structures()[1].type, subs::StructureType::exponential);
  EXPECT_EQ(p.model.structures()[1].rake, -5.0f);
  EXPECT_EQ(p.model.structures()[2].type, subs::StructureType::hole_effect);
  EXPECT_EQ(p.model.nugget(), 0.0f);

  // No directions at all, as the tool allows.
  EXPECT_TRUE(subs::parse_parameter_file("STAR\nx\n0 5\n1 0\n1 1 0 0 0\n1 1 1\n").directions.empty());
}

TEST(ParameterFileTest, MalformedFilesNameTheLineTheValueAndTheText) {
  // The case "a structure short" keeps the first 38 characters of this text: 6 + 12 + 8 + 12,
  // which ends just after the first line of structure 2. Editing these lines moves that cut.
  const std::string model_lines = "2 0.2\n1 0.4 0 0 0\n10 5 10\n1 0.4 0 0 0\n10 5 10\n";
  const std::string directions = "2 40\n0 0 0.5\n90 0 0.5\n";
  struct Case {
    const char* what;
    std::string text;
    // Counted from 1, and it is the line where the offending value stands, with blank lines
    // counted too. When the text runs out, it is the line after the last one: "STAR\nx.var\n"
    // gives 3, and "STAR" without a line end gives 2.
    std::int64_t line;
    std::string message;  // what() after "kolbix.par: line <n>: ", or a part of it
    bool whole = false;   // message is the whole rest of what()
  };
  // Messages of the reader count directions and structures from 1, while the model's own text
  // quoted inside them counts from 0, so structure 2 and structures[1] are the same one.
  const std::vector<Case> cases = {
      {"empty", "", 1,
       "expected a line starting with \"STAR\" (the end of the header), found the end of the file",
       true},
      {"no marker, only small letters", "start\nstar of parameters\n", 3,
       "expected a line starting with \"STAR\""},
      {"no name line", "STAR", 2, "expected the table file name, found the end of the file", true},
      {"nothing after the name", "STAR\nx.var\n", 3,
       "expected ndir (an integer: the number of directions), found the end of the file", true},
      {"letters in nlag", with_values("2 4o\n"), 4,
       "expected nlag (an integer: the number of lags), found \"4o\"", true},
      {"a real for ndir", with_values("2.0 40\n"), 4, "expected ndir (an integer", false},
      {"a word for dip", with_values("2 40\n0 north 0.5\n"), 5,
       "expected dip of direction 1 (a real: the dip in degrees), found \"north\"", true},
      {"one direction short", with_values("2 40\n0 0 0.5\n"), 6,
       "expected azm of direction 2 (a real: the azimuth in degrees), found the end of the file",
       true},
      {"a value cut by the end of the file", with_values("2 40\n0 0 0.5\n90 0\n"), 7,
       "expected lag of direction 2", false},
      {"nst of 0", with_values(directions + "\n0 0.2\n"), 8,
       "expected nst of at least 1 (the number of structures), found 0", true},
      {"c0 with a letter", with_values(directions + "2 0.2x\n"), 7,
       "expected c0 (a real: the nugget effect), found \"0.2x\"", true},
      {"an overflowing contribution", with_values(directions + "2 0.2\n1 1e39 0 0 0\n"), 8,
       "expected cc of structure 1 (a real: the contribution), found \"1e39\"", true},
      {"a bad repeat count", with_values(directions + "2 0.2\n1 0.4 0*0\n"), 8,
       "found \"0*0\"", false},
      {"a control character", with_values(directions + "2 0.2\n1 0.4 0 \x01 0\n"), 8,
       "found \"\\x01\"", false},
      {"a type the model does not know",
       with_values(directions + "2 0.2\n1 0.4 0 0 0\n10 5 10\n7 0.4 0 0 0\n10 5 10\n"), 10,
       "it of structure 2 is refused by the model: subs::Model: structures[1].type = 7", false},
      {"a power exponent above 2",
       with_values(directions + "2 0.2\n1 0.4 0 0 0\n10 5 10\n4 0.4 0 0 0\n\n2.5 5 10\n"), 12,
       "a_hmax of structure 2 is refused by the model: subs::Model: structures[1].range_major = "
       "2.5",
       false},
      {"a range of zero", with_values(directions + "1 0.2\n1 0.4 0 0 0\n10 0 10\n"), 9,
       "a_hmin of structure 1 is refused by the model", false},
      {"a structure short", with_values(directions + model_lines.substr(0, 38)), 11,
       "expected a_hmax of structure 2 (a real: the major range), found the end of the file",
       true},
  };
  // Carriage returns must change neither the line number nor the quoted value: "4o" at the end of
  // a line has to be reported without the carriage return that follows it.
  for (const bool windows : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << (windows ? ", CRLF" : ""));
      try {
        // The second argument is the name that opens the message, so no file of that name is
        // needed.
        subs::parse_parameter_file(windows ? crlf(c.text) : c.text, "kolbix.par");
        // Reached only when the text was read without an exception.
        ADD_FAILURE() << "accepted";
      } catch (const subs::ParameterFileError& e) {
        EXPECT_EQ(e.line(), c.line);
        const std::string prefix = "kolbix.par: line " + std::to_string(c.line) + ": ";
        const std::string what = e.what();
        EXPECT_EQ(what.substr(0, prefix.size()), prefix) << what;
        if (c.whole) {
          // The min keeps substr within the string: a start past the end would throw
          // std::out_of_range, whereas now a message shorter than the prefix simply fails the
          // comparison.
          EXPECT_EQ(what.substr(std::min(prefix.size(), what.size())), c.message);
        } else {
          EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
      }
    }
  }
}

using ParameterFileOnDisk = testsupport::ScratchTest;

TEST_F(ParameterFileOnDisk, FilesThatCannotBeReadAreSystemErrors) {
  struct Case {
    std::filesystem::path path;
    int error;
  };
  // The two paths fail in different ways: a missing file cannot be opened, while a folder can be
  // opened for reading on Linux and gives its error only when it is read.
  const Case cases[] = {{path("missing.par"), ENOENT}, {folder_, EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    try {
      subs::read_parameter_file(c.path);
      ADD_FAILURE() << "read";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code().value(), c.error) << e.what();
      // The message must carry the path, since the error code alone does not tell which file
      // failed.
      EXPECT_NE(std::string(e.what()).find(c.path.string()), std::string::npos) << e.what();
    }
  }
  // A malformed file on disk is named by its path.
  const std::string broken = path("broken.par");
  put(broken, "STAR\nx\nabc\n");
  try {
    subs::read_parameter_file(broken);
    ADD_FAILURE() << "read";
  } catch (const subs::ParameterFileError& e) {
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the message begins with the path and line.
    EXPECT_EQ(std::string(e.what()).rfind(broken + ": line 3: ", 0), 0u) << e.what();
  }
}

}  // namespace
