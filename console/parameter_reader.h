// The reading rules of the console programs' parameter files (kolbix-variogram, kolbix-simulate):
// the shared reader of api/parameter_lines.h, with file names that may not be empty and groups
// numbered by the line they began on. Each failure is a subs::ParameterFileError naming the file,
// the line, the item expected and the text found.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/parameter_lines.h"

namespace kolbix_console {

using Item = subs::detail::ParameterItem;

class Reader {
 public:
  Reader(std::string_view text, std::string_view name) : reader_(text, name) {}

  [[noreturn]] void fail(std::int64_t line, const std::string& message) const {
    reader_.fail(line, message);
  }
  void skip_header() { reader_.skip_header(); }

  std::string file_name(const std::string& what) {
    std::string_view line;
    std::string name = reader_.file_name(what, line);
    if (name.empty()) {
      fail(reader_.lines().number(), "expected " + what + ", found " + subs::detail::quoted(line));
    }
    return name;
  }

  // One free-format read of the items; returns the line on which it began.
  std::int64_t read(std::span<const Item> items) { return reader_.read(items).began; }

  // Whether the next line begins, after blanks, with a digit.
  bool digit_follows() const {
    std::string_view line;
    if (!reader_.lines().peek(line)) return false;
    const std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] >= '0' && line[first] <= '9';
  }

 private:
  subs::detail::ParameterReader reader_;
};

// A real as a message shows it.
inline std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// The group of the data file's columns, "x y z variable" and, for a program that reads the
// declustering weights (weight not null), the weight's after them: each a column number, 0 for
// none, the variable's from 1. Returns the line the group began on.
inline std::int64_t read_columns(Reader& reader, int& x, int& y, int& z, int& variable,
                                 int* weight = nullptr) {
  std::vector<Item> items = {{x, "the x column (an integer: 0 for none)"},
                             {y, "the y column (an integer: 0 for none)"},
                             {z, "the z column (an integer: 0 for none)"},
                             {variable, "the variable's column (an integer from 1)"}};
  std::vector<std::pair<const char*, const int*>> named = {{"x", &x}, {"y", &y}, {"z", &z}};
  if (weight != nullptr) {
    items.push_back({*weight, "the weight column (an integer: 0 for none)"});
    named.emplace_back("weight", weight);
  }
  const std::int64_t line = reader.read(items);
  for (const auto& [what, column] : named) {
    if (*column < 0) {
      reader.fail(line, "expected the " + std::string(what) +
                            " column of 0 (none) or more, found " + std::to_string(*column));
    }
  }
  if (variable < 1) {
    reader.fail(line,
                "expected the variable's column of at least 1, found " + std::to_string(variable));
  }
  return line;
}

// The group of the trimming limits, tmin below tmax.
inline void read_trimming_limits(Reader& reader, float& tmin, float& tmax) {
  const Item items[] = {{tmin, "tmin (a real: the lowest value taken)"},
                        {tmax, "tmax (a real: values from it on are left out)"}};
  const std::int64_t line = reader.read(items);
  if (!(tmin < tmax)) {
    reader.fail(line, "expected tmin below tmax, found " + number(tmin) + " and " + number(tmax));
  }
}

}  // namespace kolbix_console
