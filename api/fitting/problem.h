// The fit as the solver sees it: the bins to fit, scaled; the parameters as one flat vector,
// scaled, with their bounds; and the way back to a Model. Nothing here knows the solver.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "api/fitting.h"
#include "api/fitting/model_terms.h"

namespace subs::detail {

// A bin to fit, in the scaled problem: the separation (the bin's mean distance along its
// direction's unit vector, divided by the length scale) and the value divided by the value scale.
struct FitBin {
  double dx, dy, dz;
  double distance;  // the scaled mean distance, > 0
  double value;
  double pairs;
};

// The flat parameter vector: the nugget at 0, then seven per structure, in the order of
// StructureValues (contribution, range_major, range_minor, range_vertical, azimuth, dip, rake).
inline constexpr std::size_t per_structure = 7;
inline std::size_t parameter_count(std::size_t structures) { return 1 + per_structure * structures; }

struct FitProblem {
  std::vector<FitBin> bins;
  std::vector<StructureType> types;
  double length_scale = 1.0;  // the largest mean distance of the bins
  double value_scale = 1.0;   // the data's sill (docs/conventions.md)
  FitWeighting weighting = FitWeighting::pairs;
  // pairs / mean pairs: the weights' own size does not change the solver's tolerances.
  double pairs_scale = 1.0;

  std::vector<double> start;  // the starting model, scaled (free entries inside their bounds)
  std::vector<bool> free;
  std::vector<double> lower, upper;  // scaled; meaningful for the free entries
  std::vector<std::string> names;    // "nugget", "structures[0].range_major", ...

  // The power type's term at the scaled distance h is contribution * length_scale^omega *
  // h^omega: the contribution stays in the data's units of value per (unit of distance)^omega.
  template <class T>
  T variogram(const T* x, const FitBin& bin) const {
    using std::pow;
    T gamma = x[0];
    for (std::size_t s = 0; s < types.size(); ++s) {
      const T* p = x + 1 + per_structure * s;
      StructureValues<T> values{p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
      if (types[s] == StructureType::power) {
        values.contribution = values.contribution * pow(T(length_scale), values.range_major);
      }
      gamma = gamma + structure_variogram_at(types[s], values, bin.dx, bin.dy, bin.dz);
    }
    return gamma;
  }

  // The residual of a bin, sqrt(weight) (gamma - value), scaled.
  template <class T>
  T residual(const T* x, const FitBin& bin) const {
    using std::sqrt;
    const T gamma = variogram(x, bin);
    const double pairs = bin.pairs / pairs_scale;
    switch (weighting) {
      case FitWeighting::none:
        return gamma - bin.value;
      case FitWeighting::pairs:
        return sqrt(pairs) * (gamma - bin.value);
      case FitWeighting::pairs_over_distance_squared:
        return (sqrt(pairs) / bin.distance) * (gamma - bin.value);
      case FitWeighting::pairs_over_model_squared: {
        // A model value near 0 would make the weight blow up: it is floored at a millionth of
        // the sill.
        const T floor_value = T(1.0e-6);
        const T denominator = gamma > floor_value ? gamma : floor_value;
        return sqrt(pairs) * (gamma - bin.value) / denominator;
      }
    }
    return gamma - bin.value;
  }

  // The model of the scaled parameters x, rounded to 32 bits.
  Model model_of(std::span<const double> x) const;
  // The scaled parameters of a model with these types, the inverse of model_of.
  std::vector<double> parameters_of(const Model& model) const;
};

// Checks the arguments and builds the scaled problem (the message names fit_model's arguments).
FitProblem make_problem(const ExperimentalVariogram& variogram,
                        std::span<const VariogramDirection> directions, const Model& start,
                        const FitSettings& settings);

// The starts in their fixed order: the starting model first, then the spread guesses (none when
// settings.spread_starts is false), each inside the bounds, no two the same.
std::vector<std::vector<double>> fit_starts(const FitProblem& problem, const FitSettings& settings);

// sum w_i (gamma(h_i) - value_i)^2 of the model in the data's units, gamma in 64-bit reals.
double weighted_sum_of_squares(const FitProblem& problem, std::span<const double> x);

}  // namespace subs::detail
