#include <cmath>

#include "subs/cova/cova.h"

namespace subs {

void KSOL(const int& block_count, const int& equation_count, const int& columns_per_block,
          double* packed_matrices, double* right_sides, double* solutions, int& singular_flag) {
  // The single-precision tolerance widened, as callers that keep it in float would see it.
  constexpr double tolerance = static_cast<double>(1.0e-7f);
  // Rows whose elimination factors are formed together at one step, on the stack.
  constexpr int factor_stretch = 128;

  const int nb = block_count;
  const int n = equation_count;
  const int m = columns_per_block;

  // 1. A single equation is left to the caller: nothing is touched.
  if (n < 2) {
    singular_flag = -1;
    return;
  }
  singular_flag = 0;

  // Element (i, j), i <= j, of a packed copy, and row i of column q of a right-side block.
  const long t = static_cast<long>(n) * (n + 1) / 2;
  const long block_size = static_cast<long>(m) * n;
  auto a = [](double* copy, int i, int j) -> double& {
    return copy[(i - 1) + static_cast<long>(j) * (j - 1) / 2];
  };
  auto r = [n](double* block, int i, int q) -> double& {
    return block[static_cast<long>(q - 1) * n + (i - 1)];
  };

  // Every copy carries its own pivots, so every copy is tested; a block whose pivot vanishes
  // would otherwise be divided by it and reported as solved.
  auto pivot_vanishes = [&](int k) {
    for (int b = 1; b <= nb; ++b) {
      double* const copy = packed_matrices + (b - 1) * t;
      if (std::fabs(a(copy, k, k)) < tolerance) return true;
    }
    return false;
  };

  // 2. Triangulation, step by step across all blocks.
  for (int k = 1; k <= n - 1; ++k) {
    // 2.1 Before any block is reduced at this step, so a failure leaves step k undone.
    if (pivot_vanishes(k)) {
      singular_flag = k;
      return;
    }
    // 2.2 Every element below row k is changed once at step k, from row k alone, which this
    //     step does not change: the updates may run in any order. They run down the packed
    //     columns, which are contiguous, with the row factors f of a stretch of rows at hand.
    for (int b = 1; b <= nb; ++b) {
      double* const copy = packed_matrices + (b - 1) * t;
      double* const rhs = right_sides + (b - 1) * block_size;
      // Multiplying by the reciprocal is part of the result, not just a speed-up.
      const double g = 1.0 / a(copy, k, k);
      for (int first = k + 1; first <= n; first += factor_stretch) {
        const int last = first + factor_stretch - 1 < n ? first + factor_stretch - 1 : n;
        double f[factor_stretch];
        for (int i = first; i <= last; ++i) f[i - first] = a(copy, k, i) * g;
        // Rows first..last of column j, for i <= j: a(i, j) = a(i, j) - f * a(k, j).
        for (int j = first; j <= n; ++j) {
          double* const column = &a(copy, 1, j) - 1;  // column[i] is a(i, j)
          const double akj = column[k];
          const int end = last < j ? last : j;
          for (int i = first; i <= end; ++i) column[i] = column[i] - f[i - first] * akj;
        }
        for (int q = 1; q <= m; ++q) {
          double* const column = &r(rhs, 1, q) - 1;  // column[i] is r(i, q)
          const double rkq = column[k];
          for (int i = first; i <= last; ++i) column[i] = column[i] - f[i - first] * rkq;
        }
      }
    }
  }

  // 3.
  if (pivot_vanishes(n)) {
    singular_flag = n;
    return;
  }

  // 4. Back substitution; the sums run upward from the diagonal.
  for (int b = 1; b <= nb; ++b) {
    double* const copy = packed_matrices + (b - 1) * t;
    double* const rhs = right_sides + (b - 1) * block_size;
    double* const x = solutions + (b - 1) * block_size;
    const double g_last = 1.0 / a(copy, n, n);
    for (int q = 1; q <= m; ++q) r(x, n, q) = r(rhs, n, q) * g_last;
    for (int i = n - 1; i >= 1; --i) {
      const double g = 1.0 / a(copy, i, i);
      for (int q = 1; q <= m; ++q) {
        double s = r(rhs, i, q);
        for (int j = i + 1; j <= n; ++j) s = s - a(copy, i, j) * r(x, j, q);
        r(x, i, q) = s * g;
      }
    }
  }
}

namespace detail {

void ksol_solve_triangulated(int n, const double* triangulated, double* right_side,
                             double* solution) {
  // Row k of the triangulated copy is row k as step k of KSOL saw it (later steps change only the
  // rows below), so each factor and each update is the one KSOL made on this column.
  auto a = [triangulated](int i, int j) {
    return triangulated[(i - 1) + static_cast<long>(j) * (j - 1) / 2];
  };
  double* const r = right_side - 1;
  for (int k = 1; k <= n - 1; ++k) {
    const double g = 1.0 / a(k, k);
    const double rk = r[k];
    for (int i = k + 1; i <= n; ++i) r[i] = r[i] - (a(k, i) * g) * rk;
  }
  double* const x = solution - 1;
  x[n] = r[n] * (1.0 / a(n, n));
  for (int i = n - 1; i >= 1; --i) {
    const double g = 1.0 / a(i, i);
    double s = r[i];
    for (int j = i + 1; j <= n; ++j) s = s - a(i, j) * x[j];
    x[i] = s * g;
  }
}

}  // namespace detail

}  // namespace subs
