#include <cmath>

#include "subs/cova/cova.h"

namespace subs {

void SETROT(const float& ang1, const float& ang2, const float& ang3, const float& anis1,
            const float& anis2, const int& matrix_index, const int& max_matrices,
            double* rotation_matrices) {
  // Degrees to radians with the single-precision factor, so the angles match those formed
  // by callers that keep their angles in float.
  constexpr float deg_to_rad = 0.017453292f;
  constexpr float eps = 1.0e-20f;

  // 1. Azimuth (clockwise from north) to a counter-clockwise angle from +x. The test is
  //    written so that a NaN azimuth falls through to the second branch.
  float alpha;
  if (ang1 >= 0.0f && ang1 < 270.0f) {
    alpha = (90.0f - ang1) * deg_to_rad;
  } else {
    alpha = (450.0f - ang1) * deg_to_rad;
  }
  // 2. A positive dip tilts the major axis toward +z, hence the sign.
  const float beta = -ang2 * deg_to_rad;
  // 3.
  const float theta = ang3 * deg_to_rad;

  // 4. Trigonometry in double from the float angles.
  const double sina = std::sin(static_cast<double>(alpha));
  const double sinb = std::sin(static_cast<double>(beta));
  const double sint = std::sin(static_cast<double>(theta));
  const double cosa = std::cos(static_cast<double>(alpha));
  const double cosb = std::cos(static_cast<double>(beta));
  const double cost = std::cos(static_cast<double>(theta));

  // 5. Guard the divisions; the comparison is written so that a NaN ratio also becomes eps.
  const float ratio1 = anis1 >= eps ? anis1 : eps;
  const float ratio2 = anis2 >= eps ? anis2 : eps;
  const double r1 = 1.0 / static_cast<double>(ratio1);
  const double r2 = 1.0 / static_cast<double>(ratio2);

  // 6. Entry (m, i, j) sits at (m-1) + (i-1)*max_matrices + (j-1)*3*max_matrices.
  const int m = max_matrices;
  double* const base = rotation_matrices + (matrix_index - 1);
  auto at = [base, m](int i, int j) -> double& { return base[(i - 1) * m + (j - 1) * 3 * m]; };

  at(1, 1) = cosb * cosa;
  at(1, 2) = cosb * sina;
  at(1, 3) = -sinb;
  at(2, 1) = r1 * (-cost * sina + sint * sinb * cosa);
  at(2, 2) = r1 * (cost * cosa + sint * sinb * sina);
  at(2, 3) = r1 * (sint * cosb);
  at(3, 1) = r2 * (sint * sina + cost * sinb * cosa);
  at(3, 2) = r2 * (-sint * cosa + cost * sinb * sina);
  at(3, 3) = r2 * (cost * cosb);
}

}  // namespace subs
