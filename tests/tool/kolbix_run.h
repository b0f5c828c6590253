// Runs the real kolbix binary in a temporary folder of its own and captures what it does.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kolbix_test {

namespace fs = std::filesystem;

struct Outcome {
  std::string out;  // standard output
  std::string err;  // error output
  int status = -1;  // exit status, -1 when the process did not exit normally
  // Peak resident set of the child in kilobytes. It counts the test process's own memory at the
  // fork too, so it is an upper bound of what the tool itself used.
  long peak_kb = 0;
};

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The lines of a text, each with its line end removed.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline fs::path test_data(const std::string& name) { return fs::path(KOLBIX_TEST_DATA) / name; }

class KolbixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::temp_directory_path() / ("kolbix_e2e_" + std::to_string(::getpid()) + "_" +
                                           info->test_suite_name() + "_" + info->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(folder_);
  }

  fs::path path(const std::string& name) const { return folder_ / name; }
  void put(const std::string& name, const std::string& text) const { write_file(path(name), text); }
  std::string get(const std::string& name) const { return read_file(path(name)); }

  // Runs kolbix in the folder with the arguments and the given standard input; standard output
  // goes to stdout_file when one is named.
  Outcome run(const std::vector<std::string>& arguments, const std::string& input = "",
              const fs::path& stdout_file = {}) const {
    return launch(arguments, input, stdout_file);
  }
  // Standard output that cannot take the console's text: file descriptor 1 closed, or a pipe
  // whose reader has gone.
  enum class LostStdout { closed, broken_pipe };
  Outcome run_with_lost_stdout(LostStdout how, const std::vector<std::string>& arguments) const {
    return launch(arguments, "", {}, how);
  }

  // Runs kolbix as a user that file permissions apply to: when the tests run as the superuser,
  // the child takes the unprivileged "nobody" identity (65534) before it starts the tool.
  Outcome run_unprivileged(const std::vector<std::string>& arguments) const {
    return launch(arguments, "", {}, {}, true);
  }

  fs::path folder_;

 private:
  // The build tree may lie in a folder that the unprivileged user cannot enter (a home folder of
  // mode 0700, a folder made by mktemp -d): that user runs a copy placed in the test's own folder.
  std::string unprivileged_binary() const {
    const fs::path copy = folder_ / ".kolbix";
    if (!fs::exists(copy)) {
      fs::copy_file(KOLBIX_BINARY, copy);
      fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    }
    return copy.string();
  }

  Outcome launch(const std::vector<std::string>& arguments, const std::string& input,
                 const fs::path& stdout_file, std::optional<LostStdout> lost = {},
                 bool unprivileged = false) const {
    const fs::path in = folder_ / ".stdin", err = folder_ / ".stderr";
    const fs::path out = stdout_file.empty() ? folder_ / ".stdout" : stdout_file;
    write_file(in, input);
    const std::string binary_path =
        unprivileged && ::geteuid() == 0 ? unprivileged_binary() : std::string(KOLBIX_BINARY);
    pid_t child = ::fork();
    if (child == 0) {
      if (::chdir(folder_.c_str()) != 0) ::_exit(127);
      int fd_in = ::open(in.c_str(), O_RDONLY);
      int fd_out =
          ::open(out.c_str(), O_WRONLY | O_CREAT | (stdout_file.empty() ? O_TRUNC : 0), 0644);
      int fd_err = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd_in < 0 || fd_out < 0 || fd_err < 0) ::_exit(127);
      ::dup2(fd_in, 0);
      ::dup2(fd_out, 1);
      ::dup2(fd_err, 2);
      if (lost == LostStdout::closed) ::close(1);
      int ends[2];
      if (lost == LostStdout::broken_pipe) {
        if (::pipe(ends) != 0 || ::dup2(ends[1], 1) < 0) ::_exit(127);
        ::close(ends[0]);
        ::close(ends[1]);
      }
      if (unprivileged && ::geteuid() == 0) {
        constexpr id_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
          ::_exit(127);
        }
      }
      std::vector<char*> argv;
      std::string binary = binary_path;
      argv.push_back(binary.data());
      std::vector<std::string> copies(arguments);
      for (std::string& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
    int wait_status = 0;
    struct rusage usage {};
    ::wait4(child, &wait_status, 0, &usage);
    Outcome r;
    r.peak_kb = usage.ru_maxrss;
    if (stdout_file.empty()) r.out = read_file(out);
    r.err = read_file(err);
    r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    fs::remove(in);
    if (stdout_file.empty()) fs::remove(out);
    fs::remove(err);
    return r;
  }
};

// The start and finish records around a run's console output.
inline const std::string start_lines = "\n KOLBIX Version: 3.000\n\n";
inline const std::string finish_lines = "\n KOLBIX Version: 3.000 Finished\n\n";

}  // namespace kolbix_test
