// The tools' reading rules for a parameter file, for kolbix-variogram and the other console
// programs that read one (kolbix-simulate): the shared reader of api/parameter_lines.h, with file
// names that may not be empty and groups numbered by the line they began on. Each failure is a
// subs::ParameterFileError naming the file, the line, the item expected and the text found.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "api/parameter_lines.h"

namespace kolbix_variogram {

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

}  // namespace kolbix_variogram
