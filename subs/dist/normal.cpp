#include <cmath>

#include "subs/dist/dist.h"

namespace subs {

void GAUINV(const double& probability, float& deviate, int& error_flag) {
  // The published coefficients held as 32-bit reals, then carried into 64-bit arithmetic.
  constexpr double p0 = -0.32223243f;
  constexpr double p1 = -1.0f;
  constexpr double p2 = -0.3422421f;
  constexpr double p3 = -0.020423122f;
  constexpr double p4 = -0.00004536422f;
  constexpr double q0 = 0.09934846f;
  constexpr double q1 = 0.58858156f;
  constexpr double q2 = 0.5311035f;
  constexpr double q3 = 0.10353775f;
  constexpr double q4 = 0.00385607f;
  // The lower limit is the 32-bit 1e-10, so a 64-bit 1e-10 lies just below it.
  constexpr double lower_limit = static_cast<double>(1.0e-10f);
  constexpr double upper_limit = 0.9999999999;

  const double p = probability;
  // 1.
  error_flag = 1;
  // 2.
  if (p < lower_limit) {
    deviate = -1.0e10f;
    return;
  }
  // 3.
  if (p > upper_limit) {
    deviate = 1.0e10f;
    return;
  }
  // 4.
  error_flag = 0;
  const double pp = p > 0.5 ? 1.0 - p : p;
  // 5.
  deviate = 0.0f;
  if (p == 0.5) return;
  // 6.
  const double y = std::sqrt(std::log(1.0 / (pp * pp)));
  // 7.
  const double num = (((p4 * y + p3) * y + p2) * y + p1) * y + p0;
  const double den = (((q4 * y + q3) * y + q2) * y + q1) * y + q0;
  deviate = static_cast<float>(y + num / den);
  // 8. The lower half gets the negative deviate. Comparing p and pp after rounding both to
  // 32 bits would also flip p just above one half, where p and 1 - p round to the same float;
  // testing the 64-bit p gives the same sign everywhere else and the right one there.
  if (p < 0.5) deviate = -deviate;
}

float GCUM(const float& deviate) {
  constexpr float p = 0.2316419f;
  constexpr float b1 = 0.31938154f;
  constexpr float b2 = -0.35656378f;
  constexpr float b3 = 1.7814779f;
  constexpr float b4 = -1.8212559f;
  constexpr float b5 = 1.3302745f;
  constexpr float inv_sqrt_two_pi = 0.3989423f;

  const float x = deviate;
  // 1.
  const float z = std::fabs(x);
  // 2.
  const float t = 1.0f / (1.0f + p * z);
  // 3.
  const float s = t * (b1 + t * (b2 + t * (b3 + t * (b4 + t * b5))));
  // 4. Beyond six the density is dropped, so the tails end at exactly 0 and 1.
  float e = 0.0f;
  if (z <= 6.0f) {
    const float half_square = -(z * z) / 2.0f;
    e = inv_sqrt_two_pi * std::exp(half_square);
  }
  // 5.
  const float g = 1.0f - e * s;
  // 6.
  return x < 0.0f ? 1.0f - g : g;
}

}  // namespace subs
