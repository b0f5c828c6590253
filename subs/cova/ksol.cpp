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

// Steps k..k+B-1 (g[t] the reciprocal of pivot k + t) on rows from..to of one copy, every column
// j >= from (element (i, j) for from <= i <= min(to, j)), and on those rows of its m right-side
// columns. Each element gets the steps in their order, each rounded as that step alone rounds it,
// so the result is that of the steps one after the other. Rows k..k+B-1 must be final: the
// factors of step k + t are formed from row k + t, f = a(k + t, i) g[t], as step k + t forms them.
template <int B>
void apply_steps(double* copy, double* rhs, int n, int m, int k, const double* g, int from,
                 int to) {
  for (int first = from; first <= to; first += factor_stretch) {
    const int last = first + factor_stretch - 1 < to ? first + factor_stretch - 1 : to;
    const int rows = last - first + 1;
    double f[B][factor_stretch];
    for (int i = 0; i < rows; ++i) {
      const double* const c = column(copy, first + i);
      for (int t = 0; t < B; ++t) f[t][i] = c[k + t] * g[t];
    }
    for (int j = first; j <= n; ++j) {
      double* const c = column(copy, j);
      double row[B];
      for (int t = 0; t < B; ++t) row[t] = c[k + t];
      const int count = (last < j ? last : j) - first + 1;
      double* const ci = c + first;
      for (int i = 0; i < count; ++i) {
        double v = ci[i];
        for (int t = 0; t < B; ++t) v = v - f[t][i] * row[t];
        ci[i] = v;
      }
    }
    for (int q = 1; q <= m; ++q) {
      double* const c = rhs + static_cast<long>(q - 1) * n - 1;
      double row[B];
      for (int t = 0; t < B; ++t) row[t] = c[k + t];
      double* const ci = c + first;
      for (int i = 0; i < rows; ++i) {
        double v = ci[i];
        for (int t = 0; t < B; ++t) v = v - f[t][i] * row[t];
        ci[i] = v;
      }
    }
  }
}

// apply_steps with the number of steps, 1 to 4, known at run time.
void apply_steps(int steps, double* copy, double* rhs, int n, int m, int k, const double* g,
                 int from, int to) {
  switch (steps) {
    case 1:
      apply_steps<1>(copy, rhs, n, m, k, g, from, to);
      break;
    case 2:
      apply_steps<2>(copy, rhs, n, m, k, g, from, to);
      break;
    case 3:
      apply_steps<3>(copy, rhs, n, m, k, g, from, to);
      break;
    default:
      apply_steps<4>(copy, rhs, n, m, k, g, from, to);
      break;
  }
}

// Steps 1..n-1 on one copy, up to four at a time: rows k + 1, k + 2, ... of the group are brought
// up to date one after the other, each followed by its pivot test, and then the group's steps go
// down the rows below together. Returns false with singular_flag p at a pivot p below the
// tolerance, after finishing the steps before p on every row: steps 1..p-1 done and step p left
// undone, as KSOL's step 2.1 leaves it.
bool triangulate_in_groups(double* copy, double* rhs, int n, int m, int& singular_flag) {
  constexpr double tolerance = static_cast<double>(1.0e-7f);
  constexpr int steps_at_once = 4;
  int k = 1;
  while (k <= n - 1) {
    const int steps = n - k < steps_at_once ? n - k : steps_at_once;
    double g[steps_at_once];
    for (int t = 0; t < steps; ++t) {
      const int p = k + t;
      // Row p through steps k..p-1, the steps of the group before it.
      if (t > 0) apply_steps(t, copy, rhs, n, m, k, g, p, p);
      if (std::fabs(column(copy, p)[p]) < tolerance) {
        if (t > 0) apply_steps(t, copy, rhs, n, m, k, g, p + 1, n);
        singular_flag = p;
        return false;
      }
      // Multiplying by the reciprocal is part of the result, not just a speed-up.
      g[t] = 1.0 / column(copy, p)[p];
    }
    apply_steps(steps, copy, rhs, n, m, k, g, k + steps, n);
    k += steps;
  }
  return true;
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
    // One block: several steps at a time, which reads and writes the rows below them once
    // instead of once per step. Each element still gets the steps' updates in their order,
    // rounded as before, and the factors of a step come from its row as the steps before leave
    // it. Groups of four pay beyond some 30 equations; below, bringing a group's rows up to date
    // one by one costs more than the passes it saves, and two steps at a time are made directly.
    double* const copy = packed_matrices;
    const bool done = n < 32 ? triangulate_two_steps(copy, right_sides, n, m, singular_flag)
                             : triangulate_in_groups(copy, right_sides, n, m, singular_flag);
    if (!done) return;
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
