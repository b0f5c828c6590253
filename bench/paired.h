// Timing a routine against a reference in the same run.
//
// Every benchmark of this program measures a subject and a reference side by side: one iteration
// runs a batch of the subject, then a batch of the reference, on the same inputs. The iteration
// time is the subject's (benchmarks use UseManualTime), and the counter named after the reference
// is the median over iterations of subject time / reference time, so a figure below 1 means the
// subject is faster. Pairing inside one iteration keeps both sides under the same machine load;
// the median keeps one disturbed iteration from moving the figure.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_between(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}

// Seconds taken by one call of f.
template <typename F>
double seconds_of(F&& f) {
  const auto start = Clock::now();
  f();
  return seconds_between(start, Clock::now());
}

// Calls of operator new in this program so far (allocations.cpp counts them).
std::int64_t allocations();

inline double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Collects the pairs of one benchmark and writes its counters.
class Pairs {
 public:
  explicit Pairs(benchmark::State& state) : state_(state) {}

  // One pair of batch times; the subject's becomes the iteration time.
  void add(double subject_seconds, double reference_seconds) {
    state_.SetIterationTime(subject_seconds);
    subject_.push_back(subject_seconds);
    ratios_.push_back(reference_seconds > 0.0 ? subject_seconds / reference_seconds : 0.0);
  }

  // The median ratio as counter `name`, and the subject's median time per call in nanoseconds.
  void report(const std::string& name, double calls_per_batch) const {
    state_.counters[name] = median(ratios_);
    state_.counters["ns_per_call"] = median(subject_) * 1e9 / calls_per_batch;
  }

 private:
  benchmark::State& state_;
  std::vector<double> subject_;
  std::vector<double> ratios_;
};

// The usual loop: per iteration, `batch` calls of subject, then `batch` calls of reference.
// Reports counter `name` and the allocations per subject call, which must stay 0 on hot paths
// (counted after a first warm-up batch).
template <typename Subject, typename Reference>
void run_pairs(benchmark::State& state, const std::string& name, int batch, Subject subject,
               Reference reference) {
  for (int r = 0; r < batch; ++r) subject();
  Pairs pairs(state);
  std::int64_t subject_allocations = 0;
  for (auto _ : state) {
    const std::int64_t before = allocations();
    const double s = seconds_of([&] {
      for (int r = 0; r < batch; ++r) subject();
    });
    subject_allocations += allocations() - before;
    const double t = seconds_of([&] {
      for (int r = 0; r < batch; ++r) reference();
    });
    pairs.add(s, t);
  }
  pairs.report(name, batch);
  state.counters["allocs_per_call"] =
      static_cast<double>(subject_allocations) /
      (static_cast<double>(state.iterations()) * static_cast<double>(batch));
}

}  // namespace bench
