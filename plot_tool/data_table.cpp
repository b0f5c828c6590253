// Reading kolbix-variogram's table: a header per direction with its azimuth, dip and measure, and
// a line per lag whose pair count decides whether, and how large, the lag is drawn.
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

#include "plot_tool/plot_tool.h"
#include "plot_tool/table_fields.h"

namespace kolbix_plot {

using namespace fields;

namespace {

// The header after its first words: number, "azimuth", angle, "dip", angle, then the measure
// (one or more words). False when it is no such header.
bool read_header(std::string_view rest, DataDirection& d) {
  std::string_view word[5];
  if (split(rest, word) <= 5) return false;
  if (!is_count(word[0]) || word[1] != "azimuth" || word[3] != "dip" ||
      !read_real(word[2], d.azimuth) || !read_real(word[4], d.dip)) {
    return false;
  }
  // The measure: whatever follows the dip's value (a view into rest).
  const auto at = static_cast<std::size_t>(word[4].data() + word[4].size() - rest.data());
  d.measure = std::string(trimmed(rest.substr(at)));
  return !d.measure.empty();
}

// One line of an experimental variogram's table: a direction header, added to the table, or a lag
// line's point.
std::optional<DataPoint> read_line(DataTable& table, const std::string& name, std::string_view line,
                                   std::int64_t number) {
  if (line.starts_with(model_header_text)) {
    throw line_error(name, number,
                     "a model's table, not an experimental variogram (draw it as TABLE)");
  }
  if (line.starts_with(experimental_header_text)) {
    DataDirection d;
    d.header_line = number;
    // Past the header's first words, which hold no blank to split at.
    if (!read_header(line.substr(experimental_header_text.size()), d)) {
      throw line_error(name, number, "not a direction header: '" + excerpt(line) + "'");
    }
    check_last_direction(table.directions, name);
    table.directions.push_back(std::move(d));
    return std::nullopt;
  }

  std::string_view field[6];
  const int count = split(line, field);
  DataPoint point;
  std::optional<float> tail, head;
  const bool lag_line = count == 6 && is_count(field[0]) && is_count(field[3]) &&
                        read_real(field[1], point.distance) && read_real(field[2], point.value) &&
                        read_real(field[4], tail) && read_real(field[5], head);
  if (!lag_line) throw line_error(name, number, "not a table line: '" + excerpt(line) + "'");
  if (!all_asterisks(field[3])) {
    std::int64_t pairs = 0;
    const auto [at, error] =
        std::from_chars(field[3].data(), field[3].data() + field[3].size(), pairs);
    if (error != std::errc() || pairs < 0) {
      throw line_error(name, number, "not a number of pairs: '" + std::string(field[3]) + "'");
    }
    point.pairs = pairs;
  }
  return point;
}

}  // namespace

DataTable parse_data_table(std::string_view text, const std::string& name) {
  return read_directions<DataTable>(text, name, "not an experimental variogram?", read_line);
}

DataTable read_data_table(const std::filesystem::path& path) {
  return parse_data_table(table_file_text(path), path.string());
}

}  // namespace kolbix_plot
