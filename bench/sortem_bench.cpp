// SORTEM on 100000 random keys with 0, 1 and 4 companions. Each iteration also runs the usual
// standard-library way of doing the same job on the same input: std::sort of an index permutation
// by key, then gathering the keys and companions through it. The reported time is SORTEM's; the
// counter vs_index_sort is SORTEM's time over the reference's, so below 1 means faster.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "subs/dist/dist.h"

namespace {

constexpr int kKeys = 100000;

void BM_SortemVsIndexSort(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int count = static_cast<int>(state.range(0));

  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::vector<float> input(kKeys);
  for (float& v : input) v = uniform(rng);
  std::vector<std::vector<float>> companion_input(count, std::vector<float>(kKeys));
  for (int q = 0; q < count; ++q) {
    for (int p = 0; p < kKeys; ++p) companion_input[q][p] = static_cast<float>(p * 8 + q);
  }

  std::vector<float> keys(kKeys);
  std::vector<std::vector<float>> companions(count, std::vector<float>(kKeys));
  std::array<float*, 7> c{};
  for (int q = 0; q < count; ++q) c[q] = companions[q].data();
  std::vector<std::int32_t> order(kKeys);
  std::vector<float> gathered(kKeys);

  double sortem_seconds = 0.0;
  double reference_seconds = 0.0;
  for (auto _ : state) {
    keys = input;
    for (int q = 0; q < count; ++q) companions[q] = companion_input[q];
    const auto t0 = Clock::now();
    subs::SORTEM(1, kKeys, keys.data(), count, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(keys.data());
    benchmark::ClobberMemory();

    keys = input;
    for (int q = 0; q < count; ++q) companions[q] = companion_input[q];
    const auto t2 = Clock::now();
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::int32_t a, std::int32_t b) { return keys[a] < keys[b]; });
    for (int a = 0; a <= count; ++a) {
      float* column = a == 0 ? keys.data() : companions[a - 1].data();
      for (int p = 0; p < kKeys; ++p) gathered[p] = column[order[p]];
      std::copy(gathered.begin(), gathered.end(), column);
    }
    const auto t3 = Clock::now();
    benchmark::DoNotOptimize(keys.data());
    benchmark::ClobberMemory();

    const double sortem_time = std::chrono::duration<double>(t1 - t0).count();
    sortem_seconds += sortem_time;
    reference_seconds += std::chrono::duration<double>(t3 - t2).count();
    state.SetIterationTime(sortem_time);
  }
  state.counters["vs_index_sort"] = sortem_seconds / reference_seconds;
  state.SetItemsProcessed(state.iterations() * kKeys);
}

BENCHMARK(BM_SortemVsIndexSort)
    ->ArgName("companions")
    ->Arg(0)
    ->Arg(1)
    ->Arg(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
