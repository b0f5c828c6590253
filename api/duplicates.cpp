/*
 * Finds data that share a location and merges them. Both public functions validate their input,
 * then sort indices by location so that equal locations become neighbours, which replaces
 * comparing every pair. The sort also orders by index within a location, and the code after it
 * relies on this to know that the first entry of a run is the earliest datum. Merging then goes
 * back to the original data order to build its output.
 */
#include "api/duplicates.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "api/message_text.h"

namespace subs {
namespace {

using detail::text_of;

[[noreturn]] void refuse(const char* function, const std::string& what) {
  throw std::invalid_argument(std::string("subs::") + function + ": " + what);
}

void check_coordinates(const char* function, std::span<const double> x, std::span<const double> y,
                       std::span<const double> z) {
  if (y.size() != x.size()) {
    refuse(function, "y.size() = " + std::to_string(y.size()) + " differs from x.size() = " +
                         std::to_string(x.size()));
  }
  // Only z may be empty; it then stands for 2-D data, and the loop below has nothing to visit for
  // it.
  if (!z.empty() && z.size() != x.size()) {
    refuse(function, "z.size() = " + std::to_string(z.size()) + " differs from x.size() = " +
                         std::to_string(x.size()) + " (and is not 0)");
  }
  const std::pair<const char*, std::span<const double>> axes[] = {{"x", x}, {"y", y}, {"z", z}};
  for (const auto& [name, values] : axes) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Must precede by_location: a NaN compares false with everything, which would break the
      // strict ordering std::sort requires.
      if (!std::isfinite(values[i])) {
        refuse(function, std::string(name) + "[" + std::to_string(i) + "] = " +
                             text_of(values[i]) + " is not finite");
      }
    }
  }
}

// The indices sorted by location (x, then y, then z), and by index within a location, so that
// each location's data lie together with its first datum first.
std::vector<std::int64_t> by_location(std::span<const double> x, std::span<const double> y,
                                      std::span<const double> z) {
  std::vector<std::int64_t> order(x.size());
  std::iota(order.begin(), order.end(), std::int64_t{0});
  const bool flat = z.empty();
  std::sort(order.begin(), order.end(), [&](std::int64_t a, std::int64_t b) {
    const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    if (x[i] != x[j]) return x[i] < x[j];
    if (y[i] != y[j]) return y[i] < y[j];
    if (!flat && z[i] != z[j]) return z[i] < z[j];
    // The index breaks ties, so no two entries compare equal and the result is fully determined
    // although std::sort is not stable.
    return a < b;
  });
  return order;
}

// Uses the same equality as the comparator in by_location, so data at one location are always
// adjacent in the sorted order.
bool same_location(std::span<const double> x, std::span<const double> y,
                   std::span<const double> z, std::int64_t a, std::int64_t b) {
  const auto i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
  return x[i] == x[j] && y[i] == y[j] && (z.empty() || z[i] == z[j]);
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> first_duplicate(std::span<const double> x,
                                                                     std::span<const double> y,
                                                                     std::span<const double> z) {
  check_coordinates("first_duplicate", x, y, z);
  const std::vector<std::int64_t> order = by_location(x, y, z);
  std::optional<std::pair<std::int64_t, std::int64_t>> first;
  // Within a location the first two entries are its first datum and its earliest twin.
  for (std::size_t k = 1; k < order.size(); ++k) {
    if (!same_location(x, y, z, order[k - 1], order[k])) continue;
    // Passes over a third or later datum of a run, whose left neighbour is not the first datum
    // there.
    if (k >= 2 && same_location(x, y, z, order[k - 2], order[k])) continue;
    // Runs come in coordinate order, not index order, so the smallest second index has to be
    // sought. With x = 1, 2, 2, 1 the order is 0, 3, 1, 2; the pair (0, 3) is met first, then
    // replaced by (1, 2).
    if (!first || order[k] < first->second) first = std::pair{order[k - 1], order[k]};
  }
  return first;
}

MergedData merge_duplicates(std::span<const double> x, std::span<const double> y,
                            std::span<const double> z, std::span<const double> values) {
  const char* const function = "merge_duplicates";
  check_coordinates(function, x, y, z);
  if (values.size() != x.size()) {
    refuse(function, "values.size() = " + std::to_string(values.size()) +
                         " differs from x.size() = " + std::to_string(x.size()));
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      refuse(function, "values[" + std::to_string(i) + "] = " + text_of(values[i]) +
                           " is not finite");
    }
  }
  const std::size_t n = x.size();
  // first[i]: the first datum at datum i's location.
  const std::vector<std::int64_t> order = by_location(x, y, z);
  std::vector<std::int64_t> first(n);
  for (std::size_t k = 0; k < n; ++k) {
    const bool opens = k == 0 || !same_location(x, y, z, order[k - 1], order[k]);
    // Hands the first index along the run; the previous entry's value is already set because k
    // follows the sorted order. For x = 1, 2, 2, 1 first becomes {0, 1, 1, 0}.
    first[static_cast<std::size_t>(order[k])] = opens ? order[k] : first[order[k - 1]];
  }

  // In the order of the data: a datum that is first at its location opens a merged datum, every
  // other joins the one of its first, which came before it.
  MergedData merged;
  std::vector<std::int64_t> slot(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto f = static_cast<std::size_t>(first[i]);
    if (f == i) {
      slot[i] = static_cast<std::int64_t>(merged.x.size());
      merged.x.push_back(x[i]);
      merged.y.push_back(y[i]);
      if (!z.empty()) merged.z.push_back(z[i]);
      merged.values.push_back(values[i]);
      merged.counts.push_back(1);
    } else {
      // f is smaller than i here, so slot[f] has already been filled.
      slot[i] = slot[f];
      const auto s = static_cast<std::size_t>(slot[i]);
      // Holds a running sum until the loop below divides it. Values 2, 4 and 6 at one location
      // grow to 12 with a count of 3, and become 4.
      merged.values[s] += values[i];
      ++merged.counts[s];
    }
  }
  for (std::size_t s = 0; s < merged.values.size(); ++s) {
    if (merged.counts[s] == 1) continue;
    merged.values[s] /= static_cast<double>(merged.counts[s]);
    // Finite values can still sum to infinity, such as 1e308 twice, and dividing by the count does
    // not bring it back.
    if (!std::isfinite(merged.values[s])) {
      refuse(function, "the sum of the " + std::to_string(merged.counts[s]) + " values at (" +
                           text_of(merged.x[s]) + ", " + text_of(merged.y[s]) + ", " +
                           text_of(merged.z.empty() ? 0.0 : merged.z[s]) +
                           ") overflows a 64-bit real");
    }
  }
  return merged;
}

}  // namespace subs
