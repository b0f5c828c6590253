// A file that lives in memory for the fuzz targets: the text layer opens it by a path like any
// other file, and the harness fills it before a run and reads it back after. Standard output is
// one too (console()).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

// Stops the fuzzer with a crash report: an oracle of a harness found a fault.
[[noreturn]] inline void fault() { __builtin_trap(); }

class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, 0)) {
    if (fd_ < 0) std::abort();
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  ~MemoryFile() { ::close(fd_); }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Replaces the whole contents.
  void fill(std::span<const std::uint8_t> bytes) const {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n =
          ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
  void fill(const std::string& text) const {
    fill({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  std::string contents() const {
    std::string text;
    char buffer[1 << 14];
    for (off_t at = 0;;) {
      const ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
      if (n < 0) std::abort();
      if (n == 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
      at += n;
    }
  }

 private:
  int fd_;
  std::string path_;
};

// The console of the targets that run the tool: standard output goes into a file in memory, out of
// the fuzzer's own output, and is read back after each run.
inline const MemoryFile& console() {
  static const MemoryFile file("console");
  return file;
}

// Sends standard output to the console, from LLVMFuzzerInitialize; false when it cannot.
inline bool redirect_stdout_to_console() {
  std::fflush(stdout);
  return ::dup2(console().fd(), STDOUT_FILENO) >= 0;
}

// Empties the console before a run.
inline void clear_console() {
  std::fflush(stdout);
  console().fill(std::string());
  if (::lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) std::abort();
}

// What the run wrote to standard output.
inline std::string console_text() {
  std::fflush(stdout);
  return console().contents();
}

// The lines of a text without their line feeds; a last line without one counts as a line.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

}  // namespace fuzz
