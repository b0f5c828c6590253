// subs::Model against the minimal loop of the COVA3 benchmark (cova3_bench.cpp): per separation
// and per structure only the anisotropic distance and the structure's term, with the matrices,
// types and parameters fixed in the loop. vs_minimal is the model's time over the loop's on the
// same separations; before timing, both must give the same covariances bit for bit.
//   ModelCovariance          the single form, covariance(dx, dy, dz), over 4096 separations
//   ModelCovariances         covariances(location, points, out), 256 locations x 16 points
//   ModelPackedCovariances   packed_covariances(points, packed), 256 systems of 16 points
//   ModelBatchVersusSingle   covariances(dx, dy, dz, out), the batch form over the 4096
//                            separations of ModelCovariance, against the single form over the
//                            same separations (vs_single), same bits checked first
// The batches are sized as a kriging system with 16 neighbours.
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "api/model.h"
#include "bench/minimal_covariance.h"
#include "bench/paired.h"
#include "subs/cova/cova.h"

namespace {

constexpr int separation_count = 4096;
constexpr int system_count = 256, system_size = 16;
constexpr int packed_size = system_size * (system_size + 1) / 2;

// The two models of the COVA3 benchmark, with its ratios given as ranges: the first with a
// spherical and an exponential structure, the second the blank parameter file's model with a
// rotation added. Both rotated and anisotropic.
struct Case {
  const char* name;
  float nugget;
  subs::Structure structures[2];
};

const Case cases[] = {
    {"spherical+exponential",
     0.1f,
     {{subs::StructureType::spherical, 0.5f, {60.0f, 30.0f, 12.0f}, {30.0f, 10.0f, 0.0f}},
      {subs::StructureType::exponential, 0.4f, {150.0f, 105.0f, 60.0f}, {120.0f, -15.0f, 0.0f}}}},
    {"spherical+spherical",
     0.2f,
     {{subs::StructureType::spherical, 0.4f, {10.0f, 5.0f, 10.0f}, {30.0f, 0.0f, 0.0f}},
      {subs::StructureType::spherical, 0.4f, {10.0f, 5.0f, 8.0f}, {75.0f, 20.0f, 0.0f}}}},
};

subs::Model model_of(const Case& c) {
  return subs::Model(c.nugget, {c.structures[0], c.structures[1]});
}

// The minimal loop of the COVA3 benchmark, for one model: its matrices from SETROT, its ranges
// turned back into the ratios COVA3 takes.
using Minimal = minimal_covariance::TwoStructures;

Minimal minimal_of(const Case& c) {
  constexpr int max_matrices = 2;
  double set[9 * max_matrices] = {};
  for (int k = 0; k < 2; ++k) {
    const subs::Structure& s = c.structures[k];
    subs::SETROT(s.azimuth, s.dip, s.rake, s.range_minor / s.range_major,
                 s.range_vertical / s.range_major, k + 1, max_matrices, set);
  }
  const subs::Structure &first = c.structures[0], &second = c.structures[1];
  return Minimal(set, max_matrices, first.contribution, first.range_major, second.contribution,
                 second.range_major, second.type == subs::StructureType::exponential);
}

// Separations reach beyond the longest range, as a lag table's and a kriging system's do.
float extent_of(const Case& c) { return 1.5f * c.structures[1].range_major; }

bool same_bits(std::span<const double> a, std::span<const double> b) {
  for (std::size_t n = 0; n < a.size(); ++n) {
    if (std::bit_cast<std::uint64_t>(a[n]) != std::bit_cast<std::uint64_t>(b[n])) return false;
  }
  return true;
}

void ModelCovariance(benchmark::State& state) {
  const Case& c = cases[state.range(0)];
  state.SetLabel(c.name);
  const subs::Model model = model_of(c);
  const Minimal minimal = minimal_of(c);
  std::mt19937 gen(1234u);
  std::uniform_real_distribution<float> coordinate(-extent_of(c), extent_of(c));
  std::vector<float> x(separation_count), y(separation_count), z(separation_count);
  for (auto* v : {&x, &y, &z})
    for (float& e : *v) e = coordinate(gen);

  std::vector<float> ours(separation_count), reference(separation_count);
  auto subject = [&] {
    for (int n = 0; n < separation_count; ++n) ours[n] = model.covariance(x[n], y[n], z[n]);
    benchmark::DoNotOptimize(ours.data());
  };
  // From the origin to the separation, as COVA3 measures it.
  auto loop = [&] {
    for (int n = 0; n < separation_count; ++n) {
      reference[n] = minimal(0.0 - double{x[n]}, 0.0 - double{y[n]}, 0.0 - double{z[n]});
    }
    benchmark::DoNotOptimize(reference.data());
  };
  subject();
  loop();
  for (int n = 0; n < separation_count; ++n) {
    if (std::bit_cast<std::uint32_t>(ours[n]) != std::bit_cast<std::uint32_t>(reference[n])) {
      state.SkipWithError("Model::covariance and the minimal loop differ");
      return;
    }
  }
  bench::run_pairs(state, "vs_minimal", 1, subject, loop);
  state.counters["ns_per_call"] = state.counters["ns_per_call"] / separation_count;
}
BENCHMARK(ModelCovariance)->DenseRange(0, 1)->UseManualTime();

// Kriging systems: per system a location and its 16 neighbours in map coordinates.
struct Systems {
  std::vector<subs::Point> locations;
  std::vector<subs::Point> points;  // system_size per system
};

Systems make_systems(const Case& c) {
  Systems s;
  std::mt19937 gen(4321u);
  std::uniform_real_distribution<double> coordinate(-extent_of(c) / 2, extent_of(c) / 2);
  const subs::Point centre{512345.0, 4123456.0, 100.0};
  auto near_centre = [&] {
    return subs::Point{centre.x + coordinate(gen), centre.y + coordinate(gen),
                       centre.z + coordinate(gen)};
  };
  for (int k = 0; k < system_count; ++k) {
    s.locations.push_back(near_centre());
    for (int i = 0; i < system_size; ++i) s.points.push_back(near_centre());
  }
  return s;
}

// The minimal loop on the separation of two points, formed as the model forms it.
inline float minimal_between(const Minimal& minimal, const subs::Point& a, const subs::Point& b) {
  return minimal(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y),
                 static_cast<float>(b.z - a.z));
}

