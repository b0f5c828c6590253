// NSCORE on 10^6 data with unit weights, and its breakdown measured in the same iteration on
// copies of the same arrays: the sort by value (SORTEM with weights and positions), the walk that
// turns the running sum into probabilities and normal scores (GAUINV), and the sort back into
// input order (SORTEM by position with three companions). Counters give NSCORE's time per datum
// and each part's share of NSCORE's time (share_*; the three add up to about 1). With table 1 the
// transformation table goes to a regular file as well.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "subs/dist/dist.h"
#include "textio/textio.h"

namespace {

namespace fs = std::filesystem;

constexpr int data_count = 1000000;
constexpr int table_unit = 48;

void NscoreBreakdown(benchmark::State& state) {
  const bool table = state.range(0) != 0;
  std::mt19937 g(99);
  std::lognormal_distribution<float> skewed(0.0f, 1.0f);
  std::vector<float> input(data_count);
  for (float& v : input) v = skewed(g);
  std::vector<float> values(data_count), weights(data_count), positions(data_count),
      scores(data_count);
  const float trim_min = -1.0e21f, trim_max = 1.0e21f;
  const int use_weights = 0, no_table = 0;
  const fs::path table_file =
      fs::temp_directory_path() / ("kolbix_bench_nscore_" + std::to_string(::getpid()) + ".trn");
  if (table) textio::open_write(table_unit, table_file.string());
  const int unit = table ? table_unit : no_table;

  double nscore_total = 0.0, sort_total = 0.0, walk_total = 0.0, back_total = 0.0;
  std::int64_t allocations = 0;
  for (auto _ : state) {
    std::copy(input.begin(), input.end(), values.begin());
    std::fill(weights.begin(), weights.end(), 1.0f);
    int flag = 0;
    const std::int64_t before = bench::allocations();
    const double nscore = bench::seconds_of([&] {
      subs::NSCORE(data_count, values.data(), trim_min, trim_max, use_weights, weights.data(),
                   positions.data(), unit, scores.data(), flag);
    });
    allocations += bench::allocations() - before;
    if (flag != 0) {
      state.SkipWithError("NSCORE refused the data");
      break;
    }

    // The parts, on fresh copies, in the order NSCORE runs them.
    std::copy(input.begin(), input.end(), values.begin());
    std::fill(weights.begin(), weights.end(), 1.0f);
    for (int i = 0; i < data_count; ++i) positions[i] = static_cast<float>(i + 1);
    const double sort = bench::seconds_of([&] {
      subs::SORTEM(1, data_count, values.data(), 2, weights.data(), positions.data(), nullptr,
                   nullptr, nullptr, nullptr, nullptr);
    });
    const double walk = bench::seconds_of([&] {
      const float total = static_cast<float>(data_count);
      float cum = 0.0f, cum_prev = 0.0f;
      for (int i = 0; i < data_count; ++i) {
        cum = cum + weights[i] / total;
        const float p = (cum + cum_prev) * 0.5f;
        cum_prev = cum;
        weights[i] = p;
        int ignored = 0;
        subs::GAUINV(static_cast<double>(p), scores[i], ignored);
        if (table) {
          char record[25];
          textio::render_real(record, 12, 5, values[i]);
          record[12] = ' ';
          textio::render_real(record + 13, 12, 5, scores[i]);
          textio::write_record(table_unit, std::string_view(record, sizeof record));
        }
      }
    });
    const double back = bench::seconds_of([&] {
      subs::SORTEM(1, data_count, positions.data(), 3, weights.data(), values.data(), scores.data(),
                   nullptr, nullptr, nullptr, nullptr);
    });
    state.SetIterationTime(nscore);
    nscore_total += nscore;
    sort_total += sort;
    walk_total += walk;
    back_total += back;
  }
  if (table) {
    textio::close(table_unit);
    fs::remove(table_file);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ns_per_datum"] = nscore_total * 1e9 / (iterations * data_count);
  state.counters["share_sort_by_value"] = sort_total / nscore_total;
  state.counters["share_quantiles"] = walk_total / nscore_total;
  state.counters["share_sort_back"] = back_total / nscore_total;
  state.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(NscoreBreakdown)
    ->ArgName("table")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
