// The lag bins of the experimental variogram.
#include <cmath>
#include <string>

#include "api/message_text.h"
#include "api/variogram.h"
#include "api/variogram_sums.h"

namespace subs {

using detail::refuse_variogram;
using detail::text_of;

LagBins LagBins::regular(std::int64_t count, double spacing, double tolerance) {
  const char* function = "LagBins::regular";
  if (count < 1) refuse_variogram(function, "count = " + std::to_string(count) + " is below 1");
  if (!std::isfinite(spacing) || !(spacing > 0.0)) {
    refuse_variogram(function, "spacing = " + text_of(spacing) + " is not positive and finite");
  }
  // Tested before the sign, so that minus infinity is refused instead of being read as half the
  // spacing.
  if (!std::isfinite(tolerance)) {
    refuse_variogram(function, "tolerance = " + text_of(tolerance) + " is not finite");
  }
  // A count of 3 with spacing 10 and tolerance -1 gives t = 5 and the bins 0 to 5, 5 to 15 and 15
  // to 25. A tolerance of 0 is kept as it is.
  const double t = tolerance < 0.0 ? 0.5 * spacing : tolerance;
  LagBins bins;
  bins.lower.reserve(static_cast<std::size_t>(count));
  bins.upper.reserve(static_cast<std::size_t>(count));
  for (std::int64_t l = 0; l < count; ++l) {
    // The centre as l * spacing, not a running sum, so that bin 40 of 0.1 is centred at 4.
    const double centre = static_cast<double>(l) * spacing;
    // A tolerance above the spacing would put a lower edge below 0: spacing 10 and tolerance 15
    // give bin 1 the edges 0 and 25, not -5 and 25.
    bins.lower.push_back(l == 0 ? 0.0 : std::fmax(0.0, centre - t));
    bins.upper.push_back(centre + t);
  }
  return bins;
}

LagBins LagBins::from_edges(std::span<const double> edges) {
  const char* function = "LagBins::from_edges";
  if (edges.size() < 2) {
    refuse_variogram(function, "edges.size() = " + std::to_string(edges.size()) +
                                   " is below 2, the edges of one bin");
  }
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const std::string at = "edges[" + std::to_string(i) + "] = " + text_of(edges[i]);
    if (!std::isfinite(edges[i])) refuse_variogram(function, at + " is not finite");
    if (edges[i] < 0.0) refuse_variogram(function, at + " is negative");
    // Equal edges are refused too, as they would make a bin of no width.
    if (i > 0 && !(edges[i] > edges[i - 1])) {
      refuse_variogram(function, at + " does not exceed edges[" + std::to_string(i - 1) +
                                     "] = " + text_of(edges[i - 1]));
    }
  }
  // Edges 0, 5, 15 become lower {0, 5} and upper {5, 15}. The size check above guarantees that
  // end() - 1 and begin() + 1 stay within the span.
  LagBins bins;
  bins.lower.assign(edges.begin(), edges.end() - 1);
  bins.upper.assign(edges.begin() + 1, edges.end());
  return bins;
}

}  // namespace subs
