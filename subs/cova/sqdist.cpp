#include "subs/cova/cova.h"
#include "subs/cova/rotation.h"

namespace subs {

double SQDIST(const float& x1, const float& y1, const float& z1, const float& x2, const float& y2,
              const float& z2, const int& matrix_index, const int& max_matrices,
              const double* rotation_matrices) {
  // 1. Differences in double, so that nearby points far from the origin keep their digits.
  const double dx = static_cast<double>(x1) - static_cast<double>(x2);
  const double dy = static_cast<double>(y1) - static_cast<double>(y2);
  const double dz = static_cast<double>(z1) - static_cast<double>(z2);

  // 2. and 3. Rotate into the ellipsoid axes and sum the squares, row by row; no root is
  //    taken so that inner loops can compare squared distances directly.
  return detail::squared_length(rotation_matrices + (matrix_index - 1), max_matrices, dx, dy, dz);
}

}  // namespace subs
