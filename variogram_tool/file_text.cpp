// A whole input file as text.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {

// Reads the file in binary mode in blocks of 65536 bytes, so carriage returns and zero bytes
// arrive unchanged, and throws a std::system_error naming the path when opening or reading fails.
std::string file_text(const std::filesystem::path& path) {
  const std::string name = path.string();
  errno = 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) {
    throw std::system_error(errno != 0 ? errno : ENOENT, std::generic_category(), name);
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    // Cleared before each read so that an older code is not reported; EIO serves when the read
    // sets none.
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    if (got < sizeof buffer) {
      // A folder opens, and fails at its first read.
      if (std::ferror(file.get())) {
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), name);
      }
      break;
    }
  }
  return text;
}

}  // namespace kolbix_variogram
