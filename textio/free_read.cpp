// Free-format values: a list of integers and 32-bit reals read from as many records as it needs.
//
// The scanner works on one line at a time (the view read_record hands out, or any text) and
// converts reals through a fixed buffer, so a read allocates nothing.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "textio/textio.h"

namespace textio {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where a token ends: a separator, the slash that ends the read, or the end of the line.
bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Optional sign and decimal digits, within the 32-bit range.
bool parse_integer(std::string_view token, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i == token.size()) return false;
  // The magnitude saturates just past the range, so any run of digits is safe to accumulate.
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    if (!is_digit(token[i])) return false;
    magnitude = magnitude * 10 + (token[i] - '0');
    if (magnitude > limit) magnitude = limit + 1;
  }
  if (magnitude > (negative ? limit : limit - 1)) return false;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

// Significant digits kept for the conversion. Every midpoint between adjacent floats is m * 2^e
// with m below 2^25 and e at least -150, which has at most about 113 significant decimal digits;
// keeping 128 and standing in a final 1 for whatever nonzero digits follow leaves the input on the
// same side of every midpoint, so the rounding is that of the full token.
constexpr std::size_t kept_digits = 128;

// Beyond this decimal exponent, 129 digits are certainly out of range (or certainly zero).
constexpr std::int64_t exponent_clamp = 100000;

// Where the written exponent stops growing. The digit counts it is combined with are bounded by
// the token's length, far below this, so a saturated exponent still lands beyond exponent_clamp
// on the same side, and the sum cannot overflow 64 bits.
constexpr std::int64_t written_exponent_limit = std::int64_t{1} << 59;

// Optional sign, digits with or without a decimal point (at least one digit), optional exponent
// of E, D, e or d with an optional sign and at least one digit. Correctly rounded to nearest.
// A magnitude that overflows is a read error; one that underflows gives zero or a subnormal,
// which is accepted, as it is the nearest float.
bool parse_real(std::string_view token, float& value) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  bool negative = false;
  if (i < n && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';

  const std::size_t integer_begin = i;
  while (i < n && is_digit(token[i])) ++i;
  const std::size_t integer_end = i;
  std::size_t fraction_begin = i, fraction_end = i;
  if (i < n && token[i] == '.') {
    fraction_begin = ++i;
    while (i < n && is_digit(token[i])) ++i;
    fraction_end = i;
  }
  if (integer_end == integer_begin && fraction_end == fraction_begin) return false;

  std::int64_t exponent = 0;
  if (i < n && (token[i] == 'E' || token[i] == 'e' || token[i] == 'D' || token[i] == 'd')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (token[i] == '+' || token[i] == '-')) exponent_negative = token[i++] == '-';
    if (i == n) return false;
    for (; i < n; ++i) {
      if (!is_digit(token[i])) return false;
      // Only the final decimal exponent is limited: a long digit string can bring a large
      // written exponent back into range.
      exponent = exponent * 10 + (token[i] - '0');
      if (exponent > written_exponent_limit) exponent = written_exponent_limit;
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (i != n) return false;

  // Rewritten as significant digits and a decimal exponent: no decimal point, so the locale
  // cannot matter, and no D exponent, which the C library does not know.
  char buffer[1 + kept_digits + 1 + 1 + 24 + 1];
  std::size_t length = 0;
  if (negative) buffer[length++] = '-';
  const std::size_t digits_begin = length;
  std::int64_t dropped = 0;
  bool sticky = false;
  auto take = [&](char c) {
    if (length == digits_begin && c == '0') return;
    if (length - digits_begin < kept_digits) {
      buffer[length++] = c;
    } else {
      ++dropped;
      sticky = sticky || c != '0';
    }
  };
  for (std::size_t k = integer_begin; k < integer_end; ++k) take(token[k]);
  for (std::size_t k = fraction_begin; k < fraction_end; ++k) take(token[k]);
  if (length == digits_begin) {
    value = negative ? -0.0f : 0.0f;
    return true;
  }
  std::int64_t decimal_exponent =
      exponent - static_cast<std::int64_t>(fraction_end - fraction_begin) + dropped;
  if (sticky) {
    buffer[length++] = '1';
    --decimal_exponent;
  }
  if (decimal_exponent > exponent_clamp) decimal_exponent = exponent_clamp;
  if (decimal_exponent < -exponent_clamp) decimal_exponent = -exponent_clamp;
  buffer[length++] = 'e';
  length = static_cast<std::size_t>(
      std::to_chars(buffer + length, buffer + sizeof buffer - 1, decimal_exponent).ptr - buffer);
  buffer[length] = '\0';

  char* end = nullptr;
  const int saved_errno = errno;
  const float converted = std::strtof(buffer, &end);
  errno = saved_errno;
  if (end != buffer + length || std::isinf(converted)) return false;
  value = converted;
  return true;
}

bool store(const Target& item, std::string_view token) {
  if (item.kind == Target::Kind::integer) return parse_integer(token, *static_cast<int*>(item.p));
  return parse_real(token, *static_cast<float*>(item.p));
}

}  // namespace

