// The back transformation of a normal score, shared by BACKTR and the C++ interface's
// NormalScores, so that both give every score the same value.
#pragma once

#include <cmath>
#include <limits>

#include "subs/dist/dist.h"
#include "subs/dist/interval_internal.h"

namespace subs::detail {

// Hyperbolic upper tail 1 - F = lambda / z^omega through (last_value, 1 - last_tail): the value
// whose probability of being exceeded is tail.
inline float hyperbolic_value(float last_value, float last_tail, float tail, float omega) {
  const float lambda = std::pow(last_value, omega) * last_tail;
  return std::pow(lambda / tail, 1.0f / omega);
}

// The smallest non-zero 1 - g for a 32-bit g below 1.
inline constexpr float smallest_tail = std::numeric_limits<float>::epsilon() * 0.5f;

// Step 3 of BACKTR and GETZ: linear interpolation between the table entries around x.
template <typename Index>
float between(const float* x_table, const float* values, Index count, float x) {
  // Only a NaN argument reaches here with a single entry: there is no interval to use.
  if (count < 2) return values[0];
  Index j = interval(x_table, count, x);
  if (j < 1) j = 1;
  if (j > count - 1) j = count - 1;
  return POWINT(x_table[j - 1], x_table[j], values[j - 1], values[j], x, 1.0f);
}

// BACKTR's three steps on a table of n >= 1 values v and their normal scores s, with its tail
// options (the caller checks them by its own rules). first_probability() and last_probability()
// give GCUM(s(1)) and GCUM(s(n)); each is asked for only in its own tail, so BACKTR forms them
// there as ever and NormalScores hands out the ones it keeps.
template <typename Index, typename FirstProbability, typename LastProbability>
float back_transform(float y, Index n, const float* v, const float* s,
                     FirstProbability first_probability, LastProbability last_probability,
                     float value_min, float value_max, int lower_option, float lower_parameter,
                     int upper_option, float upper_parameter) {
  // 1. Lower tail, interpolated in probability between (0, value_min) and the first entry.
  if (y <= s[0]) {
    const float g1 = first_probability();
    const float g = GCUM(y);
    switch (lower_option) {
      case 1:
        return POWINT(0.0f, g1, value_min, v[0], g, 1.0f);
      case 2: {
        const float power = 1.0f / lower_parameter;
        return POWINT(0.0f, g1, value_min, v[0], g, power);
      }
      default:
        return v[0];
    }
  }

  // 2. Upper tail, between the last entry and (1, value_max).
  if (y >= s[n - 1]) {
    const float gn = last_probability();
    const float g = GCUM(y);
    switch (upper_option) {
      case 1:
        return POWINT(gn, 1.0f, v[n - 1], value_max, g, 1.0f);
      case 2: {
        const float power = 1.0f / upper_parameter;
        return POWINT(gn, 1.0f, v[n - 1], value_max, g, power);
      }
      case 4: {
        // Above a score of about 5.4 the cumulative probability rounds to 1 and the model would
        // give infinity; the tail is held at its smallest non-zero size instead, which keeps
        // the result finite and rising, level from there on.
        const float tail = 1.0f - g;
        return hyperbolic_value(v[n - 1], 1.0f - gn, tail > 0.0f ? tail : smallest_tail,
                                upper_parameter);
      }
      default:
        return v[n - 1];
    }
  }

  // 3. Linear in the normal score.
  return between(s, v, n, y);
}

}  // namespace subs::detail
