// Reading a variogram table file back: direction headers and lag lines, taken apart by blanks so
// that a field of asterisks or a NaN never shifts the fields after it.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "plot_tool/plot_tool.h"

namespace kolbix_plot {
namespace {

constexpr std::string_view header_text = "Model Variogram for Direction:";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool all_asterisks(std::string_view field) {
  return !field.empty() && field.find_first_not_of('*') == std::string_view::npos;
}

bool is_integer(std::string_view field) {
  if (!field.empty() && field.front() == '-') field.remove_prefix(1);
  return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
}

// A real field: nullopt for asterisks and for values that are not finite; false when it is no
// number at all.
bool read_real(std::string_view field, std::optional<float>& value) {
  value.reset();
  if (all_asterisks(field)) return true;
  float v = 0.0f;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (end != field.data() + field.size()) return false;
  // A value beyond float's range is written as asterisks by the tool; take it the same way.
  if (error == std::errc::result_out_of_range) return true;
  if (error != std::errc()) return false;
  if (std::isfinite(v)) value = v;
  return true;
}

// A short, printable excerpt of a line for a message.
std::string excerpt(std::string_view line) {
  std::string shown;
  for (char c : line.substr(0, 60)) {
    const auto u = static_cast<unsigned char>(c);
    shown += (u < 32 || u == 127) ? '?' : c;
  }
  if (line.size() > 60) shown += "...";
  return shown;
}

}  // namespace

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

    if (line.starts_with(header_text)) {
      std::string_view rest = line.substr(header_text.size());
      while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
      while (!rest.empty() && is_blank(rest.back())) rest.remove_suffix(1);
      if (!is_integer(rest) && !all_asterisks(rest)) {
        throw fail("not a direction header: '" + excerpt(line) + "'", number);
      }
      check_last_direction();
      table.directions.push_back(TableDirection{number, {}});
      continue;
    }

    std::string_view fields[7];
    int count = 0;
    for (std::size_t i = 0; i < line.size() && count < 7;) {
      while (i < line.size() && is_blank(line[i])) ++i;
      if (i == line.size()) break;
      const std::size_t start = i;
      while (i < line.size() && !is_blank(line[i])) ++i;
      fields[count++] = line.substr(start, i - start);
    }
    TablePoint point;
    const bool lag_line = count == 6 && (is_integer(fields[0]) || all_asterisks(fields[0])) &&
                          (is_integer(fields[3]) || all_asterisks(fields[3])) &&
                          read_real(fields[1], point.distance) &&
                          read_real(fields[2], point.variogram) &&
                          read_real(fields[4], point.covariance);
    std::optional<float> correlation;
    if (!lag_line || !read_real(fields[5], correlation)) {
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

Table read_table(const std::filesystem::path& path) {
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
  return parse_table(contents, name);
}

}  // namespace kolbix_plot
