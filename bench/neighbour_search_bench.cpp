// subs::NeighbourSearch on 10^6 data.
//
// Spread uniformly over a 100 x 100 x 100 cube, with an isotropic radius that holds about 50
// data, for a fixed set of locations, against nanoflann's k-d tree on the same 64-bit coordinates
// and locations in the same run (when the header is found at build time):
//   NeighbourFindVersusKdTree   find() against the tree's radius search with sorted results;
//                               allocs_per_call counts find()'s allocations once warmed up
//   NeighbourSetupVersusKdTree  building the search against building the tree;
//   NeighbourNearestVersusKdTree  find() of the nearest 16 with an unlimited radius against the
//                               tree's search for the nearest 16 (sorted, as nanoflann's is).
// Before timing, both must find the same data.
//
// In 1000 tight clusters, with and without one datum far away from all of them:
//   NeighbourFindWithOutlier    find() on the data with the outlier against find() on the same
//                               data without it, at the same locations (vs_without_outlier);
//                               both must find the same data first. Argument 0: a radius that
//                               holds about 65 data; 1: the nearest 16, unlimited radius.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "api/neighbour_search.h"
#include "bench/paired.h"

#ifdef KOLBIX_BENCH_NANOFLANN
#include <nanoflann.hpp>
#endif

