// The reference covariance loop of the benchmarks: a covariance written by hand for one model of
// fixed shape, with nothing but the distances and the terms, giving the routines' bits. COVA3,
// subs::Model and the kriging pipeline are each timed against it.
#pragma once

#include <cmath>

namespace minimal_covariance {

// One structure's matrix in registers, row by row.
struct Rows {
  double r[3][3];
};

// Matrix `matrix` (from 1) of a rotation matrix set whose first extent is max_matrices.
inline Rows rows_of(const double* set, int matrix, int max_matrices) {
  Rows m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      m.r[i][j] = set[(matrix - 1) + i * max_matrices + j * 3 * max_matrices];
  return m;
}

// The anisotropic distance, rounded to float as the covariance model rounds it.
inline float distance(const Rows& m, double dx, double dy, double dz) {
  double s = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double u = (m.r[i][0] * dx + m.r[i][1] * dy) + m.r[i][2] * dz;
    s = s + u * u;
  }
  return static_cast<float>(std::sqrt(s));
}

inline double spherical(double c, double a, float h) {
  const double r = double{h} / a;
  return r < 1.0 ? c * (1.0 - r * (1.5 - 0.5 * r * r)) : 0.0;
}

inline double exponential(double c, double a, float h) {
  return c * std::exp(-(double{h} * 3.0) / a);
}

}  // namespace minimal_covariance
