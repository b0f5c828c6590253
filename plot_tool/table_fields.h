// The pieces both table readers are made of: the walk through a table's lines, fields split at
// blanks, so that a field of asterisks or a NaN never shifts the fields after it, and a short
// excerpt of a line for a message. For the readers alone; not part of kolbix-plot's interface.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "plot_tool/plot_tool.h"

namespace kolbix_plot {

// The whole text of a table file. Throws TableError for a file that is missing, a folder or
// unreadable.
std::string table_file_text(const std::filesystem::path& path);

namespace fields {

// The first words of a direction's header in kolbix's table and in kolbix-variogram's.
inline constexpr std::string_view model_header_text = "Model Variogram for Direction:";
inline constexpr std::string_view experimental_header_text =
    "Experimental variogram for direction:";

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline bool all_asterisks(std::string_view field) {
  return !field.empty() && field.find_first_not_of('*') == std::string_view::npos;
}

inline bool is_integer(std::string_view field) {
  if (!field.empty() && field.front() == '-') field.remove_prefix(1);
  return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
}

// A whole number where the tools may have had no room for it: an integer or asterisks.
inline bool is_count(std::string_view field) { return is_integer(field) || all_asterisks(field); }

// A real field: nullopt for asterisks and for values that are not finite; false when it is no
// number at all.
inline bool read_real(std::string_view field, std::optional<float>& value) {
  value.reset();
  if (all_asterisks(field)) return true;
  float v = 0.0f;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (end != field.data() + field.size()) return false;
  // A value beyond float's range is written as asterisks by the tools; take it the same way.
  if (error == std::errc::result_out_of_range) return true;
  if (error != std::errc()) return false;
  if (std::isfinite(v)) value = v;
  return true;
}

// The line with blanks at both ends dropped.
inline std::string_view trimmed(std::string_view line) {
  while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return line;
}

// The first fields of a line, at most N of them; count is how many there are, and N + 1 when
// more follow (so that a line of too many fields is told from one of N).
template <std::size_t N>
int split(std::string_view line, std::string_view (&out)[N]) {
  int count = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    if (count == static_cast<int>(N)) return count + 1;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    out[count++] = line.substr(start, i - start);
  }
  return count;
}

// A short, printable excerpt of a line for a message.
inline std::string excerpt(std::string_view line) {
  std::string shown;
  for (char c : line.substr(0, 60)) {
    const auto u = static_cast<unsigned char>(c);
    shown += (u < 32 || u == 127) ? '?' : c;
  }
  if (line.size() > 60) shown += "...";
  return shown;
}

// The error for line `line` (from 1) of the table `name`.
inline TableError line_error(const std::string& name, std::int64_t line, const std::string& what) {
  return TableError(name + ": line " + std::to_string(line) + ": " + what, line);
}

// A header is refused once the next one or the end shows it had no lag lines: throws for the last
// of the directions (each with its header_line and points) when it has none.
template <class Directions>
void check_last_direction(const Directions& directions, const std::string& name) {
  if (!directions.empty() && directions.back().points.empty()) {
    throw line_error(name, directions.back().header_line,
                     "direction " + std::to_string(directions.size()) + " has no lag lines");
  }
}

// A table read from its text, line by line in order, each line without the carriage return of a
// CRLF end, blank lines skipped: read_line(table, name, line, number), number from 1, takes a
// header itself (adding its direction to table.directions) and returns nullopt, or returns the
// point of a lag line, which joins the last direction. Throws for a lag line before the first
// header, for a table without directions (`hint`: what the file may be instead) and for a last
// header without lag lines.
template <class TableType, class ReadLine>
TableType read_directions(std::string_view text, const std::string& name, std::string_view hint,
                          ReadLine read_line) {
  TableType table;
  std::int64_t number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    auto point = read_line(table, name, line, number);
    if (!point) continue;
    if (table.directions.empty()) {
      throw line_error(name, number, "a lag line before the first direction header");
    }
    table.directions.back().points.push_back(std::move(*point));
  }
  if (table.directions.empty()) {
    std::string message = name;
    message.append(": no direction in the table (").append(hint).append(")");
    throw TableError(message, 0);
  }
  check_last_direction(table.directions, name);
  return table;
}

}  // namespace fields
}  // namespace kolbix_plot
