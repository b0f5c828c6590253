/*
 * Cuts a text into numbered lines and reads the header, file names and groups of values from them.
 * ParameterLines holds the position and ParameterReader moves it forward a line at a time, never
 * back, so callers must ask for the groups in the order of the file. Failures of the reader pass
 * through one function that adds the file name and line number.
 */
#include "api/parameter_lines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "api/parameter_file.h"
#include "subs/names/names.h"

namespace subs::detail {
namespace {

// The width of a file name field, as the tool reads its table file name.
constexpr int name_field_length = 512;

}  // namespace

bool ParameterLines::peek(std::string_view& line) const {
  // A line feed at the end of the text starts no further line: "a\n" is one line, "a\n\nb" is
  // three.
  if (position_ >= text_.size()) return false;
  const std::size_t end = text_.find('\n', position_);
  const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
  line = text_.substr(position_, stop - position_);
  // A carriage return just before the line end belongs to the line end.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

bool ParameterLines::next(std::string_view& line) {
  if (!peek(line)) return false;
  // The end is searched for again because the view may have lost a carriage return, so its length
  // does not give the next position.
  const std::size_t end = text_.find('\n', position_);
  position_ = end == std::string_view::npos ? text_.size() : end + 1;
  ++number_;
  return true;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t shown = 60;
  std::string out = "\"";
  for (std::size_t k = 0; k < text.size() && k < shown; ++k) {
    // Unsigned, so that a byte above 127 prints as two hex digits and not as a sign-extended int.
    const auto c = static_cast<unsigned char>(text[k]);
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "\"";
  if (text.size() > shown) out += " (" + std::to_string(text.size()) + " characters)";
  return out;
}

void ParameterReader::fail(std::int64_t line, const std::string& message) const {
  throw ParameterFileError(name_ + ": line " + std::to_string(line) + ": " + message, line);
}

void ParameterReader::fail_at_end(const std::string& expected) const {
  fail(lines_.number() + 1, "expected " + expected + ", found the end of the file");
}

void ParameterReader::skip_header() {
  std::string_view line;
  while (lines_.next(line)) {
    if (line.substr(0, 4) == "STAR") return;
  }
  fail_at_end("a line starting with \"STAR\" (the end of the header)");
}

std::string ParameterReader::file_name(const std::string& what, std::string_view& line) {
  if (!lines_.next(line)) fail_at_end(what);
  std::array<char, name_field_length> field;
  field.fill(' ');
  std::copy_n(line.data(), std::min(line.size(), field.size()), field.data());
  CHKNAM(field.data(), name_field_length);
  return std::string(textio::trimmed(std::string_view(field.data(), field.size())));
}

GroupLines ParameterReader::read(std::span<const ParameterItem> items) {
  std::vector<textio::Target> targets;
  targets.reserve(items.size());
  for (const ParameterItem& item : items) targets.push_back(item.target);
  std::string_view line;
  // The items must not be empty: the first one names what is missing when the text has ended.
  if (!lines_.next(line)) fail_at_end(items[0].what);
  GroupLines used{lines_.number(), 0};
  textio::FreeScan scan;
  for (;;) {
    const textio::ScanResult result = textio::scan_values(line, targets, scan);
    if (used.first_value == 0 && (scan.next_item > 0 || result == textio::ScanResult::done)) {
      used.first_value = lines_.number();
    }
    switch (result) {
      case textio::ScanResult::done:
        return used;
      case textio::ScanResult::error:
        fail(lines_.number(),
             "expected " + items[scan.next_item].what + ", found " + quoted(scan.token));
      case textio::ScanResult::more:
        // The scan state carries over to the new line, so reading resumes at the item still
        // waiting for a value.
        if (!lines_.next(line)) fail_at_end(items[scan.next_item].what);
        break;
    }
  }
}

}  // namespace subs::detail
