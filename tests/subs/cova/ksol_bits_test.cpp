// KSOL against the elimination it was first written as, one step at a time over every block,
// kept here as the reference: every bit of the triangulated copies, the reduced right sides, the
// solutions and the flag must agree, solved and singular, for any size and any number of blocks
// and columns. ksol_solve_triangulated must give each column's solution again from the copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "subs/cova/cova.h"

namespace {

// The elimination as first written: step k over every block, one step at a time.
void reference_ksol(const int& block_count, const int& equation_count, const int& columns_per_block,
                    double* packed_matrices, double* right_sides, double* solutions,
                    int& singular_flag) {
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

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

enum class Kind {
  covariance,  // positive definite: exponential covariances of scattered points
  ordinary,    // the same, bordered by ones and a 0 pivot last (indefinite)
  symmetric,   // random entries: pivots of either sign, some small
  repeated,    // two equal points: a pivot that falls to (nearly) 0 late in the elimination
};

// nb packed copies of one kind of system of order n (each copy its own), and their right sides.
void make(Kind kind, int n, int nb, int m, std::mt19937& gen, std::vector<double>& packed,
          std::vector<double>& rhs) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  const long t = static_cast<long>(n) * (n + 1) / 2;
  packed.assign(static_cast<std::size_t>(nb * t), 0.0);
  rhs.resize(static_cast<std::size_t>(nb) * m * n);
  for (double& v : rhs) v = u(gen) * 2.0 - 1.0;
  for (int b = 0; b < nb; ++b) {
    const int points = kind == Kind::ordinary ? n - 1 : n;
    std::vector<double> x(points), y(points);
    for (int i = 0; i < points; ++i) {
      x[i] = u(gen) * 10.0;
      y[i] = u(gen) * 10.0;
    }
    if (kind == Kind::repeated && points > 1) {
      const int later = points - 1 - static_cast<int>(u(gen) * (points - 1));
      const int earlier = static_cast<int>(u(gen) * later);
      x[later] = x[earlier];
      y[later] = y[earlier] + (u(gen) < 0.5 ? 0.0 : 1e-9);
    }
    double* const copy = packed.data() + b * t;
    for (int j = 0; j < n; ++j) {
      for (int i = 0; i <= j; ++i) {
        double v;
        if (kind == Kind::symmetric) {
          v = u(gen) * 2.0 - 1.0 + (i == j ? (u(gen) < 0.9 ? 2.0 : 0.0) : 0.0);
        } else if (j >= points) {
          v = i == j ? 0.0 : 1.0;
        } else {
          const double h = std::hypot(x[i] - x[j], y[i] - y[j]);
          v = static_cast<double>(static_cast<float>(std::exp(-3.0 * h / 4.0)));
        }
        copy[i + j * (j + 1) / 2] = v;
      }
    }
  }
}

TEST(KsolBits, SameBitsAsTheStepByStepElimination) {
  std::mt19937 gen(77);
  int solved = 0, singular = 0, single = 0;
  for (const Kind kind : {Kind::covariance, Kind::ordinary, Kind::symmetric, Kind::repeated}) {
    for (int n = 1; n <= 80; ++n) {
      for (const int nb : {1, 2, 3}) {
        for (const int m : {1, 2, 3, 5}) {
          if ((n % 7 != 0 && n > 12) && (nb != 1 || m > 2)) continue;  // keep the large ones few
          SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << ", n " << n
                                            << ", nb " << nb << ", m " << m);
          std::vector<double> packed, rhs;
          make(kind, n, nb, m, gen, packed, rhs);
          const std::vector<double> given = rhs;
          std::vector<double> packed_ref = packed, rhs_ref = rhs;
          std::vector<double> x(rhs.size(), -7.0), x_ref(rhs.size(), -7.0);
          int flag = -9, flag_ref = -9;
          subs::KSOL(nb, n, m, packed.data(), rhs.data(), x.data(), flag);
          reference_ksol(nb, n, m, packed_ref.data(), rhs_ref.data(), x_ref.data(), flag_ref);
          ASSERT_EQ(flag, flag_ref);
          EXPECT_TRUE(same_bits(packed, packed_ref));
          EXPECT_TRUE(same_bits(rhs, rhs_ref));
          EXPECT_TRUE(same_bits(x, x_ref));
          solved += flag == 0;
          singular += flag > 0;
          single += flag == -1;
          if (flag != 0) continue;

          // Each column again, from the triangulated copy and the column as it was given.
          const long t = static_cast<long>(n) * (n + 1) / 2;
          for (int b = 0; b < nb; ++b) {
            for (int q = 0; q < m; ++q) {
              const std::size_t at = (static_cast<std::size_t>(b) * m + q) * n;
              std::vector<double> column(given.begin() + at, given.begin() + at + n);
              std::vector<double> solution(n);
              subs::detail::ksol_solve_triangulated(n, packed.data() + b * t, column.data(),
                                                    solution.data());
              EXPECT_TRUE(
                  same_bits(solution, std::vector<double>(x.begin() + at, x.begin() + at + n)));
              EXPECT_TRUE(
                  same_bits(column, std::vector<double>(rhs.begin() + at, rhs.begin() + at + n)));
            }
          }
        }
      }
    }
  }
  // The table reaches every outcome.
  EXPECT_GT(solved, 100);
  EXPECT_GT(singular, 20);
  EXPECT_GT(single, 0);
}

}  // namespace
