// COVA3 against a minimal loop written for one model: per pair and per structure only the
// anisotropic distance (differences, the matrix product, the root) and the structure's term, with
// the matrices, types and parameters fixed in the loop. vs_minimal is COVA3's time over the loop's
// on the same pairs; before timing, both must give the same covariance bit for bit.
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "bench/minimal_covariance.h"
#include "bench/paired.h"
#include "subs/cova/cova.h"

namespace {

constexpr int pair_count = 4096;
constexpr int max_structures = 4, max_matrices = 5;

struct Model {
  const char* name;
  float c0;
  int nst;
  int it[max_structures];
  float cc[max_structures], a_hmax[max_structures];
  float ang1[max_structures], ang2[max_structures], anis1[max_structures], anis2[max_structures];
};

// Both with two rotated, anisotropic structures; the second is the blank parameter file's model
// with a rotation added, whose spherical terms vanish beyond their range.
const Model models[] = {
    {"spherical+exponential",
     0.1f,
     2,
     {1, 2},
     {0.5f, 0.4f},
     {60.0f, 150.0f},
     {30.0f, 120.0f},
     {10.0f, -15.0f},
     {0.5f, 0.7f},
     {0.2f, 0.4f}},
    {"spherical+spherical",
     0.2f,
     2,
     {1, 1},
     {0.4f, 0.4f},
     {10.0f, 10.0f},
     {30.0f, 75.0f},
     {0.0f, 20.0f},
     {0.5f, 0.5f},
     {1.0f, 0.8f}},
};

struct Pairs3 {
  std::vector<float> x1, y1, z1, x2, y2, z2;
};

Pairs3 make_pairs(float extent) {
  Pairs3 p;
  std::mt19937 gen(1234u);
  std::uniform_real_distribution<float> coord(-extent, extent);
  for (auto* v : {&p.x1, &p.y1, &p.z1, &p.x2, &p.y2, &p.z2}) {
    v->resize(pair_count);
    for (float& c : *v) c = coord(gen);
  }
  return p;
}

// The minimal loop for model md, from its matrices in set.
minimal_covariance::TwoStructures minimal_of(const Model& md, const double* set) {
  return minimal_covariance::TwoStructures(set, max_matrices, md.cc[0], md.a_hmax[0], md.cc[1],
                                           md.a_hmax[1], md.it[1] == 2);
}

void minimal(const minimal_covariance::TwoStructures& covariance, const Pairs3& p, float* out) {
  for (int n = 0; n < pair_count; ++n) {
    const double dx = double{p.x1[n]} - double{p.x2[n]};
    const double dy = double{p.y1[n]} - double{p.y2[n]};
    const double dz = double{p.z1[n]} - double{p.z2[n]};
    out[n] = covariance(dx, dy, dz);
  }
}

void with_cova3(const Model& md, const double* set, const Pairs3& p, float* out) {
  const int variable = 1, first_matrix = 1;
  for (int n = 0; n < pair_count; ++n) {
    float cmax = 0.0f;
    subs::COVA3(p.x1[n], p.y1[n], p.z1[n], p.x2[n], p.y2[n], p.z2[n], variable, &md.nst,
                max_structures, &md.c0, md.it, md.cc, md.a_hmax, first_matrix, max_matrices, set,
                cmax, out[n]);
  }
}

void Cova3VersusMinimalLoop(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const Model& md = models[which];
  state.SetLabel(md.name);
  std::vector<double> set(9 * max_matrices, 0.0);
  for (int k = 1; k <= md.nst; ++k) {
    const float ang3 = 0.0f;
    subs::SETROT(md.ang1[k - 1], md.ang2[k - 1], ang3, md.anis1[k - 1], md.anis2[k - 1], k,
                 max_matrices, set.data());
  }
  // Separations reach beyond the longest range, as a lag table's do.
  const Pairs3 p = make_pairs(1.5f * md.a_hmax[1]);
  const minimal_covariance::TwoStructures covariance = minimal_of(md, set.data());
  std::vector<float> ours(pair_count), reference(pair_count);
  with_cova3(md, set.data(), p, ours.data());
  minimal(covariance, p, reference.data());
  for (int n = 0; n < pair_count; ++n) {
    if (std::bit_cast<std::uint32_t>(ours[n]) != std::bit_cast<std::uint32_t>(reference[n])) {
      state.SkipWithError("COVA3 and the minimal loop differ");
      return;
    }
  }
  bench::run_pairs(
      state, "vs_minimal", 1,
      [&] {
        with_cova3(md, set.data(), p, ours.data());
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        minimal(covariance, p, reference.data());
        benchmark::DoNotOptimize(reference.data());
      });
  state.counters["ns_per_call"] = state.counters["ns_per_call"] / pair_count;
}
BENCHMARK(Cova3VersusMinimalLoop)->DenseRange(0, 1)->UseManualTime();

}  // namespace
