/*
 * Exercises numbered text units against real files: opening, writing and reading records, closing,
 * and the endings that failures lead to. Most tests follow one path: open a unit on a scratch
 * file, move records through it, close it, then compare the bytes on disk. Failures are caught as
 * textio::Ending values and compared by exit status and exact message, after which open units are
 * discarded so that their numbers can be used again. The death tests at the end switch to the
 * default handler and check the exit status and standard error of a child process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/scratch_test.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

class UnitsTest : public testsupport::ScratchTest {
 protected:
  // The ending that running f asks for.
  template <class F>
  static textio::Ending ending_of(F f) {
    // Works only while the end handler throws. If f returns normally, the failure is recorded
    // without leaving the function, since a value must be returned, and the caller goes on to
    // compare an empty Ending.
    try {
      f();
    } catch (const textio::Ending& e) {
      return e;
    }
    ADD_FAILURE() << "no ending";
    return {};
  }
};

TEST_F(UnitsTest, WritingCreatesCutsOrKeepsTheFile) {
  struct Case {
    const char* what;
    bool exists;
    const char* records;  // records separated by '|', none when empty
    const char* expected;
  };
  const Case cases[] = {
      {"absent file is created even when nothing is written", false, "", ""},
      {"absent file gets the records", false, "a|bc", "a\nbc\n"},
      {"existing file written to nothing keeps its contents", true, "", "old 1\nold 2\nold 3\n"},
      {"existing file ends where the last record ends", true, "new", "new\n"},
      {"an empty record is a line end", true, "|", "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = path("out.txt");
    fs::remove(file);
    if (c.exists) put(file, "old 1\nold 2\nold 3\n");
    // Opening creates a missing file but leaves existing contents alone; they are cut only once a
    // record has been written. That is why the third case keeps its old lines while the fourth
    // ends right after "new".
    textio::open_write(3, file);
    std::string records = c.records;
    if (!records.empty() || std::string(c.expected) == "\n\n") {
      std::size_t start = 0;
      while (true) {
        std::size_t bar = records.find('|', start);
        // For the last piece bar is npos, and substr limits the huge length to what is left. With
        // "|" the second pass starts at index 1, the end of the string, which is still a valid
        // position and yields the second empty record.
        textio::write_record(3, records.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    }
    textio::close(3);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(contents(file), c.expected);
  }
}

// A new file is made or nothing is touched: no link is followed, nothing is written over.
TEST_F(UnitsTest, NewFileOnlyWhereNothingIsThere) {
  const std::string name = path("new.txt"), target = path("target.txt");
  // Trailing blanks are not part of the file name, as the path reported for the unit confirms.
  textio::open_write_new(3, name + "  ");
  EXPECT_EQ(textio::unit_path(3), name);
  textio::write_record(3, "new");
  textio::close(3);
  EXPECT_EQ(contents(name), "new\n");

  struct Case {
    const char* what;
    bool link;           // the name is a link to target.txt
    bool target_exists;  // target.txt is there
  };
  const Case cases[] = {
      {"a file there", false, false},
      {"a dangling link", true, false},
      {"a link to a file", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a link leaves its target in place, so both names are cleared to keep one case from
    // leaking into the next.
    fs::remove(name);
    fs::remove(target);
    if (c.link) {
      // A relative link target is resolved from the folder holding the link, so this points at the
      // same file as target.
      fs::create_symlink("target.txt", name);
    } else {
      put(name, "old\n");
    }
    if (c.target_exists) put(target, "old\n");
    const textio::Ending e = ending_of([&] { textio::open_write_new(3, name); });
    textio::discard_all();
    EXPECT_EQ(e.exit_status, textio::fatal_exit_status);
    EXPECT_EQ(e.line, "fatal (25): cannot create file, unit 3, file " + name +
                          ": File exists (a file or a link of that name is in the way; it is left"
                          " as it is)");
    EXPECT_EQ(fs::is_symlink(name), c.link);
    EXPECT_EQ(fs::exists(target), c.target_exists);
    // The dangling link must not have brought its target into being, so there is nothing to read
    // and the text is empty. In the other two cases the old text must survive, read through the
    // target when the name is a link.
    EXPECT_EQ(contents(c.link ? target : name), c.link && !c.target_exists ? "" : "old\n");
  }
  // Other failures keep the system's reason.
  const textio::Ending e = ending_of([&] { textio::open_write_new(3, path("no/new.txt")); });
  EXPECT_EQ(e.line, "fatal (25): cannot open file, unit 3, file " + path("no/new.txt") +
                        ": No such file or directory");
}

TEST_F(UnitsTest, ReadingSplitsRecordsAtEveryKindOfLineEnd) {
  // Mixes CR LF, bare LF, an empty line and a last line that has a CR but no LF. The CR is
  // stripped in both places, and the unfinished last line still counts as a record.
  put(path("in.txt"), "first\r\nsecond\n\nlast\r");
  textio::open_read(1, path("in.txt"));
  std::string_view line;
  const char* expected[] = {"first", "second", "", "last"};
  for (const char* e : expected) {
    ASSERT_TRUE(textio::read_record(1, line));
    EXPECT_EQ(line, e);
  }
  // Asked twice because the end of the file must be a lasting state: a further read reports it
  // again and does not fail.
  EXPECT_FALSE(textio::read_record(1, line));
  EXPECT_FALSE(textio::read_record(1, line));
  textio::close(1);
}

TEST_F(UnitsTest, FatalErrorsNameTheConditionAndTheFile) {
  const std::string missing = path("missing.par");
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the scratch path comes in
    // as the argument and other names are cut out of it.
    void (*run)(const std::string&);
    std::string expected_line;
  };
  put(path("empty.par"), "");
  const Case cases[] = {
      {"missing file", [](const std::string& f) { textio::open_read(1, f + "   "); },
       "fatal (25): cannot open file, unit 1, file " + missing + ": No such file or directory"},
      {"end of file",
       [](const std::string& f) {
         // "missing.par" has 11 characters, so dropping them leaves the folder with its slash. The
         // folder case drops 12 to lose the slash too.
         textio::open_read(1, f.substr(0, f.size() - 11) + "empty.par");
         textio::fatal_end_of_file(1);
       },
       "fatal (24): end-of-file during read, unit 1, file " + path("empty.par")},
      {"folder", [](const std::string& f) { textio::open_write(2, f.substr(0, f.size() - 12)); },
       "fatal (25): cannot open file, unit 2, file " + folder_.string() + ": Is a directory"},
      {"full disk",
       [](const std::string&) {
         // On Linux this device accepts an open but refuses data with "No space left on device".
         // The error may come up only when buffered output is flushed, so the close belongs to the
         // case.
         textio::open_write(3, "/dev/full");
         textio::write_record(3, "lost");
         textio::close(3);
       },
       "fatal (26): write failed, unit 3, file /dev/full: No space left on device"},
      {"unit not open", [](const std::string&) { textio::write_record(7, "x"); },
       "fatal (29): unit 7 is not open for writing"},
      {"unit out of range", [](const std::string&) { textio::open_read(100, "x"); },
       "fatal (29): unit 100 is outside 0 to 99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    textio::Ending e = ending_of([&] { c.run(missing); });
    EXPECT_EQ(e.exit_status, textio::fatal_exit_status);
    EXPECT_TRUE(e.has_line);
    EXPECT_EQ(e.line, c.expected_line);
    // Some cases end with their unit still open, such as unit 1 after the end-of-file error.
    textio::discard_all();
  }
}

TEST_F(UnitsTest, RelativeNamesAreReportedWithTheirAbsolutePath) {
  const fs::path here = fs::current_path();
  // The working folder belongs to the whole process, so it is restored at the end for the tests
  // that follow.
  fs::current_path(folder_);
  put("rel.par", "");
  textio::open_read(1, "rel.par");
  EXPECT_EQ(textio::unit_path(1), (folder_ / "rel.par").string());
  textio::close(1);
  fs::current_path(here);
}

TEST_F(UnitsTest, FileExistsIgnoresTrailingBlanks) {
  put(path("there"), "x");
  EXPECT_TRUE(textio::file_exists(path("there") + "      "));
  EXPECT_FALSE(textio::file_exists(path("not-there")));
  EXPECT_FALSE(textio::file_exists("        "));
  // A C-style call would stop at the null character and find "there", so the name has to be judged
  // at its full length.
  EXPECT_FALSE(textio::file_exists(path("there") + std::string(1, '\0') + "x"));
}

using UnitsDeathTest = UnitsTest;

TEST_F(UnitsDeathTest, EndingsWithTheDefaultHandler) {
  // The default handler really ends the process, so each ending below runs in a child, which
  // inherits this setting.
  textio::set_end_handler(nullptr);
  EXPECT_EXIT(textio::stop(), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EXIT(textio::stop(" INVALID power variogram"), ::testing::ExitedWithCode(0),
              "^ INVALID power variogram\n$");
  EXPECT_EXIT(textio::fatal(textio::error_open, "cannot open file, unit 2, file /x"),
              ::testing::ExitedWithCode(textio::fatal_exit_status),
              "^fatal \\(25\\): cannot open file, unit 2, file /x\n$");
  // A stop flushes and closes what is still open; a failed flush turns it into a fatal error.
  const std::string file = path("open-at-stop.txt");
  EXPECT_EXIT(
      {
        textio::open_write(4, file);
        textio::write_record(4, "kept");
        textio::stop();
      },
      ::testing::ExitedWithCode(0), "^$");
  // The child wrote to the real disk, so its file can be read here after it has exited.
  EXPECT_EQ(contents(file), "kept\n");
  // The stop message is printed before the units are flushed, so "done" precedes the fatal line,
  // and the exit status changes from 0 to the fatal one.
  EXPECT_EXIT(
      {
        textio::open_write(4, "/dev/full");
        textio::write_record(4, "lost");
        textio::stop("done");
      },
      ::testing::ExitedWithCode(textio::fatal_exit_status),
      "^done\nfatal \\(26\\): write failed, unit 4, file /dev/full: No space left on device\n$");
}

}  // namespace
