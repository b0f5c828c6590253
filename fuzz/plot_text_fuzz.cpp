// Fuzz target: the text routines of the plotting library on arbitrary text, lengths, points,
// sizes, angles and pages, within what the routines ask of their callers (a font of 1 to 10, a
// non-empty user range, a trimmed text of at most 124 characters, 122 with the prefix, a title of
// at most 132). Texts are allocated to exactly their length, so an access beyond one is an
// overflow the sanitizer sees.
//
// What each call must do, checked against a plain model of the rules:
//  - the title cleaner: the text moved to the left margin, then cut at the first marker;
//  - both text writers: the caller's text shifted left past its leading blanks in place, the
//    places freed keeping copies of its last character; nothing written for an all-blank text;
//    otherwise a font record of 54 characters exactly when font or size changed since the last
//    one that routine wrote, with the size field trunc(size / divisor) as I4; the point records
//    with the page coordinates as I5 (asterisks for what does not fit, not finite included); the
//    text record holding the trimmed text between "(" and ") " and the procedure name.
// Each call writes to a file in memory, which is read back after it.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/memory_file.h"
#include "subs/plot/plot.h"
#include "textio/textio.h"

namespace {

constexpr int unit = 12;
constexpr int max_title = 132;

// ---------------------------------------------------------------------------------------------
// Title lines

constexpr const char* title_markers[] = {"-Y la", "-X la", "-TITL", "-Titl", "-titl"};

std::string cleaned_title(std::string text) {
  const int n = static_cast<int>(text.size());
  if (n <= 1) return text;
  int p = 1;
  while (p <= n - 1 && text[static_cast<std::size_t>(p - 1)] == ' ') ++p;
  if (p <= n - 1 && p > 1) {
    text = text.substr(static_cast<std::size_t>(p - 1)) +
           std::string(static_cast<std::size_t>(p - 1), ' ');
  }
  for (int k = 1; k <= n - 5; ++k) {
    for (const char* marker : title_markers) {
      if (text.compare(static_cast<std::size_t>(k - 1), 5, marker) == 0) {
        return text.substr(0, static_cast<std::size_t>(k - 1)) +
               std::string(static_cast<std::size_t>(n - k + 1), ' ');
      }
    }
  }
  return text;
}

void title(FuzzedDataProvider& input) {
  const int length = input.ConsumeIntegralInRange(0, max_title);
  std::string text = input.ConsumeBytesAsString(static_cast<std::size_t>(length));
  text.resize(static_cast<std::size_t>(length), ' ');
  const auto field = std::make_unique<char[]>(text.size());
  std::memcpy(field.get(), text.data(), text.size());
  subs::CHKTITLE(field.get(), length);
  if (std::string(field.get(), text.size()) != cleaned_title(text)) fuzz::fault();
}

// ---------------------------------------------------------------------------------------------
// Text writers

// The text after the leading blanks are shifted out one place at a time, and its trimmed length.
std::string shifted(std::string text, int& n) {
  n = static_cast<int>(text.size());
  for (int removed = 0; removed < static_cast<int>(text.size()) && text[0] == ' '; ++removed) {
    for (int i = 1; i < n; ++i)
      text[static_cast<std::size_t>(i - 1)] = text[static_cast<std::size_t>(i)];
    --n;
  }
  while (n > 0 && text[static_cast<std::size_t>(n - 1)] == ' ') --n;
  return text;
}

// Iw of an integer, asterisks when it is too wide.
std::string integer_field(int width, long long value) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%*lld", width, value);
  const std::size_t w = static_cast<std::size_t>(width);
  return std::strlen(digits) > w ? std::string(w, '*') : std::string(digits);
}

// Iw of trunc(value), asterisks when that is no 32-bit integer (not finite included).
std::string whole_field(int width, float value) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
    return std::string(static_cast<std::size_t>(width), '*');
  }
  return integer_field(width, static_cast<long long>(value));
}

std::string point_record(const std::string& x, const std::string& y, const char* word) {
  return x + " " + y + " " + word;
}

