// Free-form lines: the console echo and messages.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "textio/textio.h"

namespace textio {
namespace {

constexpr std::size_t line_capacity = 80;
constexpr std::size_t piece_length = 79;  // a text piece on its own line, after one blank
constexpr int integer_width = 12;
constexpr int real_width = 15;

}  // namespace

void render_free_real(char* out15, float value) {
  if (std::isnan(value)) return render_text(out15, real_width, "NaN");
  if (std::isinf(value))
    return render_text(out15, real_width, value < 0 ? "-Infinity" : "Infinity");
  if (value == 0.0f) return render_text(out15, real_width, "0.0000000E+00");

  // Seven significant digits, rounded from the exact value of the real (the C library's %e
  // conversion is exact and rounds ties to even): d.dddddde<exponent>.
  char scientific[32];
  std::snprintf(scientific, sizeof scientific, "%.6e", static_cast<double>(std::fabs(value)));
  const char digits[7] = {scientific[0], scientific[2], scientific[3], scientific[4],
                          scientific[5], scientific[6], scientific[7]};
  const int exponent =
      std::atoi(scientific + 9);  // of the first digit: value = d.dddddd * 10^exponent

  char text[24];
  std::size_t n = 0;
  if (value < 0) text[n++] = '-';
  if (exponent >= -1 && exponent <= 6) {  // 0.1 <= m < 10000000: fixed form
    if (exponent == -1) {
      text[n++] = '0';
      text[n++] = '.';
      for (char d : digits) text[n++] = d;
    } else {
      for (int i = 0; i < 7; ++i) {
        if (i == exponent + 1) text[n++] = '.';
        text[n++] = digits[i];
      }
      if (exponent == 6) text[n++] = '.';
    }
    render_text(out15, 11, std::string_view(text, n));
    std::memset(out15 + 11, ' ', 4);
    return;
  }
  const int shown = exponent + 1;  // 0.ddddddd * 10^shown
  text[n++] = '0';
  text[n++] = '.';
  for (char d : digits) text[n++] = d;
  text[n++] = 'E';
  text[n++] = shown < 0 ? '-' : '+';
  const int magnitude = shown < 0 ? -shown : shown;
  text[n++] = static_cast<char>('0' + magnitude / 10);
  text[n++] = static_cast<char>('0' + magnitude % 10);
  render_text(out15, real_width, std::string_view(text, n));
}

void write_free(int unit, std::span<const Value> items) {
  static std::string line;  // reused: console lines allocate nothing once warmed up
  line.clear();
  bool after_number = false;
  auto end_line = [&] {
    write_record(unit, line);
    line.clear();
  };
  for (const Value& item : items) {
    if (item.kind != Value::Kind::text) {
      const int width = item.kind == Value::Kind::integer ? integer_width : real_width;
      if (line.size() + static_cast<std::size_t>(width) > line_capacity) end_line();
      const std::size_t at = line.size();
      line.resize(at + static_cast<std::size_t>(width));
      if (item.kind == Value::Kind::integer) {
        render_integer(line.data() + at, width, item.i);
      } else {
        render_free_real(line.data() + at, item.f);
      }
      after_number = true;
      continue;
    }
    const std::string_view text = item.s;
    const bool blank = line.empty() || after_number;
    after_number = false;
    if (line.size() + (blank ? 1 : 0) + text.size() <= line_capacity) {
      if (blank) line.push_back(' ');
      line.append(text);
      continue;
    }
    // Too long for what is left: the text goes in pieces, each on its own line after one blank.
    if (!line.empty()) end_line();
    for (std::size_t at = 0; at < text.size(); at += piece_length) {
      if (at > 0) end_line();
      line.push_back(' ');
      line.append(text.substr(at, piece_length));
    }
  }
  if (line.empty()) line.push_back(' ');
  end_line();
}

void write_free(int unit, std::initializer_list<Value> items) {
  write_free(unit, std::span<const Value>(items.begin(), items.size()));
}

}  // namespace textio
