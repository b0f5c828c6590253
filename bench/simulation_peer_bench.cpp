// Sequential Gaussian simulation against R's gstat krige(..., nsim = ): 8 realizations of a
// 200 x 200 grid (40,000 nodes, spacing 5) from 2,000 scattered 2-D normal scores, simple kriging
// with mean 0 under an isotropic model (nugget 0.1, spherical 0.5 of range 150, exponential 0.4
// of practical range 400), search radius 300, one thread on our side.
//
//   SimulationVersusGstat  simulate with the shared path (one random path for every realization,
//                          each node's system solved once for all of them; gstat's nsim follows
//                          a single random path too) against krige with nsim = 8 and maxdist 300
//                          (vs_gstat, per node-realization). gstat's nmax counts the data and the
//                          nodes simulated before together; ours takes data:D of the data and
//                          previous:P of those nodes, and gstat is given nmax = D + P, the same
//                          count of neighbours: 8 + 8 against nmax = 16, the neighbourhood of the
//                          aim, and 16 + 16 against nmax = 32. The realizations cannot agree
//                          value for value: before timing, the mean and the variance of all
//                          simulated values must agree to 0.05 and 10 %. Skips itself without
//                          Rscript and gstat.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "api/kriging.h"
#include "api/neighbour_search.h"
#include "api/simulation.h"
#include "bench/paired.h"
#include "bench/rscript.h"
#include "bench/scattered_scores.h"

namespace {

constexpr int data_count = 2000;
constexpr double extent = 1000.0, spacing = 5.0, radius = 300.0;
constexpr std::int64_t side = 200, nodes = side * side, realizations = 8;

// The mean and variance of the values.
std::pair<double, double> moments(const std::vector<double>& v) {
  double sum = 0.0, squares = 0.0;
  for (double e : v) sum += e;
  const double mean = sum / static_cast<double>(v.size());
  for (double e : v) squares += (e - mean) * (e - mean);
  return {mean, squares / static_cast<double>(v.size())};
}

void SimulationVersusGstat(benchmark::State& state) {
  if (!bench::Rscript::available()) {
    state.SkipWithError("Rscript with gstat not found");
    return;
  }
  const bench::ScatteredScores data = bench::scattered_scores(data_count, extent);
  const std::vector<double>& x = data.x;
  const std::vector<double>& y = data.y;
  const std::vector<double>& v = data.values;
  subs::SearchEllipsoid ellipsoid;
  ellipsoid.radius = radius;
  const subs::NeighbourSearch search(x, y, {}, ellipsoid);
  const subs::Model model(0.1f,
                          {{subs::StructureType::spherical, 0.5f, {150.0f, 150.0f, 150.0f}},
                           {subs::StructureType::exponential, 0.4f, {400.0f, 400.0f, 400.0f}}});
  subs::Grid grid;
  grid.origin = subs::Point{spacing / 2, spacing / 2, 0.0};
  grid.spacing_x = grid.spacing_y = spacing;
  grid.nx = grid.ny = side;
  subs::SimulationOptions options;
  options.kind = subs::KrigingKind::simple;
  options.max_data = state.range(0);
  options.max_previous = state.range(1);
  options.path = subs::SimulationPath::shared;
  options.multigrid_levels = 1;
  subs::ScoreTransform transform;
  transform.transform = false;
  std::vector<float> out(static_cast<std::size_t>(realizations * nodes));
  const auto ours = [&] {
    subs::simulate(model, search, v, transform, grid, subs::GridWindow{}, options, 0, realizations,
                   out, 1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  };

  bench::Rscript r("gstat_simulate.R");
  r.write("data.bin", {x, y, v});
  const auto t = [](double e) { return bench::Rscript::text(e); };
  const auto run_gstat = [&] {
    return r.run({r.path("data.bin"), r.path("out.bin"), std::to_string(side), std::to_string(side),
                  t(grid.origin.x), t(grid.origin.y), t(spacing),
                  std::to_string(options.max_data + options.max_previous), t(radius),
                  std::to_string(realizations)});
  };
  ours();
  const std::vector<double> printed = run_gstat();
  const std::vector<double> theirs = r.read("out.bin");
  if (printed.empty() || theirs.size() != out.size()) {
    state.SkipWithError("the gstat run failed");
    return;
  }
  const auto [our_mean, our_variance] = moments(std::vector<double>(out.begin(), out.end()));
  const auto [gstat_mean, gstat_variance] = moments(theirs);
  state.counters["mean_ours"] = our_mean;
  state.counters["mean_gstat"] = gstat_mean;
  state.counters["variance_ours"] = our_variance;
  state.counters["variance_gstat"] = gstat_variance;
  if (!(std::fabs(our_mean - gstat_mean) <= 0.05 &&
        std::fabs(our_variance / gstat_variance - 1.0) <= 0.1)) {
    state.SkipWithError("simulate and gstat disagree in mean or variance");
    return;
  }

  std::vector<double> ratios, times;
  for (auto _ : state) {
    const double s = bench::seconds_of(ours);
    const std::vector<double> peer = run_gstat();
    if (peer.empty() || peer[0] <= 0.0) {
      state.SkipWithError("the gstat run failed");
      return;
    }
    state.SetIterationTime(s);
    ratios.push_back(s / peer[0]);
    times.push_back(s);
  }
  const double count = static_cast<double>(realizations * nodes);
  state.counters["vs_gstat"] = bench::median(ratios);
  state.counters["node_realizations_per_s"] = count / bench::median(times);
  state.counters["gstat_node_realizations_per_s"] =
      count / (bench::median(times) / bench::median(ratios));
}
BENCHMARK(SimulationVersusGstat)
    ->ArgNames({"data", "previous"})
    ->Args({16, 16})
    ->Args({8, 8})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
