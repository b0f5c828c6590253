#include <cmath>

#include "subs/dist/dist.h"

namespace subs {

float POWINT(const float& x_low, const float& x_high, const float& y_low, const float& y_high,
             const float& x_value, const float& power) {
  // 1.
  const float d = x_high - x_low;
  // 2. A reversed interval falls here too.
  if (d < 1.0e-20f) return (y_high + y_low) * 0.5f;
  // 3. x_value is not clamped; below x_low a non-integer power yields NaN, as std::pow does.
  const float r = (x_value - x_low) / d;
  const float rp = std::pow(r, power);
  return y_low + (y_high - y_low) * rp;
}

double DPOWINT(const double& x_low, const double& x_high, const double& y_low, const double& y_high,
               const double& x_value, const double& power) {
  // The guard keeps the 32-bit value of the threshold, so both twins switch at the same width.
  constexpr double tiny = static_cast<double>(1.0e-20f);
  // 1.
  const double d = x_high - x_low;
  // 2.
  if (d < tiny) return (y_high + y_low) * 0.5;
  // 3.
  const double r = (x_value - x_low) / d;
  return y_low + (y_high - y_low) * std::pow(r, power);
}

float LININT(const float& x_low, const float& x_high, const float& y_low, const float& y_high,
             const float& x_value) {
  // 1. A vanishing interval is widened rather than averaged: the line gets steep.
  float d = x_high - x_low;
  if (d < 1.0e-20f) d = 1.0e-20f;
  // 2. The product comes first so a tiny interval divides the full rise.
  const float rise = (x_value - x_low) * (y_high - y_low);
  return y_low + rise / d;
}

}  // namespace subs
