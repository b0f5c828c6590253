// The squared anisotropic length that a matrix of a rotation matrix set gives a difference
// vector. SQDIST is this arithmetic; COVA3 and SRCHSUPR use it directly in their inner loops, so
// that no call sits between two distances. Every operation is the one SQDIST performs, in its
// order, so the results are SQDIST's bit for bit. Also the octant rule of the searches.
#pragma once

namespace subs::detail {

// ((0 + u1^2) + u2^2) + u3^2 with u_i = (R(i,1) dx + R(i,2) dy) + R(i,3) dz, where entry (i, j)
// of R lies at matrix[(i - 1) * m + (j - 1) * 3 * m]: matrix points at entry (1, 1) of its
// matrix in a set whose first extent is m.
inline double squared_length(const double* matrix, long m, double dx, double dy, double dz) {
  const double u1 = (matrix[0] * dx + matrix[3 * m] * dy) + matrix[6 * m] * dz;
  const double u2 = (matrix[m] * dx + matrix[4 * m] * dy) + matrix[7 * m] * dz;
  const double u3 = (matrix[2 * m] * dx + matrix[5 * m] * dy) + matrix[8 * m] * dz;
  return ((0.0 + u1 * u1) + u2 * u2) + u3 * u3;
}

// One matrix copied out of its set, for a loop that applies it many times.
struct Rotation {
  double entries[9];  // as a set of one matrix: entry (i, j) at (i - 1) + (j - 1) * 3

  Rotation(const double* rotation_matrices, int matrix_index, int max_matrices) {
    const double* const matrix = rotation_matrices + (matrix_index - 1);
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i)
        entries[i + 3 * j] = matrix[(i + 3 * j) * static_cast<long>(max_matrices)];
    }
  }

  double squared_length(double dx, double dy, double dz) const {
    return detail::squared_length(entries, 1, dx, dy, dz);
  }
};

// Octant of the offset (dx, dy, dz) from the location to a datum, 0 to 7 (SRCHSUPR's octant less
// 1): quadrants north-west, north-east, south-west and south-east, owning the +y, +x, -x and -y
// half-axes in that order; the location itself falls to the last quadrant, and only dz < 0 adds 4.
// Real is float for SRCHSUPR, double for the C++ interface's search.
template <typename Real>
int octant_of(Real dx, Real dy, Real dz) {
  int quadrant = 3;
  if (dx <= Real{0} && dy > Real{0}) {
    quadrant = 0;
  } else if (dx > Real{0} && dy >= Real{0}) {
    quadrant = 1;
  } else if (dx < Real{0} && dy <= Real{0}) {
    quadrant = 2;
  }
  return dz < Real{0} ? quadrant + 4 : quadrant;
}

}  // namespace subs::detail
