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

// With standard output a pipe, the start lines and the prompt stayed in the buffer until the
// answer had been read, and a program that waits for the prompt before it answers hung for good.
TEST_F(Driver, PromptIsOnThePipeBeforeTheAnswerIsRead) {
  put("model.par", read_file(test_data("kolbix.par")));
  PipedKolbix tool(folder_, {});
  // The bound only turns a hang into a failure; the prompt comes at once.
  ASSERT_TRUE(tool.wait_for(prompt_line, std::chrono::seconds(30)))
      << "before the answer, standard output held: \"" << tool.out_so_far() << "\"";
  EXPECT_EQ(tool.out_so_far(), start_lines + prompt_line);
  tool.answer("model.par\n");
  const Outcome r = tool.finish();
  // The run of the blank parameter file, with the prompt after the start lines.
  const std::string expected_out =
      start_lines + prompt_line + read_file(test_data("kolbix.console")).substr(start_lines.size());
  EXPECT_EQ(r.out, expected_out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(get("kolbix.var"), read_file(test_data("kolbix.var")));
}

// These answered that the parameter file does not exist.
TEST_F(Driver, HelpAndVersionWhenNoFileHasTheirName) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  };
  const Case cases[] = {
      {{"--help"}, true}, {{"-h"}, true}, {{"--version"}, false}, {{"--help", "more"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    if (c.help) {
      EXPECT_TRUE(r.out.starts_with("Usage: kolbix [PARAMETER_FILE]\n")) << r.out;
      for (const char* part :
           {"START", "ndir nlag", "a_hmax a_hmin a_vert", "docs/conventions.md"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
      }
      for (const std::string& line : lines_of(r.out)) EXPECT_LE(line.size(), 80u) << line;
    } else {
      EXPECT_EQ(r.out, "kolbix 3.0.0\n");
    }
    // An answer, not a run: no blank parameter file, no table.
    EXPECT_TRUE(fs::is_empty(folder_));
  }
  // A console that cannot take the text is reported as for every other write.
  const Outcome full = run({"--help"}, "", "/dev/full");
  EXPECT_EQ(full.err,
            "fatal (26): write failed, unit 6, file standard output: No space left on device\n");
  EXPECT_EQ(full.status, 2);
}

TEST_F(Driver, FileNamedLikeAnOptionIsTheParameterFile) {
  for (const std::string name : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(name);
    fs::remove(path("kolbix.var"));
    put(name, read_file(test_data("kolbix.par")));
    const Outcome r = run({name});
    EXPECT_EQ(r.out, read_file(test_data("kolbix.console")));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("kolbix.var"), read_file(test_data("kolbix.var")));
  }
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
