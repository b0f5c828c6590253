// The reading rules of the tool's parameter files, for the programs that read files of that kind
// (read_parameter_file, kolbix-variogram): lines as the tool cuts them, the header up to "STAR",
// file names as whole lines, groups of free-format values, and messages that name the file, the
// line, the item expected and the text found. Inside the project only; not installed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "textio/textio.h"

namespace subs::detail {

// The lines of a text as the tool's reader cuts them, numbered from 1.
class ParameterLines {
 public:
  explicit ParameterLines(std::string_view text) : text_(text) {}

  // The next line without its line end; false at the end of the text.
  bool next(std::string_view& line);
  // The number of the line last returned; 0 before the first.
  std::int64_t number() const { return number_; }
  // The next line, not taken; false at the end of the text.
  bool peek(std::string_view& line) const;

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::int64_t number_ = 0;
};

// Text as a message shows what was found: quoted, control characters and bytes beyond ASCII
// escaped, long text cut.
std::string quoted(std::string_view text);

// One item of a group: where it goes and how a message names it.
struct ParameterItem {
  textio::Target target;
  std::string what;  // "nlag (an integer: the number of lags)"
};

// The lines a free-format read used: the one it began on, and the one on which its first item got
// its value (the line the read ended on, when it left that item alone). They differ only when the
// read began on lines without a value.
struct GroupLines {
  std::int64_t began = 0;
  std::int64_t first_value = 0;
};

// A parameter file read group by group. Every failure is a subs::ParameterFileError whose message
// begins "<name>: line <n>: ".
class ParameterReader {
 public:
  ParameterReader(std::string_view text, std::string_view name) : lines_(text), name_(name) {}

  [[noreturn]] void fail(std::int64_t line, const std::string& message) const;
  // "expected <expected>, found the end of the file", on the line after the last one.
  [[noreturn]] void fail_at_end(const std::string& expected) const;

  // Lines up to and including the first whose first four characters are "STAR".
  void skip_header();

  // The whole next line as a field of 512 characters, trimmed as the tool trims its file names
  // (CHKNAM); `what` names it when the file has ended. The line as found is left in `line`.
  std::string file_name(const std::string& what, std::string_view& line);
  std::string file_name(const std::string& what) {
    std::string_view line;
    return file_name(what, line);
  }

  // One free-format read of the items, beginning on a fresh line.
  GroupLines read(std::span<const ParameterItem> items);

  const ParameterLines& lines() const { return lines_; }

 private:
  ParameterLines lines_;
  std::string name_;
};

}  // namespace subs::detail
