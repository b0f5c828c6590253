// Field rendering against the C library in the same run: Fw.d of 32-bit values against snprintf
// with the matching "%w.df" (vs_snprintf, below 1 is faster), and the table file's whole lag line
// through its record layout against the same line made by one snprintf call. Before timing, every
// benchmark checks that both sides produce the same characters for all of its inputs: the fast
// path must stay exact.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/paired.h"
#include "textio/textio.h"

namespace {

// Magnitudes spread evenly over the decades a table shows, both signs, a few exact zeros and
// halves: the values a variogram table is made of.
const std::vector<float>& table_values() {
  static const std::vector<float> values = [] {
    std::mt19937 g(2024);
    std::uniform_real_distribution<float> exponent(-4.0f, 5.0f);
    std::vector<float> v(4096);
    for (std::size_t i = 0; i < v.size(); ++i) {
      float x = std::pow(10.0f, exponent(g));
      if (i % 2 == 1) x = -x;
      if (i % 97 == 0) x = 0.0f;
      if (i % 89 == 0) x = 0.5f * static_cast<float>(i);
      v[i] = x;
    }
    return v;
  }();
  return values;
}

void RenderReal(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), decimals = static_cast<int>(state.range(1));
  char format[16];
  std::snprintf(format, sizeof format, "%%%d.%df", width, decimals);
  const auto& values = table_values();
  char ours[64], theirs[64];
  for (const float v : values) {
    textio::render_real(ours, width, decimals, v);
    const int n = std::snprintf(theirs, sizeof theirs, format, static_cast<double>(v));
    // The field differs from the C library in two ways only: a value that rounds to zero has no
    // minus sign, and a value that does not fit gives asterisks.
    std::string expected(theirs, static_cast<std::size_t>(n));
    if (expected.find_first_of("123456789") == std::string::npos &&
        expected.find('-') != std::string::npos)
      expected[expected.find('-')] = ' ';
    if (n > width) expected.assign(static_cast<std::size_t>(width), '*');
    if (std::string_view(ours, static_cast<std::size_t>(width)) != expected) {
      state.SkipWithError("render_real and snprintf differ");
      return;
    }
  }
  std::size_t next = 0, other = 0;
  bench::run_pairs(
      state, "vs_snprintf", 1024,
      [&] {
        textio::render_real(ours, width, decimals, values[next]);
        next = next + 1 == values.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(ours);
      },
      [&] {
        std::snprintf(theirs, sizeof theirs, format, static_cast<double>(values[other]));
        other = other + 1 == values.size() ? 0 : other + 1;
        benchmark::DoNotOptimize(theirs);
      });
}
// F12.5 and F9.3 are the table's fields; F20.12 has more decimals than the inline case takes and
// shows the general conversion.
BENCHMARK(RenderReal)->Args({12, 5})->Args({9, 3})->Args({20, 12})->UseManualTime();

struct LagValues {
  int lag;
  float distance, variogram;
  int ndir;
  float covariance, correlation;
};

// Lines as a run writes them: a spherical model with a nugget effect along one direction.
const std::vector<LagValues>& lag_lines() {
  static const std::vector<LagValues> lines = [] {
    std::vector<LagValues> v;
    for (int i = 1; i <= 1024; ++i) {
      const float h = 0.37f * static_cast<float>(i);
      const float r = std::min(h / 120.0f, 1.0f);
      const float gamma = 0.1f + 2.9f * (1.5f * r - 0.5f * r * r * r);
      const float cov = 3.0f - gamma;
      v.push_back({i % 1000, h, gamma, 2, cov, cov / 3.0f});
    }
    return v;
  }();
  return lines;
}

int snprintf_line(char* out, const LagValues& l) {
  return std::snprintf(out, 64, " %3d %9.3f %12.5f %6d %12.5f %12.5f", l.lag,
                       static_cast<double>(l.distance), static_cast<double>(l.variogram), l.ndir,
                       static_cast<double>(l.covariance), static_cast<double>(l.correlation));
}

void LagLineToMemory(benchmark::State& state) {
  static const textio::Layout layout("1X, I3, 1X, F9.3, 1X, F12.5, 1X, I6, 4(1X, F12.5)");
  char ours[60], theirs[64];
  auto write_line = [&](const LagValues& l) {
    textio::write_internal(ours, 60, layout,
                           {l.lag, l.distance, l.variogram, l.ndir, l.covariance, l.correlation});
  };
  const auto& lines = lag_lines();
  for (const LagValues& l : lines) {
    write_line(l);
    const int n = snprintf_line(theirs, l);
    if (std::string_view(ours, 60) != std::string_view(theirs, static_cast<std::size_t>(n))) {
      state.SkipWithError("the layout and snprintf lines differ");
      return;
    }
  }
  std::size_t next = 0, other = 0;
  bench::run_pairs(
      state, "vs_snprintf", 256,
      [&] {
        write_line(lines[next]);
        next = next + 1 == lines.size() ? 0 : next + 1;
        benchmark::DoNotOptimize(ours);
      },
      [&] {
        snprintf_line(theirs, lines[other]);
        other = other + 1 == lines.size() ? 0 : other + 1;
        benchmark::DoNotOptimize(theirs);
      });
}
BENCHMARK(LagLineToMemory)->UseManualTime();

}  // namespace
