#include "subs/dist/backtr_impl.h"
#include "subs/dist/dist.h"

namespace subs {

using detail::between;
using detail::hyperbolic_value;

float BACKTR(const float& normal_score, const int& table_count, const float* table_values,
             const float* table_scores, const float& value_min, const float& value_max,
             const int& lower_option, const float& lower_parameter, const int& upper_option,
             const float& upper_parameter) {
  const int n = table_count;
  if (n < 1) return value_min;
  const float* s = table_scores;
  return detail::back_transform(
      normal_score, n, table_values, s, [&] { return GCUM(s[0]); }, [&] { return GCUM(s[n - 1]); },
      value_min, value_max, lower_option, lower_parameter, upper_option, upper_parameter);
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
