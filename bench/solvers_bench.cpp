// Kriging system solvers against reference solvers on the same system in the same run, one
// right-hand side, orders 8 to 64. Both sides work in place, so every call of either side first
// copies the matrix and the right side from the stored system: the copy is part of both times.
//
// KSOL (packed upper triangle, diagonal pivots) and KTSOL (full matrix, partial pivoting) are
// measured against a textbook Gaussian elimination on the full row-major matrix (vs_textbook),
// and, when LAPACK is found at build time, against its packed symmetric solver dspsv and its
// general solver dgesv (vs_dspsv, vs_dgesv). Before timing, each pair must agree on the solution
// to a relative 1e-9.
//
// KsolVersusStrongest: KSOL at the orders of kriging systems of 16, 32 and 64 neighbours against
// every strong solver the build has, all in one run: Eigen's LDLT and LLT (when Eigen is found)
// and LAPACK's dsysv on the full matrix (vs_ldlt, vs_llt, vs_dsysv), and vs_strongest, KSOL's
// time over the fastest of them in each iteration.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "bench/paired.h"
#include "subs/cova/cova.h"

#ifdef KOLBIX_BENCH_EIGEN
#include <Eigen/Dense>
// g++ 12 warns falsely that a decomposition made before its first compute() reads members it has
// not set; compute() sets them.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

#ifdef KOLBIX_BENCH_LAPACK
extern "C" {
void dsysv_(const char* uplo, const int* n, const int* nrhs, double* a, const int* lda, int* ipiv,
            double* b, const int* ldb, double* work, const int* lwork, int* info,
            std::size_t uplo_length);
void dspsv_(const char* uplo, const int* n, const int* nrhs, double* ap, int* ipiv, double* b,
            const int* ldb, int* info, std::size_t uplo_length);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
}
#endif

namespace {

// A kriging-like system: covariances of points along a line under an exponential model, which is
// symmetric positive definite with a dominant diagonal.
struct System {
  int n;
  std::vector<double> full;    // column-major, the same as row-major since it is symmetric
  std::vector<double> packed;  // upper triangle column by column
  std::vector<double> rhs;
  explicit System(int order) : n(order), full(order * order), rhs(order) {
    std::uint32_t state = 12345u;
    std::vector<double> position(n);
    double p = 0.0;
    for (auto& v : position) {
      state = state * 1664525u + 1013904223u;
      p += 0.5 + static_cast<double>(state >> 8) / 16777216.0;
      v = p;
    }
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j)
        full[i * n + j] = std::exp(-3.0 * std::fabs(position[i] - position[j]) / 10.0);
      rhs[i] = std::exp(-3.0 * std::fabs(position[i] - p / 2.0) / 10.0);
    }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i <= j; ++i) packed.push_back(full[i * n + j]);
  }
};

// Work arrays shared by both sides of a pair.
struct Work {
  std::vector<double> a, b, x;
  std::vector<int> pivots;
  explicit Work(int n) : a(n * n), b(n), x(n), pivots(n) {}
};

void ksol(const System& s, Work& w) {
  std::copy(s.packed.begin(), s.packed.end(), w.a.begin());
  std::copy(s.rhs.begin(), s.rhs.end(), w.b.begin());
  int flag = 0;
  subs::KSOL(1, s.n, 1, w.a.data(), w.b.data(), w.x.data(), flag);
  benchmark::DoNotOptimize(w.x.data());
  benchmark::ClobberMemory();
}

void ktsol(const System& s, Work& w) {
  std::copy(s.full.begin(), s.full.end(), w.a.begin());
  std::copy(s.rhs.begin(), s.rhs.end(), w.b.begin());
  int flag = 0;
  subs::KTSOL(s.n, 1, 1, w.a.data(), w.b.data(), w.x.data(), flag, s.n);
  benchmark::DoNotOptimize(w.x.data());
  benchmark::ClobberMemory();
}