namespace {

double uniform(std::mt19937_64& g, double low, double high) {
  return low + (high - low) * static_cast<double>(g() >> 11) * 0x1.0p-53;
}

#ifdef KOLBIX_BENCH_NANOFLANN

constexpr int data_count = 1000000;
constexpr int location_count = 2000;
// A ball of radius r holds 4/3 pi r^3 data at a density of one per unit cell.
const double radius = std::cbrt(50.0 * 3.0 / (4.0 * 3.14159265358979));

struct Scene {
  std::vector<double> x, y, z;
  std::vector<subs::Point> locations;
};

const Scene& scene() {
  static const Scene s = [] {
    Scene s;
    std::mt19937_64 g(17);
    for (int n = 0; n < data_count; ++n) {
      s.x.push_back(uniform(g, 0.0, 100.0));
      s.y.push_back(uniform(g, 0.0, 100.0));
      s.z.push_back(uniform(g, 0.0, 100.0));
    }
    for (int l = 0; l < location_count; ++l)
      s.locations.push_back(
          {uniform(g, 0.0, 100.0), uniform(g, 0.0, 100.0), uniform(g, 0.0, 100.0)});
    return s;
  }();
  return s;
}

subs::SearchEllipsoid ellipsoid() {
  subs::SearchEllipsoid e;
  e.radius = radius;
  return e;
}

struct Cloud {
  const Scene& s;
  std::size_t kdtree_get_point_count() const { return s.x.size(); }
  double kdtree_get_pt(std::size_t i, std::size_t dim) const {
    return dim == 0 ? s.x[i] : dim == 1 ? s.y[i] : s.z[i];
  }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using Tree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, 3>;

void NeighbourFindVersusKdTree(benchmark::State& state) {
  const Scene& s = scene();
  const subs::NeighbourSearch search(s.x, s.y, s.z, ellipsoid());
  const Cloud cloud{s};
  const Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  std::vector<std::pair<std::uint32_t, double>> matches;
  matches.reserve(1024);
  nanoflann::SearchParams sorted;
  sorted.sorted = true;
  const double radius_squared = radius * radius;
  auto kd_search = [&](int l) {
    const double q[3] = {s.locations[l].x, s.locations[l].y, s.locations[l].z};
    return tree.radiusSearch(q, radius_squared, matches, sorted);
  };
  subs::NeighbourResult result;
  // The tree's test is strict and in 64 bits, the search's in 32: the totals agree to a few in a
  // million, and the first found of each location is the same datum.
  std::int64_t ours = 0, theirs = 0, same_nearest = 0;
  for (int l = 0; l < location_count; ++l) {
    search.find(s.locations[l], -1, result);
    ours += static_cast<std::int64_t>(result.size());
    theirs += static_cast<std::int64_t>(kd_search(l));
    if (result.size() > 0 && !matches.empty() && result.indices[0] == matches[0].first) {
      ++same_nearest;
    }
  }
  if (std::abs(ours - theirs) > ours / 10000 + 1 || same_nearest < location_count - 2) {
    state.SkipWithError("the search and the k-d tree disagree");
    return;
  }
  bench::run_pairs(
      state, "vs_kdtree", location_count,
      [&, l = 0]() mutable {
        search.find(s.locations[l], -1, result);
        benchmark::DoNotOptimize(result.indices.data());
        l = l + 1 == location_count ? 0 : l + 1;
      },
      [&, l = 0]() mutable {
        benchmark::DoNotOptimize(kd_search(l));
        l = l + 1 == location_count ? 0 : l + 1;
      });
  state.counters["found_per_location"] = static_cast<double>(ours) / location_count;
}
BENCHMARK(NeighbourFindVersusKdTree)->UseManualTime()->Unit(benchmark::kMicrosecond);

void NeighbourSetupVersusKdTree(benchmark::State& state) {
  const Scene& s = scene();
  const Cloud cloud{s};
  bench::Pairs pairs(state);
  for (auto _ : state) {
    std::unique_ptr<subs::NeighbourSearch> search;
    std::unique_ptr<Tree> tree;
    const double ours = bench::seconds_of(
        [&] { search = std::make_unique<subs::NeighbourSearch>(s.x, s.y, s.z, ellipsoid()); });
    const double theirs = bench::seconds_of([&] {
      tree = std::make_unique<Tree>(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    });
    benchmark::DoNotOptimize(search.get());
    benchmark::DoNotOptimize(tree.get());
    pairs.add(ours, theirs);
  }
  pairs.report("vs_kdtree", 1.0);
}
BENCHMARK(NeighbourSetupVersusKdTree)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void NeighbourNearestVersusKdTree(benchmark::State& state) {
  constexpr int nearest = 16;
  const Scene& s = scene();
  subs::SearchEllipsoid e;
  e.radius = std::numeric_limits<double>::infinity();
  const subs::NeighbourSearch search(s.x, s.y, s.z, e);
  const Cloud cloud{s};
  const Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));
  std::uint32_t indices[nearest];
  double distances[nearest];
  auto kd_search = [&](int l) {
    const double q[3] = {s.locations[l].x, s.locations[l].y, s.locations[l].z};
    return tree.knnSearch(q, nearest, indices, distances);
  };
  subs::NeighbourResult result;
  // The tree ranks by 64-bit distances, the search by 32-bit ones with ties by index: the same
  // data at nearly every location.
  int same = 0;
  for (int l = 0; l < location_count; ++l) {
    search.find(s.locations[l], nearest, result);
    kd_search(l);
    same += std::is_permutation(result.indices.begin(), result.indices.end(), indices) &&
            result.size() == nearest;
  }
  if (same < location_count - 2) {
    state.SkipWithError("the search and the k-d tree disagree");
    return;
  }
  bench::run_pairs(
      state, "vs_kdtree", location_count,
      [&, l = 0]() mutable {
        search.find(s.locations[l], nearest, result);
        benchmark::DoNotOptimize(result.indices.data());
        l = l + 1 == location_count ? 0 : l + 1;
      },
      [&, l = 0]() mutable {
        benchmark::DoNotOptimize(kd_search(l));
        l = l + 1 == location_count ? 0 : l + 1;
      });
}
BENCHMARK(NeighbourNearestVersusKdTree)->UseManualTime()->Unit(benchmark::kMicrosecond);

#endif  // KOLBIX_BENCH_NANOFLANN

// 1000 clusters of 1000 data each, uniform in cubes of side 2 whose centres are spread over a
// 100 x 100 x 100 cube; the radius holds about 65 data of a cluster. The outlier lies 10^9 away.
struct ClusteredScene {
  std::vector<double> x, y, z;
  std::vector<subs::Point> locations;  // at data, so that every search meets a cluster
};

const ClusteredScene& clustered_scene() {
  static const ClusteredScene s = [] {
    ClusteredScene s;
    std::mt19937_64 g(23);
    for (int c = 0; c < 1000; ++c) {
      const double cx = uniform(g, 0.0, 100.0), cy = uniform(g, 0.0, 100.0),
                   cz = uniform(g, 0.0, 100.0);
      for (int n = 0; n < 1000; ++n) {
        s.x.push_back(cx + uniform(g, -1.0, 1.0));
        s.y.push_back(cy + uniform(g, -1.0, 1.0));
        s.z.push_back(cz + uniform(g, -1.0, 1.0));
      }
    }
    for (int l = 0; l < 200; ++l) {
      const auto n = static_cast<std::size_t>(g() % s.x.size());
      s.locations.push_back({s.x[n], s.y[n], s.z[n]});
    }
    return s;
  }();
  return s;
}

void NeighbourFindWithOutlier(benchmark::State& state) {
  const ClusteredScene& s = clustered_scene();
  const bool unlimited = state.range(0) == 1;
  subs::SearchEllipsoid e;
  e.radius = unlimited ? std::numeric_limits<double>::infinity() : 0.5;
  const std::int64_t max_count = unlimited ? 16 : -1;
  const subs::NeighbourSearch without(s.x, s.y, s.z, e);
  std::vector<double> x = s.x, y = s.y, z = s.z;
  x.push_back(1.0e9);
  y.push_back(-1.0e9);
  z.push_back(1.0e9);
  const subs::NeighbourSearch with(x, y, z, e);
  const auto count = static_cast<int>(s.locations.size());
  subs::NeighbourResult a, b;
  std::int64_t found = 0;
  for (const auto& at : s.locations) {
    with.find(at, max_count, a);
    without.find(at, max_count, b);
    if (a.indices != b.indices || a.squared_distances != b.squared_distances) {
      state.SkipWithError("the searches with and without the outlier disagree");
      return;
    }
    found += static_cast<std::int64_t>(a.size());
  }
  bench::run_pairs(
      state, "vs_without_outlier", count,
      [&, l = 0]() mutable {
        with.find(s.locations[l], max_count, a);
        benchmark::DoNotOptimize(a.indices.data());
        l = l + 1 == count ? 0 : l + 1;
      },
      [&, l = 0]() mutable {
        without.find(s.locations[l], max_count, b);
        benchmark::DoNotOptimize(b.indices.data());
        l = l + 1 == count ? 0 : l + 1;
      });
  state.counters["found_per_location"] = static_cast<double>(found) / count;
}
BENCHMARK(NeighbourFindWithOutlier)
    ->ArgName("unlimited")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
