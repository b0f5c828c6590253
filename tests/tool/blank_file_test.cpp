// The blank parameter file is only ever a new file: never written through a link, never over a
// file that is there by the time it is created.
#include <unistd.h>

#include "tests/support/scratch_test.h"
#include "tests/tool/kolbix_run.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix_test {
namespace {

const std::string in_the_way =
    ": File exists (a file or a link of that name is in the way; it is left as it is)\n";

using BlankFile = KolbixTest;

// A dangling link kolbix.par -> target.txt counts as no parameter file, and the blank file used
// to be written through it: the tool created target.txt, or whatever file the link named.
TEST_F(BlankFile, NeverWrittenThroughADanglingLink) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    std::string expected_out;
  };
  const std::string before_creation =
      " ERROR - the parameter file does not exist,\n"
      "         check for the file and try again  \n"
      " \n"
      "         creating a blank parameter file\n";
  const Case cases[] = {
      {"the default name as argument", {"kolbix.par"}, "", start_lines + before_creation},
      {"the default name by an empty answer",
       {},
       "\n",
       start_lines + " Which parameter file do you want to use?\n" + before_creation},
  };
  for (const std::string& target : {std::string("target.txt"), path("target.txt").string()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", link to " + target);
      fs::remove(path("kolbix.par"));
      fs::create_symlink(target, path("kolbix.par"));
      const Outcome r = run(c.arguments, c.input);
      EXPECT_EQ(r.out, c.expected_out);
      EXPECT_EQ(r.err, "fatal (25): cannot create file, unit 1, file " +
                           path("kolbix.par").string() + in_the_way);
      EXPECT_EQ(r.status, 2);
      EXPECT_FALSE(fs::exists(path("target.txt")));
      EXPECT_TRUE(fs::is_symlink(path("kolbix.par")));
      EXPECT_EQ(fs::read_symlink(path("kolbix.par")), target);
    }
  }
}

// The run looks for kolbix.par and only then creates it; a file that appears in between (made by
// the user, or by a second run started at the same moment) is what MAKEPAR then meets.
class BlankFileInProcess : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    home_ = fs::current_path();
    fs::current_path(folder_);
  }
  void TearDown() override {
    fs::current_path(home_);
    ScratchTest::TearDown();
  }
  fs::path home_;
};

TEST_F(BlankFileInProcess, FileThatAppearedMeanwhileIsLeftAsItIs) {
  struct Case {
    const char* what;
    void (*make)();
  };
  const Case cases[] = {
      {"a file", [] { write_file("kolbix.par", "my own model\n"); }},
      {"an empty file", [] { write_file("kolbix.par", ""); }},
      {"a link to a file",
       [] {
         write_file("mine.par", "my own model\n");
         fs::create_symlink("mine.par", "kolbix.par");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"kolbix.par", "mine.par"}) fs::remove(name);
    c.make();
    const std::string before = read_file("kolbix.par");
    try {
      kolbix::MAKEPAR();
      ADD_FAILURE() << "the blank file was written";
    } catch (const textio::Ending& e) {
      EXPECT_EQ(e.exit_status, textio::fatal_exit_status);
      EXPECT_EQ(e.line + "\n", "fatal (25): cannot create file, unit 1, file " +
                                   (folder_ / "kolbix.par").string() + in_the_way);
    }
    textio::discard_all();
    EXPECT_EQ(read_file("kolbix.par"), before);
  }
  // And with nothing there, the blank file as ever.
  for (const char* name : {"kolbix.par", "mine.par"}) fs::remove(name);
  kolbix::MAKEPAR();
  EXPECT_EQ(read_file("kolbix.par"), read_file(test_data("kolbix.par")));
}

}  // namespace
}  // namespace kolbix_test
