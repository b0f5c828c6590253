// The reference covariance loop of the benchmarks: a covariance written by hand for one model of
// fixed shape, with nothing but the distances and the terms, giving the routines' bits. COVA3,
// subs::Model and the kriging pipeline are each timed against it (TwoStructures).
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

// The models of the benchmarks: a spherical first structure and a spherical or exponential second,
// no nugget, each structure's matrix in registers. The terms are summed in float from 0, as the
// covariance model sums them.
struct TwoStructures {
  Rows m1, m2;
  double c1, c2, a1, a2;
  bool exponential_second;

  // Matrices 1 and 2 of a rotation matrix set whose first extent is max_matrices; contributions
  // and major ranges per structure.
  TwoStructures(const double* set, int max_matrices, double c1, double a1, double c2, double a2,
                bool exponential_second)
      : m1(rows_of(set, 1, max_matrices)),
        m2(rows_of(set, 2, max_matrices)),
        c1(c1),
        c2(c2),
        a1(a1),
        a2(a2),
        exponential_second(exponential_second) {}

  float operator()(double dx, double dy, double dz) const {
    const float h1 = distance(m1, dx, dy, dz), h2 = distance(m2, dx, dy, dz);
    const float c = static_cast<float>(0.0f + spherical(c1, a1, h1));
    return static_cast<float>(
        c + (exponential_second ? exponential(c2, a2, h2) : spherical(c2, a2, h2)));
  }
};

}  // namespace minimal_covariance
