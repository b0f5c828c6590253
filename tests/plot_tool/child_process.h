// A program started in the background for the tests that end a run from outside or limit its
// memory: its process id to signal, and a wait that never outlasts its bound.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace child_process {

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space at start: a program
// built with them cannot run under a limit of its address space.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool reserves_address_space = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
inline constexpr bool reserves_address_space = true;
#else
inline constexpr bool reserves_address_space = false;
#endif
#else
inline constexpr bool reserves_address_space = false;
#endif

struct Options {
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program
  rlim_t address_space_limit = 0;  // bytes; no limit when 0
};

// Starts a program in folder with nothing on its input and its output and error output in the
// files .stdout and .stderr of folder; SIGINT, SIGTERM and SIGHUP as a shell would leave them
// for a program in the foreground, whatever the test runner does with them. The process id,
// or -1 when it could not be started.
inline pid_t start(const std::filesystem::path& folder, const std::vector<std::string>& command,
                   const Options& options = {}) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only calls that are safe after fork, then exec.
  if (::chdir(folder.c_str()) != 0) ::_exit(127);
  const int in = ::open("/dev/null", O_RDONLY);
  const int out = ::open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) ::_exit(127);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
  for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
  if (options.address_space_limit != 0) {
    const rlimit limit{options.address_space_limit, options.address_space_limit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(127);
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// The wait status of the child once it has ended, or nothing when it has not ended within the
// bound (it is then killed, so that no test leaves a process behind).
inline std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  int status = 0;
  for (pid_t ended; (ended = ::waitpid(pid, &status, WNOHANG)) != pid;) {
    if (ended < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

// Whether a condition came true within the bound, looked at every 10 ms.
template <typename Condition>
bool comes_true(Condition condition, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace child_process