float page_coordinate(float v, float user_min, float user_max, float page_min, float page_max,
                      float scale) {
  const float factor = (page_max - page_min) / (user_max - user_min);
  const float page = (v - user_min) * factor + page_min;
  return page / scale;
}

// The text between "(" and ") <j>text", with the backslashes taken out that the writers put
// before "(", ")" and "\" to keep the PostScript string whole; false when the record does not
// have that form.
bool text_of_record(const std::string& record, int justification, std::string& text) {
  const std::string tail = std::string(") ") +
                           (justification == 1   ? "c"
                            : justification == 2 ? "r"
                                                 : "l") +
                           "text";
  if (record.size() < 1 + tail.size() || record[0] != '(' ||
      record.compare(record.size() - tail.size(), tail.size(), tail) != 0) {
    return false;
  }
  const std::string inner = record.substr(1, record.size() - 1 - tail.size());
  text.clear();
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const char next = i + 1 < inner.size() ? inner[i + 1] : ' ';
    if (inner[i] == '\\' && (next == '(' || next == ')' || next == '\\')) ++i;
    text += inner[i];
  }
  return true;
}

// A real for an argument: any bit pattern (not-a-number and infinities included), a whole number
// or a number of 64ths of a modest size, or one of the values at the edges.
float any_real(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0: {
      const auto bits = input.ConsumeIntegral<std::uint32_t>();
      float value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    case 1:
      return static_cast<float>(input.ConsumeIntegral<std::int16_t>());
    case 2:
      return static_cast<float>(input.ConsumeIntegral<std::int16_t>()) / 64.0f;
    default: {
      constexpr float edges[] = {0.0f,
                                 -0.0f,
                                 std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::denorm_min()};
      return edges[input.ConsumeIntegralInRange<std::size_t>(0, std::size(edges) - 1)];
    }
  }
}

struct FontMemory {
  int font = 0;
  float size = 0.0f;
  // Whether a call with this font and size writes a font record; remembers it when it does.
  bool changes(int new_font, float new_size) {
    if (new_font == font && new_size == size) return false;
    font = new_font;
    size = new_size;
    return true;
  }
};

FontMemory text_memory, block_memory;

struct Written {
  std::vector<std::string> records;
  std::string text;  // the caller's text after the call
  std::string shifted_text;
  int n = 0;
};

std::vector<std::string> records_of(const fuzz::MemoryFile& file) {
  return fuzz::lines_of(file.contents());
}

void check_font_record(const std::string& record, float size_field) {
  if (record.size() != 54 || record.compare(32, 4, whole_field(4, size_field)) != 0 ||
      record.compare(36, 18, " scalefont setfont") != 0 ||
      record.compare(23, 9, "findfont ") != 0 || record[0] != '/') {
    fuzz::fault();
  }
}

