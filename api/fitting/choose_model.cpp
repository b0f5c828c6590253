// choose_model: every candidate fitted, then cross-validated, then ranked by the validation.
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>

#include "api/fitting.h"

namespace subs {
namespace {

// Errors within this relative distance of a group's smallest tie.
constexpr double tied_error = 1.0e-6;

// A NaN compares false with everything, which would break the strict weak ordering std::sort
// relies on; as infinity it sorts behind every finite figure.
double or_infinity(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

// The order of docs/conventions.md ("Choosing a model"): unestimated data, then the error in
// groups of ties, within a group the mean standardised squared error's distance from 1, then the
// candidate's index.
void rank(std::vector<ModelChoice>& choices) {
  const auto error = [](const ModelChoice& c) {
    return or_infinity(c.validation.root_mean_squared_error);
  };
  const auto from_one = [](const ModelChoice& c) {
    return or_infinity(std::fabs(c.validation.mean_standardised_squared_error - 1.0));
  };
  const auto unestimated = [](const ModelChoice& c) { return c.validation.kriging.unestimated(); };
  // Sorted by the exact error first, since a tolerance inside the comparison would not be
  // transitive. The index makes the order total, as std::sort is not stable.
  std::sort(choices.begin(), choices.end(), [&](const ModelChoice& a, const ModelChoice& b) {
    return std::make_tuple(unestimated(a), error(a), a.candidate) <
           std::make_tuple(unestimated(b), error(b), b.candidate);
  });
  for (auto first = choices.begin(); first != choices.end();) {
    // The limit stays anchored at the group's first, smallest error, so ties do not chain: of 1.0,
    // 1.0000008 and 1.0000016 the first two form a group and the third starts the next. Infinite
    // errors tie with each other.
    const double limit = error(*first) * (1.0 + tied_error);
    auto last = first;
    while (last != choices.end() && unestimated(*last) == unestimated(*first) &&
           error(*last) <= limit) {
      ++last;
    }
    std::sort(first, last, [&](const ModelChoice& a, const ModelChoice& b) {
      return std::make_tuple(from_one(a), a.candidate) < std::make_tuple(from_one(b), b.candidate);
    });
    first = last;
  }
}

}  // namespace

// Returns every candidate, best first, each keeping its index in the input. The thread count
// reaches only the cross-validation; the fits run one after another.
std::vector<ModelChoice> choose_model(const ExperimentalVariogram& variogram,
                                      std::span<const VariogramDirection> directions,
                                      std::span<const ModelCandidate> candidates,
                                      const NeighbourSearch& search,
                                      std::span<const double> values,
                                      const KrigingOptions& options,
                                      const CrossValidationSettings& validation, int threads) {
  if (candidates.empty()) {
    throw std::invalid_argument("subs::choose_model: candidates is empty: there is no model to choose");
  }
  std::vector<ModelChoice> choices;
  choices.reserve(candidates.size());
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    ModelChoice c;
    c.candidate = static_cast<std::int64_t>(k);
    // The message of fit_model does not say which candidate it concerns, so the index goes in
    // front: "subs::choose_model: candidates[2]: subs::fit_model: settings.max_iterations = 0:
    // must be at least 1". One rejected candidate ends the whole call.
    try {
      c.fit = fit_model(variogram, directions, candidates[k].start, candidates[k].settings);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument("subs::choose_model: candidates[" + std::to_string(k) +
                                  "]: " + e.what());
    }
    // Validates the fitted model, not the start. A fit that did not converge is validated and
    // ranked like the others.
    c.validation = cross_validate(c.fit.model, search, values, options, validation, threads).summary;
    choices.push_back(std::move(c));
  }
  rank(choices);
  return choices;
}

}  // namespace subs
