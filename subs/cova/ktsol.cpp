#include <cmath>
#include <utility>

#include "subs/cova/cova.h"

namespace subs {

void KTSOL(const int& equation_count, const int& columns_per_block, const int& block_count,
           double* full_matrices, double* right_sides, double* solutions, int& singular_flag,
           const int& /*ignored_size*/) {
  // The single-precision tolerance widened, as callers that keep it in float would see it.
  constexpr double tolerance = static_cast<double>(1.0e-11f);

  const int n = equation_count;
  const int m = columns_per_block;
  const int nb = block_count;

  // 1.
  if (n < 2) {
    singular_flag = -1;
    return;
  }
  singular_flag = 0;

  // Element (i, j) of a full copy, and row i of column q of a right-side block.
  const long matrix_size = static_cast<long>(n) * n;
  const long block_size = static_cast<long>(m) * n;
  auto a = [n](double* copy, int i, int j) -> double& {
    return copy[static_cast<long>(j - 1) * n + (i - 1)];
  };
  auto y = [n](double* block, int i, int q) -> double& {
    return block[static_cast<long>(q - 1) * n + (i - 1)];
  };

  // 2. Factorisation, one block at a time.
  for (int b = 1; b <= nb; ++b) {
    double* const copy = full_matrices + (b - 1) * matrix_size;
    double* const rhs = right_sides + (b - 1) * block_size;
    for (int k = 1; k <= n - 1; ++k) {
      // 2.1.1 Only a strictly larger magnitude moves the choice down, so ties keep the
      //       upper row.
      int p = k;
      for (int i = k + 1; i <= n; ++i) {
        if (std::fabs(a(copy, i, k)) > std::fabs(a(copy, p, k))) p = i;
      }
      // 2.1.2
      std::swap(a(copy, p, k), a(copy, k, k));
      if (std::fabs(a(copy, k, k)) < tolerance) {
        singular_flag = k;
        return;
      }
      // 2.1.3 The negated multipliers stay below the pivot. Entries left of column k are
      //       not swapped, so earlier multipliers keep the rows they were computed in.
      //       Below, column[i] is a(i, j) of the column at hand and each element of a
      //       column or right side is changed once from values the loop does not change, so
      //       the loops run down contiguous columns with those values at hand.
      double* const column_k = &a(copy, 1, k) - 1;
      const double pivot = column_k[k];
      for (int i = k + 1; i <= n; ++i) column_k[i] = -(column_k[i] / pivot);
      // 2.1.4
      for (int j = k + 1; j <= n; ++j) {
        double* const column = &a(copy, 1, j) - 1;
        std::swap(column[p], column[k]);
        const double akj = column[k];
        for (int i = k + 1; i <= n; ++i) column[i] = column_k[i] * akj + column[i];
      }
      // 2.1.5
      for (int q = 1; q <= m; ++q) {
        double* const column = &y(rhs, 1, q) - 1;
        std::swap(column[p], column[k]);
        const double ykq = column[k];
        for (int i = k + 1; i <= n; ++i) column[i] = ykq * column_k[i] + column[i];
      }
    }
    // 2.2
    if (std::fabs(a(copy, n, n)) < tolerance) {
      singular_flag = n;
      return;
    }
  }

  // 3. Back substitution in place, only once every block has factorised.
  for (int b = 1; b <= nb; ++b) {
    double* const copy = full_matrices + (b - 1) * matrix_size;
    double* const rhs = right_sides + (b - 1) * block_size;
    for (int q = m; q >= 1; --q) {
      double* const column = &y(rhs, 1, q) - 1;
      for (int k = n; k >= 2; --k) {
        const double* const column_k = &a(copy, 1, k) - 1;
        column[k] = column[k] / column_k[k];
        const double minus_ykq = -column[k];
        for (int i = 1; i <= k - 1; ++i) column[i] = minus_ykq * column_k[i] + column[i];
      }
      column[1] = column[1] / a(copy, 1, 1);
    }
  }

  // 4.
  const long total = static_cast<long>(nb) * block_size;
  for (long v = 0; v < total; ++v) solutions[v] = right_sides[v];
}

}  // namespace subs
