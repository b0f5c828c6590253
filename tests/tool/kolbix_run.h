// Runs the real kolbix binary in a temporary folder of its own and captures what it does.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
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

// The child's last step after a fork: starts binary with the arguments; 127 when it cannot.
[[noreturn]] inline void exec_kolbix(const std::string& binary_path,
                                     const std::vector<std::string>& arguments) {
  std::string binary = binary_path;
  std::vector<std::string> copies(arguments);
  std::vector<char*> argv{binary.data()};
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(binary.c_str(), argv.data());
  ::_exit(127);
}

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
      exec_kolbix(binary_path, arguments);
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

// kolbix started in a folder with standard input and standard output on pipes, as a program that
// drives it would start it: the test can wait for what the tool writes before it answers.
// Error output goes to a file of the folder.
class PipedKolbix {
 public:
  PipedKolbix(const fs::path& folder, const std::vector<std::string>& arguments)
      : err_(folder / ".stderr") {
    int to_child[2], from_child[2];
    if (::pipe2(to_child, O_CLOEXEC) != 0 || ::pipe2(from_child, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipes";
      return;
    }
    child_ = ::fork();
    if (child_ < 0) ADD_FAILURE() << "no child: " << std::strerror(errno);
    if (child_ == 0) {
      int fd_err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (::chdir(folder.c_str()) != 0 || fd_err < 0 || ::dup2(to_child[0], 0) < 0 ||
          ::dup2(from_child[1], 1) < 0 || ::dup2(fd_err, 2) < 0) {
        ::_exit(127);
      }
      exec_kolbix(KOLBIX_BINARY, arguments);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  PipedKolbix(const PipedKolbix&) = delete;
  PipedKolbix& operator=(const PipedKolbix&) = delete;
  // A run left waiting (the test failed before it finished) is ended here.
  ~PipedKolbix() {
    if (child_ > 0 && !reaped_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    close_fd(in_);
    close_fd(out_);
  }

  // Reads standard output until what has come holds text, the output ends, or limit has passed
  // (only so that a fault shows as a failed test and not as a hang). True when text came.
  bool wait_for(const std::string& text, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (out_so_far_.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
    }
    return true;
  }

  // Writes text to the tool's standard input.
  void answer(const std::string& text) {
    // A tool that has already ended must fail the test, not end it by a signal.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ADD_FAILURE() << "the tool took no answer: " << std::strerror(errno);
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    std::signal(SIGPIPE, previous);
  }

  // Ends standard input, reads standard output to its end and waits for the exit.
  Outcome finish() {
    close_fd(in_);
    while (read_some(-1)) {
    }
    int wait_status = 0;
    ::waitpid(child_, &wait_status, 0);
    reaped_ = true;
    Outcome r;
    r.out = out_so_far_;
    r.err = read_file(err_);
    r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    fs::remove(err_);
    return r;
  }

  const std::string& out_so_far() const { return out_so_far_; }

 private:
  // Waits up to timeout_ms (-1: without limit) for output; false at its end or when none came.
  bool read_some(int timeout_ms) {
    if (out_ < 0) return false;
    struct pollfd p {
      out_, POLLIN, 0
    };
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
      close_fd(out_);
      return false;
    }
    out_so_far_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  fs::path err_;
  pid_t child_ = -1;
  bool reaped_ = false;
  int in_ = -1, out_ = -1;
  std::string out_so_far_;
};

// The start and finish records around a run's console output.
inline const std::string start_lines = "\n KOLBIX Version: 3.000\n\n";
inline const std::string finish_lines = "\n KOLBIX Version: 3.000 Finished\n\n";

}  // namespace kolbix_test
