// fit_model on a realistic problem: a nested, anisotropic model (nugget, spherical, exponential,
// each with its own ellipsoid) fitted to four directions of 15 bins of its own values with 3 %
// noise, from a poor starting model, with the spread starts. Counters: the starts run, the
// solver's model evaluations over all of them, and the iterations of the start kept. Built only
// where the fitting library is (subs_fit).
#if defined(KOLBIX_BENCH_FIT)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "api/fitting.h"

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
  subs::FitSpec spec;
  subs::StructureControl c;
  c.range_vertical = subs::ParameterControl::fixed();
  spec.structures = {c, c};
  subs::FitResult r;
  for (auto _ : state) {
    r = subs::fit_model(v, dirs, start, spec);
    benchmark::DoNotOptimize(r.weighted_sum_of_squares);
  }
  state.counters["starts"] = static_cast<double>(r.starts);
  state.counters["evaluations"] = static_cast<double>(r.evaluations);
  state.counters["iterations"] = static_cast<double>(r.iterations);
  state.counters["converged"] = r.converged ? 1.0 : 0.0;
}
BENCHMARK(FitNestedModel)->Unit(benchmark::kMillisecond);

}  // namespace
#endif
