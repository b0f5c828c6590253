// The tool in a hostile setting: files it may not open, a console that is gone, a very long run.
// Every such run ends with a clear report and status, never a crash, a hang or a wrong table.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/tool/kolbix_run.h"
#include "textio/textio.h"

namespace kolbix_test {
namespace {

const std::string small_model = "START\nt.var\n1 2\n0 0 1\n1 0.2\n1 0.8 0 0 0\n10 10 10\n";

using Hostile = KolbixTest;

TEST_F(Hostile, ParameterFileThatIsAFolder) {
  fs::create_directories(path("model.par"));
  const Outcome r = run({"model.par"});
  EXPECT_EQ(r.out, start_lines);
  EXPECT_EQ(r.err, "fatal (25): cannot open file, unit 1, file " + path("model.par").string() +
                       ": Is a directory\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(Hostile, ParameterFileThatMayNotBeRead) {
  put("model.par", small_model);
  fs::permissions(path("model.par"), fs::perms::none);
  const Outcome r = run_unprivileged({"model.par"});
  EXPECT_EQ(r.err, "fatal (25): cannot open file, unit 1, file " + path("model.par").string() +
                       ": Permission denied\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(fs::exists(path("t.var")));
}

TEST_F(Hostile, TableFileThatMayNotBeWritten) {
  put("model.par", small_model);
  put("t.var", "former table\n");
  fs::permissions(path("t.var"), fs::perms::owner_read);
  const Outcome r = run_unprivileged({"model.par"});
  EXPECT_EQ(r.err, "fatal (25): cannot open file, unit 2, file " + path("t.var").string() +
                       ": Permission denied\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(get("t.var"), "former table\n");
}

// A console whose reader had gone ended the run by the signal of a broken pipe: no report, no
// exit status, and with a long echo no table. Every lost console is now a reported failed write.
// With descriptor 1 closed the next file opened takes that number, so the table must also be shown
// to hold nothing but the table.
TEST_F(Hostile, LostStandardOutputIsFatal) {
  struct Case {
    const char* what;
    LostStdout how;
    std::string file;
    bool table_complete;
  };
  std::string many_directions = "START\nt.var\n100 0\n";
  for (int d = 0; d < 100; ++d) many_directions += "0 0 1\n";
  many_directions += "1 0.2\n1 0.8 0 0 0\n10 10 10\n";
  std::string blank = read_file(test_data("kolbix.par"));
  blank.replace(blank.find("kolbix.var"), 10, "t.var     ");
  // A short echo waits in the buffer until the end; a long one is written while the parameter
  // file is still being read.
  const Case cases[] = {
      {"closed, short echo", LostStdout::closed, blank, true},
      {"closed, long echo", LostStdout::closed, many_directions, false},
      {"broken pipe, short echo", LostStdout::broken_pipe, blank, true},
      {"broken pipe, long echo", LostStdout::broken_pipe, many_directions, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("t.var"));
    put("model.par", c.file);
    const Outcome r = run_with_lost_stdout(c.how, {"model.par"});
    EXPECT_EQ(r.err, std::string("fatal (26): write failed, unit 6, file standard output: ") +
                         (c.how == LostStdout::closed ? "Bad file descriptor" : "Broken pipe") +
                         "\n");
    EXPECT_EQ(r.status, 2);
    if (c.table_complete) {
      EXPECT_EQ(get("t.var"), read_file(test_data("kolbix.var")));
    } else {
      EXPECT_FALSE(fs::exists(path("t.var")));
    }
  }
}

// A parameter file without line ends, such as /dev/zero, was read into memory without end, until
// the run was aborted for want of memory or killed. Records now end at a fixed longest length.
TEST_F(Hostile, RecordsLongerThanTheLongestLength) {
  struct Case {
    const char* what;
    std::string file;  // the parameter file's contents; none: the name is the argument as it is
    std::string argument;
    int expected_status;
  };
  const std::size_t longest = textio::max_record_length;
  const std::string too_long =
      "fatal (27): record longer than " + std::to_string(longest) + " characters, unit 1, file ";
  const Case cases[] = {
      {"a device that never ends a line", "", "/dev/zero", 2},
      {"a header line one character too long", std::string(longest + 1, 'x') + "\n" + small_model,
       "model.par", 2},
      {"a header line of the longest length, with a carriage return",
       std::string(longest, 'x') + "\r\n" + small_model, "model.par", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("t.var"));
    if (!c.file.empty()) put(c.argument, c.file);
    const Outcome r = run({c.argument});
    EXPECT_EQ(r.status, c.expected_status);
    if (c.expected_status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(fs::exists(path("t.var")));
    } else {
      const std::string file = c.file.empty() ? c.argument : path(c.argument).string();
      EXPECT_EQ(r.err, too_long + file + "\n");
      EXPECT_EQ(r.out, start_lines);
    }
  }
}

// The number of lines of a file and its last line, read in large pieces; false when the file
// cannot be opened or its last line has no line end.
bool count_lines(const fs::path& file, std::size_t& lines, std::string& last) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return false;
  lines = 0;
  std::string current;
  std::vector<char> buffer(1 << 20);
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    const char* at = buffer.data();
    const char* const end = at + n;
    while (const char* line_end = static_cast<const char*>(
               std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) {
      current.append(at, line_end);
      ++lines;
      last.swap(current);
      current.clear();
      at = line_end + 1;
    }
    current.append(at, end);
  }
  std::fclose(in);
  return current.empty();
}

// Ten million lags of one direction: the memory of the run stays flat and the table is complete.
// The lag step 2^-7 keeps every separation exact in 32-bit reals, so the last line is known.
// The peak resident set of a child counts what it shared with its parent at the fork, and this
// test program grows as its tests run; so the run is made from a fresh copy of the program (a
// death test in the style that starts the program anew), whose own share is small. What is wrong
// comes back as its error output.
TEST_F(Hostile, TenMillionLags) {
  const auto long_run = [this] {
    put("model.par", "START\nlong.var\n1 10000000\n0 0 0.0078125\n1 0.2\n1 0.8 0 0 0\n10 10 10\n");
    const Outcome r = run({"model.par"});
    std::string faults;
    if (r.status != 0 || !r.err.empty()) {
      faults += "status " + std::to_string(r.status) + ", " + r.err + "\n";
    }
    if (r.peak_kb >= 20 * 1024) {
      faults += "peak resident set " + std::to_string(r.peak_kb) + " kB\n";
    }
    std::size_t lines = 0;
    std::string last;
    if (!count_lines(path("long.var"), lines, last) || lines != 10'000'003u ||
        last != " *** 78125.000      1.00000      1      0.00000      0.00000") {
      faults += "table of " + std::to_string(lines) + " lines ending in '" + last + "'\n";
    }
    fs::remove_all(folder_);  // this copy of the program ends without its own clean-up
    return faults;
  };
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string faults = long_run();
        std::fputs(faults.c_str(), stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^$");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace kolbix_test