// A caller's text: no line feed inside, as a text read from a record never holds one.
std::string caller_text(FuzzedDataProvider& input, int char_count) {
  std::string text = input.ConsumeBytesAsString(static_cast<std::size_t>(std::max(char_count, 0)));
  text.resize(static_cast<std::size_t>(std::max(char_count, 0)), ' ');
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

void text_writer(FuzzedDataProvider& input, const fuzz::MemoryFile& file) {
  const bool block = input.ConsumeBool();
  const int char_count = input.ConsumeIntegralInRange(-2, 160);
  const float size = any_real(input);
  const int font = input.ConsumeIntegralInRange(1, 10);
  const int justification = input.ConsumeIntegralInRange(-1, 3);
  const std::string text = caller_text(input, char_count);
  int n = 0;
  const std::string expected_text = shifted(text, n);
  const int prefix = block ? input.ConsumeIntegralInRange(0, 2) : 0;
  if (n > (prefix == 1 ? 122 : 124)) return;

  const auto field = std::make_unique<char[]>(text.size());
  std::memcpy(field.get(), text.data(), text.size());
  file.fill(std::string());
  textio::open_write(unit, file.path());
  text_memory = {};  // a file opened anew gets its first font records again
  block_memory = {};
  std::vector<std::string> expected_points;  // the records around the text record
  std::size_t text_position = 0;
  bool font_record = false;
  float size_field = 0.0f;

  if (block) {
    const int page_x = input.ConsumeIntegral<int>();
    const int page_y = input.ConsumeIntegral<int>();
    const int line_advance = input.ConsumeIntegralInRange(-5, 5000);
    subs::TBTEXT(page_x, page_y, char_count, field.get(), size, font, justification, unit,
                 line_advance, prefix);
    if (n > 0) {
      font_record = block_memory.changes(font, size);
      size_field = size / 0.24f;
      expected_points.push_back(
          point_record(integer_field(5, page_x), integer_field(5, page_y), "m"));
      text_position = 1;
      if (line_advance > 0) {
        expected_points.push_back(
            point_record(integer_field(5, 0), integer_field(5, -line_advance), "tr"));
      }
    }
  } else {
    subs::plot_page.output_unit = unit;
    subs::plot_page.page_scale = any_real(input);
    subs::plot_page.page_xmin = any_real(input);
    subs::plot_page.page_xmax = any_real(input);
    subs::plot_page.page_ymin = any_real(input);
    subs::plot_page.page_ymax = any_real(input);
    subs::plot_page.user_xmin = any_real(input);
    subs::plot_page.user_xmax = any_real(input);
    subs::plot_page.user_ymin = any_real(input);
    subs::plot_page.user_ymax = any_real(input);
    const float x = any_real(input);
    const float y = any_real(input);
    const float angle = any_real(input);
    const subs::PlotPage page = subs::plot_page;
    if (page.user_xmax == page.user_xmin || page.user_ymax == page.user_ymin) {
      textio::close(unit);
      return;
    }
    subs::PSTEXT(x, y, char_count, field.get(), size, font, angle, justification);
    if (n > 0) {
      font_record = text_memory.changes(font, size);
      size_field = size / page.page_scale;
      const float fx = page_coordinate(x, page.user_xmin, page.user_xmax, page.page_xmin,
                                       page.page_xmax, page.page_scale);
      const float fy = page_coordinate(y, page.user_ymin, page.user_ymax, page.page_ymin,
                                       page.page_ymax, page.page_scale);
      const std::string ix = whole_field(5, fx), iy = whole_field(5, fy);
      if (angle == 0.0f) {
        expected_points = {point_record(ix, iy, "m")};
        text_position = 1;
      } else {
        const std::string zero = integer_field(5, 0);
        const float r = std::trunc(angle);
        // The way back: minus the angle, minus the point; a field of asterisks stays one.
        expected_points = {point_record(ix, iy, "translate"), whole_field(5, r) + " rotate",
                           point_record(zero, zero, "m"), whole_field(5, -r) + " rotate",
                           point_record(whole_field(5, -std::trunc(fx)),
                                        whole_field(5, -std::trunc(fy)), "translate")};
        text_position = 3;
      }
    }
  }
  textio::close(unit);

  if (std::string(field.get(), text.size()) != expected_text) fuzz::fault();
  std::vector<std::string> records = records_of(file);
  if (n <= 0) {
    if (!records.empty()) fuzz::fault();
    return;
  }
  if (font_record) {
    if (records.empty()) fuzz::fault();
    check_font_record(records.front(), size_field);
    records.erase(records.begin());
  }
  if (records.size() != expected_points.size() + 1) fuzz::fault();
  std::string shown;
  if (!text_of_record(records[text_position], justification, shown)) fuzz::fault();
  const std::string trimmed = expected_text.substr(0, static_cast<std::size_t>(n));
  if (shown != (prefix == 1 ? "$ " + trimmed : trimmed)) fuzz::fault();
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(text_position));
  if (records != expected_points) fuzz::fault();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  textio::set_end_handler(textio::throw_ending);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemoryFile file("plot");
  FuzzedDataProvider input(data, size);
  try {
    // A few calls in a row, each on the file opened anew: no font memory may carry over.
    for (int call = 0; call < 4 && input.remaining_bytes() > 0; ++call) {
      if (input.ConsumeIntegralInRange(0, 2) == 0) {
        title(input);
      } else {
        text_writer(input, file);
      }
    }
  } catch (const textio::Ending&) {
    fuzz::fault();  // nothing fails to be written to a file in memory
  }
  textio::discard_all();
  return 0;
}
