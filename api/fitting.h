// Fitting a nested, anisotropic model to experimental variograms: weighted least squares of a
// nugget effect plus any number of structures to the bins of one or more directions at once.
//
// The minimisation is handed to a bounded nonlinear least-squares solver with automatic
// derivatives; this header does not show it, but a program that includes it links subs::fit (the
// library subs_fit), which brings that solver along. The rest of the interface does not need it.
//
// Every parameter of the model (the nugget, and per structure the contribution, the three ranges
// and the three angles) is free or fixed, with bounds. The fit works on the problem scaled inside:
// distances by the largest mean distance of the bins used, values by the data's sill, so that
// coordinates of 1e6 or ranges in metres or kilometres fit alike. It runs from the starting model
// and from a fixed list of spread starts and keeps the best. The same inputs give the same bits on
// any machine and thread count. docs/conventions.md ("Fitting a model") states the weights, bounds,
// starts and stopping rules.
//
// Thread safety: fit_model only reads its arguments and keeps nothing; any number may run at once.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cross_validation.h"
#include "model.h"
#include "variogram.h"

namespace subs {

// The weight of bin i, with n its number of pairs, h its mean distance and gamma(h) the model's
// value there (the last one changes with the parameters, Cressie's weights):
enum class FitWeighting {
  none,                         // 1
  pairs,                        // n
  pairs_over_distance_squared,  // n / h^2
  pairs_over_model_squared,     // n / gamma(h)^2
};

// The weighting of a name: "none", "pairs", "pairs_over_distance_squared" or
// "pairs_over_model_squared". Throws std::invalid_argument naming any other.
FitWeighting fit_weighting(std::string_view name);
// The name of a weighting, as fit_weighting reads it.
const char* fit_weighting_name(FitWeighting weighting);

// One parameter: free (the fit moves it within [lower, upper]) or fixed (it keeps the starting
// model's value; the bounds are not looked at). The bounds are in the model's own units: degrees
// for the angles, the exponent for a power structure's range_major. They are narrowed further by
// what the parameter can be (docs/conventions.md): a contribution or the nugget not below 0, a
// range above 0, a power exponent inside (0, 2), and a range of the other types no longer than
// the larger of 10 times the largest bin distance and its starting value unless upper says more.
struct ParameterControl {
  bool free = true;
  double lower = -std::numeric_limits<double>::infinity();
  double upper = std::numeric_limits<double>::infinity();

  static ParameterControl fixed() { return {false}; }
  static ParameterControl between(double lower_bound, double upper_bound) {
    return {true, lower_bound, upper_bound};
  }
};

// The controls of one structure's seven parameters. By default the contribution and the three
// ranges are free and the three angles fixed: directions in a plane do not tell a dip or a rake.
struct StructureControl {
  ParameterControl contribution;
  ParameterControl range_major;
  ParameterControl range_minor;
  ParameterControl range_vertical;
  ParameterControl azimuth = ParameterControl::fixed();
  ParameterControl dip = ParameterControl::fixed();
  ParameterControl rake = ParameterControl::fixed();
};

struct FitSettings {
  ParameterControl nugget;
  // One per structure of the starting model, in its order; empty: the defaults for every one.
  std::vector<StructureControl> structures;
  FitWeighting weighting = FitWeighting::pairs;
  // Per start: the solver stops there without having converged.
  int max_iterations = 200;
  // Also start from spread guesses (docs/conventions.md); false: from the starting model only.
  bool spread_starts = true;
};

struct FitResult {
  Model model{0.0f, {}};              // the fitted model, its parameters rounded to 32 bits
  double weighted_sum_of_squares = 0;  // sum w_i (gamma(h_i) - value_i)^2 in the data's units
  std::int64_t bins = 0;               // the bins fitted (with pairs, a value and a distance > 0)
  std::int64_t starts = 0;             // the starts run
  std::int64_t best_start = 0;         // the one kept, from 0; 0 is the starting model
  std::int64_t iterations = 0;         // of the start kept
  std::int64_t evaluations = 0;        // model evaluations (values and derivatives), every start
  bool converged = false;              // the start kept met a convergence test
  std::string reason;                  // why the start kept stopped, in the solver's words
  // The free parameters that ended at a bound, as "structures[0].range_major (upper bound)".
  std::vector<std::string> at_bounds;
};

// Fits the starting model to the experimental variogram, direction d of which was formed along
// directions[d]: the model is evaluated at each bin's mean distance along the unit vector
// (sin azimuth cos dip, cos azimuth cos dip, sin dip). Bins without pairs, with a value or
// distance that is not finite, or at distance 0 are skipped. The values are taken as
// semivariogram values.
//
// Throws std::invalid_argument naming the argument and its value for directions.size() differing
// from variogram.directions, arrays of variogram whose sizes differ from directions * lags, a
// settings.structures that is neither empty nor one per structure, a free parameter whose lower bound
// exceeds its upper one (after the narrowing above) or is not a number, max_iterations below 1,
// and no bin to fit.
FitResult fit_model(const ExperimentalVariogram& variogram,
                    std::span<const VariogramDirection> directions, const Model& start,
                    const FitSettings& settings = {});

// One candidate of choose_model: a starting model, whose types and number of structures the fit
// keeps, and how to fit it.
struct ModelCandidate {
  Model start{0.0f, {}};
  FitSettings settings;
};

// A candidate fitted and cross-validated.
struct ModelChoice {
  std::int64_t candidate = 0;         // its index in the candidates
  FitResult fit;                      // fit_model's result; fit.model is the model validated
  CrossValidationSummary validation;  // cross_validate's summary with that model
};

// Fits every candidate to the experimental variogram (fit_model) and cross-validates each fitted
// model on the data (cross_validate, with the search, options, settings and threads given), then ranks
// them by the cross-validation, not by the fit: best first, by
//   1. fewer data left unestimated (a model whose systems are singular or unusable where another's
//      are not validates on fewer data);
//   2. the smaller root mean squared error, where it differs by more than a relative 1e-6: models
//      that estimate alike up to the rounding of their 32-bit parameters (the same shapes, other
//      sills) tie. The candidates sorted by this error fall into groups, each holding the
//      smallest error left and those within 1e-6 of it, and within a group by
//   3. the mean standardised squared error nearer 1 (NaN last): the variance that measures the
//      errors best;
//   4. the earlier candidate.
// The fit's weighted sum of squares is reported beside, never ranked by: it is in the units of
// each candidate's own weights, and a closer fit to the bins need not krige better.
//
// Throws std::invalid_argument for no candidates, and for what fit_model or cross_validate refuse,
// the message then starting with the candidate ("candidates[2]: ...") where the fit refuses.
std::vector<ModelChoice> choose_model(const ExperimentalVariogram& variogram,
                                      std::span<const VariogramDirection> directions,
                                      std::span<const ModelCandidate> candidates,
                                      const NeighbourSearch& search,
                                      std::span<const double> values,
                                      const KrigingOptions& options = {},
                                      const CrossValidationSettings& validation = {},
                                      int threads = 0);

}  // namespace subs
