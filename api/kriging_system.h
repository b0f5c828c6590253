// The arithmetic that kriging and the simulation share on a kriging system, inside the library
// only: the scaling to the sill, the probe column, the solve, the 1-norm of a packed system and
// the test that leaves a system unusable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "subs/cova/cova.h"

namespace subs::detail {

// The bound on the first-order error of the weights above which a solved system is unusable;
// see unusable().
inline constexpr double largest_weight_error = 1.0e-2;

// KSOL's pivot test is absolute (1e-7) while the pivots scale with the covariances: the power of
// two that brings the sill into [1, 2), by which the covariances are multiplied (exactly) so that
// the test is made against the sill; 1 for a sill that is not positive and normal.
inline double sill_scale(double sill) {
  return sill > 0.0 && std::isnormal(sill) ? std::ldexp(1.0, -std::ilogb(sill)) : 1.0;
}

// The probe column e of the conditioning test: +1, -1, +1, ...
inline void fill_probe(double* probe, std::size_t neq) {
  for (std::size_t i = 0; i < neq; ++i) probe[i] = i % 2 == 0 ? 1.0 : -1.0;
}

// Solves the packed system (neq equations) for the right side and the probe column that follows
// it in right[neq, 2 neq): solution[0, neq) and solution[neq, 2 neq). KSOL with two columns, or
// for one equation, which KSOL leaves to its caller, its own pivot test and back-substitution
// step. Returns KSOL's flag: 0 solved, otherwise singular (1 for the one equation). KSOL
// triangulates `packed` in place.
inline int solve_with_probe(double* packed, double* right, double* solution, std::size_t neq) {
  if (neq == 1) {
    if (!(std::fabs(packed[0]) >= static_cast<double>(1.0e-7f))) return 1;
    const double g = 1.0 / packed[0];
    solution[0] = right[0] * g;
    solution[1] = right[1] * g;
    return 0;
  }
  const int one = 1, two = 2;
  const int equations = static_cast<int>(neq);
  int flag = 0;
  KSOL(one, equations, two, packed, right, solution, flag);
  return flag;
}

// ||A||_1 of the symmetric matrix held as a packed upper triangle: its largest column sum of
// magnitudes, each off-diagonal entry counted in its column and in its row.
inline double one_norm_of_packed(const double* packed, std::size_t neq, double* sums) {
  // Column j's own entries are summed in a register: no entry of an earlier column adds to
  // sums[j], so it starts from 0 there, and the order of every sum is that of the walk.
  std::fill(sums, sums + neq, 0.0);
  const double* entry = packed;
  for (std::size_t j = 0; j < neq; ++j) {
    double column = 0.0;
    for (std::size_t i = 0; i < j; ++i, ++entry) {
      const double m = std::fabs(*entry);
      sums[i] += m;
      column += m;
    }
    sums[j] = column + std::fabs(*entry++);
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
