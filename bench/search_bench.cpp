// SRCHSUPR over 200 locations against a scan of every datum with the same radius test and sort,
// on the same data in the same run. The reported time is the super block search's; the counter
// vs_scan is its time over the scan's, so below 1 means faster. The iteration count is fixed
// because every iteration also pays for the much slower scan.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "subs/cova/cova.h"
#include "subs/dist/dist.h"

namespace {

float uniform(std::mt19937& g, float low, float high) {
  return low + (high - low) * static_cast<float>(g() >> 8) * 0x1.0p-24f;
}

struct Scene {
  std::vector<float> x, y, z, values, keys;
  std::vector<int> cumulative, ox, oy, oz;
  std::vector<float> lx, ly, lz;
  std::vector<double> matrix = std::vector<double>(9);
  int nx = 0, ny = 0, nz = 0, offset_count = 0;
  float sox = 0, ssx = 0, soy = 0, ssy = 0, soz = 0, ssz = 0;
  float radius_squared = 0;
};

// 100 x 100 x 10 nodes of size 1, data spread uniformly, a rotated anisotropic ellipsoid.
Scene make_scene(int data_count, int max_blocks, float radius) {
  Scene s;
  std::mt19937 g(17);
  for (int n = 0; n < data_count; ++n) {
    s.x.push_back(uniform(g, 0.0f, 100.0f));
    s.y.push_back(uniform(g, 0.0f, 100.0f));
    s.z.push_back(uniform(g, 0.0f, 10.0f));
    s.values.push_back(static_cast<float>(n));
  }
  s.keys.resize(data_count);
  s.cumulative.resize(max_blocks * max_blocks * max_blocks);
  const int nxy = 100, nzz = 10, extra = 0;
  const float origin = 0.5f, spacing = 1.0f;
  subs::SETSUPR(nxy, origin, spacing, nxy, origin, spacing, nzz, origin, spacing, data_count,
                s.x.data(), s.y.data(), s.z.data(), s.values.data(), s.keys.data(), extra, nullptr,
                nullptr, nullptr, max_blocks, max_blocks, max_blocks, s.cumulative.data(), s.nx,
                s.sox, s.ssx, s.ny, s.soy, s.ssy, s.nz, s.soz, s.ssz);
  const float ang1 = 60.0f, ang2 = 10.0f, ang3 = 0.0f, anis1 = 0.5f, anis2 = 0.3f;
  const int one = 1;
  subs::SETROT(ang1, ang2, ang3, anis1, anis2, one, one, s.matrix.data());
  s.radius_squared = radius * radius;
  const int capacity = (2 * s.nx - 1) * (2 * s.ny - 1) * (2 * s.nz - 1);
  s.ox.resize(capacity);
  s.oy.resize(capacity);
  s.oz.resize(capacity);
  subs::PICKSUP(s.nx, s.ssx, s.ny, s.ssy, s.nz, s.ssz, one, one, s.matrix.data(), s.radius_squared,
                s.offset_count, s.ox.data(), s.oy.data(), s.oz.data());
  for (int l = 0; l < 200; ++l) {
    s.lx.push_back(uniform(g, 0.0f, 100.0f));
    s.ly.push_back(uniform(g, 0.0f, 100.0f));
    s.lz.push_back(uniform(g, 0.0f, 10.0f));
  }
  return s;
}

std::int64_t search_pass(const Scene& s, std::vector<float>& distances,
                         std::vector<float>& indices) {
  std::int64_t total = 0;
  const int one = 1, per_octant = 0;
  const int data_count = static_cast<int>(s.x.size());
  int found = 0, octants = 0;
  for (size_t l = 0; l < s.lx.size(); ++l) {
    subs::SRCHSUPR(s.lx[l], s.ly[l], s.lz[l], s.radius_squared, one, one, s.matrix.data(),
                   s.offset_count, s.ox.data(), s.oy.data(), s.oz.data(), per_octant, data_count,
                   s.x.data(), s.y.data(), s.z.data(), distances.data(), s.cumulative.data(), s.nx,
                   s.sox, s.ssx, s.ny, s.soy, s.ssy, s.nz, s.soz, s.ssz, found, indices.data(),
                   octants);
    total += found;
  }
  return total;
}

// The reference: test every datum, then sort the found ones the same way.
std::int64_t scan_pass(const Scene& s, std::vector<float>& distances, std::vector<float>& indices) {
  std::int64_t total = 0;
  const int one = 1;
  const int data_count = static_cast<int>(s.x.size());
  for (size_t l = 0; l < s.lx.size(); ++l) {
    int found = 0;
    for (int n = 0; n < data_count; ++n) {
      const float d = static_cast<float>(subs::SQDIST(s.lx[l], s.ly[l], s.lz[l], s.x[n], s.y[n],
                                                      s.z[n], one, one, s.matrix.data()));
      if (d <= s.radius_squared) {
        indices[found] = static_cast<float>(n + 1);
        distances[found] = d;
        ++found;
      }
    }
    subs::SORTEM(one, found, distances.data(), one, indices.data(), nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr);
    total += found;
  }
  return total;
}

void BM_SuperBlockSearchVersusScan(benchmark::State& state) {
  const Scene s = make_scene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                             static_cast<float>(state.range(2)));
  std::vector<float> distances(s.x.size()), indices(s.x.size());
  double search_seconds = 0.0, scan_seconds = 0.0;
  std::int64_t found = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    found = search_pass(s, distances, indices);
    const auto t1 = std::chrono::steady_clock::now();
    const std::int64_t reference = scan_pass(s, distances, indices);
    const auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(reference);
    if (reference != found) state.SkipWithError("search and scan disagree");
    const double search = std::chrono::duration<double>(t1 - t0).count();
    search_seconds += search;
    scan_seconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(search);
  }
  state.counters["vs_scan"] = search_seconds / scan_seconds;
  state.counters["found_per_location"] =
      static_cast<double>(found) / static_cast<double>(s.lx.size());
  state.counters["template"] = s.offset_count;
}

// data count, largest number of super blocks per axis, search radius
BENCHMARK(BM_SuperBlockSearchVersusScan)
    ->Args({2000, 10, 10})
    ->Args({20000, 20, 10})
    ->Args({20000, 40, 5})
    ->Args({100000, 50, 5})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