ScanResult scan_values(std::string_view line, std::span<const Target> items, FreeScan& scan) {
  std::size_t& next = scan.next_item;
  std::size_t pos = 0;
  while (next < items.size()) {
    // 2. Line ends separate like blanks; the read goes on to the next record.
    if (pos == line.size()) return ScanResult::more;
    const char c = line[pos];
    if (is_blank(c)) {
      ++pos;
      continue;
    }
    if (c == ',') {
      // 4. Two commas with only blanks between them leave an item unchanged. after_comma is true
      // at the start of the read and after a comma; blanks and line ends leave it as it is, so
      // "3,<line end>,4" holds a null but "3<line end>,4" does not.
      if (scan.after_comma) ++next;
      scan.after_comma = true;
      ++pos;
      continue;
    }
    // 5. The slash ends the read; what is not filled keeps its value.
    if (c == '/') return ScanResult::done;

    std::size_t end = pos;
    while (end < line.size() && !ends_token(line[end])) ++end;
    const std::string_view token = line.substr(pos, end - pos);
    pos = end;
    scan.after_comma = false;
    scan.token = token;

    // 4. r*v is r copies of v, r* alone leaves r items; a repeat past the last item stops there.
    const std::size_t star = token.find('*');
    if (star == std::string_view::npos) {
      // 3. A token is taken whole, so "40abc" is an error and not 40.
      if (!store(items[next], token)) return ScanResult::error;
      ++next;
      continue;
    }
    if (star == 0) return ScanResult::error;
    std::size_t repeat = 0;
    for (std::size_t k = 0; k < star; ++k) {
      if (!is_digit(token[k])) return ScanResult::error;
      // Saturates at the number of items: a larger count fills up to the last one all the same.
      repeat = repeat * 10 + static_cast<std::size_t>(token[k] - '0');
      if (repeat > items.size()) repeat = items.size() + 1;
    }
    if (repeat == 0) return ScanResult::error;
    const std::string_view repeated = token.substr(star + 1);
    const std::size_t last = next + repeat < items.size() ? next + repeat : items.size();
    if (repeated.empty()) {
      next = last;
      continue;
    }
    for (; next < last; ++next) {
      // Checked item by item, as an integer and a real item take different forms of the value.
      if (!store(items[next], repeated)) return ScanResult::error;
    }
  }
  // 6. The rest of the last line used is never looked at: the next read takes a fresh record.
  return ScanResult::done;
}

ReadStatus read_values(int unit, std::span<const Target> items) {
  // 1. A read always begins on a fresh record, even one with no items.
  std::string_view line;
  if (!read_record(unit, line)) return ReadStatus::end_of_file;
  FreeScan scan;
  for (;;) {
    switch (scan_values(line, items, scan)) {
      case ScanResult::done:
        return ReadStatus::ok;
      case ScanResult::error:
        return ReadStatus::error;
      case ScanResult::more:
        // 7. Items filled so far keep their new values.
        if (!read_record(unit, line)) return ReadStatus::end_of_file;
        break;
    }
  }
}

ReadStatus read_values(int unit, std::initializer_list<Target> items) {
  return read_values(unit, std::span<const Target>(items.begin(), items.size()));
}

}  // namespace textio
