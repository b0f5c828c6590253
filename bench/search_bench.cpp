// The super block search on 10^6 data spread uniformly over a 100 x 100 x 100 grid, with an
// isotropic radius that holds about 50 data, for a fixed set of search locations. Two references
// on the same data and locations in the same run:
//   vs_scan     a scan of every datum with SQDIST and the same radius test and sort (per location);
//   vs_kdtree   nanoflann's k-d tree radius search with sorted results, when the header is found
//               at build time (the tree is built before timing, as the super blocks are).
// The argument is the number of super blocks per axis, the caller's one tuning choice. Before
// timing, the search and the scan must find the same data at the same distances.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "bench/paired.h"
#include "subs/cova/cova.h"
#include "subs/dist/dist.h"

#ifdef KOLBIX_BENCH_NANOFLANN
#include <nanoflann.hpp>
#endif

namespace {

constexpr int data_count = 1000000;
constexpr int location_count = 2000;
constexpr int nodes = 100;  // per axis, spacing 1 from 0.5
// A ball of radius r holds 4/3 pi r^3 data at a density of one per unit cell.
const float radius = static_cast<float>(std::cbrt(50.0 * 3.0 / (4.0 * 3.14159265358979)));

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
  mutable std::vector<float> distances, indices;  // the search's work arrays
};

Scene make_scene(int blocks_per_axis) {
  Scene s;
  std::mt19937 g(17);
  for (int n = 0; n < data_count; ++n) {
    s.x.push_back(uniform(g, 0.0f, 100.0f));
    s.y.push_back(uniform(g, 0.0f, 100.0f));
    s.z.push_back(uniform(g, 0.0f, 100.0f));
    s.values.push_back(static_cast<float>(n));
  }
  s.keys.resize(data_count);
  s.cumulative.resize(static_cast<std::size_t>(blocks_per_axis) * blocks_per_axis *
                      blocks_per_axis);
  const int extra = 0, count = data_count;
  const float origin = 0.5f, spacing = 1.0f;
  subs::SETSUPR(nodes, origin, spacing, nodes, origin, spacing, nodes, origin, spacing, count,
                s.x.data(), s.y.data(), s.z.data(), s.values.data(), s.keys.data(), extra, nullptr,
                nullptr, nullptr, blocks_per_axis, blocks_per_axis, blocks_per_axis,
                s.cumulative.data(), s.nx, s.sox, s.ssx, s.ny, s.soy, s.ssy, s.nz, s.soz, s.ssz);
  // Azimuth 90 with no dip or rotation and ratios 1 is the identity matrix exactly.
  const float ang1 = 90.0f, ang2 = 0.0f, ang3 = 0.0f, anis1 = 1.0f, anis2 = 1.0f;
  const int one = 1;
  subs::SETROT(ang1, ang2, ang3, anis1, anis2, one, one, s.matrix.data());
  s.radius_squared = radius * radius;
  const int capacity = (2 * s.nx - 1) * (2 * s.ny - 1) * (2 * s.nz - 1);
  s.ox.resize(capacity);
  s.oy.resize(capacity);
  s.oz.resize(capacity);
  subs::PICKSUP(s.nx, s.ssx, s.ny, s.ssy, s.nz, s.ssz, one, one, s.matrix.data(), s.radius_squared,
                s.offset_count, s.ox.data(), s.oy.data(), s.oz.data());
  for (int l = 0; l < location_count; ++l) {
    s.lx.push_back(uniform(g, 0.0f, 100.0f));
    s.ly.push_back(uniform(g, 0.0f, 100.0f));
    s.lz.push_back(uniform(g, 0.0f, 100.0f));
  }
  s.distances.resize(data_count);
  s.indices.resize(data_count);
  return s;
}

// The super block search at location l; returns the number found.
int search(const Scene& s, int l) {
  const int one = 1, per_octant = 0, count = data_count;
  int found = 0, octants = 0;
  subs::SRCHSUPR(s.lx[l], s.ly[l], s.lz[l], s.radius_squared, one, one, s.matrix.data(),
                 s.offset_count, s.ox.data(), s.oy.data(), s.oz.data(), per_octant, count,
                 s.x.data(), s.y.data(), s.z.data(), s.distances.data(), s.cumulative.data(), s.nx,
                 s.sox, s.ssx, s.ny, s.soy, s.ssy, s.nz, s.soz, s.ssz, found, s.indices.data(),
                 octants);
  return found;
}

