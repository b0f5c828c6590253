// subs::experimental_variogram on data spread uniformly over a cube at one datum per unit cell,
// four directions (omnidirectional, north and east in plan, vertical), 12 bins of 0.25 up to a
// largest lag of 2.875, about three data spacings:
//   VariogramVersusAllPairs   20,000 data, one thread, against the plain loop over all pairs
//                             i < j with the same tests; both must give the same pair counts
//   VariogramMillion          10^6 data, on 1 thread and on every core (vs_one_thread: the time
//                             on every core over the time on one, in the same iteration)
//   VariogramGridVersusScattered  a 50 x 50 x 50 grid along three axis steps, 12 lags, against
//                             the scattered form on the same nodes along the same lines
//   VariogramVersusGstat      2-D data at one datum per unit area, 10 bins of 0.5 up to 5, one
//                             thread, against R's gstat variogram() on the same data, bins and
//                             directions (omnidirectional, or azimuths 30 and 120 within 22.5
//                             degrees); pair counts, distances and values checked first. Skips
//                             itself without Rscript and gstat
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/variogram.h"
#include "bench/paired.h"
#include "bench/rscript.h"

namespace {

using subs::ExperimentalVariogram;
using subs::LagBins;
using subs::VariogramDirection;
using subs::VariogramMeasure;

struct Scene {
  std::vector<double> x, y, z, v;
};

Scene cube(int count) {
  std::mt19937_64 g(23);
  const double side = std::cbrt(static_cast<double>(count));
  const auto uniform = [&] { return static_cast<double>(g() >> 11) * 0x1.0p-53; };
  Scene s;
  for (int i = 0; i < count; ++i) {
    s.x.push_back(side * uniform());
    s.y.push_back(side * uniform());
    s.z.push_back(side * uniform());
    s.v.push_back(std::sin(s.x.back() / 5.0) + uniform());
  }
  return s;
}

const std::vector<VariogramDirection>& directions() {
  static const std::vector<VariogramDirection> d{
      {}, {0.0f, 0.0f, 22.5f, 10.0f}, {90.0f, 0.0f, 22.5f, 10.0f}, {0.0f, 90.0f, 20.0f, 20.0f}};
  return d;
}

const LagBins& bins() {
  static const LagBins b = LagBins::regular(12, 0.25);
  return b;
}

ExperimentalVariogram ours(const Scene& s, int threads) {
  return subs::experimental_variogram(s.x, s.y, s.z, s.v, directions(), bins(),
                                      VariogramMeasure::semivariogram, {}, threads);
}

// Every pair i < j, with the same geometry written out plainly: the reference a user would write
// without cells.
std::vector<std::int64_t> all_pairs(const Scene& s, std::vector<double>& sums) {
  const auto& dirs = directions();
  const LagBins& b = bins();
  const std::size_t nd = dirs.size(), nl = static_cast<std::size_t>(b.size());
  struct Frame {
    double u[3], h[2], v[3], ta, td;
    bool all_a, all_d;
  };
  std::vector<Frame> f;
  const double r = std::numbers::pi / 180.0;
  for (const VariogramDirection& d : dirs) {
    const double sa = std::sin(d.azimuth * r), ca = std::cos(d.azimuth * r);
    const double sd = std::sin(d.dip * r), cd = std::cos(d.dip * r);
    f.push_back({{sa * cd, ca * cd, sd}, {ca, -sa}, {-sa * sd, -ca * sd, cd},
                 std::tan(d.azimuth_tolerance * r), std::tan(d.dip_tolerance * r),
                 d.azimuth_tolerance >= 90.0f, d.dip_tolerance >= 90.0f});
  }
  const double reach = b.upper.back(), spacing = 0.25;
  std::vector<std::int64_t> pairs(nd * nl, 0);
  sums.assign(nd * nl, 0.0);
  const std::size_t n = s.x.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = s.x[j] - s.x[i], dy = s.y[j] - s.y[i], dz = s.z[j] - s.z[i];
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 > reach * reach) continue;
      const double d = std::sqrt(d2);
      const auto l = static_cast<std::size_t>(std::floor(d / spacing + 0.5));
      if (l >= nl) continue;
      const double g = 0.5 * (s.v[j] - s.v[i]) * (s.v[j] - s.v[i]);
      for (std::size_t k = 0; k < nd; ++k) {
        const Frame& q = f[k];
        const double a = std::fabs(dx * q.u[0] + dy * q.u[1] + dz * q.u[2]);
        const double bh = std::fabs(dx * q.h[0] + dy * q.h[1]);
        const double c = std::fabs(dx * q.v[0] + dy * q.v[1] + dz * q.v[2]);
        if (!q.all_a && bh > a * q.ta) continue;
        if (!q.all_d && c > std::sqrt(a * a + bh * bh) * q.td) continue;
        ++pairs[k * nl + l];
        sums[k * nl + l] += g;
      }
    }
  }
  return pairs;
}

