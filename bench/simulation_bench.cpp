// Sequential Gaussian simulation of a 200 x 200 grid (40,000 nodes) from 2,000 scattered 2-D
// normal scores under a two-structure anisotropic model with a nugget: 16 data and 16 previously
// simulated nodes per node.
//
//   SimulationVersusKrigeGrid  one realization on one thread against simple kriging of the same
//                              grid by krige_grid with 32 data per node, the same system size
//                              (vs_krige_grid: simulation time / kriging time, per node). path:0
//                              an independent path; path:1 the shared path, 8 realizations in
//                              one call, per node of each realization.
//   SimulationScaling          one-thread time over T-thread time of the same call (speedup and
//                              efficiency = speedup / T), T = 1, 2, 4, 8: realizations:1 spreads
//                              one realization's systems over the threads, realizations:8 gives
//                              each thread its own realizations.
#include <cstdint>
#include <thread>
#include <vector>

#include "api/kriging.h"
#include "api/simulation.h"
#include "bench/paired.h"
#include "bench/scattered_scores.h"

namespace {

constexpr int data_count = 2000;
constexpr double extent = 1000.0;
constexpr std::int64_t side = 200;
constexpr std::int64_t node_count = side * side;

struct Scene {
  subs::Model model{
      0.1f,
      {subs::Structure{subs::StructureType::spherical, 0.5f, subs::Ranges{150.0f, 80.0f, 80.0f},
                       subs::Angles{30.0f, 0.0f, 0.0f}},
       subs::Structure{subs::StructureType::exponential, 0.4f, subs::Ranges{400.0f, 200.0f, 200.0f},
                       subs::Angles{30.0f, 0.0f, 0.0f}}}};
  std::vector<double> x, y, values;
  subs::NeighbourSearch search;
  subs::Grid grid;

  static Scene make() {
    bench::ScatteredScores d = bench::scattered_scores(data_count, extent);
    return Scene(std::move(d.x), std::move(d.y), std::move(d.values));
  }

 private:
  Scene(std::vector<double> xs, std::vector<double> ys, std::vector<double> vs)
      : x(std::move(xs)),
        y(std::move(ys)),
        values(std::move(vs)),
        search(x, y, {}, subs::SearchEllipsoid{300.0, 30.0f, 0.0f, 0.0f, 0.6f, 1.0f}) {
    grid.origin = subs::Point{2.5, 2.5, 0.0};
    grid.spacing_x = grid.spacing_y = extent / static_cast<double>(side);
    grid.nx = grid.ny = side;
  }
};

const Scene& scene() {
  static const Scene s = Scene::make();
  return s;
}

subs::SimulationOptions options(subs::SimulationPath path) {
  subs::SimulationOptions o;
  o.max_data = 16;
  o.max_previous = 16;
  o.path = path;
  o.multigrid_levels = 3;
  return o;
}

void simulate(const Scene& s, subs::SimulationPath path, std::int64_t count,
              std::vector<float>& out, int threads) {
  subs::ScoreTransform t;
  t.transform = false;
  out.resize(static_cast<std::size_t>(count * node_count));
  subs::simulate(s.model, s.search, s.values, t, s.grid, subs::GridWindow{}, options(path), 0,
                 count, out, threads);
}

void krige(const Scene& s, std::vector<double>& estimate, std::vector<double>& variance) {
  subs::KrigingOptions k;
  k.kind = subs::KrigingKind::simple;
  k.max_data = 32;
  subs::krige_grid(s.model, s.search, s.values, s.grid, k, estimate, variance, 1);
}

void SimulationVersusKrigeGrid(benchmark::State& state) {
  const Scene& s = scene();
  const auto path = static_cast<subs::SimulationPath>(state.range(0));
  const std::int64_t count = path == subs::SimulationPath::shared ? 8 : 1;
  std::vector<float> out;
  std::vector<double> estimate(node_count), variance(node_count);
  simulate(s, path, count, out, 1);
  krige(s, estimate, variance);
  bench::Pairs pairs(state);
  for (auto _ : state) {
    const double ours = bench::seconds_of([&] { simulate(s, path, count, out, 1); });
    const double reference = bench::seconds_of([&] { krige(s, estimate, variance); });
    pairs.add(ours / static_cast<double>(count), reference);
  }
  pairs.report("vs_krige_grid", static_cast<double>(node_count));
  state.counters["ns_per_node"] = state.counters["ns_per_call"];
}
BENCHMARK(SimulationVersusKrigeGrid)
    ->ArgName("path")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SimulationScaling(benchmark::State& state) {
  const Scene& s = scene();
  const std::int64_t count = state.range(0);
  const int threads = static_cast<int>(state.range(1));
  if (threads > 1 && std::thread::hardware_concurrency() < static_cast<unsigned>(threads)) {
    state.SkipWithError("fewer cores than threads");
    return;
  }
  std::vector<float> out;
  simulate(s, subs::SimulationPath::independent, count, out, threads);
  std::vector<double> speedups;
  for (auto _ : state) {
    const double one =
        bench::seconds_of([&] { simulate(s, subs::SimulationPath::independent, count, out, 1); });
    const double many = bench::seconds_of(
        [&] { simulate(s, subs::SimulationPath::independent, count, out, threads); });
    state.SetIterationTime(many);
    speedups.push_back(one / many);
  }
  const double speedup = bench::median(speedups);
  state.counters["speedup"] = speedup;
  state.counters["efficiency"] = speedup / threads;
}
BENCHMARK(SimulationScaling)
    ->ArgNames({"realizations", "threads"})
    ->ArgsProduct({{1, 8}, {1, 2, 4, 8}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
