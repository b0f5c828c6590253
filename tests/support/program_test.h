// A test fixture for a console program as a user runs it: the real binary in a scratch folder of
// its own, and the files it leaves there.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ghostscript.h"
#include "tests/support/scratch_test.h"

namespace testsupport {

class ProgramTest : public ScratchTest {
 protected:
  explicit ProgramTest(std::string binary) : binary_(std::move(binary)) {}

  // The binary on args, in the scratch folder.
  CommandResult run(const std::vector<std::string>& args) {
    std::vector<std::string> command = {binary_};
    command.insert(command.end(), args.begin(), args.end());
    return run_command(folder_, command);
  }
  // A case of a table of runs: a parameter file, written as p.par when not empty, the arguments,
  // and the exit status and the message the test expects.
  struct Case {
    const char* what;
    std::string parameters;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // The binary on the case's arguments, p.par as the case has it (none when it has no text).
  CommandResult run_case(const Case& c) {
    std::filesystem::remove(path("p.par"));
    if (!c.parameters.empty()) put(path("p.par"), c.parameters);
    return run(c.args);
  }

  // The files of the folder, hidden ones (temporary files) included.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
      names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string binary_;
};

// Changes to a text: each replaces the first occurrence of its first text by its second.
using Changes = std::vector<std::pair<std::string, std::string>>;
inline std::string with_changes(std::string text, const Changes& changes) {
  for (const auto& [from, to] : changes) text.replace(text.find(from), from.size(), to);
  return text;
}

}  // namespace testsupport
