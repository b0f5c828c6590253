// kolbix-variogram as a user runs it: the real binary in a folder of its own, its console, its
// exit status and the table it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_test.h"
#include "variogram_tool/variogram_tool.h"

namespace fs = std::filesystem;

namespace {

// Runs the built program on small files and compares its exit status, both outputs and the files
// left behind with exact expectations. A test puts its input in the folder with put, starts the
// program with run or run_case, then reads the results back with contents and files. The parameter
// text and the table below belong together: a change to the data, the lags or the directions of
// one means working out the other again. Within a test, successive runs share the folder, so what
// one leaves is there for the next.
class VariogramProgram : public testsupport::ProgramTest {
 protected:
  // The program is fixed here once, so run() takes only the arguments.
  VariogramProgram() : ProgramTest(KOLBIX_VARIOGRAM_BINARY) {}
};

// Four data on a line along x, at 0, 1, 2 and 3 with values 0, 1, 3 and 6; lags of 1 (bins
// [0, 0.5], [0.5, 1.5], [1.5, 2.5], [2.5, 3.5]). Eastward every pair has its western datum as
// tail:
//   lag 2: (0,1) (1,2) (2,3), differences 1 2 3: (1 + 4 + 9) / 6 = 2.333333, tails 0 1 3, heads 1 3
//   6 lag 3: (0,2) (1,3), differences 3 5: (9 + 25) / 4 = 8.5, tails 0 1, heads 3 6 lag 4: (0,3),
//   difference 6: 36 / 2 = 18
// Northward, 22.5 degrees either side and a bandwidth of 0.5, no pair is taken at all. A datum
// with a missing value and one above tmax lie between the others: were they taken, every count
// would change.
const std::string line_parameters =
    "Parameters for KOLBIX-VARIOGRAM\n"
    "START OF PARAMETERS:\n"
    "line.dat                     -file with data\n"
    "1 2 0 3                      -columns for x, y, z and the variable\n"
    "-100 100                     -tmin, tmax\n"
    "4 1.0 -1                     -nlag, lag, lag tolerance\n"
    "2                            -ndir\n"
    "90  90  0 90 1e21 1e21       -azm, atol, dip, dtol, bandh, bandv\n"
    " 0 22.5 0 90 0.5 1e21        -azm, atol, dip, dtol, bandh, bandv\n"
    "1 0                          -measure\n"
    "line.var                     -table\n";

// Columns are lag, mean distance, value, pairs, tail mean and head mean. For lag 2 the tails give
// (0 + 1 + 3) / 3 = 1.333333 and the heads (1 + 3 + 6) / 3 = 3.333333. Lag 1 is the bin about
// distance 0, empty because no two data share a place. The comparison is byte for byte, so the
// blanks count.
const std::string line_table =
    "Experimental variogram for direction:   1  azimuth   90.00  dip   0.00  semivariogram\n"
    "    1          NaN             NaN            0             NaN             NaN\n"
    "    2       1.0000        2.333333            3        1.333333        3.333333\n"
    "    3       2.0000        8.500000            2        0.500000        4.500000\n"
    "    4       3.0000       18.000000            1        0.000000        6.000000\n"
    "Experimental variogram for direction:   2  azimuth    0.00  dip   0.00  semivariogram\n"
    "    1          NaN             NaN            0             NaN             NaN\n"
    "    2          NaN             NaN            0             NaN             NaN\n"
    "    3          NaN             NaN            0             NaN             NaN\n"
    "    4          NaN             NaN            0             NaN             NaN\n";

// The same six rows are written in three ways and must give one table. In the last case the order
// of rows changes but the tail and head means do not, so which datum is the tail must not depend
// on the order of reading.
TEST_F(VariogramProgram, TheTableOfDataWhosePairsAreCountedByHand) {
  struct Case {
    const char* what;
    std::string data;
  };
  // The value 100 equals tmax in the parameters and is still left out: the upper limit itself is
  // not kept. The missing value is written as NA, as an empty field and as nan.
  const Case cases[] = {
      {"blank-separated", "x y value\n0 0 0\n1 0 1\n1.5 0 NA\n2 0 3\n2.5 0 100\n3 0 6\n"},
      {"comma-separated, CRLF, an empty field",
       "x,y,value\r\n0,0,0\r\n1,0,1\r\n1.5,0,\r\n2,0,3\r\n2.5,0,100\r\n3,0,6\r\n"},
      {"rows in another order", "x y value\n3 0 6\n2.5 0 100\n0 0 0\n2 0 3\n1.5 0 nan\n1 0 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(path("line.par"), line_parameters);
    put(path("line.dat"), c.data);
    // The former table is longer than the new one, so a program that wrote over it without cutting
    // it short would leave a tail, and the comparison of contents would fail.
    put(path("line.var"), "a former table, longer than the new one will be" + line_table);
    const testsupport::CommandResult r = run({"line.par"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Six rows less one missing and one trimmed leave 4 data.
    EXPECT_EQ(r.out,
              "kolbix-variogram: 4 data of line.dat (2 left out: 1 missing, 1 outside the "
              "trimming limits)\n"
              "kolbix-variogram: semivariogram of 2 directions and 4 lags in line.var\n");
    EXPECT_EQ(contents(path("line.var")), line_table);
    // The exact list also shows that no temporary file stays behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"line.dat", "line.par", "line.var"}));
  }
}

// Three runs in one folder, each starting from what the one before left, so their order matters.
TEST_F(VariogramProgram, WithoutArgumentsTheBlankParameterFileIsWrittenOnce) {
  testsupport::CommandResult r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "kolbix-variogram: no kolbix-variogram.par here: wrote a blank one to edit, reading "
            "kolbix-variogram.dat\n");
  // This is the text that the parameter tests parse, so the file written is one the program can
  // read.
  EXPECT_EQ(contents(path("kolbix-variogram.par")), kolbix_variogram::blank_parameter_text());

  // Then it is read, and names the example data file.
  r = run({});
  // The parameter file now exists and is read instead of written; the run gets as far as the data
  // file it names, which is not there.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "kolbix-variogram: cannot read kolbix-variogram.dat: No such file or directory\n");

  // A link of that name, leading nowhere, is never written through.
  fs::remove(path("kolbix-variogram.par"));
  // The old file has to be removed first, since a link cannot be made over an existing name. An
  // existence check that follows links would call this name free, and writing to it would create
  // elsewhere.par.
  fs::create_symlink("elsewhere.par", path("kolbix-variogram.par"));
  r = run({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "kolbix-variogram: cannot read kolbix-variogram.par: No such file or directory\n");
  // Only the link is listed, so its target was not created.
  EXPECT_EQ(files(), (std::vector<std::string>{"kolbix-variogram.par"}));
}

// Every failure is one line on the error output and leaves a former table as it was.
TEST_F(VariogramProgram, FailuresGiveOneLineAndTheirStatus) {
  // All three values lie below 50, so the limits 50 and 60 in a case below leave no datum.
  put(path("line.dat"), "x y value\n0 0 0\n1 0 1\n2 0 3\n");
  put(path("bad.dat"), "x y value\n0 0 0\n1 0 one\n");
  put(path("line.var"), "a former table\n");
  fs::create_directory(path("folder"));
  // The line parameter file with the first occurrence of each text replaced.
  auto with = [](const testsupport::Changes& changes) {
    // Only the first occurrence is replaced, so each text to change must be long enough to be met
    // first at the place meant.
    return testsupport::with_changes(line_parameters, changes);
  };
  // Status 1 is for files that cannot be read, used or written, 2 for a wrong command line.
  // /dev/full can be opened but refuses the data, so that case tests a failure of writing rather
  // than of opening. An empty parameter text means that the case has no p.par.
  const Case cases[] = {
      {"a missing parameter file",
       "",
       {"missing.par"},
       1,
       "cannot read missing.par: No such file or directory"},
      {"a folder as the parameter file", "", {"folder"}, 1, "cannot read folder: Is a directory"},
      {"a malformed parameter file",
       with({{"1 2 0 3", "1 two 0 3"}}),
       {"p.par"},
       1,
       "p.par: line 4: expected the y column (an integer: 0 for none), found \"two\""},
      {"a missing data file",
       with({{"line.dat", "none.dat"}}),
       {"p.par"},
       1,
       "cannot read none.dat: No such file or directory"},
      {"a malformed data file",
       with({{"line.dat", "bad.dat"}}),
       {"p.par"},
       1,
       "bad.dat: line 3, column 3 (value): expected a number or a missing value (an empty "
       "field, NA, NaN), found \"one\""},
      {"no datum left",
       with({{"-100 100", "50 60"}}),
       {"p.par"},
       1,
       "no data in line.dat: 3 rows, 0 with a missing value, 3 outside the "
       "trimming limits"},
      {"a table in a missing folder",
       with({{"line.var", "no/where.var"}}),
       {"p.par"},
       1,
       "cannot write no/where.var: No such file or directory"},
      {"a table on a full device",
       with({{"line.var", "/dev/full"}}),
       {"p.par"},
       1,
       "cannot write /dev/full: No space left on device"},
      {"a table over its data",
       with({{"line.var", "line.dat"}}),
       {"p.par"},
       1,
       "the table line.dat would overwrite its input"},
      {"an unknown option",
       "",
       {"--threads", "2"},
       2,
       "unknown option '--threads' (see kolbix-variogram --help)"},
      {"two parameter files",
       "",
       {"a.par", "b.par"},
       2,
       "one parameter file at a time, not b.par (see kolbix-variogram --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testsupport::CommandResult r = run_case(c);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // Comparing the whole error output, with its one line end, rules out a second line.
    EXPECT_EQ(r.err, "kolbix-variogram: " + c.message + "\n");
    // Checked after every case, also those whose parameters name another table.
    EXPECT_EQ(contents(path("line.var")), "a former table\n");
    std::vector<std::string> expected = {"bad.dat", "folder", "line.dat", "line.var"};
    // p.par sorts after line.var, so appending it keeps the list in order. Cases without
    // parameters expect none, even though earlier cases in this folder had one.
    if (!c.parameters.empty()) expected.push_back("p.par");
    EXPECT_EQ(files(), expected);
  }
}

TEST_F(VariogramProgram, HelpAndVersion) {
  testsupport::CommandResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  // Only key phrases are looked for, so the help can be reworded around them.
  for (const char* topic : {"Usage: kolbix-variogram [PARAMETER_FILE]", "kolbix-variogram.par",
                            "azm atol dip dtol bandh bandv", "NA or NaN", "Exit status"}) {
    EXPECT_NE(r.out.find(topic), std::string::npos) << topic;
  }
  // The short option must print exactly the same text as the long one.
  EXPECT_EQ(run({"-h"}).out, r.out);
  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  // Position 0 means that the output begins with the name; the version after it is left open, so a
  // new release does not break the test.
  EXPECT_EQ(r.out.find("kolbix-variogram "), 0u);
  // Neither option may write the blank parameter file, as a run without arguments does.
  EXPECT_EQ(files(), std::vector<std::string>{});
}

}  // namespace
