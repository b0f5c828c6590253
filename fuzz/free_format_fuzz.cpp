// Fuzz target: the free-format value reader and the Aw text reader on arbitrary bytes.
//
// Two ways of reading, chosen by the input:
//  - a sequence of reads on an arbitrary file: value reads with a mix of integer and real items,
//    and text reads of a chosen width into a buffer of exactly that width; a real item never ends
//    up infinite or not a number, and once the file is exhausted every further read says so;
//  - one value, perhaps repeated with r*, followed by arbitrary text on the same line: an integer
//    must read as the digits say when it fits 32 bits and be an error otherwise, and a real must
//    be the nearest 32-bit real to the decimal number (the C library's conversion of the same
//    text), an error when that is infinite; the text after the value is never looked at.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/memory_file.h"
#include "textio/textio.h"

namespace {

constexpr int unit = 10;

void reads_on_arbitrary_file(FuzzedDataProvider& input, const fuzz::MemoryFile& file) {
  const int item_count = input.ConsumeIntegralInRange(0, 12);
  const auto kinds = input.ConsumeIntegral<std::uint16_t>();
  const auto operations = input.ConsumeIntegral<std::uint32_t>();
  const int width = input.ConsumeIntegralInRange(-2, 600);
  file.fill(input.ConsumeRemainingBytes<std::uint8_t>());

  int integers[12];
  float reals[12];
  std::vector<textio::Target> items;
  for (int k = 0; k < item_count; ++k) {
    integers[k] = k;
    reals[k] = static_cast<float>(k) + 0.5f;
    if ((kinds >> k) & 1u) {
      items.emplace_back(integers[k]);
    } else {
      items.emplace_back(reals[k]);
    }
  }
  // Exactly the width, so that a write past the field is an overflow the sanitizer sees.
  const std::size_t field_size = width > 0 ? static_cast<std::size_t>(width) : 0;
  const auto field = std::make_unique<char[]>(field_size);

  textio::open_read(unit, file.path());
  bool exhausted = false;
  for (int op = 0; op < 32; ++op) {
    const textio::ReadStatus status = ((operations >> op) & 1u)
                                          ? textio::read_text(unit, field.get(), width)
                                          : textio::read_values(unit, items);
    if (exhausted && status != textio::ReadStatus::end_of_file) fuzz::fault();
    for (int k = 0; k < item_count; ++k) {
      if (!std::isfinite(reals[k])) fuzz::fault();
    }
    if (status == textio::ReadStatus::end_of_file) exhausted = true;
  }
  textio::close(unit);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

enum class Expected { value, error };

// Sign and digits, fitting 32 bits; an error when the text is no integer or too large.
Expected reference_integer(const std::string& token, int& value) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  if (i == token.size()) return Expected::error;
  long long magnitude = 0;
  for (; i < token.size(); ++i) {
    if (!is_digit(token[i])) return Expected::error;
    if (magnitude < (1LL << 40)) magnitude = magnitude * 10 + (token[i] - '0');
  }
  const long long signed_value = negative ? -magnitude : magnitude;
  if (signed_value < INT32_MIN || signed_value > INT32_MAX) return Expected::error;
  value = static_cast<int>(signed_value);
  return Expected::value;
}

// Sign, digits with an optional point (at least one digit), optional exponent E, D, e or d with
// optional sign and digits; then the C library's nearest float, an error when it is infinite.
Expected reference_real(const std::string& token, float& value) {
  std::size_t i = 0;
  const std::size_t n = token.size();
  if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < n && is_digit(token[i])) ++i, ++digits;
  if (i < n && token[i] == '.') {
    ++i;
    while (i < n && is_digit(token[i])) ++i, ++digits;
  }
  if (digits == 0) return Expected::error;
  std::string c_form = token;
  if (i < n && std::strchr("EeDd", token[i]) != nullptr) {
    c_form[i] = 'e';
    ++i;
    if (i < n && (token[i] == '+' || token[i] == '-')) ++i;
    if (i == n) return Expected::error;
    while (i < n && is_digit(token[i])) ++i;
  }
  if (i != n) return Expected::error;
  const float nearest = std::strtof(c_form.c_str(), nullptr);
  if (std::isinf(nearest)) return Expected::error;
  value = nearest;
  return Expected::value;
}

void one_value(FuzzedDataProvider& input, const fuzz::MemoryFile& file) {
  const bool integer = input.ConsumeBool();
  const int repeat = input.ConsumeIntegralInRange(0, 4);    // 0: no repeat count
  const int line_end = input.ConsumeIntegralInRange(0, 2);  // LF, CR LF, or the file's end
  const std::string token = input.ConsumeRandomLengthString(400);
  std::string rest = input.ConsumeRemainingBytesAsString();
  // One token: no separator, slash, repeat mark or line end inside it.
  if (token.empty() || token.find_first_of(std::string(" \t,/*\n\r\0", 8)) != std::string::npos) {
    return;
  }
  for (char& c : rest) {
    if (c == '\n') c = '#';
  }
  std::string text = repeat > 0 ? std::to_string(repeat) + "*" + token : token;
  text += " " + rest;
  if (line_end < 2) {
    text += line_end == 0 ? "\n" : "\r\n";
    text += "7\n";  // a next record that a finished read must not touch
  }
  file.fill(text);

  const int count = repeat > 0 ? repeat : 1;
  int integers[4] = {-1, -1, -1, -1};
  float reals[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
  std::vector<textio::Target> items;
  for (int k = 0; k < count; ++k) {
    if (integer) {
      items.emplace_back(integers[k]);
    } else {
      items.emplace_back(reals[k]);
    }
  }
  int expected_integer = 0;
  float expected_real = 0.0f;
  const Expected expected =
      integer ? reference_integer(token, expected_integer) : reference_real(token, expected_real);

  textio::open_read(unit, file.path());
  const textio::ReadStatus status = textio::read_values(unit, items);
  if (expected == Expected::error) {
    if (status != textio::ReadStatus::error) fuzz::fault();
  } else {
    if (status != textio::ReadStatus::ok) fuzz::fault();
    for (int k = 0; k < count; ++k) {
      if (integer ? integers[k] != expected_integer
                  : std::memcmp(&reals[k], &expected_real, sizeof(float)) != 0) {
        fuzz::fault();
      }
    }
    // The rest of the value's line is skipped: the next read starts on the next record.
    int next = 0;
    const textio::ReadStatus after = textio::read_values(unit, {next});
    if (line_end < 2 ? after != textio::ReadStatus::ok || next != 7
                     : after != textio::ReadStatus::end_of_file) {
      fuzz::fault();
    }
  }
  textio::close(unit);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  textio::set_end_handler(textio::throw_ending);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemoryFile file("values");
  FuzzedDataProvider input(data, size);
  try {
    if (input.ConsumeBool()) {
      one_value(input, file);
    } else {
      reads_on_arbitrary_file(input, file);
    }
  } catch (const textio::Ending&) {
    // A fatal error of the text layer is an ending, not a fault; the reads above make none.
    fuzz::fault();
  }
  textio::discard_all();
  return 0;
}
