// The run driver end to end: the parameter file name, the blank parameter file, the exit statuses.
#include "tests/tool/kolbix_run.h"

namespace kolbix_test {
namespace {

const std::string prompt_line = " Which parameter file do you want to use?\n";
const std::string missing_lines =
    " ERROR - the parameter file does not exist,\n"
    "         check for the file and try again  \n"
    " \n";
const std::string creating_lines = "         creating a blank parameter file\n \n";

using Driver = KolbixTest;

TEST_F(Driver, MissingParameterFiles) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    std::string expected_out;
    bool blank_file_written;
  };
  const Case cases[] = {
      {"no argument, empty answer: the default name, and a blank file",
       {},
       "\n",
       start_lines + prompt_line + missing_lines + creating_lines,
       true},
      {"the default name given as argument",
       {"kolbix.par"},
       "",
       start_lines + missing_lines + creating_lines,
       true},
      {"the default name given as answer",
       {},
       "kolbix.par\n",
       start_lines + prompt_line + missing_lines + creating_lines,
       true},
      {"another missing name: nothing created",
       {"other.par"},
       "",
       start_lines + missing_lines,
       false},
      {"an empty argument asks for the name",
       {""},
       "other.par\n",
       start_lines + prompt_line + missing_lines,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("kolbix.par"));
    const Outcome r = run(c.arguments, c.input);
    EXPECT_EQ(r.out, c.expected_out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::exists(path("kolbix.par")), c.blank_file_written);
    if (c.blank_file_written) {
      EXPECT_EQ(get("kolbix.par"), read_file(test_data("kolbix.par")));
    }
    EXPECT_FALSE(fs::exists(path("other.par")));
  }
}

// The default-name test looks at the first 20 characters only, so a missing name that merely begins
// with "kolbix.par" and ten blanks once wrote the blank file over a real kolbix.par.
TEST_F(Driver, BlankFileNeverReplacesAnExistingOne) {
  put("kolbix.par", "my own model\n");
  const Outcome r = run({"kolbix.par          copy"});
  EXPECT_EQ(r.out, start_lines + missing_lines);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(get("kolbix.par"), "my own model\n");
}

TEST_F(Driver, AnswerTakesTwentyCharacters) {
  put("abcdefghijklmnopqrst", read_file(test_data("kolbix.par")));
  const Outcome r = run({}, "abcdefghijklmnopqrstuvwxyz\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(get("kolbix.var"), read_file(test_data("kolbix.var")));
}

TEST_F(Driver, ConsoleInputEndingEarlyIsFatal) {
  const Outcome r = run({}, "");
  EXPECT_EQ(r.out, start_lines + prompt_line);
  EXPECT_EQ(r.err, "fatal (24): end-of-file during read, unit 5, file standard input\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(Driver, ConsoleThatCannotBeWrittenIsFatal) {
  put("kolbix.par", read_file(test_data("kolbix.par")));
  const Outcome r = run({"kolbix.par"}, "", "/dev/full");
  EXPECT_EQ(r.err,
            "fatal (26): write failed, unit 6, file standard output: No space left on device\n");
  EXPECT_EQ(r.status, 2);
}

TEST_F(Driver, RunOnTheBlankParameterFile) {
  put("kolbix.par", read_file(test_data("kolbix.par")));
  const Outcome r = run({"kolbix.par"});
  EXPECT_EQ(r.out, read_file(test_data("kolbix.console")));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(get("kolbix.var"), read_file(test_data("kolbix.var")));
}

}  // namespace
}  // namespace kolbix_test
