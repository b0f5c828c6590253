/*
 * Converts fit weightings to their text names and back; parsing compares against the names the
 * first direction produces, so the two cannot drift apart.
 */
#include <stdexcept>
#include <string>

#include "api/fitting.h"

namespace subs {
namespace {

// The values fit_weighting can return: an enumerator left out here has a name but cannot be
// parsed.
constexpr FitWeighting weightings[] = {FitWeighting::none, FitWeighting::pairs,
                                       FitWeighting::pairs_over_distance_squared,
                                       FitWeighting::pairs_over_model_squared};

}  // namespace

const char* fit_weighting_name(FitWeighting weighting) {
  switch (weighting) {
    case FitWeighting::none:
      return "none";
    case FitWeighting::pairs:
      return "pairs";
    case FitWeighting::pairs_over_distance_squared:
      return "pairs_over_distance_squared";
    case FitWeighting::pairs_over_model_squared:
      return "pairs_over_model_squared";
  }
  // Reached only by a value outside the cases above, such as a cast integer; fit_weighting rejects
  // this text.
  return "unknown";
}

FitWeighting fit_weighting(std::string_view name) {
  for (const FitWeighting w : weightings) {
    // Exact, case-sensitive match: "Pairs" or an empty name falls through to the throw.
    if (name == fit_weighting_name(w)) return w;
  }
  throw std::invalid_argument("subs::fit_weighting: name = \"" + std::string(name) +
                              "\": not a weighting (none, pairs, pairs_over_distance_squared, "
                              "pairs_over_model_squared)");
}

}  // namespace subs
