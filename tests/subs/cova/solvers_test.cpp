#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "subs/cova/cova.h"

namespace {

using Vec = std::vector<double>;

constexpr double ksol_tolerance = static_cast<double>(1.0e-7f);
constexpr double ktsol_tolerance = static_cast<double>(1.0e-11f);
constexpr double sentinel = -777.25;

bool same_bits(double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

void expect_same_bits(const Vec& actual, const Vec& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t v = 0; v < actual.size(); ++v) {
    EXPECT_TRUE(same_bits(actual[v], expected[v]))
        << what << "[" << v << "] = " << actual[v] << ", expected " << expected[v];
  }
}

// Upper triangle of a row-major n x n matrix, column by column.
Vec packed_of(int n, const Vec& rows) {
  Vec packed;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) packed.push_back(rows[i * n + j]);
  return packed;
}

// A row-major n x n matrix column by column.
Vec full_of(int n, const Vec& rows) {
  Vec full(rows.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) full[j * n + i] = rows[i * n + j];
  return full;
}

// ||b - A x|| / (||A|| ||x|| eps) in the infinity norm, with the residual formed in long double so
// that its own rounding does not count against the solver.
double scaled_residual(int n, const Vec& rows, const double* b, const double* x) {
  long double r_norm = 0, a_norm = 0, x_norm = 0;
  for (int i = 0; i < n; ++i) {
    long double r = b[i], row_sum = 0;
    for (int j = 0; j < n; ++j) {
      r -= static_cast<long double>(rows[i * n + j]) * x[j];
      row_sum += std::fabs(rows[i * n + j]);
    }
    r_norm = std::max(r_norm, std::fabs(r));
    a_norm = std::max(a_norm, row_sum);
    x_norm = std::max(x_norm, static_cast<long double>(std::fabs(x[i])));
  }
  return static_cast<double>(r_norm / (a_norm * x_norm * std::numeric_limits<double>::epsilon()));
}

struct Ksol {
  int flag = 99;
  Vec packed, rhs, x;
  Ksol(int nb, int n, int m, Vec packed_in, Vec rhs_in)
      : packed(std::move(packed_in)), rhs(std::move(rhs_in)), x(rhs.size(), sentinel) {
    subs::KSOL(nb, n, m, packed.data(), rhs.data(), x.data(), flag);
  }
};

struct Ktsol {
  int flag = 99;
  Vec full, rhs, x;
  Ktsol(int nb, int n, int m, Vec full_in, Vec rhs_in)
      : full(std::move(full_in)), rhs(std::move(rhs_in)), x(rhs.size(), sentinel) {
    subs::KTSOL(n, m, nb, full.data(), rhs.data(), x.data(), flag, -12345);
  }
};

// Uniform in (-1, 1) straight from the engine's output, which the standard fixes, so the
// systems are the same with every standard library.
double uniform(std::mt19937& engine) {
  return (static_cast<double>(engine()) + 0.5) / 4294967296.0 * 2.0 - 1.0;
}

TEST(KsolSolve, TriangulatesUpperTriangleInPlaceAndSolves) {
  const Ksol s(1, 3, 1, {4, 2, 5, 0, 1, 3}, {2, 3, 4});
  ASSERT_EQ(s.flag, 0);
  expect_same_bits(s.packed, {4, 2, 4, 0, 1, 2.75}, "triangulated");
  expect_same_bits(s.rhs, {2, 2, 3.5}, "reduced right side");
  EXPECT_DOUBLE_EQ(s.x[0], 9.0 / 22.0);
  EXPECT_DOUBLE_EQ(s.x[1], 2.0 / 11.0);
  EXPECT_DOUBLE_EQ(s.x[2], 14.0 / 11.0);
}

