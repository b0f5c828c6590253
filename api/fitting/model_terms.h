// The model's variogram in 64-bit reals, templated on the number type so that the solver can
// differentiate it (its dual numbers) and the fit can evaluate it in plain double. The formulas
// and the rotation are those of docs/conventions.md, the same as subs::Model's; Model itself
// rounds its inputs and its running sum to 32 bits, which a derivative cannot pass through.
//
// Unqualified sqrt, exp, cos, pow, sin: the dual numbers bring their own, found by argument.
#pragma once

#include <cmath>

#include "api/model.h"

namespace subs::detail {

inline constexpr double fit_pi = 3.14159265358979323846;

// The rows of a structure's rotation for the angles in radians: row 0 the major axis, rows 1 and
// 2 the minor and third axes (not yet divided by their ratios). alpha = 90 degrees - azimuth,
// beta = -dip, theta = rake.
template <class T>
void rotation_rows(const T& azimuth, const T& dip, const T& rake, T rows[3][3]) {
  using std::cos;
  using std::sin;
  const T alpha = T(0.5 * fit_pi) - azimuth;
  const T beta = -dip;
  const T sina = sin(alpha), cosa = cos(alpha);
  const T sinb = sin(beta), cosb = cos(beta);
  const T sint = sin(rake), cost = cos(rake);
  rows[0][0] = cosb * cosa;
  rows[0][1] = cosb * sina;
  rows[0][2] = -sinb;
  rows[1][0] = -cost * sina + sint * sinb * cosa;
  rows[1][1] = cost * cosa + sint * sinb * sina;
  rows[1][2] = sint * cosb;
  rows[2][0] = sint * sina + cost * sinb * cosa;
  rows[2][1] = -sint * cosa + cost * sinb * sina;
  rows[2][2] = cost * cosb;
}

// The anisotropic distance of the separation (dx, dy, dz): its components along the minor and
// third axes divided by ratio_minor and ratio_vertical (range / range_major).
template <class T>
T anisotropic_distance(const T rows[3][3], const T& ratio_minor, const T& ratio_vertical,
                       double dx, double dy, double dz) {
  using std::sqrt;
  const T u1 = rows[0][0] * dx + rows[0][1] * dy + rows[0][2] * dz;
  const T u2 = (rows[1][0] * dx + rows[1][1] * dy + rows[1][2] * dz) / ratio_minor;
  const T u3 = (rows[2][0] * dx + rows[2][1] * dy + rows[2][2] * dz) / ratio_vertical;
  return sqrt(u1 * u1 + u2 * u2 + u3 * u3);
}

// One structure's variogram at the anisotropic distance h > 0; range is the power type's
// exponent.
template <class T>
T structure_variogram(StructureType type, const T& contribution, const T& range, const T& h) {
  using std::cos;
  using std::exp;
  using std::pow;
  switch (type) {
    case StructureType::spherical: {
      const T r = h / range;
      if (r < T(1.0)) return contribution * (r * (1.5 - 0.5 * r * r));
      return contribution;
    }
    case StructureType::exponential:
      return contribution * (1.0 - exp(-(h * 3.0) / range));
    case StructureType::gaussian: {
      const T r = h / range;
      return contribution * (1.0 - exp(-(3.0 * r) * r));
    }
    case StructureType::power:
      return contribution * pow(h, range);
    case StructureType::hole_effect:
      // The model's own 32-bit pi: the cosine swings without end, and at a hundred ranges a
      // different pi would shift its phase visibly.
      return contribution * (1.0 - cos((h / range) * double{pi}));
  }
  return T(0.0);
}

// The parameters of one structure, angles in radians.
template <class T>
struct StructureValues {
  T contribution, range_major, range_minor, range_vertical, azimuth, dip, rake;
};

// The structure's variogram at the separation (dx, dy, dz), which must not be 0.
template <class T>
T structure_variogram_at(StructureType type, const StructureValues<T>& s, double dx, double dy,
                         double dz) {
  T rows[3][3];
  rotation_rows(s.azimuth, s.dip, s.rake, rows);
  const T h = anisotropic_distance(rows, s.range_minor / s.range_major,
                                   s.range_vertical / s.range_major, dx, dy, dz);
  return structure_variogram(type, s.contribution, s.range_major, h);
}

}  // namespace subs::detail
