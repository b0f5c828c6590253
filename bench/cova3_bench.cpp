// Cost of one covariance evaluation of a two-structure anisotropic model, measured against the
// cost of one anisotropic squared distance over the same pairs in the same iteration. The
// counter "per_sqdist" is the ratio of the two times, the figure to compare between machines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "subs/cova/cova.h"

namespace {

constexpr int pair_count = 4096;

struct Setup {
  std::vector<float> x1, y1, z1, x2, y2, z2;
  int nst[1] = {2};
  float c0[1] = {0.1f};
  int it[4] = {1, 2, 0, 0};
  float cc[4] = {0.5f, 0.4f, 0.0f, 0.0f};
  float a_hmax[4] = {60.0f, 150.0f, 0.0f, 0.0f};
  int max_matrices = 5;
  std::vector<double> rotation = std::vector<double>(9 * 5, 0.0);

  Setup() {
    subs::SETROT(30.0f, 10.0f, 5.0f, 0.5f, 0.2f, 1, max_matrices, rotation.data());
    subs::SETROT(120.0f, -15.0f, 0.0f, 0.7f, 0.4f, 2, max_matrices, rotation.data());
    std::mt19937 gen(1234u);
    std::uniform_real_distribution<float> coord(-100.0f, 100.0f);
    for (auto* v : {&x1, &y1, &z1, &x2, &y2, &z2}) {
      v->resize(pair_count);
      for (float& c : *v) c = coord(gen);
    }
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Cova3TwoStructures(benchmark::State& state) {
  const Setup s;
  double cova_time = 0.0, sqdist_time = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < pair_count; ++i) {
      float cmax, cova;
      subs::COVA3(s.x1[i], s.y1[i], s.z1[i], s.x2[i], s.y2[i], s.z2[i], 1, s.nst, 4, s.c0, s.it,
                  s.cc, s.a_hmax, 1, s.max_matrices, s.rotation.data(), cmax, cova);
      benchmark::DoNotOptimize(cova);
    }
    const double elapsed = seconds_since(start);
    cova_time += elapsed;
    state.SetIterationTime(elapsed);

    start = std::chrono::steady_clock::now();
    for (int i = 0; i < pair_count; ++i) {
      double d = subs::SQDIST(s.x1[i], s.y1[i], s.z1[i], s.x2[i], s.y2[i], s.z2[i], 1,
                              s.max_matrices, s.rotation.data());
      benchmark::DoNotOptimize(d);
    }
    sqdist_time += seconds_since(start);
  }
  state.SetItemsProcessed(state.iterations() * pair_count);
  state.counters["per_sqdist"] = sqdist_time > 0.0 ? cova_time / sqdist_time : 0.0;
}
BENCHMARK(BM_Cova3TwoStructures)->UseManualTime();

}  // namespace
