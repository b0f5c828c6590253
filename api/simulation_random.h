// The random numbers of a simulation: a counter-based generator, so that a number is a function of
// (seed, purpose, realization, counter) alone and never of the thread that asks for it or of the
// numbers drawn before it.
//
// The generator is splitmix64: its n-th output from a state k is mix64(k + (n + 1) * 0x9e37...),
// a documented 64-bit finalizer of a Weyl sequence that passes BigCrush, so any output is computed
// directly from its counter. A stream's key is itself an output of that generator from the seed.
#pragma once

#include <cstdint>

#include "subs/dist/dist.h"

namespace subs::detail {

inline constexpr std::uint64_t weyl_step = 0x9e3779b97f4a7c15ull;

inline std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Output n (from 0) of the splitmix64 sequence whose state starts at key.
inline std::uint64_t splitmix64_at(std::uint64_t key, std::uint64_t n) {
  return mix64(key + (n + 1) * weyl_step);
}

// What a stream of numbers is for: a path and the draws at the nodes never share numbers.
enum class RandomStream : std::uint64_t {
  independent_path = 1,  // the path of one realization
  shared_path = 2,       // the one path of every realization
  draw = 3,              // the normal deviates of one realization, one per node
};

// The key of a stream: from the seed, the purpose and the realization's number.
inline std::uint64_t stream_key(std::uint64_t seed, RandomStream stream,
                                std::uint64_t realization) {
  return splitmix64_at(splitmix64_at(seed, static_cast<std::uint64_t>(stream)), realization);
}

// A uniform integer in [0, bound) from 64 random bits, by the high half of their product with the
// bound; the bias is below bound / 2^64, far below anything a path of fewer than 2^40 nodes shows.
inline std::uint64_t below(std::uint64_t bits, std::uint64_t bound) {
  __extension__ using wide = unsigned __int128;
  return static_cast<std::uint64_t>((static_cast<wide>(bits) * bound) >> 64);
}

// A standard normal deviate from 64 random bits: the top 24 bits make a uniform (k + 1/2) 2^-24 in
// (0, 1), never 0 nor 1, and GAUINV turns it into the deviate (a 32-bit value, as every simulated
// value is). The uniform stays between 2^-25 and 1 - 2^-25, inside the range GAUINV evaluates, so
// the deviates lie within about +-5.4 and never take its 1e10 limits.
inline double standard_normal(std::uint64_t bits) {
  const double uniform = (static_cast<double>(bits >> 40) + 0.5) * 0x1.0p-24;
  float deviate = 0.0f;
  int error_flag = 0;
  GAUINV(uniform, deviate, error_flag);
  return deviate;
}

}  // namespace subs::detail
