// What the PostScript drawing routines and the text-block routine share: the dash and font tables,
// the page coordinate conversion, blank trimming, the text record and the rendering of integer
// fields made from reals. Records are built in stack buffers; nothing here allocates.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

#include "textio/textio.h"

namespace subs::detail {

// ---------------------------------------------------------------------------------------------
// Tables

// Text padded with blanks on the right to exactly W characters (longer text is a compile error).
template <std::size_t W>
consteval std::array<char, W> padded(std::string_view text) {
  if (text.size() > W) throw "table entry longer than its field";
  std::array<char, W> entry{};
  for (std::size_t i = 0; i < W; ++i) entry[i] = i < text.size() ? text[i] : ' ';
  return entry;
}

inline constexpr int dash_entry_width = 24;
using DashEntry = std::array<char, dash_entry_width>;

// Entries 8 to 10 are the same pattern.
inline constexpr std::array<DashEntry, 10> dash_table = {
    padded<dash_entry_width>("[40 20] 0 setdash"),
    padded<dash_entry_width>("[13 14 13 20] 0 setdash"),
    padded<dash_entry_width>("[12 21 4 21] 0 setdash"),
    padded<dash_entry_width>("[10 10] 0 setdash"),
    padded<dash_entry_width>("[20 20] 0 setdash"),
    padded<dash_entry_width>("[30 30] 0 setdash"),
    padded<dash_entry_width>("[40 40] 0 setdash"),
    padded<dash_entry_width>("[50 50] 0 setdash"),
    padded<dash_entry_width>("[50 50] 0 setdash"),
    padded<dash_entry_width>("[50 50] 0 setdash"),
};

// A font entry: the slash and the font name padded to 23 characters, then "findfont ".
inline constexpr int font_name_width = 23;
inline constexpr int font_entry_width = 32;
using FontEntry = std::array<char, font_entry_width>;

consteval FontEntry font_entry(std::string_view name) {
  const auto head = padded<font_name_width>(name);
  constexpr std::string_view tail = "findfont ";
  static_assert(font_name_width + tail.size() == font_entry_width);
  FontEntry entry{};
  for (int i = 0; i < font_name_width; ++i) entry[i] = head[i];
  for (std::size_t i = 0; i < tail.size(); ++i) entry[font_name_width + i] = tail[i];
  return entry;
}

using FontTable = std::array<FontEntry, 10>;

// The fonts of text blocks (TBTEXT).
inline constexpr FontTable block_fonts = {
    font_entry("/Helvetica"),
    font_entry("/Helvetica-Bold"),
    font_entry("/Helvetica-BoldOblique"),
    font_entry("/Times-Roman"),
    font_entry("/Times-Bold"),
    font_entry("/Times-Italic"),
    font_entry("/Times-BoldItalic"),
    font_entry("/Courier"),
    font_entry("/Courier-Bold"),
    font_entry("/Courier-BoldOblique"),
};

// The fonts of PSTEXT.
inline constexpr FontTable text_fonts = {
    font_entry("/NimbusSanL-Regu"),     font_entry("/NimbusSanL-Bold"),
    font_entry("/NimbusSanL-BoldItal"), font_entry("/Times-Roman"),
    font_entry("/Times-Bold"),          font_entry("/Times-Italic"),
    font_entry("/Times-BoldItalic"),    font_entry("/Courier"),
    font_entry("/Courier-Bold"),        font_entry("/Courier-BoldOblique"),
};

inline constexpr std::string_view as_text(const auto& entry) {
  return std::string_view(entry.data(), entry.size());
}

// ---------------------------------------------------------------------------------------------
// What a routine remembers of the records it wrote

// A routine's memory of the last width or font record it wrote, one per unit and tied to the file
// the unit had open then: once the unit has been opened anew (another file, or the same one again)
// the memory starts again from State{}, so that every file gets its own first width and font
// records and shows as drawn when it is read alone. Within one opening nothing changes.
template <class State>
class PerFile {
 public:
  // The memory for what unit has open now. A unit outside 0..max_unit is the fatal error of
  // writing to it.
  State& at(int unit) {
    const std::uint64_t serial = textio::open_serial(unit);
    Slot& slot = slots_[static_cast<std::size_t>(unit)];
    if (slot.serial != serial) slot = Slot{serial, State{}};
    return slot.state;
  }

