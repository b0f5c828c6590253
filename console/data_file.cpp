// The data file: a header line of column names, then one datum per line, in columns separated by
// commas or by blanks.
#include "console/data_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <vector>

#include "api/parameter_lines.h"
#include "console/whole_file.h"

namespace kolbix_console {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The fields of a line: between commas, blanks around them dropped, when the line holds a comma;
// otherwise between runs of blanks and tabs.
void split(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  if (line.find(',') != std::string_view::npos) {
    for (;;) {
      const std::size_t comma = line.find(',');
      fields.push_back(without_blanks(line.substr(0, comma)));
      if (comma == std::string_view::npos) return;
      line.remove_prefix(comma + 1);
    }
  }
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && is_blank(line[k])) ++k;
    const std::size_t start = k;
    while (k < line.size() && !is_blank(line[k])) ++k;
    if (k > start) fields.push_back(line.substr(start, k - start));
  }
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[k]) != lower(b[k])) return false;
  }
  return true;
}

bool is_missing(std::string_view field) {
  return field.empty() || field == "NA" || equal_ignoring_case(field, "nan");
}

enum class Parsed { number, not_a_number, not_finite };

// A decimal number as written in a data file: an optional sign, digits with or without a point,
// an optional exponent.
Parsed parse_number(std::string_view field, double& value) {
  if (field.size() > 1 && field[0] == '+' && field[1] != '-') field.remove_prefix(1);
  const auto [end, error] =
      std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::general);
  if (end != field.data() + field.size()) return Parsed::not_a_number;
  if (error == std::errc::result_out_of_range) return Parsed::not_finite;
  if (error != std::errc()) return Parsed::not_a_number;
  // "inf" and "infinity" read as numbers, yet no datum can be at infinity.
  return std::isfinite(value) ? Parsed::number : Parsed::not_finite;
}

using subs::detail::quoted;

// A column the selection reads, and what it holds.
struct Wanted {
  int column;
  const char* role;
  std::vector<double>* into;
};

}  // namespace

DataSet parse_data(std::string_view text, std::string_view name, const DataSelection& selection) {
  const std::string file(name);
  auto fail = [&](std::int64_t line, const std::string& message) -> DataFileError {
    return DataFileError(file + ": line " + std::to_string(line) + ": " + message, line);
  };

  DataSet data;
  const DataColumns& c = selection.columns;
  // y is kept whenever z has a column, as 0 when it has none itself.
  const bool has_y = c.y > 0 || c.z > 0;
  std::vector<Wanted> wanted;
  if (c.x > 0) wanted.push_back({c.x, "the x column", &data.x});
  if (c.y > 0) wanted.push_back({c.y, "the y column", &data.y});
  if (c.z > 0) wanted.push_back({c.z, "the z column", &data.z});
  wanted.push_back({c.variable, "the variable's column", &data.values});
  if (c.second > 0)
    wanted.push_back({c.second, "the second variable's column", &data.second_values});
  int widest = 0;
  for (const Wanted& w : wanted) widest = std::max(widest, w.column);

  // A byte order mark, as some editors write it, is no part of the first name.
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);

  std::vector<std::string_view> fields;
  std::vector<double> row(wanted.size());
  std::int64_t number = 0;
  bool header_read = false;
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t end = std::min(text.find('\n', position), text.size());
    std::string_view line = text.substr(position, end - position);
    position = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (without_blanks(line).empty()) continue;
    split(line, fields);

    if (!header_read) {
      header_read = true;
      bool all_numbers = true;
      for (std::string_view f : fields) {
        double ignored = 0.0;
        all_numbers = all_numbers && parse_number(f, ignored) == Parsed::number;
        data.names.emplace_back(f);
      }
      if (all_numbers) {
        throw fail(number,
                   "expected a header line of column names, found numbers only: " + quoted(line));
      }
      for (const Wanted& w : wanted) {
        if (static_cast<std::size_t>(w.column) > fields.size()) {
          throw fail(number, "expected a name for column " + std::to_string(w.column) + " (" +
                                 w.role + "), found " + std::to_string(fields.size()) + " names");
        }
      }
      continue;
    }

    ++data.rows;
    if (fields.size() < static_cast<std::size_t>(widest)) {
      throw fail(number, "expected " + std::to_string(widest) + " columns, found " +
                             std::to_string(fields.size()) + ": " + quoted(line));
    }
    bool missing = false;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      const int column = wanted[k].column;
      const std::string_view field = fields[static_cast<std::size_t>(column - 1)];
      if (is_missing(field)) {
        missing = true;
        continue;
      }
      const Parsed parsed = parse_number(field, row[k]);
      if (parsed != Parsed::number) {
        const std::string where = file + ": line " + std::to_string(number) + ", column " +
                                  std::to_string(column) + " (" +
                                  data.names[static_cast<std::size_t>(column - 1)] + "): ";
        throw DataFileError(where +
                                (parsed == Parsed::not_finite
                                     ? "expected a finite number, found "
                                     : "expected a number or a missing value (an empty field, "
                                       "NA, NaN), found ") +
                                quoted(field),
                            number);
      }
    }
    if (missing) {
      ++data.missing;
      continue;
    }
    // The values, the variable's and the second's, against the trimming limits.
    bool inside = true;
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      if (wanted[k].into == &data.values || wanted[k].into == &data.second_values) {
        inside = inside && row[k] >= selection.tmin && row[k] < selection.tmax;
      }
    }
    if (!inside) {
      ++data.trimmed;
      continue;
    }
    for (std::size_t k = 0; k < wanted.size(); ++k) wanted[k].into->push_back(row[k]);
  }
  if (!header_read) {
    throw fail(number + 1, "expected a header line of column names, found the end of the file");
  }

  // The coordinates without a column are 0.
  if (c.x == 0) data.x.assign(data.values.size(), 0.0);
  if (has_y && c.y == 0) data.y.assign(data.values.size(), 0.0);
  return data;
}

DataSet read_data(const std::filesystem::path& path, const DataSelection& selection) {
  return parse_data(file_text(path), path.string(), selection);
}

}  // namespace kolbix_console
