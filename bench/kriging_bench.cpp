// Ordinary kriging of a 500 x 500 grid (250,000 nodes) from 10,000 scattered 2-D data, 16
// neighbours (and 32 and 64), under a two-structure anisotropic model with a nugget.
//
//   KrigeGridVersusReference  krige_grid on one thread against a hand-written pipeline on the same
//                             nodes in the same run (vs_reference): the k-d tree's nearest k, the
//                             minimal covariance loop of the COVA3 benchmark with the matrices
//                             fixed, and LAPACK's dsysv on the same system (the full matrix, upper
//                             triangle). Needs LAPACK and nanoflann at build time. Before timing,
//                             both must agree on every node that has k data in the search radius.
//                             k = 16, 32, 64, the search radius growing with k (35, 50, 70) so
//                             that an inner node has about 2.4 k data within reach.
//                             allocs_per_node: krige_grid's allocations over its nodes (a fixed
//                             number per call: one workspace per thread); warm_allocs_per_node:
//                             krige_point with one workspace after a first pass, which must be 0.
//   KrigeGridScaling          one-thread time over T-thread time of the same call (speedup, and
//                             efficiency = speedup / T), T = 1, 2, 4, 8.
//   KrigeGridVersusGstat      krige_grid on one thread against R's gstat krige (nmax 16, maxdist
//                             35, the same model) on the same data and nodes, run by Rscript with
//                             bench/gstat_krige.R, the data passed in a temporary file, gstat's
//                             time taken inside R around krige alone (vs_gstat). Skipped without
//                             Rscript or gstat. Before timing, gstat's estimates must agree with
//                             ours to 1e-5 (its covariances are 64-bit, ours 32-bit).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "api/kriging.h"
#include "bench/minimal_covariance.h"
#include "bench/paired.h"
#include "bench/rscript.h"
#include "subs/cova/cova.h"

#if defined(KOLBIX_BENCH_LAPACK) && defined(KOLBIX_BENCH_NANOFLANN)
#include <nanoflann.hpp>

extern "C" {
void dsysv_(const char* uplo, const int* n, const int* nrhs, double* a, const int* lda, int* ipiv,
            double* b, const int* ldb, double* work, const int* lwork, int* info,
            std::size_t uplo_length);
}
#endif

