#include <cstdint>
#include <cstdlib>

#include "subs/dist/dist.h"

namespace subs {

int acorni_state[acorni_order + 1] = {};

double ACORNI(const int& /*ignored_argument*/) {
  constexpr int modulus = 1 << 30;
  // 1. Every element is below the modulus, so the sum stays below 2^31 and one subtraction
  // reduces it.
  for (int k = 1; k <= acorni_order; ++k) {
    int sum = acorni_state[k] + acorni_state[k - 1];
    if (sum >= modulus) sum -= modulus;
    acorni_state[k] = sum;
  }
  // 2. Exact: a 30-bit integer times a power of two.
  return static_cast<double>(acorni_state[acorni_order]) * (1.0 / modulus);
}

namespace {

constexpr int table_size = 55;
constexpr int lag_offset = 24;  // second factor's starting distance from the first
constexpr int remainder_base = 32768;
constexpr int default_seed = 7931;

// Positions 1..55 at [0..54]; zero until the first seeding.
int rand_table[table_size] = {};
int rand_i = 0;
int rand_j = 0;
int rand_last_seed = 0;

// The seed product is meant to wrap as a 32-bit product does; forming it in 64 bits and
// narrowing gives that wrap without signed overflow.
int wrapped_product(int a, int b) {
  return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(a) * b));
}

}  // namespace

void RAND(int& seed, const int& count, float* numbers) {
  // 1. A last seeding value of 0 or less counts as never seeded, which also catches seeds whose
  // sequence turned negative.
  const bool seed_given = seed > 0;
  if (seed_given || rand_last_seed <= 0) {
    int m = seed_given ? seed : default_seed;
    // 2. C++ % keeps the sign of the dividend; odd values only, so no entry is ever 0.
    for (int k = 1; k <= table_size; ++k) {
      m = wrapped_product(m, 9069) % remainder_base;
      if (m % 2 == 0) m = m - 1;
      rand_table[k - 1] = m;
    }
    rand_last_seed = m;
    rand_i = 0;
    rand_j = lag_offset;
  }
  // 3. Entries are odd and below 2^15 in magnitude, so the product fits in 32 bits.
  for (int n = 1; n <= count; ++n) {
    int& first = rand_table[table_size - rand_i - 1];
    const int second = rand_table[table_size - rand_j - 1];
    const int t = (first * second) % remainder_base;
    first = t;
    numbers[n - 1] = static_cast<float>(std::abs(t)) / static_cast<float>(remainder_base);
    rand_i = (rand_i + 1) % table_size;
    rand_j = (rand_j + 1) % table_size;
  }
  // 4.
  if (seed_given) seed = rand_last_seed;
}

}  // namespace subs