void VariogramVersusAllPairs(benchmark::State& state) {
  static const Scene s = cube(20000);
  std::vector<double> sums;
  const std::vector<std::int64_t> want = all_pairs(s, sums);
  if (ours(s, 1).pairs != want) throw std::runtime_error("the pair counts differ");
  bench::run_pairs(
      state, "vs_all_pairs", 1, [&] { benchmark::DoNotOptimize(ours(s, 1)); },
      [&] { benchmark::DoNotOptimize(all_pairs(s, sums)); });
}
BENCHMARK(VariogramVersusAllPairs)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void VariogramMillion(benchmark::State& state) {
  static const Scene s = cube(1000000);
  bench::Pairs pairs(state);
  std::int64_t found = 0;
  for (auto _ : state) {
    double one = 0.0, all = 0.0;
    ExperimentalVariogram a, b;
    one = bench::seconds_of([&] { a = ours(s, 1); });
    all = bench::seconds_of([&] { b = ours(s, 0); });
    if (a.value != b.value) throw std::runtime_error("thread counts differ");
    found = 0;
    for (std::int64_t p : a.pairs) found += p;
    pairs.add(all, one);
    state.counters["seconds_one_thread"] = one;
  }
  pairs.report("vs_one_thread", 1.0);
  state.counters["pairs_taken"] = static_cast<double>(found);
}
BENCHMARK(VariogramMillion)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void VariogramGridVersusScattered(benchmark::State& state) {
  const subs::Grid grid{{}, 1.0, 1.0, 1.0, 50, 50, 50};
  Scene s;
  for (std::int64_t iz = 0; iz < 50; ++iz) {
    for (std::int64_t iy = 0; iy < 50; ++iy) {
      for (std::int64_t ix = 0; ix < 50; ++ix) {
        s.x.push_back(static_cast<double>(ix));
        s.y.push_back(static_cast<double>(iy));
        s.z.push_back(static_cast<double>(iz));
        s.v.push_back(std::sin(static_cast<double>(ix) / 5.0) + 0.01 * static_cast<double>(iy % 7));
      }
    }
  }
  const std::vector<subs::GridStep> steps{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::vector<VariogramDirection> lines{{90.0f, 0.0f, 0.01f, 0.01f, 1e-3, 1e-3},
                                              {0.0f, 0.0f, 0.01f, 0.01f, 1e-3, 1e-3},
                                              {0.0f, 90.0f, 0.01f, 0.01f, 1e-3, 1e-3}};
  const LagBins lags = LagBins::regular(13, 1.0, 1e-6);
  bench::run_pairs(
      state, "vs_scattered", 1,
      [&] {
        benchmark::DoNotOptimize(subs::experimental_variogram_grid(
            grid, s.v, steps, 12, VariogramMeasure::semivariogram, {}, 1));
      },
      [&] {
        benchmark::DoNotOptimize(subs::experimental_variogram(
            s.x, s.y, s.z, s.v, lines, lags, VariogramMeasure::semivariogram, {}, 1));
      });
}
BENCHMARK(VariogramGridVersusScattered)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// A field of /proc/self/status in kB (-1 where it cannot be read).
double status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    if (name == field + ":") {
      double kb = -1.0;
      status >> kb;
      return kb;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1.0;
}

// How far the process's peak resident set rises above its resident set during f, in MB, from
// Linux's reset of the peak (writing 5 to /proc/self/clear_refs); -1 where that is not allowed.
// The heap's free memory is handed back first, so that f cannot hide its use in what earlier
// benchmarks freed.
template <typename F>
double peak_growth_mb(F&& f) {
  ::malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    if (!(reset << "5" << std::flush)) return -1.0;
  }
  const double before = status_kb("VmRSS");
  f();
  const double peak = status_kb("VmHWM");
  return before < 0.0 || peak < 0.0 ? -1.0 : (peak - before) / 1024.0;
}

