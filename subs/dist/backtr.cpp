#include <cmath>
#include <limits>

#include "subs/dist/dist.h"
#include "subs/dist/interval_internal.h"

namespace subs {
namespace {

using detail::interval;

// Hyperbolic upper tail 1 - F = lambda / z^omega through (last_value, 1 - last_tail): the value
// whose probability of being exceeded is tail.
float hyperbolic_value(float last_value, float last_tail, float tail, float omega) {
  const float lambda = std::pow(last_value, omega) * last_tail;
  return std::pow(lambda / tail, 1.0f / omega);
}

// The smallest non-zero 1 - g for a 32-bit g below 1.
constexpr float smallest_tail = std::numeric_limits<float>::epsilon() * 0.5f;

// Step 3 of both routines: linear interpolation between the table entries around x.
float between(const float* x_table, const float* values, int count, float x) {
  // Only a NaN argument reaches here with a single entry: there is no interval to use.
  if (count < 2) return values[0];
  int j = interval(x_table, count, x);
  if (j < 1) j = 1;
  if (j > count - 1) j = count - 1;
  return POWINT(x_table[j - 1], x_table[j], values[j - 1], values[j], x, 1.0f);
}

}  // namespace

float BACKTR(const float& normal_score, const int& table_count, const float* table_values,
             const float* table_scores, const float& value_min, const float& value_max,
             const int& lower_option, const float& lower_parameter, const int& upper_option,
             const float& upper_parameter) {
  const int n = table_count;
  if (n < 1) return value_min;
  const float y = normal_score;
  const float* v = table_values;
  const float* s = table_scores;

  // 1. Lower tail, interpolated in probability between (0, value_min) and the first entry.
  if (y <= s[0]) {
    const float g1 = GCUM(s[0]);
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
    const float gn = GCUM(s[n - 1]);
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

float GETZ(const float& cdf_value, const int& table_count, const float* table_values,
           const float* table_cdf, const float& value_min, const float& value_max,
           const int& lower_option, const float& lower_parameter, const int& upper_option,
           const float& upper_parameter) {
  const int n = table_count;
  if (n < 1) return value_min;
  const float q = cdf_value;
  const float* v = table_values;
  const float* f = table_cdf;
  float z = 0.0f;

  // 1. Lower tail.
  if (q <= f[0]) {
    switch (lower_option) {
      case 1:
        z = POWINT(0.0f, f[0], value_min, v[0], q, 1.0f);
        break;
      case 2: {
        // A negative probability would raise a negative ratio to a real power; it is taken as
        // 0, which gives value_min, where the limit below puts it anyway.
        const float power = 1.0f / lower_parameter;
        const float q_from_zero = q < 0.0f ? 0.0f : q;
        z = POWINT(0.0f, f[0], value_min, v[0], q_from_zero, power);
        break;
      }
      default:
        z = v[0];
        break;
    }
  } else if (q >= f[n - 1]) {
    // 2. Upper tail.
    switch (upper_option) {
      case 1:
        z = POWINT(f[n - 1], 1.0f, v[n - 1], value_max, q, 1.0f);
        break;
      case 2: {
        const float power = 1.0f / upper_parameter;
        z = POWINT(f[n - 1], 1.0f, v[n - 1], value_max, q, power);
        break;
      }
      case 4: {
        // Probability 1 and beyond is the top of the distribution: value_max, where the limit
        // below would put the model's infinite value.
        const float tail = 1.0f - q;
        z = tail > 0.0f ? hyperbolic_value(v[n - 1], 1.0f - f[n - 1], tail, upper_parameter)
                        : value_max;
        break;
      }
      default:
        z = v[n - 1];
        break;
    }
  } else {
    // 3. Linear in the probability.
    z = between(f, v, n, q);
  }

  // Unlike the normal score version, the value stays within the variable's range.
  if (z < value_min) z = value_min;
  if (z > value_max) z = value_max;
  return z;
}

}  // namespace subs
