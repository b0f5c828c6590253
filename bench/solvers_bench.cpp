// Kriging system solvers against a plain textbook Gaussian elimination (full row-major matrix,
// partial pivoting, division by the pivot), timed in alternating batches within one benchmark
// so that the counter `vs_textbook` is a ratio measured under the same conditions.
// A ratio below 1 means the routine is faster than the textbook solver.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "subs/cova/cova.h"

namespace {

using Clock = std::chrono::steady_clock;

// A kriging-like system: covariances of points along a line under an exponential model, which is
// symmetric positive definite with a dominant diagonal.
struct System {
  int n;
  std::vector<double> rows;  // row-major
  std::vector<double> rhs;
  explicit System(int order) : n(order), rows(order * order), rhs(order) {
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
        rows[i * n + j] = std::exp(-3.0 * std::fabs(position[i] - position[j]) / 10.0);
      rhs[i] = std::exp(-3.0 * std::fabs(position[i] - p / 2.0) / 10.0);
    }
  }
};

// The reference: row-major, one right-hand side, pivot search and row swaps over whole rows.
void textbook_solve(int n, double* a, double* b, double* x) {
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
    double s = b[i];
    for (int j = i + 1; j < n; ++j) s -= a[i * n + j] * x[j];
    x[i] = s / a[i * n + i];
  }
}

// Runs `routine` and the textbook solver in alternating batches (each solve restores its inputs
// first, in both). One iteration is one batch; the reported time is the routine's batch, and the
// counters give the routine's time per solve and its ratio to the textbook solver.
template <typename Routine>
void compare(benchmark::State& state, Routine routine) {
  const System system(static_cast<int>(state.range(0)));
  const int n = system.n;
  std::vector<double> a(n * n), b(n), x(n);
  const int batch = std::max(1, 4096 / (n * n));
  double routine_seconds = 0.0, textbook_seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int r = 0; r < batch; ++r) routine(system, a, b, x);
    const auto t1 = Clock::now();
    for (int r = 0; r < batch; ++r) {
      std::copy(system.rows.begin(), system.rows.end(), a.begin());
      std::copy(system.rhs.begin(), system.rhs.end(), b.begin());
      textbook_solve(n, a.data(), b.data(), x.data());
      benchmark::DoNotOptimize(x.data());
      benchmark::ClobberMemory();
    }
    const auto t2 = Clock::now();
    const double routine_batch = std::chrono::duration<double>(t1 - t0).count();
    routine_seconds += routine_batch;
    textbook_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(routine_batch);
  }
  const double solves = static_cast<double>(state.iterations()) * batch;
  state.counters["ns_per_solve"] = routine_seconds * 1e9 / solves;
  state.counters["vs_textbook"] = routine_seconds / textbook_seconds;
}

void BM_Ksol(benchmark::State& state) {
  compare(state, [](const System& s, std::vector<double>& a, std::vector<double>& b,
                    std::vector<double>& x) {
    // Packing stands in for the copy the textbook solver makes of the full matrix.
    int v = 0;
    for (int j = 0; j < s.n; ++j)
      for (int i = 0; i <= j; ++i) a[v++] = s.rows[i * s.n + j];
    std::copy(s.rhs.begin(), s.rhs.end(), b.begin());
    int flag = 0;
    subs::KSOL(1, s.n, 1, a.data(), b.data(), x.data(), flag);
    benchmark::DoNotOptimize(flag);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  });
}

void BM_Ktsol(benchmark::State& state) {
  compare(state, [](const System& s, std::vector<double>& a, std::vector<double>& b,
                    std::vector<double>& x) {
    // The system is symmetric, so the row-major copy is also its column-major layout.
    std::copy(s.rows.begin(), s.rows.end(), a.begin());
    std::copy(s.rhs.begin(), s.rhs.end(), b.begin());
    int flag = 0;
    subs::KTSOL(s.n, 1, 1, a.data(), b.data(), x.data(), flag, s.n);
    benchmark::DoNotOptimize(flag);
    benchmark::DoNotOptimize(x.data());
    benchmark::ClobberMemory();
  });
}

BENCHMARK(BM_Ksol)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->UseManualTime();
BENCHMARK(BM_Ktsol)->Arg(8)->Arg(16)->Arg(32)->Arg(64)->UseManualTime();

}  // namespace
