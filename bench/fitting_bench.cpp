// fit_model on a realistic problem: a nested, anisotropic model (nugget, spherical, exponential,
// each with its own ellipsoid) fitted to four directions of 15 bins of its own values with 3 %
// noise, from a poor starting model, with the spread starts. Counters: the starts run, the
// solver's model evaluations over all of them, and the iterations of the start kept. Built only
// where the fitting library is (subs_fit).
//
// FitVersusGstat: a nugget, a spherical and an exponential structure fitted to one
// omnidirectional variogram of 15 bins, with each of gstat's weightings, from a poor starting
// model and from one near the truth, against R's gstat fit.variogram() from the same starting
// model on the same bins; both weighted sums of squares are recomputed alike and ours may not be
// the larger. Skips itself without Rscript and gstat.
#if defined(KOLBIX_BENCH_FIT)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/fitting.h"
#include "bench/paired.h"
#include "bench/rscript.h"

namespace {

using subs::StructureType;

subs::ExperimentalVariogram noisy_variogram(const subs::Model& model,
                                            const std::vector<subs::VariogramDirection>& dirs) {
  constexpr std::int64_t lags = 15;
  constexpr double spacing = 40.0, noise = 0.03, pi = 3.14159265358979323846;
  std::mt19937 gen(11);
  std::normal_distribution<double> normal;
  subs::ExperimentalVariogram v;
  v.directions = static_cast<std::int64_t>(dirs.size());
  v.lags = lags;
  for (const subs::VariogramDirection& d : dirs) {
    const double a = d.azimuth * pi / 180.0;
    for (std::int64_t l = 0; l < lags; ++l) {
      const double h = spacing * static_cast<double>(l + 1);
      const double gamma = model.variogram(static_cast<float>(std::sin(a) * h),
                                           static_cast<float>(std::cos(a) * h), 0.0f);
      v.pairs.push_back(400 - 5 * l);
      v.distance.push_back(h);
      v.value.push_back(gamma * (1.0 + noise * normal(gen)));
    }
  }
  v.tail_mean.assign(v.pairs.size(), 0.0);
  v.head_mean.assign(v.pairs.size(), 0.0);
  return v;
}

void FitNestedModel(benchmark::State& state) {
  const subs::Model truth(0.1f, {{StructureType::spherical, 0.5f, {120, 60, 120}, {30, 0, 0}},
                                 {StructureType::exponential, 0.4f, {400, 200, 400}, {120, 0, 0}}});
  const subs::Model start(0.3f, {{StructureType::spherical, 0.2f, {50, 50, 50}, {30, 0, 0}},
                                 {StructureType::exponential, 0.8f, {900, 900, 900}, {120, 0, 0}}});
  std::vector<subs::VariogramDirection> dirs;
  for (float azimuth : {0.0f, 30.0f, 75.0f, 120.0f}) dirs.push_back({azimuth, 0.0f, 22.5f, 90.0f});
  const subs::ExperimentalVariogram v = noisy_variogram(truth, dirs);
  subs::FitSettings settings;
  subs::StructureControl c;
  c.range_vertical = subs::ParameterControl::fixed();
  settings.structures = {c, c};
  subs::FitResult r;
  for (auto _ : state) {
    r = subs::fit_model(v, dirs, start, settings);
    benchmark::DoNotOptimize(r.weighted_sum_of_squares);
  }
  state.counters["starts"] = static_cast<double>(r.starts);
  state.counters["evaluations"] = static_cast<double>(r.evaluations);
  state.counters["iterations"] = static_cast<double>(r.iterations);
  state.counters["converged"] = r.converged ? 1.0 : 0.0;
}
BENCHMARK(FitNestedModel)->Unit(benchmark::kMillisecond);

// The weighted sum of squares of a nugget c0, a spherical structure (c1, range a1) and an
// exponential one (c2, practical range a2) on the bins, in 64-bit reals: the one measure both
// fits are held to. gstat's fit.method: 1 pairs, 2 pairs over the model squared, 6 none,
// 7 pairs over the distance squared.
double weighted_sum_of_squares(const subs::ExperimentalVariogram& v, int method, double c0,
                               double c1, double a1, double c2, double a2) {
  double sum = 0.0;
  for (std::size_t i = 0; i < v.pairs.size(); ++i) {
    const double h = v.distance[i], n = static_cast<double>(v.pairs[i]);
    const double r = h / a1;
    const double sph = r < 1.0 ? 1.5 * r - 0.5 * r * r * r : 1.0;
    const double gamma = c0 + c1 * sph + c2 * (1.0 - std::exp(-3.0 * h / a2));
    const double w = method == 1   ? n
                     : method == 2 ? n / (gamma * gamma)
                     : method == 6 ? 1.0
                                   : n / (h * h);
    sum += w * (gamma - v.value[i]) * (gamma - v.value[i]);
  }
  return sum;
}

void FitVersusGstat(benchmark::State& state) {
  if (!bench::Rscript::available()) {
    state.SkipWithError("Rscript with gstat not found");
    return;
  }
  const int method = static_cast<int>(state.range(0));
  const subs::FitWeighting weighting = method == 1   ? subs::FitWeighting::pairs
                                       : method == 2 ? subs::FitWeighting::pairs_over_model_squared
                                       : method == 6
                                           ? subs::FitWeighting::none
                                           : subs::FitWeighting::pairs_over_distance_squared;
  const subs::Model truth(0.1f, {{StructureType::spherical, 0.5f, {120, 120, 120}},
                                 {StructureType::exponential, 0.4f, {400, 400, 400}}});
  // A poor starting model, or one near the truth. gstat's exponential range is a third of the
  // practical range: 300 here is gstat's 100.
  const subs::Model start =
      state.range(1) == 0
          ? subs::Model(0.3f, {{StructureType::spherical, 0.2f, {50, 50, 50}},
                               {StructureType::exponential, 0.8f, {300, 300, 300}}})
          : subs::Model(0.15f, {{StructureType::spherical, 0.4f, {100, 100, 100}},
                                {StructureType::exponential, 0.5f, {350, 350, 350}}});
  // One omnidirectional variogram: the model is evaluated along azimuth 0, its major axis, so
  // that only the major ranges count; the others are fixed.
  const std::vector<subs::VariogramDirection> dirs{{}};
  const subs::ExperimentalVariogram v = noisy_variogram(truth, dirs);
  subs::FitSettings settings;
  settings.weighting = weighting;
  subs::StructureControl c;
  c.range_minor = subs::ParameterControl::fixed();
  c.range_vertical = subs::ParameterControl::fixed();
  settings.structures = {c, c};

  std::vector<double> pairs(v.pairs.begin(), v.pairs.end());
  bench::Rscript r("gstat_fit.R");
  r.write("variogram.bin", {pairs, v.distance, v.value});
  const auto run_gstat = [&](int reps) {
    const auto t = [](double x) { return bench::Rscript::text(x); };
    return r.run({r.path("variogram.bin"), r.path("out.bin"), std::to_string(method),
                  std::to_string(reps), t(start.nugget()), t(start.structures()[0].contribution),
                  t(start.structures()[0].range_major), t(start.structures()[1].contribution),
                  t(start.structures()[1].range_major / 3.0)});
  };
  const std::vector<double> printed = run_gstat(1);
  const std::vector<double> peer = r.read("out.bin");
  if (printed.empty() || peer.size() != 7) {
    state.SkipWithError("the gstat run failed");
    return;
  }
  const subs::FitResult fit = subs::fit_model(v, dirs, start, settings);
  const subs::Structure& s0 = fit.model.structures()[0];
  const subs::Structure& s1 = fit.model.structures()[1];
  const double ours = weighted_sum_of_squares(v, method, fit.model.nugget(), s0.contribution,
                                              s0.range_major, s1.contribution, s1.range_major);
  const double theirs =
      weighted_sum_of_squares(v, method, peer[0], peer[1], peer[2], peer[3], 3.0 * peer[4]);
  state.counters["wss_ours"] = ours;
  state.counters["wss_gstat"] = theirs;
  state.counters["gstat_sserr"] = peer[5];
  state.counters["gstat_singular"] = peer[6];
  // The same minimum reached by both differs only by our parameters' rounding to 32 bits.
  if (ours > theirs * (1.0 + 1e-6)) {
    throw std::runtime_error("fit_model's weighted sum of squares " + std::to_string(ours) +
                             " is above gstat's " + std::to_string(theirs) + " (fit.method " +
                             std::to_string(method) + ")");
  }

  // gstat fits in about a millisecond: the script times 20 fits and gives their mean.
  constexpr int reps = 20;
  std::vector<double> ratios, mine;
  for (auto _ : state) {
    const double s =
        bench::seconds_of([&] { benchmark::DoNotOptimize(subs::fit_model(v, dirs, start, settings)); });
    const std::vector<double> t = run_gstat(reps);
    if (t.empty() || t[0] <= 0.0) {
      state.SkipWithError("the gstat run failed");
      return;
    }
    state.SetIterationTime(s);
    ratios.push_back(s / t[0]);
    mine.push_back(s);
  }
  state.counters["vs_gstat"] = bench::median(ratios);
  state.counters["ms_ours"] = bench::median(mine) * 1e3;
  state.counters["starts"] = static_cast<double>(fit.starts);
}
BENCHMARK(FitVersusGstat)
    ->ArgNames({"method", "near_start"})
    ->ArgsProduct({{1, 2, 6, 7}, {0, 1}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
#endif
