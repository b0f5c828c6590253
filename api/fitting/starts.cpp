// The starts of a fit. The first is the user's model; the spread guesses put the free ranges at a
// few fixed shares of the largest bin distance and share the sill among the free contributions,
// so that a starting model far off (a range ten times too long, a contribution of nothing) does
// not decide the result alone.
#include <algorithm>
#include <cmath>

#include "api/fitting/problem.h"

namespace subs::detail {
namespace {

// The shares of the length scale given to the longest structure's major range; structure s of n
// gets (s + 1) / n of it, so that nested structures start nested.
constexpr double range_shares[] = {0.15, 0.4, 0.8, 1.5};
// The spread starts give this share of the sill to the nugget, the rest to the contributions.
constexpr double nugget_share = 0.1;
constexpr double quarter_turn = fit_pi / 2.0;

std::vector<double> spread(const FitProblem& p, double share, bool turn) {
  std::vector<double> x = p.start;
  const std::size_t n = p.types.size();
  std::size_t free_contributions = 0;
  for (std::size_t s = 0; s < n; ++s) free_contributions += p.free[1 + per_structure * s];
  if (p.free[0]) x[0] = free_contributions > 0 ? nugget_share : 1.0;
  for (std::size_t s = 0; s < n; ++s) {
    double* q = x.data() + 1 + per_structure * s;
    const std::size_t at = 1 + per_structure * s;
    const bool power = p.types[s] == StructureType::power;
    // 1. The ranges: the major range to its share (a power exponent to 1), the other two keeping
    //    their ratios to it.
    if (p.free[at + 1]) {
      const double major = power ? 1.0 : share * static_cast<double>(s + 1) / static_cast<double>(n);
      const double old_major = q[1];
      q[1] = major;
      for (std::size_t k = 2; k <= 3; ++k) {
        if (p.free[at + k]) q[k] = q[k] / old_major * major;
      }
    }
    // 2. The contribution: a share of the sill; a power structure's at the length scale.
    if (p.free[at]) {
      const double sill = (p.free[0] ? 1.0 - nugget_share : 1.0) / static_cast<double>(free_contributions);
      q[0] = power ? sill / std::pow(p.length_scale, q[1]) : sill;
    }
    // 3. The azimuth, turned a quarter in every second start: the major and minor axes swapped.
    if (turn && p.free[at + 4]) q[4] += quarter_turn;
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (p.free[i]) x[i] = std::clamp(x[i], p.lower[i], p.upper[i]);
  }
  return x;
}

}  // namespace

std::vector<std::vector<double>> fit_starts(const FitProblem& p, const FitSettings& settings) {
  std::vector<std::vector<double>> starts{p.start};
  if (!settings.spread_starts) return starts;
  bool free_azimuth = false;
  for (std::size_t s = 0; s < p.types.size(); ++s) free_azimuth |= p.free[1 + per_structure * s + 4];
  for (const double share : range_shares) {
    for (const bool turn : {false, true}) {
      if (turn && !free_azimuth) continue;
      std::vector<double> x = spread(p, share, turn);
      if (std::find(starts.begin(), starts.end(), x) == starts.end()) starts.push_back(std::move(x));
    }
  }
  return starts;
}

}  // namespace subs::detail
