// The parameter file end to end: its format, the echo and every way it can be wrong.
#include <cstdint>

#include "tests/tool/kolbix_run.h"

namespace kolbix_test {
namespace {

using namespace std::string_literals;

// The report for a missing marker line or a value that cannot be read as the number expected. It
// goes to error output and the exit status stays 0, whereas a file that ends too early gives a
// fatal report and status 2.
const std::string parameter_error = "Error in parameter file somewhere\n";

// A parameter file with the blank file's header and name line, then the given value lines.
std::string with_values(const std::string& values) {
  // The name line is always out.var, so a test that builds its file here looks for its table under
  // that name.
  return "Header line\nSTART OF PARAMETERS:\nout.var   -file for variogram output\n" + values;
}

// Two directions of 40 lags, then nst and c0, then two lines for each of the two structures. The
// first line, "2 40\n", is exactly five characters long, and the case that puts a long comment
// after these values drops it with substr(5).
const std::string blank_model_values =
    "2 40\n0 0 0.5\n90 0 0.5\n2 0.2\n1 0.4 0 0 0\n10 5 10\n1 0.4 0 0 0\n10 5 10\n";

using Parameters = KolbixTest;

// Every way of writing the blank file's model must give exactly its echo and its table.
TEST_F(Parameters, FreeFormatValuesReadTheSameModel) {
  struct Case {
    const char* what;
    std::string file;
  };
  std::string blank = read_file(test_data("kolbix.par"));
  // Three blanks pad the new name to the ten characters of the old one, so the rest of the line
  // keeps its columns.
  blank.replace(blank.find("kolbix.var"), 10, "out.var   ");
  std::string crlf;
  for (char ch : blank) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  std::string console = read_file(test_data("kolbix.console"));
  // The console repeats the file name, so the expected text needs the same change. The table does
  // not, and is compared with the stored one as it is.
  console.replace(console.find("kolbix.var"), 10, "out.var   ");
  const std::string ten_million(10'000'000, 'x');
  // The s suffix keeps the NUL bytes that a plain literal would end at. Cutting two characters
  // from crlf removes the last carriage return and line feed. In the repeat counts, 2*0 stands for
  // 0 0 and 3*0 for 0 0 0. In the last case "start" is passed over as a header and STAR alone is
  // the marker.
  const Case cases[] = {
      {"plain values", with_values(blank_model_values)},
      {"the blank file with line ends of another system", crlf},
      {"the same, without a line end after the last line", crlf.substr(0, crlf.size() - 2)},
      {"NUL bytes in the header", "\0\0 binary\0header\n"s + blank},
      {"a header line of ten million characters", ten_million + "\n" + blank},
      {"a comment of ten million characters after values",
       with_values("2 40 " + ten_million + "\n" + blank_model_values.substr(5))},
      {"a name line of ten million characters, blanks after the name",
       "START\nout.var" + std::string(10'000'000, ' ') + "\n" + blank_model_values},
      {"no header before the marker, anything after STAR",
       "STARS and more\nout.var\n" + blank_model_values},
      {"commas, tabs and comments",
       with_values("2,40 -dirs\n0,\t0,0.5 -first\n90 , 0 , 0.5\n2,0.2\n1,0.4,0,0,0\n10,5,10\n"
                   "1,0.4,0,0,0,\n10,5,10\n")},
      {"repeat counts", with_values("2 40\n2*0 0.5\n90 0 0.5\n2 0.2\n1 0.4 3*0\n10 5 10\n"
                                    "1 0.4 3*0.0\n10 5 10\n")},
      {"values spread over lines", with_values("2\n40\n0 0\n0.5\n90 0 0.5\n2 0.2\n1 0.4 0\n0 0\n"
                                               "10 5 10\n1 0.4 0 0 0\n10\n5\n10\n")},
      {"a line holding only nst takes c0 from the next line and skips the rest of it",
       with_values("2 40\n0 0 0.5\n90 0 0.5\n2\n0.2 9 9 9 junk\n1 0.4 0 0 0\n10 5 10\n"
                   "1 0.4 0 0 0\n10 5 10\n")},
      {"a small-letter star line is no marker", "start\nSTAR\nout.var\n" + blank_model_values},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this, a table left by the case before could pass for the one this case should write.
    fs::remove(path("out.var"));
    put("model.par", c.file);
    const Outcome r = run({"model.par"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, console);
    EXPECT_EQ(get("out.var"), read_file(test_data("kolbix.var")));
  }
}

TEST_F(Parameters, ErrorsStopTheRun) {
  struct Case {
    const char* what;
    std::string file;
    std::string expected_err;
    int expected_status;
  };
  // Ends after the first line of a structure of type 4, so the text a case appends begins with
  // that structure's exponent.
  const std::string power = "2 40\n0 0 0.5\n90 0 0.5\n1 0.2\n4 1 0 0 0\n";
  std::string garbage;  // every byte value, in a fixed scrambled order, many times
  // Unsigned arithmetic wraps at 2^32, so the 65536 bytes are the same in every run. The top byte
  // is taken because the low bits of such a generator repeat after short periods.
  for (std::uint32_t k = 0, x = 12345; k < 65536; ++k) {
    x = x * 1103515245u + 12345u;
    garbage += static_cast<char>(x >> 24);
  }
  // The range cases lie just past the limits: 2147483648 is 2^31, one above the largest 32-bit
  // integer, and 3.5D38 exceeds the largest 32-bit real, about 3.4E38. The literal with the NUL is
  // split because "\00" would be read as one octal escape and lose the digit 0.
  const Case cases[] = {
      {"no marker line", "no marker here\nstar\n", parameter_error, 0},
      {"empty file", "", parameter_error, 0},
      {"a word where a number is expected", with_values("2 forty\n"), parameter_error, 0},
      {"a real where an integer is expected", with_values("2.5 40\n"), parameter_error, 0},
      {"a real out of range", with_values("2 40\n0 0 1e39\n"), parameter_error, 0},
      {"a negative real out of range", with_values("1 40\n0 0 1\n1 -3.5D38\n"), parameter_error, 0},
      {"an integer out of range", with_values("99999999999 40\n"), parameter_error, 0},
      {"an integer just past the largest", with_values("1 2147483648\n"), parameter_error, 0},
      {"a NUL byte inside a value",
       with_values("2 4\0"
                   "0\n"s),
       parameter_error, 0},
      {"binary garbage without a marker line", garbage, parameter_error, 0},
      {"binary garbage after the name line", with_values("\xff" + garbage), parameter_error, 0},
      {"power exponent above 2", with_values(power + "2.5 1 1\n"), " INVALID power variogram\n", 0},
      {"power exponent below 0", with_values(power + "-0.5 1 1\n"), " INVALID power variogram\n",
       0},
      {"more than 100 directions", with_values("101 40\n"),
       " ndir is 101: at most 100 directions can be tabulated\n", 0},
      {"more than 4 structures", with_values("1 40\n0 0 0.5\n5 0.2\n"),
       " nst is 5: at most 4 structures can be used\n", 0},
      {"the file ends inside the structures",
       with_values("2 40\n0 0 0.5\n90 0 0.5\n2 0.2\n1 0.4\n"),
       "fatal (24): end-of-file during read, unit 1, file " + path("model.par").string() + "\n", 2},
      {"the file ends before the name line", "STAR\n",
       "fatal (24): end-of-file during read, unit 1, file " + path("model.par").string() + "\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("model.par", c.file);
    const Outcome r = run({"model.par"});
    EXPECT_EQ(r.err, c.expected_err);
    EXPECT_EQ(r.status, c.expected_status);
    // Exit status 0 does not tell a stopped run from a complete one here; the absence of the
    // finish record does.
    EXPECT_EQ(r.out.find("Finished"), std::string::npos);
    // No case may create the table, so nothing is removed between cases and a parameter error must
    // come before the table file exists.
    EXPECT_FALSE(fs::exists(path("out.var")));
  }
}

// Both limits belong to the valid range; ErrorsStopTheRun covers -0.5 and 2.5 on either side.
TEST_F(Parameters, PowerExponentsZeroToTwoAreAccepted) {
  for (const char* exponent : {"0", "2"}) {
    SCOPED_TRACE(exponent);
    put("model.par",
        with_values(std::string("1 2\n0 0 1\n1 0\n4 1 0 0 0\n") + exponent + " 1 1\n"));
    const Outcome r = run({"model.par"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(path("out.var")));
  }
}

// Structure 1 is valid and structure 2 is of type 4 with exponent 2.5, so the run stops between
// their echoes.
TEST_F(Parameters, InvalidPowerStopsBeforeThatStructuresEcho) {
  put("model.par", with_values("1 2\n0 0 1\n2 0\n1 1 0 0 0\n10 10 10\n4 1 0 0 0\n2.5 1 1\n"));
  const Outcome r = run({"model.par"});
  const std::vector<std::string> lines = lines_of(r.out);
  // An ASSERT, not an EXPECT: it leaves the test before back() is called on an empty vector.
  ASSERT_GE(lines.size(), 3u);
  // The echo of structure 1 is the last thing on the console.
  EXPECT_EQ(lines.back(), "  anis 1 2 =    1.000000       1.000000    ");
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "  a1 a2 a3 =    10.00000       10.00000       10.00000    "),
            1);
}

// Unlike the errors above, this stop is explained on standard output and leaves error output
// empty.
TEST_F(Parameters, NstBelowOneStopsAfterItsEcho) {
  put("model.par", with_values("1 2\n0 0 1\n0 0.5\n"));
  const Outcome r = run({"model.par"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"  nst, c0 =            0  0.5000000    ",
                                      " nst must be at least 1, it has been set to    0",
                                      " The c or a values can be set to zero"}));
}

// A zero range: the ratios are taken against 1e-20, while the echo shows the range as read.
TEST_F(Parameters, ZeroRangeEcho) {
  // The second and third ranges are divided by the first: 5 / 1e-20 is 5e20, echoed as
  // 0.5000000E+21, and 2 / 1e-20 is echoed as 0.2000000E+21.
  put("model.par", with_values("1 2\n0 0 1\n1 0\n1 1 0 0 0\n0 5 2\n"));
  const Outcome r = run({"model.par"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n  a1 a2 a3 =   0.0000000E+00   5.000000       2.000000    \n"),
            std::string::npos);
  EXPECT_NE(r.out.find("\n  anis 1 2 =   0.5000000E+21  0.2000000E+21\n"), std::string::npos);
}

}  // namespace
}  // namespace kolbix_test
