// Work split over std::threads, inside the library only: the tasks are numbered, each is run once,
// on whichever thread takes it. Results that must not depend on the thread count are written by
// each task to its own place and combined by the caller in task order.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace subs::detail {

// The threads a call with `threads` (0 = every core) uses for `tasks` tasks.
inline std::int64_t thread_count(int threads, std::int64_t tasks) {
  std::int64_t wanted = threads;
  if (wanted == 0) wanted = std::max(1u, std::thread::hardware_concurrency());
  return std::max<std::int64_t>(1, std::min(wanted, tasks));
}

// Runs task(k, state) for every k in [0, tasks) on thread_count(threads, tasks) threads, the
// calling thread one of them. Each thread makes a state of its own with make() before its first
// task, hands it to every task it runs, and passes it to done(state) when no task is left; done
// runs on that thread, so it must be safe on several at once. The first exception of any thread
// stops the others before their next task and is rethrown here.
template <typename Make, typename Task, typename Done>
void for_each_task(std::int64_t tasks, int threads, Make make, Task task, Done done) {
  const std::int64_t wanted = thread_count(threads, tasks);
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::atomic_flag failure_taken = ATOMIC_FLAG_INIT;
  auto work = [&] {
    try {
      auto state = make();
      while (!failed.load(std::memory_order_relaxed)) {
        const std::int64_t k = next.fetch_add(1, std::memory_order_relaxed);
        if (k >= tasks) break;
        task(k, state);
      }
      done(state);
    } catch (...) {
      if (!failure_taken.test_and_set()) failure = std::current_exception();
      failed.store(true, std::memory_order_relaxed);
    }
  };
  std::vector<std::thread> helpers;
  try {
    helpers.reserve(static_cast<std::size_t>(wanted - 1));
    for (std::int64_t t = 1; t < wanted; ++t) helpers.emplace_back(work);
  } catch (...) {
    // No more threads to be had: those started and this one do the work.
  }
  work();
  for (std::thread& h : helpers) h.join();
  if (failure) std::rethrow_exception(failure);
}

// Runs task(k) for every k in [0, tasks), as above, without a state of each thread's own.
template <typename Task>
void for_each_task(std::int64_t tasks, int threads, Task task) {
  struct None {};
  for_each_task(
      tasks, threads, [] { return None{}; }, [&](std::int64_t k, None&) { task(k); },
      [](None&) {});
}

}  // namespace subs::detail
