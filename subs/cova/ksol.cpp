#include <cmath>

#include "subs/cova/cova.h"

namespace subs {

namespace {

// Rows whose elimination factors are formed together, on the stack.
constexpr int factor_stretch = 128;

// Column j of a packed copy with row numbers from 1: column(copy, j)[i] is element (i, j).
inline double* column(double* copy, int j) { return copy + static_cast<long>(j) * (j - 1) / 2 - 1; }

// Step k of the triangulation on the rows from..n of one copy and its m right-side columns, with
// g the reciprocal of pivot k. Every element below row k is changed once at step k, from row k
// alone, which this step does not change: the updates may run in any order. They run down the
// packed columns, which are contiguous, with the row factors f of a stretch of rows at hand.
void one_step(double* copy, double* rhs, int n, int m, int k, double g, int from) {
  for (int first = from; first <= n; first += factor_stretch) {
    const int last = first + factor_stretch - 1 < n ? first + factor_stretch - 1 : n;
    double f[factor_stretch];
    for (int i = first; i <= last; ++i) f[i - first] = column(copy, i)[k] * g;
    // Rows first..last of column j, for i <= j: a(i, j) = a(i, j) - f * a(k, j).
    for (int j = first; j <= n; ++j) {
      double* const c = column(copy, j);
      const double akj = c[k];
      const int end = last < j ? last : j;
      for (int i = first; i <= end; ++i) c[i] = c[i] - f[i - first] * akj;
    }
    for (int q = 1; q <= m; ++q) {
      double* const c = rhs + static_cast<long>(q - 1) * n - 1;
      const double rkq = c[k];
      for (int i = first; i <= last; ++i) c[i] = c[i] - f[i - first] * rkq;
    }
  }
}

// Steps 1..n-1 on one copy, two at a time: step k on row k + 1 first, then pivot k + 1 is known
// and both steps go down the rows below together. Returns false with singular_flag k at a pivot
// k below the tolerance, step k left undone (steps before it done), as KSOL's step 2.1 leaves it.
bool triangulate_two_steps(double* copy, double* rhs, int n, int m, int& singular_flag) {
  constexpr double tolerance = static_cast<double>(1.0e-7f);
  int k = 1;
  while (k <= n - 1) {
    if (std::fabs(column(copy, k)[k]) < tolerance) {
      singular_flag = k;
      return false;
    }
    const double g0 = 1.0 / column(copy, k)[k];
    if (k + 1 > n - 1) {
      one_step(copy, rhs, n, m, k, g0, k + 1);
      ++k;
      continue;
    }
    // Step k on row k + 1.
    const double f0 = column(copy, k + 1)[k] * g0;
    for (int j = k + 1; j <= n; ++j) {
      double* const c = column(copy, j);
      c[k + 1] = c[k + 1] - f0 * c[k];
    }
    for (int q = 1; q <= m; ++q) {
      double* const c = rhs + static_cast<long>(q - 1) * n - 1;
      c[k + 1] = c[k + 1] - f0 * c[k];
    }
    if (std::fabs(column(copy, k + 1)[k + 1]) < tolerance) {
      one_step(copy, rhs, n, m, k, g0, k + 2);
      singular_flag = k + 1;
      return false;
    }
    const double g1 = 1.0 / column(copy, k + 1)[k + 1];
    for (int first = k + 2; first <= n; first += factor_stretch) {
      const int last = first + factor_stretch - 1 < n ? first + factor_stretch - 1 : n;
      double fk[factor_stretch], fk1[factor_stretch];
      for (int i = first; i <= last; ++i) {
        const double* const c = column(copy, i);
        fk[i - first] = c[k] * g0;
        fk1[i - first] = c[k + 1] * g1;
      }
      for (int j = first; j <= n; ++j) {
        double* const c = column(copy, j);
        const double akj = c[k], ak1j = c[k + 1];
        const int end = last < j ? last : j;
        double* const ci = c + first;
        const int count = end - first + 1;
        for (int i = 0; i < count; ++i) ci[i] = (ci[i] - fk[i] * akj) - fk1[i] * ak1j;
      }
      for (int q = 1; q <= m; ++q) {
        double* const c = rhs + static_cast<long>(q - 1) * n - 1;
        const double rk = c[k], rk1 = c[k + 1];
        double* const ci = c + first;
        const int count = last - first + 1;
        for (int i = 0; i < count; ++i) ci[i] = (ci[i] - fk[i] * rk) - fk1[i] * rk1;
      }
    }
    k += 2;
  }
  return true;
}

}  // namespace

void KSOL(const int& block_count, const int& equation_count, const int& columns_per_block,
          double* packed_matrices, double* right_sides, double* solutions, int& singular_flag) {
  // The single-precision tolerance widened, as callers that keep it in float would see it.
  constexpr double tolerance = static_cast<double>(1.0e-7f);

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
  if (nb == 1) {
    // One block: two steps at a time, which reads and writes the rows below them once instead of
    // twice. Each element still gets step k's update and then step k + 1's, rounded as before,
    // and the factors of step k + 1 come from its row as step k leaves it.
    if (!triangulate_two_steps(packed_matrices, right_sides, n, m, singular_flag)) return;
  } else {
    for (int k = 1; k <= n - 1; ++k) {
      // 2.1 Before any block is reduced at this step, so a failure leaves step k undone.
      if (pivot_vanishes(k)) {
        singular_flag = k;
        return;
      }
      for (int b = 1; b <= nb; ++b) {
        double* const copy = packed_matrices + (b - 1) * t;
        double* const rhs = right_sides + (b - 1) * block_size;
        // Multiplying by the reciprocal is part of the result, not just a speed-up.
        one_step(copy, rhs, n, m, k, 1.0 / a(copy, k, k), k + 1);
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
      // Two columns side by side, each its own sum in its own order: row i is read once for both.
      int q = 1;
      for (; q + 1 <= m; q += 2) {
        const double* const x1 = &r(x, 1, q) - 1;
        const double* const x2 = &r(x, 1, q + 1) - 1;
        double s1 = r(rhs, i, q), s2 = r(rhs, i, q + 1);
        for (int j = i + 1; j <= n; ++j) {
          const double aij = a(copy, i, j);
          s1 = s1 - aij * x1[j];
          s2 = s2 - aij * x2[j];
        }
        r(x, i, q) = s1 * g;
        r(x, i, q + 1) = s2 * g;
      }
      for (; q <= m; ++q) {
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