void ModelCovariances(benchmark::State& state) {
  const Case& c = cases[state.range(0)];
  state.SetLabel(c.name);
  const subs::Model model = model_of(c);
  const Minimal minimal = minimal_of(c);
  const Systems s = make_systems(c);
  std::vector<double> ours(system_count * system_size), reference(ours.size());
  auto subject = [&] {
    for (int k = 0; k < system_count; ++k) {
      model.covariances(s.locations[k], std::span(s.points).subspan(k * system_size, system_size),
                        std::span(ours).subspan(k * system_size, system_size));
    }
    benchmark::DoNotOptimize(ours.data());
  };
  auto loop = [&] {
    for (int k = 0; k < system_count; ++k) {
      const subs::Point* const points = s.points.data() + k * system_size;
      double* const out = reference.data() + k * system_size;
      for (int i = 0; i < system_size; ++i)
        out[i] = minimal_between(minimal, s.locations[k], points[i]);
    }
    benchmark::DoNotOptimize(reference.data());
  };
  subject();
  loop();
  if (!same_bits(ours, reference)) {
    state.SkipWithError("Model::covariances and the minimal loop differ");
    return;
  }
  bench::run_pairs(state, "vs_minimal", 1, subject, loop);
  state.counters["ns_per_call"] = state.counters["ns_per_call"] / (system_count * system_size);
}
BENCHMARK(ModelCovariances)->DenseRange(0, 1)->UseManualTime();

void ModelPackedCovariances(benchmark::State& state) {
  const Case& c = cases[state.range(0)];
  state.SetLabel(c.name);
  const subs::Model model = model_of(c);
  const Minimal minimal = minimal_of(c);
  const Systems s = make_systems(c);
  const double sill = model.sill();
  std::vector<double> ours(system_count * packed_size), reference(ours.size());
  auto subject = [&] {
    for (int k = 0; k < system_count; ++k) {
      model.packed_covariances(std::span(s.points).subspan(k * system_size, system_size),
                               std::span(ours).subspan(k * packed_size, packed_size));
    }
    benchmark::DoNotOptimize(ours.data());
  };
  // The diagonal is the sill; the minimal loop knows nothing of zero separation.
  auto loop = [&] {
    for (int k = 0; k < system_count; ++k) {
      const subs::Point* const points = s.points.data() + k * system_size;
      double* entry = reference.data() + k * packed_size;
      for (int j = 0; j < system_size; ++j) {
        for (int i = 0; i < j; ++i) *entry++ = minimal_between(minimal, points[i], points[j]);
        *entry++ = sill;
      }
    }
    benchmark::DoNotOptimize(reference.data());
  };
  subject();
  loop();
  if (!same_bits(ours, reference)) {
    state.SkipWithError("Model::packed_covariances and the minimal loop differ");
    return;
  }
  bench::run_pairs(state, "vs_minimal", 1, subject, loop);
  state.counters["ns_per_call"] = state.counters["ns_per_call"] / (system_count * packed_size);
}
BENCHMARK(ModelPackedCovariances)->DenseRange(0, 1)->UseManualTime();

void ModelBatchVersusSingle(benchmark::State& state) {
  const Case& c = cases[state.range(0)];
  state.SetLabel(c.name);
  const subs::Model model = model_of(c);
  std::mt19937 gen(1234u);
  std::uniform_real_distribution<float> coordinate(-extent_of(c), extent_of(c));
  std::vector<float> x(separation_count), y(separation_count), z(separation_count);
  for (auto* v : {&x, &y, &z})
    for (float& e : *v) e = coordinate(gen);
  std::vector<double> ours(separation_count), reference(separation_count);
  auto subject = [&] {
    model.covariances(x, y, z, ours);
    benchmark::DoNotOptimize(ours.data());
  };
  auto single = [&] {
    for (int n = 0; n < separation_count; ++n) reference[n] = model.covariance(x[n], y[n], z[n]);
    benchmark::DoNotOptimize(reference.data());
  };
  subject();
  single();
  if (!same_bits(ours, reference)) {
    state.SkipWithError("the batch and the single form differ");
    return;
  }
  bench::run_pairs(state, "vs_single", 1, subject, single);
  state.counters["ns_per_call"] = state.counters["ns_per_call"] / separation_count;
}
BENCHMARK(ModelBatchVersusSingle)->DenseRange(0, 1)->UseManualTime();

}  // namespace
