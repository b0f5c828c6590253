// Data at one location: finding the first pair and merging each group into one datum.
//
// Two data are at the same location when all three 64-bit coordinates are equal (0 and -0 are
// equal); z may be empty for 2-D data, which counts as z = 0. A kriging system with two data at
// one location is singular, so kriging refuses them unless asked to merge them.
//
// Thread safety: free functions of their arguments only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace subs {

// The first pair of data at one location: (i, j), i < j, with j the smallest index that has an
// earlier datum at its location and i the first datum there. None when every location is
// distinct. Time O(n log n), memory one index per datum. Throws std::invalid_argument naming the
// argument for arrays of unequal length (z may be empty) or a coordinate that is not finite.
std::optional<std::pair<std::int64_t, std::int64_t>> first_duplicate(std::span<const double> x,
                                                                     std::span<const double> y,
                                                                     std::span<const double> z);

// The data with each group at one location merged into one datum: its coordinates, the mean of
// its values (summed in 64-bit reals in the order of the data, then divided by the count), and
// how many data it merges. The merged data keep the order of first appearance: merged datum k is
// the k-th distinct location met going through the data from index 0. z stays empty when it was.
struct MergedData {
  std::vector<double> x, y, z, values;
  std::vector<std::int64_t> counts;  // data merged into each; 1 where a location was alone
};

// Throws std::invalid_argument naming the argument for arrays of unequal length (z may be empty),
// a coordinate or a value that is not finite. Time O(n log n).
MergedData merge_duplicates(std::span<const double> x, std::span<const double> y,
                            std::span<const double> z, std::span<const double> values);

}  // namespace subs
