// The table file's lag line written through a record layout, against the same line made with
// snprintf in the same run. Each layout benchmark reports ratio_to_snprintf: its time per line
// divided by the snprintf time per line into the same sink (below 1 is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "textio/textio.h"

namespace {

// The unit that open_sink connects to /dev/null. Both unit benchmarks and the snprintf reference
// write to it, so they share one sink.
constexpr int bench_unit = 47;

struct LagValues {
  int lag;
  float distance, variogram;
  int ndir;
  float covariance, correlation;
};

// Lines as a run writes them: spherical model, 40 lags, two directions.
const std::vector<LagValues>& lag_lines() {
  static const std::vector<LagValues> lines = [] {
    std::vector<LagValues> v;
    for (int direction = 0; direction < 2; ++direction) {
      for (int i = 1; i <= 512; ++i) {
        // The second direction's lags are 2.3 times as long. With the range at 120, r is clamped
        // to 1 from i = 325 in the first direction (0.37 * 325 = 120.25) and from i = 142 in the
        // second, so both rising and flat parts of the curve are formatted.
        const float h = 0.37f * static_cast<float>(i) * (direction == 0 ? 1.0f : 2.3f);
        const float r = std::min(h / 120.0f, 1.0f);
        const float gamma = 0.1f + 2.9f * (1.5f * r - 0.5f * r * r * r);
        const float cov = 3.0f - gamma;
        v.push_back({i % 1000, h, gamma, 2, cov, cov / 3.0f});
      }
    }
    return v;
  }();
  return lines;
}

const textio::Layout& lag_layout() {
  // Six values fill 60 characters: 4 + 10 + 13 + 7, then two of the four repeats of 13. As a
  // function static the layout is built on the first call and reused by every later line.
  static const textio::Layout layout("1X, I3, 1X, F9.3, 1X, F12.5, 1X, I6, 4(1X, F12.5)");
  return layout;
}

// Returns the length without the terminating null; a 60-character line therefore fits the 64
// bytes.
int snprintf_line(char* out, const LagValues& l) {
  return std::snprintf(out, 64, " %3d %9.3f %12.5f %6d %12.5f %12.5f", l.lag,
                       static_cast<double>(l.distance), static_cast<double>(l.variogram), l.ndir,
                       static_cast<double>(l.covariance), static_cast<double>(l.correlation));
}

void open_sink() {
  // The benchmarks call this on each entry, and the flag keeps the unit from being opened again.
  static bool opened = false;
  if (!opened) textio::open_write(bench_unit, "/dev/null");
  opened = true;
}

enum class Sink { memory, unit };

// Nanoseconds per line for snprintf into the sink, best of a few rounds.
double snprintf_ns_per_line(Sink sink) {
  static double cached[2] = {0, 0};
  // A reference into the cache, so the minimum found below is kept for later calls with the same
  // sink; 0 means not yet measured.
  double& best = cached[sink == Sink::memory ? 0 : 1];
  if (best > 0) return best;
  const auto& lines = lag_lines();
  char buffer[64];
  best = 1e30;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    constexpr int repeats = 50;
    for (int r = 0; r < repeats; ++r) {
      for (const LagValues& l : lines) {
        const int n = snprintf_line(buffer, l);
        // With the unit as sink the reference also pays for writing the record, so the unit must
        // already be open; run_lines calls open_sink first.
        if (sink == Sink::unit)
          textio::write_record(bench_unit, std::string_view(buffer, static_cast<std::size_t>(n)));
        benchmark::DoNotOptimize(buffer);
      }
    }
    const std::chrono::duration<double, std::nano> elapsed =
        std::chrono::steady_clock::now() - start;
    // Each round covers 50 * 1024 = 51200 lines. Taking the minimum drops rounds slowed by other
    // activity on the machine.
    best = std::min(best, elapsed.count() / (repeats * static_cast<double>(lines.size())));
  }
  return best;
}

template <typename WriteOne>
void run_lines(benchmark::State& state, Sink sink, WriteOne write_one) {
  open_sink();
  // Measured before the clock starts, so that the reference runs do not count towards the
  // benchmark's own time.
  const double reference = snprintf_ns_per_line(sink);
  const auto& lines = lag_lines();
  std::size_t next = 0;
  std::int64_t written = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    write_one(lines[next]);
    next = next + 1 == lines.size() ? 0 : next + 1;
    ++written;
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  state.SetItemsProcessed(written);
  // Time per line over the reference: 120 ns against 200 ns would give 0.6.
  state.counters["ratio_to_snprintf"] = elapsed.count() / static_cast<double>(written) / reference;
}

void LagLineLayoutToMemory(benchmark::State& state) {
  char variable[60];
  char reference[64];
  for (const LagValues& l : lag_lines()) {
    textio::write_internal(variable, 60, lag_layout(),
                           {l.lag, l.distance, l.variogram, l.ndir, l.covariance, l.correlation});
    // Every line is compared before timing, and the first mismatch ends the benchmark without a
    // ratio.
    if (std::string_view(variable, 60) !=
        std::string_view(reference, static_cast<std::size_t>(snprintf_line(reference, l)))) {
      state.SkipWithError("the layout and snprintf lines differ");
      return;
    }
  }
  run_lines(state, Sink::memory, [&](const LagValues& l) {
    textio::write_internal(variable, 60, lag_layout(),
                           {l.lag, l.distance, l.variogram, l.ndir, l.covariance, l.correlation});
    benchmark::DoNotOptimize(variable);
  });
}
BENCHMARK(LagLineLayoutToMemory);

void LagLineLayoutToUnit(benchmark::State& state) {
  run_lines(state, Sink::unit, [&](const LagValues& l) {
    textio::write(bench_unit, lag_layout(),
                  {l.lag, l.distance, l.variogram, l.ndir, l.covariance, l.correlation});
  });
}
BENCHMARK(LagLineLayoutToUnit);

void LagLineSnprintfToUnit(benchmark::State& state) {
  // This benchmark does not go through run_lines, so it opens the unit itself and reports no
  // ratio.
  open_sink();
  char buffer[64];
  const auto& lines = lag_lines();
  std::size_t next = 0;
  for (auto _ : state) {
    const int n = snprintf_line(buffer, lines[next]);
    textio::write_record(bench_unit, std::string_view(buffer, static_cast<std::size_t>(n)));
    next = next + 1 == lines.size() ? 0 : next + 1;
  }
  // One iteration writes one line, so the item rate is lines per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(LagLineSnprintfToUnit);

}  // namespace
