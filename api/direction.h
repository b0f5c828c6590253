// A direction of the lag table: azimuth, dip and lag step, and the lag offset vector they give.
#pragma once

#include <cmath>

namespace subs {

struct Direction {
  float azimuth = 0.0f;  // degrees clockwise from north (+y)
  float dip = 0.0f;      // degrees; positive toward +z
  float lag = 0.0f;      // lag step, in the units of the ranges
  // One lag step as a vector, in 32-bit reals exactly as the tool forms it:
  // x = (sin(azm) cos(dip)) lag, y = (cos(azm) cos(dip)) lag, z = lag sin(dip).
  float x_offset = 0.0f;
  float y_offset = 0.0f;
  float z_offset = 0.0f;
};

// The direction with its offsets, the angles turned into radians by the 32-bit factor 0.017453292
// and every step in 32-bit reals (the same bits as the tool's parameter reader).
inline Direction make_direction(float azimuth, float dip, float lag) {
  constexpr float degrees_to_radians = 0.017453292f;
  const float a = azimuth * degrees_to_radians;
  const float d = dip * degrees_to_radians;
  const float east = std::sin(a) * std::cos(d);
  const float north = std::cos(a) * std::cos(d);
  Direction direction;
  direction.azimuth = azimuth;
  direction.dip = dip;
  direction.lag = lag;
  direction.x_offset = east * lag;
  direction.y_offset = north * lag;
  direction.z_offset = lag * std::sin(d);
  return direction;
}

}  // namespace subs
