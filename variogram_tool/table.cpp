// The experimental variogram table: a header per direction and one 79-character line per lag,
// in fixed-width fields made by textio, as the tool writes its own table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "textio/textio.h"
#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

constexpr int lag_line_length = 79;

// Fw.d of a 64-bit result, shown as a 32-bit real as the tool shows its values; a finite value
// beyond the 32-bit range would become an infinity there, so it shows as too wide instead.
void render_value(char* out, int width, int decimals, double value) {
  if (std::isfinite(value) && std::abs(value) > std::numeric_limits<float>::max()) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return;
  }
  textio::render_real(out, width, decimals, static_cast<float>(value));
}

// Iw of a count that may pass the 32-bit range: right-aligned digits, asterisks when too wide.
void render_count(char* out, int width, std::int64_t count) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, count);
  const auto length = static_cast<int>(end - digits);
  if (error != std::errc() || length > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return;
  }
  std::memset(out, ' ', static_cast<std::size_t>(width - length));
  std::memcpy(out + (width - length), digits, static_cast<std::size_t>(length));
}

}  // namespace

std::string direction_header(int direction, const subs::VariogramDirection& d,
                             subs::VariogramMeasure measure) {
  static const textio::Layout layout(
      R"("Experimental variogram for direction: ", I3, "  azimuth ", F7.2, "  dip ", F6.2, "  ", A)");
  char record[128];
  textio::write_internal(record, sizeof record, layout,
                         {direction, d.azimuth, d.dip, measure_name(measure)});
  return std::string(textio::trimmed(std::string_view(record, sizeof record)));
}

std::string lag_line(int lag_number, double distance, double value, std::int64_t pairs,
                     double tail_mean, double head_mean) {
  char line[lag_line_length];
  line[0] = ' ';
  textio::render_integer(line + 1, 4, lag_number);
  line[5] = ' ';
  render_value(line + 6, 12, 4, distance);
  line[18] = ' ';
  render_value(line + 19, 15, 6, value);
  line[34] = ' ';
  render_count(line + 35, 12, pairs);
  line[47] = ' ';
  render_value(line + 48, 15, 6, tail_mean);
  line[63] = ' ';
  render_value(line + 64, 15, 6, head_mean);
  return std::string(line, sizeof line);
}

std::string table_text(const Parameters& parameters, const subs::ExperimentalVariogram& result) {
  std::string text;
  for (std::int64_t d = 0; d < result.directions; ++d) {
    text +=
        direction_header(static_cast<int>(d + 1),
                         parameters.directions[static_cast<std::size_t>(d)], parameters.measure);
    text += '\n';
    for (std::int64_t l = 0; l < result.lags; ++l) {
      const std::size_t k = result.at(d, l);
      // A bin without pairs has no mean of any kind: NaN throughout, whatever the sums left.
      const bool empty = result.pairs[k] == 0;
      const double none = std::numeric_limits<double>::quiet_NaN();
      text += lag_line(static_cast<int>(l + 1), empty ? none : result.distance[k],
                       empty ? none : result.value[k], result.pairs[k],
                       empty ? none : result.tail_mean[k], empty ? none : result.head_mean[k]);
      text += '\n';
    }
  }
  return text;
}

namespace {

// Writes all of text to an open file; the system's error number, or 0.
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
  // mkstemp makes the file private; the table gets the mode any new file would.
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

}  // namespace kolbix_variogram
