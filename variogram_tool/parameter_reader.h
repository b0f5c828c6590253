// The tools' reading rules for a parameter file, for kolbix-variogram and the other console
// programs that read one: the header up to "STAR", file names as whole lines, groups of
// free-format values through textio's scanner, each failure a subs::ParameterFileError naming the
// file, the line, the item expected and the text found.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textio/textio.h"

namespace kolbix_variogram {

// The lines of a text as the tool's reader cuts them, numbered from 1.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line);
  std::int64_t number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::int64_t number_ = 0;
};

// Text as a message shows what was found: quoted, control characters and bytes beyond ASCII
// escaped, long text cut.
std::string quoted(std::string_view text);

struct Item {
  textio::Target target;
  std::string what;  // "nlag (an integer: the number of lags)"
};

class Reader {
 public:
  Reader(std::string_view text, std::string_view name) : lines_(text), name_(name) {}

  [[noreturn]] void fail(std::int64_t line, const std::string& message) const;
  [[noreturn]] void fail_at_end(const std::string& expected) const;

  // Lines up to and including the first whose first four characters are "STAR".
  void skip_header();
  // The whole next line as a field of 512 characters, trimmed as the tool trims its file names.
  std::string file_name(const std::string& what);
  // One free-format read of the items; returns the line on which it began.
  std::int64_t read(std::span<const Item> items);

 private:
  Lines lines_;
  std::string name_;
};

}  // namespace kolbix_variogram