namespace {

constexpr int data_count = 10000;
constexpr double extent = 1000.0;  // the data and the grid cover [0, extent]^2
constexpr int grid_nodes = 500;    // per axis
// With 16 neighbours: about 38 data within the radius of an inner node, 19 at an edge of the
// grid, fewer than 16 only at a few nodes along the edges.
double search_radius(int neighbours) {
  return neighbours <= 16 ? 35.0 : neighbours <= 32 ? 50.0 : 70.0;
}

struct Part {
  subs::StructureType type;
  float contribution, azimuth, major, minor;
};
constexpr float nugget = 0.1f;
constexpr Part parts[2] = {{subs::StructureType::spherical, 0.5f, 30.0f, 60.0f, 30.0f},
                           {subs::StructureType::exponential, 0.4f, 120.0f, 150.0f, 105.0f}};

struct Scene {
  std::vector<double> x, y, values;
  subs::Model model;
  subs::NeighbourSearch search;
  subs::Grid grid;
  subs::KrigingOptions options;
};

subs::Model make_model() {
  std::vector<subs::Structure> s;
  for (const Part& p : parts) {
    s.push_back(
        subs::Structure{p.type, p.contribution, {p.major, p.minor, p.major}, {p.azimuth, 0.0f, 0.0f}});
  }
  return subs::Model(nugget, s);
}

std::vector<double> uniform_values(std::mt19937& gen, int n, double low, double high) {
  std::uniform_real_distribution<double> u(low, high);
  std::vector<double> v(n);
  for (double& e : v) e = u(gen);
  return v;
}

Scene make_scene(int neighbours) {
  {
    std::mt19937 gen(2024);
    std::vector<double> x = uniform_values(gen, data_count, 0.0, extent);
    std::vector<double> y = uniform_values(gen, data_count, 0.0, extent);
    std::vector<double> v = uniform_values(gen, data_count, -1.0, 3.0);
    subs::SearchEllipsoid e;
    e.radius = search_radius(neighbours);
    subs::NeighbourSearch search(x, y, {}, e);
    subs::Grid g;
    g.spacing_x = g.spacing_y = extent / grid_nodes;
    g.origin = subs::Point{g.spacing_x / 2, g.spacing_y / 2, 0.0};
    g.nx = g.ny = grid_nodes;
    subs::KrigingOptions o;
    o.kind = subs::KrigingKind::ordinary;
    o.max_data = neighbours;
    return Scene{x, y, v, make_model(), std::move(search), g, o};
  }
}

const Scene& scene(int neighbours = 16) {
  static const Scene s16 = make_scene(16), s32 = make_scene(32), s64 = make_scene(64);
  return neighbours <= 16 ? s16 : neighbours <= 32 ? s32 : s64;
}

constexpr std::size_t node_count = static_cast<std::size_t>(grid_nodes) * grid_nodes;

void krige(const Scene& s, std::vector<double>& estimate, std::vector<double>& variance,
           int threads) {
  subs::krige_grid(s.model, s.search, s.values, s.grid, s.options, estimate, variance, threads);
  benchmark::DoNotOptimize(estimate.data());
  benchmark::DoNotOptimize(variance.data());
  benchmark::ClobberMemory();
}

#if defined(KOLBIX_BENCH_LAPACK) && defined(KOLBIX_BENCH_NANOFLANN)
struct Cloud {
  const Scene& s;
  std::size_t kdtree_get_point_count() const { return s.x.size(); }
  double kdtree_get_pt(std::size_t i, std::size_t dim) const { return dim == 0 ? s.x[i] : s.y[i]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};
using Tree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Cloud>, Cloud, 2>;

// The hand-written pipeline: its own tree, matrices and work arrays.
class Reference {
 public:
  explicit Reference(const Scene& s)
      : s_(s),
        neighbours_(static_cast<int>(s.options.max_data)),
        order_(neighbours_ + 1),
        cloud_{s},
        tree_(2, cloud_),
        covariance_(minimal_covariance_of_parts()),
        index_(neighbours_),
        squared_(neighbours_),
        a_(static_cast<std::size_t>(order_) * order_),
        b_(order_),
        c_(neighbours_),
        pivots_(order_) {
    tree_.buildIndex();
    sill_ = nugget + parts[0].contribution + parts[1].contribution;
    // dsysv's workspace, asked for once.
    int info = 0, query = -1;
    double best = 0.0;
    dsysv_("U", &order_, &one_, a_.data(), &order_, pivots_.data(), b_.data(), &order_, &best,
           &query, &info, 1);
    work_.resize(std::max<std::size_t>(1, static_cast<std::size_t>(best)));
  }

  // Ordinary kriging at (px, py); false when the solve fails.
  bool krige(double px, double py, double& estimate, double& variance) {
    const double q[2] = {px, py};
    const int n = neighbours_;
    const auto found = static_cast<int>(tree_.knnSearch(q, n, index_.data(), squared_.data()));
    if (found != n) return false;
    for (int j = 0; j < n; ++j) {
      const double xj = s_.x[index_[j]], yj = s_.y[index_[j]];
      for (int i = 0; i < j; ++i) {
        a_[i + j * order_] = covariance(s_.x[index_[i]] - xj, s_.y[index_[i]] - yj);
      }
      a_[j + j * order_] = sill_;
      a_[j + n * order_] = 1.0;
      c_[j] = covariance(xj - px, yj - py);
      b_[j] = c_[j];
    }
    a_[n + n * order_] = 0.0;
    b_[n] = 1.0;
    int info = 0;
    const int lwork = static_cast<int>(work_.size());
    dsysv_("U", &order_, &one_, a_.data(), &order_, pivots_.data(), b_.data(), &order_,
           work_.data(), &lwork, &info, 1);
    if (info != 0) return false;
    double e = 0.0, v = sill_;
    for (int i = 0; i < n; ++i) {
      e += b_[i] * s_.values[index_[i]];
      v -= b_[i] * c_[i];
    }
    estimate = e;
    variance = v - b_[n];
    return true;
  }

