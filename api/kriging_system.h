// The arithmetic that kriging and the simulation share on a solved kriging system, inside the
// library only: the 1-norm of a packed system and the test that leaves a system unusable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace subs::detail {

// The bound on the first-order error of the weights above which a solved system is unusable;
// see unusable().
inline constexpr double largest_weight_error = 1.0e-2;

// ||A||_1 of the symmetric matrix held as a packed upper triangle: its largest column sum of
// magnitudes, each off-diagonal entry counted in its column and in its row.
inline double one_norm_of_packed(const double* packed, std::size_t neq, double* sums) {
  std::fill(sums, sums + neq, 0.0);
  const double* entry = packed;
  for (std::size_t j = 0; j < neq; ++j) {
    for (std::size_t i = 0; i < j; ++i, ++entry) {
      const double m = std::fabs(*entry);
      sums[i] += m;
      sums[j] += m;
    }
    sums[j] += std::fabs(*entry++);
  }
  double largest = 0.0;
  for (std::size_t j = 0; j < neq; ++j) largest = std::max(largest, sums[j]);
  return largest;
}

// Whether the solution w (solution[0, neq)) means nothing, with z = A^-1 e in
// solution[neq, 2 neq). The covariances are 32-bit: each entry of A and c carries a relative
// error up to u = 2^-24 from its rounding, ||dA|| <= u ||A||, ||dc|| <= u ||c||, and to first
// order ||dw|| <= ||A^-1|| u (||c|| + ||A|| ||w||) in the 1-norm, with ||A^-1|| >= ||z|| / ||e||.
// On ill-conditioned systems of smooth covariances that lower estimate came within a factor of
// 3 of ||A^-1||, and the bound stayed above the error it bounds (the weights against those of the
// same system with 64-bit covariances) by a factor of 7 or more.
// The weights are scale-free and the system is scaled to a sill in [1, 2). An error dw moves the
// estimate by at most ||dw|| times the largest |value - mean| and the variance by at most ||dw||
// times the sill: a bound of 1e-2 keeps both within a hundredth of the data's spread and of the
// sill. The well-conditioned systems of ordinary use stay below 1e-4 (a nugget of a tenth of the
// sill: 1e-5), a Gaussian structure with a nugget of 1e-2 of the sill on clustered data below
// 6e-3; the same without nugget reaches 1e2 to 1e10, with estimates off by as much.
inline bool unusable(const double* solution, std::size_t neq, double matrix_norm,
                     double right_norm) {
  constexpr double u = 0x1.0p-24;
  double w_norm = 0.0, z_norm = 0.0;
  for (std::size_t i = 0; i < neq; ++i) {
    w_norm += std::fabs(solution[i]);
    z_norm += std::fabs(solution[neq + i]);
  }
  const double inverse_norm = z_norm / static_cast<double>(neq);
  const double bound = inverse_norm * u * (right_norm + matrix_norm * w_norm);
  return !(bound <= largest_weight_error);
}

}  // namespace subs::detail
