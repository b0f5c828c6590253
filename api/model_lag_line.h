// The walk along one direction of the lag table, shared by variogram_line and the tool, so that
// both take the same steps in the same float arithmetic whatever evaluates the model.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "model.h"

namespace subs::detail {

inline constexpr float near_origin_factor = 0.0001f;

// Calls line(LagValue) nlag + 2 times (never when nlag < 0): lag numbers 1, 1, 2, .., nlag + 1.
// covariance(x, y, z) evaluates the model at a separation and sill is its covariance at zero
// separation. The separation starts at minus one step and has the step (x_step, y_step, z_step)
// added in float at every lag, so the first lag is at zero separation. Right after lag 1 comes the
// near-origin point, 0.0001 of a step beyond it, with lag 1's distance: it shows the jump a nugget
// effect makes. The correlation is NaN when the sill is 0.
template <typename Covariance, typename Line>
void walk_lag_line(const Covariance& covariance, float sill, float x_step, float y_step,
                   float z_step, std::int64_t nlag, Line&& line) {
  auto emit = [&](std::int32_t lag, float distance, float value) {
    LagValue v;
    v.lag_number = lag;
    v.distance = distance;
    v.variogram = sill - value;
    v.covariance = value;
    v.correlation = sill == 0.0f ? std::numeric_limits<float>::quiet_NaN() : value / sill;
    line(v);
  };
  float x = -x_step, y = -y_step, z = -z_step;
  // i counts lags from 0, so that nlag + 1 is never formed.
  for (std::int64_t i = 0; i <= nlag; ++i) {
    x = x + x_step;
    y = y + y_step;
    z = z + z_step;
    const float squared = (y * y + x * x) + z * z;
    const float distance = std::sqrt(squared < 0.0f ? 0.0f : squared);
    // Lag numbers beyond the largest integer only ever show as asterisks in the table.
    constexpr std::int64_t largest = std::numeric_limits<std::int32_t>::max();
    const auto lag = static_cast<std::int32_t>(i < largest ? i + 1 : largest);
    emit(lag, distance, covariance(x, y, z));
    if (i == 0) {
      const float near_x = near_origin_factor * x_step + x;
      const float near_y = near_origin_factor * y_step + y;
      const float near_z = near_origin_factor * z_step + z;
      emit(1, distance, covariance(near_x, near_y, near_z));
    }
  }
}

}  // namespace subs::detail
