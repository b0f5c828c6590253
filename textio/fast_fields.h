// Fw.d for hot writers: the common case of render_real inline, so that a writer with fixed fields
// (the table file's lag line) has it made for its widths and decimals at compile time. Internal to
// textio and its writers; everyone else calls textio::render_real, which is the same function.
//
// The common case is a finite value below 2^40, at most nine decimals and a text (sign, digits and
// point) of at most 16 characters: the integer part and the decimals come from the exact value
// with one product and one rounding shift, they are made into one number with a 0 between them in
// the place of the point, its digits are made eight at a time, and the text is put together in one
// 128-bit word (character i of the last 16 at byte i, as it lies in memory) and stored without
// going through memory twice. Where the bytes of a word do not lie in memory lowest first, and for
// every other value and field, the general conversion of fields.cpp is called.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace textio::fast {

__extension__ typedef unsigned __int128 u128;

inline constexpr bool enabled = std::endian::native == std::endian::little;
inline constexpr int max_decimals = 9;
inline constexpr std::uint32_t biased_limit = 127 + 40;  // biased exponent of 2^40
inline constexpr int max_text = 16;

inline constexpr auto pow10 = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();

// The number of digits of v, 0 for 0.
inline int digit_count(std::uint64_t v) {
  const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;  // the count or one less
  return t + (v >= pow10[static_cast<std::size_t>(t)] ? 1 : 0);
}

// The eight decimal digits of x < 10^8, zeros first, as text: the halves, the quarters and then the
// digits are split side by side in the lanes of the word, first digit in the lowest byte.
inline std::uint64_t eight_digits(std::uint32_t x) {
  std::uint64_t v = (x / 10000) | (std::uint64_t{x % 10000} << 32);
  const std::uint64_t hundreds = ((v * 5243) >> 19) & 0x0000007f0000007fu;  // lane / 100
  v = hundreds | ((v - hundreds * 100) << 16);
  const std::uint64_t tens = ((v * 103) >> 10) & 0x000f000f000f000fu;  // lane / 10, lane < 100
  v = tens | ((v - tens * 10) << 8);
  return v + 0x3030303030303030u;
}

// What turns 16 digits into the text, by place, subtracted byte by byte without borrows: a '0'
// less ('0' - ' ') is a blank, the same less ('-' - ' ') a minus sign, a '0' less ('0' - '.') the
// point.
constexpr u128 in_bytes(unsigned char c, int from, int to) {
  u128 word = 0;
  for (int i = from; i < to && i < 16; ++i) word |= u128{c} << (8 * i);
  return word;
}
template <typename F>
constexpr std::array<u128, 17> by_place(F f) {
  std::array<u128, 17> words{};
  for (int i = 0; i <= 16; ++i) words[static_cast<std::size_t>(i)] = f(i);
  return words;
}
inline constexpr auto blanks_before = by_place([](int i) { return in_bytes('0' - ' ', 0, i); });
inline constexpr auto minus_at = by_place([](int i) { return in_bytes('-' - ' ', i, i + 1); });
inline constexpr auto point_at = by_place([](int i) { return in_bytes('0' - '.', i, i + 1); });

// The field of width >= 1 from a text right-aligned in 16 characters: its last min(width, 16)
// characters, blanks before them, stored without writing outside the field.
inline void put_right(char* out, int width, u128 text) {
  const auto w = static_cast<std::size_t>(width);
  if (width >= 16) {
    if (width > 16) std::memset(out, ' ', w - 16);
    std::memcpy(out + w - 16, &text, 16);
  } else if (width >= 8) {
    const auto head = static_cast<std::uint64_t>(text >> (8 * (16 - width)));
    const auto tail = static_cast<std::uint64_t>(text >> 64);
    std::memcpy(out, &head, 8);
    std::memcpy(out + w - 8, &tail, 8);
  } else if (width >= 4) {
    const auto head = static_cast<std::uint32_t>(text >> (8 * (16 - width)));
    const auto tail = static_cast<std::uint32_t>(text >> 96);
    std::memcpy(out, &head, 4);
    std::memcpy(out + w - 4, &tail, 4);
  } else {
    for (int i = 0; i < width; ++i) out[i] = static_cast<char>(text >> (8 * (16 - width + i)));
  }
}

