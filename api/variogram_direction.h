// A direction of the experimental variogram turned into the frame its tests are made in. Inside the
// library only.
#pragma once

#include <cmath>
#include <numbers>

#include "variogram.h"

namespace subs::detail {

// sin and cos of an angle in degrees, exact at the multiples of 90, so that the axes' directions
// have no rounding off their line (cos 90 is 0, not 6e-17).
inline double sin_degrees(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  if (r == 0.0 || r == 180.0) return 0.0;
  if (r == 90.0) return 1.0;
  if (r == 270.0) return -1.0;
  return std::sin(r * (std::numbers::pi / 180.0));
}

inline double cos_degrees(double degrees) { return sin_degrees(degrees + 90.0); }

// A separation counts as within a bound when it is within this share of its length outside it:
// this forgives the rounding of the direction's sines and cosines (about 1e-16), so a pair lying
// exactly on a tolerance angle or at a bandwidth is taken.
constexpr double boundary_slack = 1e-12;

// The direction's unit vector u, its horizontal normal e_h (the azimuth turned 90 degrees
// clockwise in plan) and its normal e_v in the vertical plane through u (up for a horizontal u).
// A separation s has the components a = s.u, b = s.e_h and c = s.e_v in that frame.
struct DirectionFrame {
  double ux, uy, uz;
  double hx, hy;  // e_h has no z
  double vx, vy, vz;
  bool every_azimuth, every_dip;
  double tan_azimuth, tan_dip;
  double horizontal_bandwidth, vertical_bandwidth;

  explicit DirectionFrame(const VariogramDirection& d) {
    const double sa = sin_degrees(d.azimuth), ca = cos_degrees(d.azimuth);
    const double sd = sin_degrees(d.dip), cd = cos_degrees(d.dip);
    ux = sa * cd;
    uy = ca * cd;
    uz = sd;
    hx = ca;
    hy = -sa;
    vx = -sa * sd;
    vy = -ca * sd;
    vz = cd;
    every_azimuth = d.azimuth_tolerance >= 90.0f;
    every_dip = d.dip_tolerance >= 90.0f;
    tan_azimuth = every_azimuth ? 0.0 : tan_degrees(d.azimuth_tolerance);
    tan_dip = every_dip ? 0.0 : tan_degrees(d.dip_tolerance);
    horizontal_bandwidth = d.horizontal_bandwidth;
    vertical_bandwidth = d.vertical_bandwidth;
  }

  static double tan_degrees(double degrees) {
    if (degrees == 0.0) return 0.0;
    if (degrees == 45.0) return 1.0;
    return std::tan(degrees * (std::numbers::pi / 180.0));
  }

  // Whether the separation (dx, dy, dz) of length `length` belongs to the direction, and in which
  // sense: +1 as it is, -1 reversed (head and tail swapped), 0 not at all. `tie` is the sense
  // taken when s is perpendicular to u (a = 0), where both senses would do.
  int sense(double dx, double dy, double dz, double length, int tie) const {
    double a = dx * ux + dy * uy + dz * uz;
    const double b = std::fabs(dx * hx + dy * hy);
    const double c = std::fabs(dx * vx + dy * vy + dz * vz);
    int s = a > 0.0 ? 1 : a < 0.0 ? -1 : tie;
    a = std::fabs(a);
    const double slack = boundary_slack * length;
    if (b > horizontal_bandwidth + slack || c > vertical_bandwidth + slack) return 0;
    if (!every_azimuth && b > a * tan_azimuth + slack) return 0;
    if (!every_dip && c > std::sqrt(a * a + b * b) * tan_dip + slack) return 0;
    return s;
  }
};

}  // namespace subs::detail