void VariogramVersusGstat(benchmark::State& state) {
  if (!bench::Rscript::available()) {
    state.SkipWithError("Rscript with gstat not found");
    return;
  }
  const auto count = static_cast<int>(state.range(0));
  const bool directional = state.range(1) != 0;
  std::mt19937_64 g(29);
  const auto uniform = [&] { return static_cast<double>(g() >> 11) * 0x1.0p-53; };
  const double side = std::sqrt(static_cast<double>(count));
  Scene s;
  for (int i = 0; i < count; ++i) {
    s.x.push_back(side * uniform());
    s.y.push_back(side * uniform());
    s.v.push_back(std::sin(s.x.back() / 5.0) + uniform());
  }
  // gstat's bins of `width` from 0 up to `cutoff`; its alpha is our azimuth (clockwise from
  // north, +y) and its tol.hor our azimuth tolerance. 2-D data: no dip to bound.
  constexpr double width = 0.5, cutoff = 5.0;
  std::vector<double> edges;
  for (int k = 0; k <= 10; ++k) edges.push_back(width * k);
  const LagBins lags = LagBins::from_edges(edges);
  const std::vector<float> azimuths =
      directional ? std::vector<float>{30.0f, 120.0f} : std::vector<float>{};
  const float tolerance = 22.5f;
  std::vector<VariogramDirection> dirs;
  for (float a : azimuths) dirs.push_back({a, 0.0f, tolerance, 90.0f});
  if (dirs.empty()) dirs.push_back({});
  const auto run_ours = [&] {
    return subs::experimental_variogram(s.x, s.y, {}, s.v, dirs, lags,
                                        VariogramMeasure::semivariogram, {}, 1);
  };

  bench::Rscript r("gstat_variogram.R");
  r.write("data.bin", {s.x, s.y, s.v});
  const std::string alpha = directional ? "30,120" : "none";
  const auto run_gstat = [&] {
    return r.run({r.path("data.bin"), r.path("out.bin"), bench::Rscript::text(cutoff),
                  bench::Rscript::text(width), alpha, bench::Rscript::text(tolerance)});
  };

  // The same numbers first: every bin with pairs on either side, the same pair count, and the
  // mean distance and value within 1e-9 relatively (the sums are formed in different orders).
  ExperimentalVariogram mine;
  const double our_peak = peak_growth_mb([&] { mine = run_ours(); });
  const std::vector<double> printed = run_gstat();
  const std::vector<double> out = r.read("out.bin");
  if (printed.size() < 2 || out.empty()) {
    state.SkipWithError("the gstat run failed");
    return;
  }
  const auto rows = static_cast<std::size_t>(out[0]);
  if (out.size() != 1 + 4 * rows) {
    state.SkipWithError("gstat's result has the wrong size");
    return;
  }
  std::vector<std::int64_t> seen(mine.pairs.size(), 0);
  double worst = 0.0;
  const auto relative = [](double a, double b) {
    return std::fabs(a - b) / std::max(std::fabs(b), 1e-300);
  };
  for (std::size_t k = 0; k < rows; ++k) {
    const double np = out[1 + k], dist = out[1 + rows + k], gamma = out[1 + 2 * rows + k];
    const double dir = out[1 + 3 * rows + k];
    const auto d = static_cast<std::int64_t>(
        std::find(azimuths.begin(), azimuths.end(), static_cast<float>(dir)) - azimuths.begin());
    const auto l = static_cast<std::int64_t>(std::floor(dist / width));
    if ((directional && d == static_cast<std::int64_t>(azimuths.size())) || l < 0 || l >= 10) {
      state.SkipWithError("gstat gave a direction or bin of its own");
      return;
    }
    const std::size_t at = mine.at(directional ? d : 0, l);
    seen[at] = 1;
    if (static_cast<double>(mine.pairs[at]) != np) worst = std::max(worst, 1.0);
    worst = std::max({worst, relative(mine.distance[at], dist), relative(mine.value[at], gamma)});
  }
  for (std::size_t k = 0; k < seen.size(); ++k) {
    if (seen[k] == 0 && mine.pairs[k] != 0) worst = std::max(worst, 1.0);
  }
  state.counters["largest_difference"] = worst;
  if (!(worst <= 1e-9)) {
    state.SkipWithError("experimental_variogram and gstat disagree");
    return;
  }
  std::int64_t taken = 0;
  for (std::int64_t p : mine.pairs) taken += p;

  std::vector<double> ratios, ours;
  for (auto _ : state) {
    const double s_ours = bench::seconds_of([&] { benchmark::DoNotOptimize(run_ours()); });
    const std::vector<double> theirs = run_gstat();
    if (theirs.empty() || theirs[0] <= 0.0) {
      state.SkipWithError("the gstat run failed");
      return;
    }
    state.SetIterationTime(s_ours);
    ratios.push_back(s_ours / theirs[0]);
    ours.push_back(s_ours);
  }
  state.counters["vs_gstat"] = bench::median(ratios);
  state.counters["ms_ours"] = bench::median(ours) * 1e3;
  state.counters["pairs_taken"] = static_cast<double>(taken);
  state.counters["peak_growth_mb"] = our_peak;
  state.counters["gstat_peak_growth_mb"] = printed[1];
}
BENCHMARK(VariogramVersusGstat)
    ->ArgNames({"data", "directional"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
