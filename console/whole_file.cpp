// Whole files: read at once, written through a temporary file, or created new.
#include "console/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "api/parameter_lines.h"

namespace kolbix_console {
namespace {

int write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

std::string file_text(const std::filesystem::path& path) {
  const std::string name = path.string();
  return subs::detail::whole_file(name, name, name);
}

void write_file_whole(const std::string& file_name, std::string_view text) {
  namespace fs = std::filesystem;
  auto failure = [&](int error) {
    return std::runtime_error("cannot write " + file_name + ": " + std::strerror(error));
  };
  // A name that is a link is written where the link leads, as any writer would.
  std::error_code code;
  const fs::path target =
      fs::exists(file_name, code) ? fs::canonical(file_name, code) : fs::path(file_name);
  const fs::file_status status = fs::status(target, code);
  if (fs::is_directory(status)) throw failure(EISDIR);
  // A device or a pipe cannot be put in place by a rename: it is written as it is.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw failure(errno);
    int error = write_all(fd, text);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw failure(error);
    return;
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string here.
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string temporary = (folder / hidden).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw failure(errno);
  // mkstemp makes the file private; the output gets the mode any new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  int error = write_all(fd, text);
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    std::remove(temporary.c_str());
    throw failure(error);
  }
}

void write_new_file(const std::string& file_name, std::string_view text) {
  // O_EXCL: never through a link, never over a file that appeared since the run found none.
  const int fd = ::open(file_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), file_name);
  const int error = write_all(fd, text);
  if (error != 0) {
    ::close(fd);
    ::unlink(file_name.c_str());
    throw std::system_error(error, std::generic_category(), file_name);
  }
  if (::close(fd) != 0) throw std::system_error(errno, std::generic_category(), file_name);
}

}  // namespace kolbix_console