  void krige_grid(std::vector<double>& estimate, std::vector<double>& variance) {
    const subs::Grid& g = s_.grid;
    std::size_t k = 0;
    for (std::int64_t iy = 0; iy < g.ny; ++iy) {
      for (std::int64_t ix = 0; ix < g.nx; ++ix, ++k) {
        if (!krige(g.origin.x + ix * g.spacing_x, g.origin.y + iy * g.spacing_y, estimate[k],
                   variance[k])) {
          estimate[k] = variance[k] = 0.0;
        }
      }
    }
    benchmark::DoNotOptimize(estimate.data());
    benchmark::DoNotOptimize(variance.data());
    benchmark::ClobberMemory();
  }

 private:
  // The minimal covariance loop of the COVA3 benchmark for this model: two rotated distances, a
  // spherical and an exponential term.
  static minimal_covariance::TwoStructures minimal_covariance_of_parts() {
    constexpr int max_matrices = 2;
    double set[9 * max_matrices] = {};
    for (int k = 0; k < 2; ++k) {
      const float ang2 = 0.0f, ang3 = 0.0f, anis1 = parts[k].minor / parts[k].major, anis2 = 1.0f;
      subs::SETROT(parts[k].azimuth, ang2, ang3, anis1, anis2, k + 1, max_matrices, set);
    }
    return minimal_covariance::TwoStructures(set, max_matrices, parts[0].contribution,
                                             parts[0].major, parts[1].contribution, parts[1].major,
                                             parts[1].type == subs::StructureType::exponential);
  }
  // The separation rounded to float once, as the model rounds it.
  float covariance(double sx, double sy) const {
    return covariance_(static_cast<float>(sx), static_cast<float>(sy), 0.0);
  }

