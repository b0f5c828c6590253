// Ordinary kriging of one node from six data under an anisotropic spherical model with a nugget
// effect: the covariances come from COVA3, the system is solved by KSOL, and the program prints the
// weights, the Lagrange parameter, the estimate and the kriging variance.
#include <cstdio>

#include "subs/subs.h"

int main() {
  // The model: nugget 0.1 plus one spherical structure of sill 0.9, range 40 along azimuth 30 and
  // 20 across it (ratio 0.5), isotropic in the vertical.
  constexpr int max_structures = 4;
  constexpr int max_matrices = 5;
  const int nst[1] = {1};
  const float c0[1] = {0.1f};
  const int it[max_structures] = {1};
  const float cc[max_structures] = {0.9f};
  const float a_hmax[max_structures] = {40.0f};
  double rotation_matrices[max_matrices * 3 * 3] = {};
  subs::SETROT(30.0f, 0.0f, 0.0f, 0.5f, 1.0f, 1, max_matrices, rotation_matrices);

  constexpr int n = 6;
  const float x[n] = {10.0f, 25.0f, 40.0f, 15.0f, 35.0f, 28.0f};
  const float y[n] = {12.0f, 8.0f, 20.0f, 35.0f, 38.0f, 22.0f};
  const float z[n] = {};
  const float value[n] = {1.2f, 0.8f, 1.9f, 1.4f, 2.3f, 1.6f};
  const float node_x = 25.0f, node_y = 25.0f, node_z = 0.0f;

  // Ordinary kriging: n covariance equations plus the unbiasedness condition, as a packed upper
  // triangle, column by column.
  constexpr int neq = n + 1;
  double packed[neq * (neq + 1) / 2];
  double right_side[neq];
  double weights[neq];
  float max_covariance = 0.0f, covariance = 0.0f;
  const auto entry = [](int i, int j) { return j * (j - 1) / 2 + i - 1; };  // (i, j), i <= j
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j; ++i) {
      subs::COVA3(x[i - 1], y[i - 1], z[i - 1], x[j - 1], y[j - 1], z[j - 1], 1, nst,
                  max_structures, c0, it, cc, a_hmax, 1, max_matrices, rotation_matrices,
                  max_covariance, covariance);
      packed[entry(i, j)] = covariance;
    }
    subs::COVA3(x[j - 1], y[j - 1], z[j - 1], node_x, node_y, node_z, 1, nst, max_structures, c0,
                it, cc, a_hmax, 1, max_matrices, rotation_matrices, max_covariance, covariance);
    right_side[j - 1] = covariance;
    packed[entry(j, neq)] = 1.0;
  }
  packed[entry(neq, neq)] = 0.0;
  right_side[neq - 1] = 1.0;

  // KSOL works on the matrix and the right-hand side in place; keep the right-hand side for the
  // variance.
  double rhs_copy[neq];
  for (int i = 0; i < neq; ++i) rhs_copy[i] = right_side[i];
  int singular_flag = 0;
  subs::KSOL(1, neq, 1, packed, right_side, weights, singular_flag);
  if (singular_flag != 0) {
    std::printf("the kriging system is singular (flag %d)\n", singular_flag);
    return 1;
  }

  double estimate = 0.0, variance = max_covariance;
  for (int i = 0; i < n; ++i) {
    std::printf("datum %d at (%4.1f, %4.1f): value %4.2f, weight %8.5f\n", i + 1, x[i], y[i],
                value[i], weights[i]);
    estimate += weights[i] * value[i];
    variance -= weights[i] * rhs_copy[i];
  }
  variance -= weights[n];
  std::printf("Lagrange parameter %8.5f\n", weights[n]);
  std::printf("estimate at (%4.1f, %4.1f): %8.5f, kriging variance %8.5f (subs %s)\n", node_x,
              node_y, estimate, variance, subs::version_text);
  return 0;
}