TEST(KtsolSolve, FactorisesInPlaceAndSolves) {
  struct Case {
    const char* name;
    int n;
    Vec rows, rhs, factorised, solution;
  };
  const Case cases[] = {
      {"symmetric 3x3, no interchange",
       3,
       {4, 2, 0, 2, 5, 1, 0, 1, 3},
       {2, 3, 4},
       {4, -0.5, -0.0, 2, 4, -0.25, 0, 1, 2.75},
       {9.0 / 22.0, 2.0 / 11.0, 14.0 / 11.0}},
      {"zero first pivot, rows interchanged", 2, {0, 1, 1, 0}, {2, 3}, {1, -0.0, 0, 1}, {3, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ktsol s(1, c.n, 1, full_of(c.n, c.rows), c.rhs);
    ASSERT_EQ(s.flag, 0);
    expect_same_bits(s.full, c.factorised, "factorised");
    for (int i = 0; i < c.n; ++i) EXPECT_DOUBLE_EQ(s.rhs[i], c.solution[i]) << "row " << i;
    expect_same_bits(s.x, s.rhs, "solutions copy");
  }
}

TEST(KsolKtsolExact, OrderOfOperationsFixesEveryBit) {
  // Values replayed independently from the elimination order. On these systems dividing
  // instead of multiplying by the reciprocal (or the reverse, for KTSOL), or summing the back
  // substitution in another order, changes the last bits.
  {
    SCOPED_TRACE("KSOL");
    const Vec rows{3.7,  1.3, -0.9, 0.4, 1.3, 5.1,  0.7, -1.1,
                   -0.9, 0.7, 4.3,  0.6, 0.4, -1.1, 0.6, 2.9};
    const Ksol s(1, 4, 1, packed_of(4, rows), {1.1, -2.3, 0.7, 3.1});
    ASSERT_EQ(s.flag, 0);
    expect_same_bits(
        s.x, {0.39792363756066407, -0.40246080545306229, 0.19708521335397439, 0.82064570033275208},
        "solutions");
  }
  {
    SCOPED_TRACE("KTSOL");
    const Vec rows{-3.7, 3.5,  2.6, -2.4, 0.0, -0.5, 1.5,  2.9,
                   -4.1, -4.7, 3.4, -0.7, 2.6, -5.0, -0.5, 2.2};
    const Ktsol s(1, 4, 1, full_of(4, rows), {-2.7, 4.5, 4.0, -4.7});
    ASSERT_EQ(s.flag, 0);
    expect_same_bits(
        s.x, {-7.6835351001223087, -0.05391229812013984, -7.0908273389710175, 5.2100982273780883},
        "solutions");
  }
}

TEST(KsolKtsolFlags, SingularAndTinyPivots) {
  const double ksol_under = std::nextafter(ksol_tolerance, 0.0);
  const double ktsol_under = std::nextafter(ktsol_tolerance, 0.0);
  struct Case {
    const char* name;
    int n;
    Vec rows;  // symmetric, so both routines see the same system
    int ksol_flag, ktsol_flag;
  };
  const Case cases[] = {
      {"single equation", 1, {2}, -1, -1},
      {"zero first pivot", 2, {0, 1, 1, 0}, 1, 0},
      {"all ones", 2, {1, 1, 1, 1}, 2, 2},
      {"first pivot 5e-8", 2, {5e-8, 0, 0, 1}, 1, 0},
      {"first pivot 1e-7, below the widened float", 2, {1e-7, 0, 0, 1}, 1, 0},
      {"first pivot at KSOL tolerance", 2, {ksol_tolerance, 0, 0, 1}, 0, 0},
      {"negative first pivot at KSOL tolerance", 2, {-ksol_tolerance, 0, 0, 1}, 0, 0},
      {"last pivot under KSOL tolerance", 2, {1, 0, 0, ksol_under}, 2, 0},
      {"first pivot 1e-11 minus an ulp, above the widened float",
       2,
       {std::nextafter(1e-11, 0.0), 0, 0, 1},
       1,
       0},
      {"first pivot under KTSOL tolerance", 2, {ktsol_under, 0, 0, 1}, 1, 1},
      {"negative first pivot under KTSOL tolerance", 2, {-ktsol_under, 0, 0, 1}, 1, 1},
      {"last pivot under KTSOL tolerance", 2, {1, 0, 0, ktsol_under}, 2, 2},
      {"second pivot cancels, interchange rescues", 3, {1, 1, 0, 1, 1, 1, 0, 1, 1}, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec rhs(c.n, 1.0);
    const Vec untouched(c.n, sentinel);

    const Ksol k(1, c.n, 1, packed_of(c.n, c.rows), rhs);
    EXPECT_EQ(k.flag, c.ksol_flag);
    if (k.flag == 0) {
      EXPECT_LT(scaled_residual(c.n, c.rows, rhs.data(), k.x.data()), 4.0);
    } else {
      expect_same_bits(k.x, untouched, "KSOL solutions");
    }
    if (c.n < 2) {
      expect_same_bits(k.packed, packed_of(c.n, c.rows), "KSOL matrix");
      expect_same_bits(k.rhs, rhs, "KSOL right side");
    }

    const Ktsol t(1, c.n, 1, full_of(c.n, c.rows), rhs);
    EXPECT_EQ(t.flag, c.ktsol_flag);
    if (t.flag == 0) {
      EXPECT_LT(scaled_residual(c.n, c.rows, rhs.data(), t.x.data()), 4.0);
    } else {
      expect_same_bits(t.x, untouched, "KTSOL solutions");
    }
    if (c.n < 2) {
      expect_same_bits(t.full, full_of(c.n, c.rows), "KTSOL matrix");
      expect_same_bits(t.rhs, rhs, "KTSOL right side");
    }
  }
}

TEST(KtsolPivot, StrictlyLargerMovesTiesKeepUpperRow) {
  // The pivot row's remaining entries end up in row 1 of the factorised matrix, which shows
  // which row was chosen.
  const double tail[3][2] = {{1, 2}, {3, 1}, {2, 5}};
  struct Case {
    const char* name;
    double column[3];
    int chosen;  // 0-based
  };
  const Case cases[] = {
      {"tie with the row below", {2, 2, 1}, 0},
      {"ties of opposite sign", {2, -2, 2}, 0},
      {"negative pivot ties a later row", {-2, 1, 2}, 0},
      {"tie among later rows keeps the upper", {1, 3, -3}, 1},
      {"strictly larger last row", {1, 2, 3}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec rows;
    for (int i = 0; i < 3; ++i) rows.insert(rows.end(), {c.column[i], tail[i][0], tail[i][1]});
    const Vec rhs{1, 2, 3};
    const Ktsol s(1, 3, 1, full_of(3, rows), rhs);
    ASSERT_EQ(s.flag, 0);
    EXPECT_EQ(s.full[0], c.column[c.chosen]);
    EXPECT_EQ(s.full[3], tail[c.chosen][0]);
    EXPECT_EQ(s.full[6], tail[c.chosen][1]);
    EXPECT_LT(scaled_residual(3, rows, rhs.data(), s.x.data()), 4.0);
  }
}

TEST(KsolKtsolBlocks, EachBlockAndColumnMatchesItsOwnCall) {
  // Different copies per block show that block b is eliminated with copy b only; two columns
  // per block share it.
  const int n = 3;
  const Vec rows[2] = {{4, 2, 0, 2, 5, 1, 0, 1, 3}, {3, 1, 1, 1, 4, 2, 1, 2, 5}};
  const Vec columns[2][2] = {{{2, 3, 4}, {-1, 0.5, 7}}, {{1, 1, 1}, {0.3, -2, 9}}};
  Vec packed, full, rhs;
  for (int b = 0; b < 2; ++b) {
    const Vec p = packed_of(n, rows[b]), f = full_of(n, rows[b]);
    packed.insert(packed.end(), p.begin(), p.end());
    full.insert(full.end(), f.begin(), f.end());
    for (const Vec& column : columns[b]) rhs.insert(rhs.end(), column.begin(), column.end());
  }
  const Ksol k(2, n, 2, packed, rhs);
  const Ktsol t(2, n, 2, full, rhs);
  ASSERT_EQ(k.flag, 0);
  ASSERT_EQ(t.flag, 0);
  for (int b = 0; b < 2; ++b) {
    for (int q = 0; q < 2; ++q) {
      SCOPED_TRACE("block " + std::to_string(b + 1) + " column " + std::to_string(q + 1));
      const Ksol k1(1, n, 1, packed_of(n, rows[b]), columns[b][q]);
      const Ktsol t1(1, n, 1, full_of(n, rows[b]), columns[b][q]);
      const auto at = [&](const Vec& v) {
        return Vec(v.begin() + (2 * b + q) * n, v.begin() + (2 * b + q + 1) * n);
      };
      expect_same_bits(at(k.x), k1.x, "KSOL solutions");
      expect_same_bits(at(k.rhs), k1.rhs, "KSOL reduced right side");
      expect_same_bits(at(t.x), t1.x, "KTSOL solutions");
      expect_same_bits(at(t.rhs), t1.rhs, "KTSOL right side");
      expect_same_bits(Vec(k.packed.begin() + 6 * b, k.packed.begin() + 6 * (b + 1)), k1.packed,
                       "KSOL triangulated copy");
      expect_same_bits(Vec(t.full.begin() + 9 * b, t.full.begin() + 9 * (b + 1)), t1.full,
                       "KTSOL factorised copy");
    }
  }
}

TEST(KsolRegression, PivotOfLaterBlockIsTested) {
  // Only the first copy's pivots were tested, so a later block whose own pivot vanished was
  // divided by it and the call reported success with infinite or undefined solutions.
  struct Case {
    const char* name;
    Vec block2_packed;
    int flag;
    Vec copy1, rhs1;  // block 1 as left by the call: nothing of step `flag` done
  };
  const Case cases[] = {
      {"tiny first pivot", {5e-8, 1, 2, 0, 0, 1}, 1, {4, 2, 5, 0, 1, 3}, {2, 3, 4}},
      {"second pivot cancels", {1, 1, 1, 0, 1, 1}, 2, {4, 2, 4, 0, 1, 3}, {2, 2, 4}},
      {"last diagonal cancels", {1, 0, 1, 1, 1, 2}, 3, {4, 2, 4, 0, 1, 2.75}, {2, 2, 3.5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Vec packed{4, 2, 5, 0, 1, 3};
    packed.insert(packed.end(), c.block2_packed.begin(), c.block2_packed.end());
    const Ksol s(2, 3, 1, packed, {2, 3, 4, 1, 1, 1});
    EXPECT_EQ(s.flag, c.flag);
    expect_same_bits(s.x, Vec(6, sentinel), "solutions");
    expect_same_bits(Vec(s.packed.begin(), s.packed.begin() + 6), c.copy1, "copy 1");
    expect_same_bits(Vec(s.rhs.begin(), s.rhs.begin() + 3), c.rhs1, "right side 1");
  }
}

// Elimination's backward error is bounded by a small multiple of n * growth * eps; with growth
// at most 2 for these matrices and n <= 64 the realised values are O(1), while a wrong index or a
// missing term leaves residuals many orders of magnitude larger, so 16 separates the two safely.
constexpr double residual_limit = 16.0;

TEST(KsolProperty, RandomSymmetricPositiveDefiniteSystems) {
  std::mt19937 engine(20240611u);
  const int nb = 2, m = 2;
  for (int n = 2; n <= 64; ++n) {
    SCOPED_TRACE("order " + std::to_string(n));
    // B B^T + n I: symmetric positive definite with condition number bounded independently
    // of n, so no pivot comes near the tolerance.
    Vec rows[nb], packed, rhs;
    for (int b = 0; b < nb; ++b) {
      Vec factor(n * n);
      for (auto& v : factor) v = uniform(engine);
      rows[b].assign(n * n, 0.0);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          double s = i == j ? n : 0.0;
          for (int l = 0; l < n; ++l) s += factor[i * n + l] * factor[j * n + l];
          rows[b][i * n + j] = s;
        }
      const Vec p = packed_of(n, rows[b]);
      packed.insert(packed.end(), p.begin(), p.end());
      for (int v = 0; v < m * n; ++v) rhs.push_back(uniform(engine) * 10.0);
    }
    const Ksol s(nb, n, m, packed, rhs);
    ASSERT_EQ(s.flag, 0);
    for (int b = 0; b < nb; ++b)
      for (int q = 0; q < m; ++q) {
        const int offset = (b * m + q) * n;
        EXPECT_LT(scaled_residual(n, rows[b], rhs.data() + offset, s.x.data() + offset),
                  residual_limit)
            << "block " << b + 1 << " column " << q + 1;
      }
  }
}

TEST(KtsolProperty, RandomDiagonallyDominantSystems) {
  std::mt19937 engine(77031u);
  const int nb = 2, m = 2;
  for (int n = 2; n <= 64; ++n) {
    SCOPED_TRACE("order " + std::to_string(n));
    // Row-dominant diagonal of random sign, then each row scaled by its own factor: still
    // dominant and non-singular, but column magnitudes differ, so rows get interchanged.
    Vec rows[nb], full, rhs;
    for (int b = 0; b < nb; ++b) {
      rows[b].assign(n * n, 0.0);
      for (int i = 0; i < n; ++i) {
        double off = 0.0;
        for (int j = 0; j < n; ++j) {
          if (j == i) continue;
          rows[b][i * n + j] = uniform(engine);
          off += std::fabs(rows[b][i * n + j]);
        }
        rows[b][i * n + i] = (uniform(engine) < 0 ? -1.0 : 1.0) * (off + 1.0);
        const double scale = std::pow(4.0, uniform(engine));
        for (int j = 0; j < n; ++j) rows[b][i * n + j] *= scale;
      }
      const Vec f = full_of(n, rows[b]);
      full.insert(full.end(), f.begin(), f.end());
      for (int v = 0; v < m * n; ++v) rhs.push_back(uniform(engine) * 10.0);
    }
    const Ktsol s(nb, n, m, full, rhs);
    ASSERT_EQ(s.flag, 0);
    expect_same_bits(s.x, s.rhs, "solutions copy");
    for (int b = 0; b < nb; ++b)
      for (int q = 0; q < m; ++q) {
        const int offset = (b * m + q) * n;
        EXPECT_LT(scaled_residual(n, rows[b], rhs.data() + offset, s.x.data() + offset),
                  residual_limit)
            << "block " << b + 1 << " column " << q + 1;
      }
  }
}

}  // namespace