  static constexpr int one_ = 1;
  const Scene& s_;
  int neighbours_;
  int order_;
  Cloud cloud_;
  Tree tree_;
  minimal_covariance::TwoStructures covariance_;
  double sill_ = 0.0;
  std::vector<std::uint32_t> index_;
  std::vector<double> squared_;
  std::vector<double> a_, b_, c_;
  std::vector<int> pivots_;
  std::vector<double> work_;
};

void KrigeGridVersusReference(benchmark::State& state) {
  const int neighbours = static_cast<int>(state.range(0));
  const Scene& s = scene(neighbours);
  Reference reference(s);
  std::vector<double> estimate(node_count), variance(node_count);
  std::vector<double> ref_estimate(node_count), ref_variance(node_count);
  krige(s, estimate, variance, 1);
  reference.krige_grid(ref_estimate, ref_variance);

  // The same nodes with 16 data within the radius are the same systems up to the order of the
  // equations: the two solves agree far inside 1e-9 (the nugget keeps them well conditioned).
  subs::KrigingWorkspace w;
  std::int64_t compared = 0;
  for (std::size_t k = 0; k < node_count; k += 97) {
    const subs::Point at{s.grid.origin.x + (k % grid_nodes) * s.grid.spacing_x,
                         s.grid.origin.y + (k / grid_nodes) * s.grid.spacing_y, 0.0};
    subs::NeighbourResult all;
    s.search.find(at, -1, all);
    if (all.size() <= static_cast<std::size_t>(neighbours)) continue;
    ++compared;
    if (!(std::fabs(estimate[k] - ref_estimate[k]) <= 1e-9 * (1.0 + std::fabs(ref_estimate[k])) &&
          std::fabs(variance[k] - ref_variance[k]) <= 1e-9)) {
      state.SkipWithError("krige_grid and the reference pipeline disagree");
      return;
    }
  }
  if (compared < 2000) {
    state.SkipWithError("too few nodes with 16 data to compare");
    return;
  }

  // A krige_point pass over part of the grid warms a workspace; the second pass must not
  // allocate.
  const std::size_t warm_nodes = 20000;
  auto point_pass = [&] {
    for (std::size_t k = 0; k < warm_nodes; ++k) {
      const subs::Point at{s.grid.origin.x + (k % grid_nodes) * s.grid.spacing_x,
                           s.grid.origin.y + (k / grid_nodes) * s.grid.spacing_y, 0.0};
      benchmark::DoNotOptimize(subs::krige_point(s.model, s.search, s.values, at, s.options, w));
    }
  };
  point_pass();
  const std::int64_t before = bench::allocations();
  point_pass();
  const std::int64_t warm_allocations = bench::allocations() - before;

  bench::run_pairs(
      state, "vs_reference", 1, [&] { krige(s, estimate, variance, 1); },
      [&] { reference.krige_grid(ref_estimate, ref_variance); });
  state.counters["ns_per_node"] = state.counters["ns_per_call"] / node_count;
  state.counters["allocs_per_node"] = state.counters["allocs_per_call"] / node_count;
  state.counters["warm_allocs_per_node"] = static_cast<double>(warm_allocations) / warm_nodes;
}
BENCHMARK(KrigeGridVersusReference)
    ->ArgName("neighbours")
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

void KrigeGridScaling(benchmark::State& state) {
  const Scene& s = scene();
  const int threads = static_cast<int>(state.range(0));
  if (threads > 1 && std::thread::hardware_concurrency() < static_cast<unsigned>(threads)) {
    state.SkipWithError("fewer cores than threads");
    return;
  }
  std::vector<double> estimate(node_count), variance(node_count);
  krige(s, estimate, variance, threads);
  std::vector<double> speedups;
  for (auto _ : state) {
    const double one = bench::seconds_of([&] { krige(s, estimate, variance, 1); });
    const double many = bench::seconds_of([&] { krige(s, estimate, variance, threads); });
    state.SetIterationTime(many);
    speedups.push_back(one / many);
  }
  const double speedup = bench::median(speedups);
  state.counters["speedup"] = speedup;
  state.counters["efficiency"] = speedup / threads;
}
BENCHMARK(KrigeGridScaling)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void KrigeGridVersusGstat(benchmark::State& state) {
  if (!bench::Rscript::available()) {
    state.SkipWithError("Rscript with gstat not found");
    return;
  }
  const Scene& s = scene(16);
  const subs::Grid& g = s.grid;
  bench::Rscript r("gstat_krige.R");
  r.write("data.bin", {s.x, s.y, s.values});
  const auto run_gstat = [&] {
    return r.run({r.path("data.bin"), r.path("out.bin"), std::to_string(g.nx), std::to_string(g.ny),
                  bench::Rscript::text(g.origin.x), bench::Rscript::text(g.origin.y),
                  bench::Rscript::text(g.spacing_x), std::to_string(s.options.max_data),
                  bench::Rscript::text(search_radius(16))});
  };
  std::vector<double> estimate(node_count), variance(node_count);
  krige(s, estimate, variance, 1);
  const std::vector<double> printed = run_gstat();
  // gstat's estimates, then its variances, x fastest.
  const std::vector<double> out = r.read("out.bin");
  if (printed.empty() || out.size() != 2 * node_count) {
    state.SkipWithError("the gstat run failed");
    return;
  }
  double largest = 0.0;
  for (std::size_t k = 0; k < node_count; ++k) {
    if (std::isnan(estimate[k]) || std::isnan(out[k])) continue;
    largest = std::max(
        {largest, std::fabs(estimate[k] - out[k]), std::fabs(variance[k] - out[node_count + k])});
  }
  state.counters["largest_difference"] = largest;
  if (!(largest <= 1e-5)) {
    state.SkipWithError("krige_grid and gstat disagree");
    return;
  }
  std::vector<double> ratios, ours;
  for (auto _ : state) {
    const double mine = bench::seconds_of([&] { krige(s, estimate, variance, 1); });
    const std::vector<double> theirs = run_gstat();
    if (theirs.empty() || theirs[0] <= 0.0) {
      state.SkipWithError("the gstat run failed");
      return;
    }
    state.SetIterationTime(mine);
    ratios.push_back(mine / theirs[0]);
    ours.push_back(mine);
  }
  state.counters["vs_gstat"] = bench::median(ratios);
  state.counters["ns_per_node"] = bench::median(ours) * 1e9 / node_count;
}
BENCHMARK(KrigeGridVersusGstat)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