// The reference: test every datum, then sort the found ones the same way.
int scan(const Scene& s, int l, std::vector<float>& distances, std::vector<float>& indices) {
  const int one = 1;
  int found = 0;
  for (int n = 0; n < data_count; ++n) {
    const float d = static_cast<float>(
        subs::SQDIST(s.lx[l], s.ly[l], s.lz[l], s.x[n], s.y[n], s.z[n], one, one, s.matrix.data()));
    if (d <= s.radius_squared) {
      indices[found] = static_cast<float>(n + 1);
      distances[found] = d;
      ++found;
    }
  }
  subs::SORTEM(one, found, distances.data(), one, indices.data(), nullptr, nullptr, nullptr,
               nullptr, nullptr, nullptr);
  return found;
}

// Found data as (distance, position) pairs in a canonical order: equal distances may come out of
// the two sorts in different orders.
std::vector<std::pair<float, float>> canonical(const float* d, const float* i, int n) {
  std::vector<std::pair<float, float>> v;
  for (int k = 0; k < n; ++k) v.emplace_back(d[k], i[k]);
  std::sort(v.begin(), v.end());
  return v;
}

void SuperBlockSearchVersusScan(benchmark::State& state) {
  const Scene s = make_scene(static_cast<int>(state.range(0)));
  std::vector<float> distances(data_count), indices(data_count);
  // The scan costs a million distances per location: it is timed on a few locations only, and
  // the figure compares the time per location.
  constexpr int scanned = 10;
  std::int64_t found = 0;
  for (int l = 0; l < scanned; ++l) {
    const int a = search(s, l), b = scan(s, l, distances, indices);
    if (canonical(s.distances.data(), s.indices.data(), a) !=
        canonical(distances.data(), indices.data(), b)) {
      state.SkipWithError("the search and the scan disagree");
      return;
    }
  }
  bench::Pairs pairs(state);
  for (auto _ : state) {
    found = 0;
    const double ours = bench::seconds_of([&] {
      for (int l = 0; l < location_count; ++l) found += search(s, l);
    });
    const double theirs = bench::seconds_of([&] {
      for (int l = 0; l < scanned; ++l) benchmark::DoNotOptimize(scan(s, l, distances, indices));
    });
    pairs.add(ours / location_count, theirs / scanned);
  }
  pairs.report("vs_scan", 1.0);
  state.counters["found_per_location"] = static_cast<double>(found) / location_count;
  state.counters["template"] = s.offset_count;
}
BENCHMARK(SuperBlockSearchVersusScan)
    ->ArgName("blocks")
    ->Arg(50)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

#ifdef KOLBIX_BENCH_NANOFLANN
struct Cloud {
  const Scene& s;
  std::size_t kdtree_get_point_count() const { return s.x.size(); }
  float kdtree_get_pt(std::size_t i, std::size_t dim) const {
    return dim == 0 ? s.x[i] : dim == 1 ? s.y[i] : s.z[i];
  }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using Tree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;

void SuperBlockSearchVersusKdTree(benchmark::State& state) {
  const Scene s = make_scene(static_cast<int>(state.range(0)));
  const Cloud cloud{s};
  Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  std::vector<std::pair<std::uint32_t, float>> matches;
  matches.reserve(1024);
  nanoflann::SearchParams sorted;
  sorted.sorted = true;
  auto kd_search = [&](int l) {
    const float q[3] = {s.lx[l], s.ly[l], s.lz[l]};
    return static_cast<int>(tree.radiusSearch(q, s.radius_squared, matches, sorted));
  };
  // Both find the same data, up to data at the very radius (the tree's test is strict and in
  // float): the totals agree to a few in a million.
  std::int64_t ours_found = 0, theirs_found = 0;
  for (int l = 0; l < location_count; ++l) {
    ours_found += search(s, l);
    theirs_found += kd_search(l);
  }
  if (std::abs(ours_found - theirs_found) > ours_found / 10000 + 1) {
    state.SkipWithError("the search and the k-d tree disagree");
    return;
  }
  bench::run_pairs(
      state, "vs_kdtree", location_count,
      [&, l = 0]() mutable {
        benchmark::DoNotOptimize(search(s, l));
        l = l + 1 == location_count ? 0 : l + 1;
      },
      [&, l = 0]() mutable {
        benchmark::DoNotOptimize(kd_search(l));
        l = l + 1 == location_count ? 0 : l + 1;
      });
  state.counters["found_per_location"] = static_cast<double>(ours_found) / location_count;
}
BENCHMARK(SuperBlockSearchVersusKdTree)
    ->ArgName("blocks")
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
