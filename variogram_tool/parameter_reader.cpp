// The tools' reading rules for a parameter file, with messages naming the line.
#include "variogram_tool/parameter_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "api/parameter_file.h"
#include "subs/names/names.h"

namespace kolbix_variogram {
namespace {

// The width of a file name field, as the tool reads its table file name.
constexpr int name_field_length = 512;

}  // namespace

// The line is a view into the text, not a copy. "a\nb" and "a\nb\n" both give two lines: a final
// line end starts no further empty line.
bool Lines::next(std::string_view& line) {
  if (position_ >= text_.size()) return false;
  const std::size_t end = text_.find('\n', position_);
  const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
  line = text_.substr(position_, stop - position_);
  // A carriage return just before the line end belongs to the line end.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  position_ = stop == text_.size() ? stop : stop + 1;
  ++number_;
  return true;
}

std::string quoted(std::string_view text) {
  constexpr std::size_t shown = 60;
  std::string out = "\"";
  for (std::size_t k = 0; k < text.size() && k < shown; ++k) {
    // Without the unsigned type, bytes from 128 up could turn negative and print as long
    // sign-extended hex instead of two digits.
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

// Always throws. read relies on this: if it returned, the error case would run on into the one
// that fetches another line.
void Reader::fail(std::int64_t line, const std::string& message) const {
  throw subs::ParameterFileError(name_ + ": line " + std::to_string(line) + ": " + message, line);
}

void Reader::fail_at_end(const std::string& expected) const {
  fail(lines_.number() + 1, "expected " + expected + ", found the end of the file");
}

void Reader::skip_header() {
  std::string_view line;
  while (lines_.next(line)) {
    if (line.substr(0, 4) == "STAR") return;
  }
  fail_at_end("a line starting with \"STAR\" (the end of the header)");
}

// Takes the whole line, cut at 512 characters or padded with blanks, because CHKNAM works in place
// on a fixed field. A field left blank is an error.
std::string Reader::file_name(const std::string& what) {
  std::string_view line;
  if (!lines_.next(line)) fail_at_end(what);
  std::array<char, name_field_length> field;
  field.fill(' ');
  std::copy_n(line.data(), std::min(line.size(), field.size()), field.data());
  subs::CHKNAM(field.data(), name_field_length);
  std::string name(textio::trimmed(std::string_view(field.data(), field.size())));
  if (name.empty()) fail(lines_.number(), "expected " + what + ", found " + quoted(line));
  return name;
}

// Needs at least one item. Values may run over several lines: scan keeps the position in the
// group, so with three items "1 2" is completed by "3" on the next line. The result is the line
// where the group began, while errors name the current one.
std::int64_t Reader::read(std::span<const Item> items) {
  std::vector<textio::Target> targets;
  for (const Item& item : items) targets.push_back(item.target);
  std::string_view line;
  if (!lines_.next(line)) fail_at_end(items[0].what);
  const std::int64_t first_line = lines_.number();
  textio::FreeScan scan;
  for (;;) {
    switch (textio::scan_values(line, targets, scan)) {
      case textio::ScanResult::done:
        return first_line;
      case textio::ScanResult::error:
        fail(lines_.number(),
             "expected " + items[scan.next_item].what + ", found " + quoted(scan.token));
      case textio::ScanResult::more:
        if (!lines_.next(line)) fail_at_end(items[scan.next_item].what);
        break;
    }
  }
}

}  // namespace kolbix_variogram
