// SORTEM on 10^6 random keys with 0, 2 and 7 companions, against the usual standard-library way
// of doing the same job on the same input in the same run: std::sort of an index permutation by
// key, then gathering the keys and every companion through it (vs_index_sort, below 1 is
// faster). Both sides start from fresh copies of the input; the copying is outside both times.
#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "subs/dist/dist.h"

namespace {

void SortemVersusIndexSort(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int companions = static_cast<int>(state.range(1));

  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
  std::vector<float> input(count);
  for (float& v : input) v = uniform(rng);
  std::vector<std::vector<float>> companion_input(companions, std::vector<float>(count));
  for (int q = 0; q < companions; ++q)
    for (int p = 0; p < count; ++p) companion_input[q][p] = static_cast<float>(p * 8 + q);

  std::vector<float> keys(count);
  std::vector<std::vector<float>> columns(companions, std::vector<float>(count));
  std::array<float*, 7> c{};
  for (int q = 0; q < companions; ++q) c[q] = columns[q].data();
  std::vector<std::int32_t> order(count);
  std::vector<float> gathered(count);
  auto reset = [&] {
    keys = input;
    for (int q = 0; q < companions; ++q) columns[q] = companion_input[q];
  };

  bench::Pairs pairs(state);
  std::int64_t allocations = 0;
  for (auto _ : state) {
    reset();
    const std::int64_t before = bench::allocations();
    const double ours = bench::seconds_of([&] {
      subs::SORTEM(1, count, keys.data(), companions, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
      benchmark::ClobberMemory();
    });
    allocations += bench::allocations() - before;
    const std::vector<float> sorted = keys;

    reset();
    const double theirs = bench::seconds_of([&] {
      std::iota(order.begin(), order.end(), 0);
      std::sort(order.begin(), order.end(),
                [&](std::int32_t a, std::int32_t b) { return keys[a] < keys[b]; });
      for (int a = 0; a <= companions; ++a) {
        float* column = a == 0 ? keys.data() : columns[a - 1].data();
        for (int p = 0; p < count; ++p) gathered[p] = column[order[p]];
        std::copy(gathered.begin(), gathered.end(), column);
      }
      benchmark::ClobberMemory();
    });
    if (keys != sorted) {
      state.SkipWithError("SORTEM and the index sort give different keys");
      break;
    }
    pairs.add(ours, theirs);
  }
  pairs.report("vs_index_sort", count);
  state.counters["allocations"] = static_cast<double>(allocations);
}

BENCHMARK(SortemVersusIndexSort)
    ->ArgNames({"keys", "companions"})
    ->Args({1000000, 0})
    ->Args({1000000, 2})
    ->Args({1000000, 7})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