// Row-major, one right-hand side, pivot search and row swaps over whole rows; the solution in x.
void textbook(const System& s, Work& w) {
  const int n = s.n;
  double* const a = w.a.data();
  double* const b = w.b.data();
  double* const x = w.x.data();
  std::copy(s.full.begin(), s.full.end(), a);
  std::copy(s.rhs.begin(), s.rhs.end(), b);
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(a[i * n + k]) > std::fabs(a[p * n + k])) p = i;
    if (p != k) {
      for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[p * n + j]);
      std::swap(b[k], b[p]);
    }
    for (int i = k + 1; i < n; ++i) {
      const double f = a[i * n + k] / a[k * n + k];
      for (int j = k; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
      b[i] -= f * b[k];
    }
  }
  for (int i = n - 1; i >= 0; --i) {
    double t = b[i];
    for (int j = i + 1; j < n; ++j) t -= a[i * n + j] * x[j];
    x[i] = t / a[i * n + i];
  }
  benchmark::DoNotOptimize(x);
  benchmark::ClobberMemory();
}

#ifdef KOLBIX_BENCH_LAPACK
// The LAPACK solvers leave the solution in the right side; it is copied to x like KTSOL does.
void dspsv(const System& s, Work& w) {
  std::copy(s.packed.begin(), s.packed.end(), w.a.begin());
  std::copy(s.rhs.begin(), s.rhs.end(), w.b.begin());
  const int one = 1;
  int info = 0;
  dspsv_("U", &s.n, &one, w.a.data(), w.pivots.data(), w.b.data(), &s.n, &info, 1);
  std::copy(w.b.begin(), w.b.end(), w.x.begin());
  benchmark::DoNotOptimize(w.x.data());
  benchmark::ClobberMemory();
}

void dgesv(const System& s, Work& w) {
  std::copy(s.full.begin(), s.full.end(), w.a.begin());
  std::copy(s.rhs.begin(), s.rhs.end(), w.b.begin());
  const int one = 1;
  int info = 0;
  dgesv_(&s.n, &one, w.a.data(), &s.n, w.pivots.data(), w.b.data(), &s.n, &info);
  std::copy(w.b.begin(), w.b.end(), w.x.begin());
  benchmark::DoNotOptimize(w.x.data());
  benchmark::ClobberMemory();
}
#endif

#ifdef KOLBIX_BENCH_LAPACK
// The symmetric indefinite solver on the full matrix, its workspace asked for once.
struct Dsysv {
  std::vector<double> work;
  explicit Dsysv(int n) {
    int info = 0, query = -1, one = 1;
    double best = 0.0, a = 0.0, b = 0.0;
    int pivot = 0;
    dsysv_("U", &n, &one, &a, &n, &pivot, &b, &n, &best, &query, &info, 1);
    work.resize(std::max<std::size_t>(1, static_cast<std::size_t>(best)));
  }
  void operator()(const System& s, Work& w) {
    std::copy(s.full.begin(), s.full.end(), w.a.begin());
    std::copy(s.rhs.begin(), s.rhs.end(), w.b.begin());
    const int one = 1, lwork = static_cast<int>(work.size());
    int info = 0;
    dsysv_("U", &s.n, &one, w.a.data(), &s.n, w.pivots.data(), w.b.data(), &s.n, work.data(),
           &lwork, &info, 1);
    std::copy(w.b.begin(), w.b.end(), w.x.begin());
    benchmark::DoNotOptimize(w.x.data());
    benchmark::ClobberMemory();
  }
};
#endif

#ifdef KOLBIX_BENCH_EIGEN
// Eigen's decompositions with their storage made once, so that a solve allocates nothing: the
// matrix copied in, factorised in place, the right side solved in place.
template <template <typename, int> class Decomposition>
struct EigenSolver {
  Eigen::MatrixXd a;
  Eigen::VectorXd b;
  Decomposition<Eigen::MatrixXd, Eigen::Upper> d;
  explicit EigenSolver(int n) : a(n, n), b(n), d(n) {}
  void operator()(const System& s, Work& w) {
    a = Eigen::Map<const Eigen::MatrixXd>(s.full.data(), s.n, s.n);
    b = Eigen::Map<const Eigen::VectorXd>(s.rhs.data(), s.n);
    d.compute(a);
    d.solveInPlace(b);
    std::copy(b.data(), b.data() + s.n, w.x.begin());
    benchmark::DoNotOptimize(w.x.data());
    benchmark::ClobberMemory();
  }
};
#endif

