// Field rendering: Iw, Fw.d and Aw.
//
// Fw.d is converted exactly and without the C library: the table writer renders tens of millions
// of reals, and the digits must be those of the exact binary value, rounded to nearest with exact
// ties to even, which is also what the C library's printf gives for "%.*f" in the default rounding
// mode (the tests hold the two against each other). Its common case is inline in fast_fields.h;
// the general conversion here takes every other value and field.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/fast_fields.h"
#include "textio/textio.h"

namespace textio {
namespace {

using fast::u128;

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr const auto& pow10_64 = fast::pow10;

constexpr u128 pow10_128(int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Decimals up to this many go through 128-bit arithmetic: a 24-bit significand times 10^31 stays
// below 2^127, so the scaled value and half of its divisor both fit.
constexpr int max_fast_decimals = 31;
// Up to this many, the scaled value stays below 2^61 and 64 bits suffice.
constexpr int max_narrow_decimals = 11;

void fill(char* out, int n, char c) {
  if (n > 0) std::memset(out, c, static_cast<std::size_t>(n));
}

int count_digits(std::uint64_t v) {
  int n = 1;
  while (n < 20 && v >= pow10_64[n]) ++n;
  return n;
}

int count_digits(u128 v) {
  constexpr u128 e19 = pow10_128(19);
  if (v < e19) return count_digits(static_cast<std::uint64_t>(v));
  constexpr u128 e38 = pow10_128(38);
  if (v < e38) return 19 + count_digits(static_cast<std::uint64_t>(v / e19));
  return 39;
}

// Writes the digits of v so that they end just before end (at least one digit).
void put_digits(char* end, std::uint64_t v) {
  while (v >= 100) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    end[0] = digit_pairs[pair];
    end[1] = digit_pairs[pair + 1];
  }
  if (v >= 10) {
    const auto pair = static_cast<std::size_t>(v) * 2;
    end[-2] = digit_pairs[pair];
    end[-1] = digit_pairs[pair + 1];
  } else {
    end[-1] = static_cast<char>('0' + v);
  }
}

// Writes exactly n digits of v (v < 10^n, n <= 19), zeros first, ending just before end.
void put_fixed_digits(char* end, std::uint64_t v, int n) {
  while (n >= 2) {
    const auto pair = static_cast<std::size_t>(v % 100) * 2;
    v /= 100;
    end -= 2;
    n -= 2;
    end[0] = digit_pairs[pair];
    end[1] = digit_pairs[pair + 1];
  }
  if (n == 1) end[-1] = static_cast<char>('0' + v);
}

void put_digits(char* end, u128 v) {
  constexpr u128 e19 = pow10_128(19);
  while (v >= e19) {
    put_fixed_digits(end, static_cast<std::uint64_t>(v % e19), 19);
    end -= 19;
    v /= e19;
  }
  put_digits(end, static_cast<std::uint64_t>(v));
}

void put_fixed_digits(char* end, u128 v, int n) {
  if (n > 19) {
    constexpr u128 e19 = pow10_128(19);
    put_fixed_digits(end, static_cast<std::uint64_t>(v % e19), 19);
    put_fixed_digits(end - 19, static_cast<std::uint64_t>(v / e19), n - 19);
  } else {
    put_fixed_digits(end, static_cast<std::uint64_t>(v), n);
  }
}

void right_align(char* out, int width, std::string_view text) {
  const int n = static_cast<int>(text.size());
  if (n > width) return fill(out, width, '*');
  fill(out, width - n, ' ');
  std::memcpy(out + width - n, text.data(), text.size());
}

// Rounds q + r / 2^k to nearest, ties to even (r < 2^k, 1 <= k).
template <typename U>
U round_shift(U scaled, int k) {
  const U q = scaled >> k;
  const U r = scaled & ((U{1} << k) - 1);
  const U half = U{1} << (k - 1);
  return (r > half || (r == half && (q & 1) != 0)) ? q + 1 : q;
}

// The fraction f / 2^k (k <= 149) to n = min(decimals, k) decimal digits, rounded at decimals.
// Returns true when the rounding carried into the integer part. Digits are made one at a time
// from a 160-bit fixed-point fraction; only very long decimal parts come here.
bool long_fraction(std::uint32_t f, int k, int decimals, char* digits, int& n) {
  std::uint32_t x[5] = {};  // little-endian limbs, binary point above x[4]
  const int shift = 160 - k;
  const std::uint64_t placed = static_cast<std::uint64_t>(f) << (shift % 32);
  x[shift / 32] = static_cast<std::uint32_t>(placed);
  if (shift / 32 + 1 < 5) x[shift / 32 + 1] = static_cast<std::uint32_t>(placed >> 32);

  n = decimals < k ? decimals : k;  // after k digits the fraction is exhausted
  for (int i = 0; i < n; ++i) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : x) {
      const std::uint64_t t = static_cast<std::uint64_t>(limb) * 10 + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    digits[i] = static_cast<char>('0' + carry);
  }
  const bool lower = (x[0] | x[1] | x[2] | x[3]) != 0;
  const bool above = x[4] > 0x80000000u || (x[4] == 0x80000000u && lower);
  const bool tie = x[4] == 0x80000000u && !lower;
  const bool odd = n > 0 && ((digits[n - 1] - '0') & 1) != 0;
  if (!(above || (tie && odd))) return false;
  for (int i = n - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  return true;
}

void render_special(char* out, int width, bool negative, bool nan) {
  if (nan) return right_align(out, width, "NaN");
  const std::string_view full = negative ? "-Infinity" : "Infinity";
  if (static_cast<int>(full.size()) <= width) return right_align(out, width, full);
  right_align(out, width, negative ? "-Inf" : "Inf");
}

// Lays out sign, integer part and point; returns false (asterisks written) when it does not fit.
// On success, the decimals go to the decimals characters at the end of out.
bool lay_out(char* out, int width, int decimals, bool negative, int integer_digits) {
  // The "0" before the point of a magnitude below 1 only when there is room for it.
  const int needed = (negative ? 1 : 0) + integer_digits + 1 + decimals;
  if (needed > width) {
    fill(out, width, '*');
    return false;
  }
  char* point = out + width - decimals - 1;
  *point = '.';
  char* first = point - integer_digits;
  if (integer_digits == 0 && first > out + (negative ? 1 : 0)) *--first = '0';
  if (negative) *--first = '-';
  fill(out, static_cast<int>(first - out), ' ');
  return true;
}

}  // namespace

void render_integer(char* out, int width, int value) {
  if (width <= 0) return;
  const bool negative = value < 0;
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  const int n = count_digits(std::uint64_t{magnitude}) + (negative ? 1 : 0);
  if (n > width) return fill(out, width, '*');
  fill(out, width - n, ' ');
  put_digits(out + width, std::uint64_t{magnitude});
  if (negative) out[width - n] = '-';
}

void fast::render_real_general(char* out, int width, int decimals, std::uint32_t bits) {
  const bool negative = (bits >> 31) != 0;
  const std::uint32_t biased = (bits >> 23) & 0xffu;
  const std::uint32_t stored = bits & 0x7fffffu;
  if (biased == 0xffu) return render_special(out, width, negative, stored != 0);
  // Every field needs the point and the decimals; nothing shorter than that can ever fit.
  if (decimals >= width) return fill(out, width, '*');

  // The value is m * 2^e exactly, with m below 2^24 and odd (or zero).
  std::uint32_t m = biased == 0 ? stored : (stored | 0x800000u);
  int e = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  if (m == 0) {
    if (lay_out(out, width, decimals, false, 0)) fill(out + width - decimals, decimals, '0');
    return;
  }
  const int trailing = std::countr_zero(m);
  m >>= trailing;
  e += trailing;

  if (e >= 0) {
    // An integer, at most 2^128: exact digits and zero decimals.
    const u128 integer = static_cast<u128>(m) << e;
    const int n = count_digits(integer);
    if (!lay_out(out, width, decimals, negative, n)) return;
    put_digits(out + width - decimals - 1, integer);
    fill(out + width - decimals, decimals, '0');
    return;
  }

  const int k = -e;
  std::uint32_t integer = k < 24 ? m >> k : 0;
  const std::uint32_t f = k < 24 ? m & ((1u << k) - 1) : m;

  if (decimals <= max_fast_decimals) {
    // The decimals as one integer: round(f * 10^decimals / 2^k).
    u128 fraction = 0;
    if (decimals == 0) {
      // The last digit kept is the integer's own, so it decides a tie.
      if (k < 62) integer = static_cast<std::uint32_t>(round_shift(std::uint64_t{m}, k));
    } else if (decimals <= max_narrow_decimals) {
      // Below 2^61, so for k >= 62 it is less than half of 2^k and rounds to 0.
      const std::uint64_t scaled = f * pow10_64[decimals];
      if (k < 62) {
        std::uint64_t q = round_shift(scaled, k);
        if (q == pow10_64[decimals]) {
          q = 0;
          ++integer;
        }
        fraction = q;
      }
    } else {
      // Below 2^127, so for k >= 128 it rounds to 0.
      const u128 scaled = static_cast<u128>(f) * pow10_128(decimals);
      if (k < 128) {
        fraction = round_shift(scaled, k);
        if (fraction == pow10_128(decimals)) {
          fraction = 0;
          ++integer;
        }
      }
    }
    const bool zero = integer == 0 && fraction == 0;
    const int n = integer == 0 ? 0 : count_digits(std::uint64_t{integer});
    if (!lay_out(out, width, decimals, negative && !zero, n)) return;
    if (integer != 0) put_digits(out + width - decimals - 1, std::uint64_t{integer});
    if (decimals <= 19) {
      put_fixed_digits(out + width, static_cast<std::uint64_t>(fraction), decimals);
    } else {
      put_fixed_digits(out + width, fraction, decimals);
    }
    return;
  }

  char digits[160];
  int n = 0;
  if (long_fraction(f, k, decimals, digits, n)) ++integer;
  bool zero = integer == 0;
  for (int i = 0; zero && i < n; ++i) zero = digits[i] == '0';
  const int integer_digits = integer == 0 ? 0 : count_digits(std::uint64_t{integer});
  if (!lay_out(out, width, decimals, negative && !zero, integer_digits)) return;
  if (integer != 0) put_digits(out + width - decimals - 1, std::uint64_t{integer});
  std::memcpy(out + width - decimals, digits, static_cast<std::size_t>(n));
  fill(out + width - decimals + n, decimals - n, '0');
}

void render_real(char* out, int width, int decimals, float value) {
  fast::render_real(out, width, decimals, value);
}

void render_text(char* out, int width, std::string_view text) {
  if (width <= 0) return;
  // A longer text gives its first width characters; a shorter one is right-aligned.
  right_align(out, width, text.substr(0, static_cast<std::size_t>(width)));
}

}  // namespace textio
