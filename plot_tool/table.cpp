// Reading a variogram table file back: direction headers and lag lines, taken apart by blanks so
// that a field of asterisks or a NaN never shifts the fields after it.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "plot_tool/plot_tool.h"
#include "plot_tool/table_fields.h"

namespace kolbix_plot {

using namespace fields;

Table parse_table(std::string_view text, const std::string& name) {
  Table table;
  std::int64_t number = 0;
  auto fail = [&](const std::string& what, std::int64_t line) -> TableError {
    return TableError(name + ": line " + std::to_string(line) + ": " + what, line);
  };
  // A header is refused once the next one or the end shows it had no lag lines.
  auto check_last_direction = [&] {
    if (!table.directions.empty() && table.directions.back().points.empty()) {
      throw fail("direction " + std::to_string(table.directions.size()) + " has no lag lines",
                 table.directions.back().header_line);
    }
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;

    if (line.starts_with(experimental_header_text)) {
      throw fail("an experimental variogram table, not a model's (draw it with --data)", number);
    }
    if (line.starts_with(model_header_text)) {
      const std::string_view rest = trimmed(line.substr(model_header_text.size()));
      if (!is_integer(rest) && !all_asterisks(rest)) {
        throw fail("not a direction header: '" + excerpt(line) + "'", number);
      }
      check_last_direction();
      table.directions.push_back(TableDirection{number, {}});
      continue;
    }

    std::string_view field[6];
    const int count = split(line, field);
    TablePoint point;
    const bool lag_line = count == 6 && (is_integer(field[0]) || all_asterisks(field[0])) &&
                          (is_integer(field[3]) || all_asterisks(field[3])) &&
                          read_real(field[1], point.distance) &&
                          read_real(field[2], point.variogram) &&
                          read_real(field[4], point.covariance);
    std::optional<float> correlation;
    if (!lag_line || !read_real(field[5], correlation)) {
      throw fail("not a table line: '" + excerpt(line) + "'", number);
    }
    if (table.directions.empty()) {
      throw fail("a lag line before the first direction header", number);
    }
    table.directions.back().points.push_back(point);
  }
  if (table.directions.empty()) {
    throw TableError(name + ": no direction in the table (not a variogram table?)", 0);
  }
  check_last_direction();
  return table;
}

std::string table_file_text(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    throw TableError("cannot read " + name + ": it is a folder", 0);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int error = errno;
    throw TableError("cannot read " + name + ": " + std::strerror(error != 0 ? error : ENOENT), 0);
  }
  // Read piece by piece: a stream's << of a whole buffer would take a failed allocation for the
  // end of the file and hand on what it had read so far.
  std::string contents;
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    contents.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw TableError("cannot read " + name + ": read failed", 0);
  return contents;
}

Table read_table(const std::filesystem::path& path) {
  return parse_table(table_file_text(path), path.string());
}

}  // namespace kolbix_plot