using Solver = void (*)(const System&, Work&);

void compare(benchmark::State& state, Solver subject, Solver reference, const char* counter) {
  const System system(static_cast<int>(state.range(0)));
  Work ours(system.n), theirs(system.n);
  subject(system, ours);
  reference(system, theirs);
  for (int i = 0; i < system.n; ++i) {
    if (!(std::fabs(ours.x[i] - theirs.x[i]) <= 1e-9 * (1.0 + std::fabs(theirs.x[i])))) {
      state.SkipWithError("the two solvers disagree");
      return;
    }
  }
  const int batch = std::max(1, 16384 / (system.n * system.n));
  bench::run_pairs(
      state, counter, batch, [&] { subject(system, ours); }, [&] { reference(system, theirs); });
}

void Ksol(benchmark::State& state) { compare(state, ksol, textbook, "vs_textbook"); }
void Ktsol(benchmark::State& state) { compare(state, ktsol, textbook, "vs_textbook"); }
BENCHMARK(Ksol)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->UseManualTime();
BENCHMARK(Ktsol)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->UseManualTime();

#ifdef KOLBIX_BENCH_LAPACK
void KsolVersusLapack(benchmark::State& state) { compare(state, ksol, dspsv, "vs_dspsv"); }
void KtsolVersusLapack(benchmark::State& state) { compare(state, ktsol, dgesv, "vs_dgesv"); }
BENCHMARK(KsolVersusLapack)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->UseManualTime();
BENCHMARK(KtsolVersusLapack)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->UseManualTime();
#endif

void KsolVersusStrongest(benchmark::State& state) {
  const System system(static_cast<int>(state.range(0)) + 1);
  const int n = system.n;
  struct Named {
    const char* counter;
    std::function<void(const System&, Work&)> solve;
  };
  std::vector<Named> references;
#ifdef KOLBIX_BENCH_EIGEN
  references.push_back({"vs_ldlt", EigenSolver<Eigen::LDLT>(n)});
  references.push_back({"vs_llt", EigenSolver<Eigen::LLT>(n)});
#endif
#ifdef KOLBIX_BENCH_LAPACK
  references.push_back({"vs_dsysv", Dsysv(n)});
#endif
  if (references.empty()) {
    state.SkipWithError("neither Eigen nor LAPACK in this build");
    return;
  }
  Work ours(n);
  std::vector<Work> theirs(references.size(), Work(n));
  ksol(system, ours);
  for (std::size_t r = 0; r < references.size(); ++r) {
    references[r].solve(system, theirs[r]);
    for (int i = 0; i < n; ++i) {
      if (!(std::fabs(ours.x[i] - theirs[r].x[i]) <= 1e-9 * (1.0 + std::fabs(theirs[r].x[i])))) {
        state.SkipWithError("KSOL and a reference disagree");
        return;
      }
    }
  }
  const int batch = std::max(1, 65536 / (n * n));
  auto time = [&](auto&& solve, Work& w) {
    return bench::seconds_of([&] {
      for (int b = 0; b < batch; ++b) solve(system, w);
    });
  };
  std::vector<std::vector<double>> ratios(references.size());
  std::vector<double> strongest, subject;
  for (auto _ : state) {
    const double ours_seconds = time(ksol, ours);
    double fastest = 0.0;
    for (std::size_t r = 0; r < references.size(); ++r) {
      const double t = time(references[r].solve, theirs[r]);
      ratios[r].push_back(ours_seconds / t);
      fastest = r == 0 ? t : std::min(fastest, t);
    }
    state.SetIterationTime(ours_seconds);
    strongest.push_back(ours_seconds / fastest);
    subject.push_back(ours_seconds);
  }
  for (std::size_t r = 0; r < references.size(); ++r) {
    state.counters[references[r].counter] = bench::median(ratios[r]);
  }
  state.counters["vs_strongest"] = bench::median(strongest);
  state.counters["ns_per_call"] = bench::median(subject) * 1e9 / batch;
}
BENCHMARK(KsolVersusStrongest)
    ->ArgName("neighbours")
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Iterations(30)
    ->UseManualTime();

}  // namespace