 private:
  struct Slot {
    std::uint64_t serial = 0;
    State state{};
  };
  std::array<Slot, textio::max_unit + 1> slots_{};
};

// The font record last written by PSTEXT or TBTEXT.
struct FontMemory {
  int font = 0;
  float size = 0.0f;
};

// ---------------------------------------------------------------------------------------------
// Integer fields made from reals

// trunc(value) as an int, or nothing when value is not finite or trunc(value) lies outside int.
// Both bounds are exact in float (-2^31 and 2^31); NaN fails both comparisons.
constexpr std::optional<int> truncated(float value) {
  if (!(value >= -2147483648.0f && value < 2147483648.0f)) return std::nullopt;
  return static_cast<int>(value);
}

// -value, or nothing when value is absent or its negation does not fit int.
constexpr std::optional<int> negated(std::optional<int> value) {
  if (!value || *value == std::numeric_limits<int>::min()) return std::nullopt;
  return -*value;
}

// Iw of the value; width asterisks when it is absent (or, as always, when it does not fit).
inline void render_whole(char* out, int width, std::optional<int> value) {
  if (value) {
    textio::render_integer(out, width, *value);
  } else {
    std::memset(out, '*', static_cast<std::size_t>(width));
  }
}

// ---------------------------------------------------------------------------------------------
// Page coordinates (plot_page.cpp)

// A user x or y through plot_page: trunc(((v - user_min) * ((page_max - page_min) /
// (user_max - user_min)) + page_min) / page_scale), in float. Nothing when that is not finite
// (an empty user range, a page_scale of 0) or does not fit int.
std::optional<int> page_x(float x);
std::optional<int> page_y(float y);

// ---------------------------------------------------------------------------------------------
// Records

// "I5, 1X, I5, 1X, <word>" for a point: the move and line records and their like.
template <std::size_t N>
void write_point_record(int unit, std::optional<int> x, std::optional<int> y,
                        const char (&word)[N]) {
  constexpr std::size_t size = 12 + (N - 1);
  char record[size];
  render_whole(record, 5, x);
  record[5] = ' ';
  render_whole(record + 6, 5, y);
  record[11] = ' ';
  std::memcpy(record + 12, word, N - 1);
  textio::write_record(unit, std::string_view(record, size));
}

// The path through points 1..count: the move record for the first, a line record for each other.
inline void write_path_points(int unit, int count, const float* x, const float* y) {
  for (int i = 1; i <= count; ++i) {
    const auto ix = page_x(x[i - 1]);
    const auto iy = page_y(y[i - 1]);
    if (i == 1) {
      write_point_record(unit, ix, iy, "m");
    } else {
      write_point_record(unit, ix, iy, "l");
    }
  }
}

// The width record "F6.3, \" setlinewidth\"" of a pen width, divided by page_scale.
inline void write_width_record(int unit, float scaled_width) {
  constexpr std::string_view tail = " setlinewidth";
  char record[6 + tail.size()];
  textio::render_real(record, 6, 3, scaled_width);
  std::memcpy(record + 6, tail.data(), tail.size());
  textio::write_record(unit, std::string_view(record, sizeof record));
}

// The 54-character font record: the table entry, the size as I4, " scalefont setfont".
inline void write_font_record(int unit, const FontEntry& entry, std::optional<int> size) {
  constexpr std::string_view tail = " scalefont setfont";
  char record[font_entry_width + 4 + tail.size()];
  static_assert(sizeof record == 54);
  std::memcpy(record, entry.data(), entry.size());
  render_whole(record + font_entry_width, 4, size);
  std::memcpy(record + font_entry_width + 4, tail.data(), tail.size());
  textio::write_record(unit, std::string_view(record, sizeof record));
}

// The text of a record is limited to what its 132-character buffer held, 8 characters of it taken
// by "(", ") " and the procedure name.
inline constexpr int max_record_text = 124;
inline constexpr std::string_view block_prefix = "$ ";

// The largest text record: every character of the text escaped.
inline constexpr int max_text_record = 1 + 2 * max_record_text + 7;

// Removes leading and trailing blanks from text(1:char_count) and returns the working length n.
// The leading ones are shifted out of the caller's text in place, one place per blank, each shift
// leaving the character at the end of the working length as it was: after k shifts, text(1:n-k) is
// the old text(k+1:n) and the k places after it hold copies of the old text(n:n).
inline int trim_blanks(char* text, int char_count) {
  int n = char_count > 0 ? char_count : 0;
  int leading = 0;
  while (leading < n && text[leading] == ' ') ++leading;
  if (leading > 0) {
    const char last = text[n - 1];
    std::memmove(text, text + leading, static_cast<std::size_t>(n - leading));
    std::memset(text + (n - leading), last, static_cast<std::size_t>(leading));
    n -= leading;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// Builds "(", prefix, text(1:n), ") ", "l" / "c" / "r" by justification, "text" into record (room
// for max_text_record characters) and returns its length. Only the first max_record_text
// characters of prefix and text together are taken. "(", ")" and "\" are escaped with a backslash
// so that the text shows as written and cannot end the string.
inline int build_text_record(char* record, std::string_view prefix, const char* text, int n,
                             int justification) {
  int length = 0;
  record[length++] = '(';
  for (char c : prefix) record[length++] = c;
  const int room = max_record_text - static_cast<int>(prefix.size());
  const int shown = n < room ? n : room;
  for (int i = 0; i < shown; ++i) {
    const char c = text[i];
    if (c == '(' || c == ')' || c == '\\') record[length++] = '\\';
    record[length++] = c;
  }
  record[length++] = ')';
  record[length++] = ' ';
  record[length++] = justification == 1 ? 'c' : justification == 2 ? 'r' : 'l';
  for (char c : std::string_view("text")) record[length++] = c;
  return length;
}

}  // namespace subs::detail