// The common case of Fw.d (width >= 1, 0 <= decimals <= max_decimals, the bits of a value below
// 2^40). Returns false, having written nothing, for a value or field it does not take.
inline bool render_real_fast(char* out, int width, int decimals, std::uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biased = (bits >> 23) & 0xffu;
  const std::uint32_t stored = bits & 0x7fffffu;
  // The value is m * 2^e exactly.
  const std::uint64_t m = biased == 0 ? stored : (stored | 0x800000u);
  const int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  const auto d = static_cast<std::size_t>(decimals);

  std::uint64_t integer = 0;   // below 2^40
  std::uint64_t fraction = 0;  // below 10^decimals
  if (e >= 0) {
    integer = m << e;
  } else if (e >= -54) {
    // Further down, f * 10^decimals < 2^54 is below half of 2^k: everything rounds to 0.
    const int k = -e;
    const std::uint64_t low_bits = (std::uint64_t{1} << k) - 1;
    integer = m >> k;
    const std::uint64_t scaled = (m & low_bits) * pow10[d];
    const std::uint64_t q = scaled >> k, r = scaled & low_bits;
    const std::uint64_t half = std::uint64_t{1} << (k - 1);
    // A tie goes to an even last digit: the integer's own when there are no decimals.
    const std::uint64_t last = decimals == 0 ? integer : q;
    fraction = q + ((r > half || (r == half && (last & 1) != 0)) ? 1 : 0);
    if (fraction == pow10[d]) {
      fraction = 0;
      ++integer;
    }
  }

  const bool minus = negative && (integer | fraction) != 0;
  int integer_digits = digit_count(integer);
  const int needed = (minus ? 1 : 0) + integer_digits + 1 + decimals;
  if (needed > width) {
    std::memset(out, '*', static_cast<std::size_t>(width));
    return true;
  }
  // The "0" before the point of a magnitude below 1 only when there is room for it.
  if (integer_digits == 0 && needed < width) integer_digits = 1;
  const int first = max_text - 1 - decimals - integer_digits;  // the byte of the first digit
  if (first < (minus ? 1 : 0)) return false;

  // At most 16 digits: the integer, a 0 in the place of the point, the decimals.
  const std::uint64_t gapped = integer * pow10[d + 1] + fraction;
  const u128 digits =
      gapped < 100000000u
          ? u128{0x3030303030303030u} |
                (u128{eight_digits(static_cast<std::uint32_t>(gapped))} << 64)
          : u128{eight_digits(static_cast<std::uint32_t>(gapped / 100000000u))} |
                (u128{eight_digits(static_cast<std::uint32_t>(gapped % 100000000u))} << 64);
  const auto start = static_cast<std::size_t>(first);
  u128 change = blanks_before[start] + point_at[max_text - 1 - d];
  if (minus) change -= minus_at[start - 1];
  const u128 text = digits - change;

  put_right(out, width, text);
  return true;
}

// Every value and field (width >= 1, decimals >= 0), digit by digit from the exact value.
void render_real_general(char* out, int width, int decimals, std::uint32_t bits);

// textio::render_real.
inline void render_real(char* out, int width, int decimals, float value) {
  if (width <= 0) return;
  if (decimals < 0) decimals = 0;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  if (enabled && ((bits >> 23) & 0xffu) < biased_limit && decimals <= max_decimals &&
      render_real_fast(out, width, decimals, bits)) {
    return;
  }
  render_real_general(out, width, decimals, bits);
}

}  // namespace textio::fast
