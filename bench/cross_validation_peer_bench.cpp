// Leave-one-out cross-validation against R's gstat krige.cv() (nfold = n): ordinary kriging of
// each of 2,000 scattered 2-D data from its nearest 16 others, no search radius, under the
// two-structure anisotropic model with a nugget of the kriging benchmarks (at their density of
// data, one per 100 square units), one thread on our side. krige.cv's time grows faster than the
// data (3.2 s for 1,000 data, 8 s for 2,000 on the machine of docs/performance.md), which keeps
// the size small.
//
//   CrossValidationVersusGstat  cross_validate against krige.cv on the same data, model and
//                               neighbourhood (vs_gstat); every estimate and variance must agree
//                               to 1e-5 before timing. Skips itself without Rscript and gstat.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "api/cross_validation.h"
#include "api/kriging.h"
#include "api/neighbour_search.h"
#include "bench/paired.h"
#include "bench/rscript.h"

namespace {

constexpr int data_count = 2000;
constexpr double extent = 447.2;
constexpr int neighbours = 16;

void CrossValidationVersusGstat(benchmark::State& state) {
  if (!bench::Rscript::available()) {
    state.SkipWithError("Rscript with gstat not found");
    return;
  }
  std::mt19937 gen(2024);
  std::uniform_real_distribution<double> u(0.0, extent), value(-1.0, 3.0);
  std::vector<double> x(data_count), y(data_count), v(data_count);
  for (double& e : x) e = u(gen);
  for (double& e : y) e = u(gen);
  for (double& e : v) e = value(gen);
  // gstat's nmax: the nearest data by plain distance, wherever they are.
  subs::SearchEllipsoid ellipsoid;
  ellipsoid.radius = std::numeric_limits<double>::infinity();
  const subs::NeighbourSearch search(x, y, {}, ellipsoid);
  const subs::Model model(
      0.1f,
      {{subs::StructureType::spherical, 0.5f, {60.0f, 30.0f, 60.0f}, {30.0f, 0.0f, 0.0f}},
       {subs::StructureType::exponential, 0.4f, {150.0f, 105.0f, 150.0f}, {120.0f, 0.0f, 0.0f}}});
  subs::KrigingOptions options;
  options.kind = subs::KrigingKind::ordinary;
  options.max_data = neighbours;
  const auto ours = [&] { return subs::cross_validate(model, search, v, options, {}, 1); };

  bench::Rscript r("gstat_krige_cv.R");
  r.write("data.bin", {x, y, v});
  const auto run_gstat = [&] {
    return r.run({r.path("data.bin"), r.path("out.bin"), std::to_string(neighbours)});
  };
  const subs::CrossValidation mine = ours();
  const std::vector<double> printed = run_gstat();
  const std::vector<double> out = r.read("out.bin");
  if (printed.empty() || out.size() != 2 * static_cast<std::size_t>(data_count)) {
    state.SkipWithError("the gstat run failed");
    return;
  }
  double largest = 0.0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(data_count); ++k) {
    largest = std::max({largest, std::fabs(mine.estimate[k] - out[k]),
                        std::fabs(mine.variance[k] - out[data_count + k])});
  }
  state.counters["largest_difference"] = largest;
  if (!(largest <= 1e-5)) {
    state.SkipWithError("cross_validate and gstat disagree");
    return;
  }

  std::vector<double> ratios, times;
  for (auto _ : state) {
    const double s = bench::seconds_of([&] { benchmark::DoNotOptimize(ours()); });
    const std::vector<double> theirs = run_gstat();
    if (theirs.empty() || theirs[0] <= 0.0) {
      state.SkipWithError("the gstat run failed");
      return;
    }
    state.SetIterationTime(s);
    ratios.push_back(s / theirs[0]);
    times.push_back(s);
  }
  state.counters["vs_gstat"] = bench::median(ratios);
  state.counters["ns_per_datum"] = bench::median(times) * 1e9 / data_count;
}
BENCHMARK(CrossValidationVersusGstat)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
