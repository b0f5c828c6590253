// The experimental variogram table: a header per direction and one 79-character line per lag,
// in fixed-width fields made by textio, as the tool writes its own table.
#include <charconv>
#include <cmath>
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

}  // namespace kolbix_variogram
