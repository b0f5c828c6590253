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

namespace {

// One line of a model's table: a direction header, added to the table, or a lag line's point.
std::optional<TablePoint> read_line(Table& table, const std::string& name, std::string_view line,
                                    std::int64_t number) {
  if (line.starts_with(experimental_header_text)) {
    throw line_error(name, number,
                     "an experimental variogram table, not a model's (draw it with --data)");
  }
  if (line.starts_with(model_header_text)) {
    if (!is_count(trimmed(line.substr(model_header_text.size())))) {
      throw line_error(name, number, "not a direction header: '" + excerpt(line) + "'");
    }
    check_last_direction(table.directions, name);
    table.directions.push_back(TableDirection{number, {}});
    return std::nullopt;
  }

  std::string_view field[6];
  const int count = split(line, field);
  TablePoint point;
  const bool lag_line = count == 6 && is_count(field[0]) && is_count(field[3]) &&
                        read_real(field[1], point.distance) &&
                        read_real(field[2], point.variogram) &&
                        read_real(field[4], point.covariance);
  std::optional<float> correlation;
  if (!lag_line || !read_real(field[5], correlation)) {
    throw line_error(name, number, "not a table line: '" + excerpt(line) + "'");
  }
  return point;
}

}  // namespace

Table parse_table(std::string_view text, const std::string& name) {
  return read_directions<Table>(text, name, "not a variogram table?", read_line);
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
