// Internals of subs::NeighbourSearch: the order of a found list, for lists whose indices do not
// fit beside a distance in one 64-bit key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace subs::detail {

// Sorts the pairs (distances[t], indices[t]) ascending by distance, then by index, in place and
// without allocating (a heap sort on the two arrays together). Distances must not be NaN.
inline void sort_by_distance_then_index(std::span<float> distances,
                                        std::span<std::int64_t> indices) {
  const auto before = [&](std::size_t a, std::size_t b) {
    return distances[a] < distances[b] || (distances[a] == distances[b] && indices[a] < indices[b]);
  };
  const auto swap = [&](std::size_t a, std::size_t b) {
    std::swap(distances[a], distances[b]);
    std::swap(indices[a], indices[b]);
  };
  const auto sift_down = [&](std::size_t root, std::size_t end) {
    for (;;) {
      std::size_t child = 2 * root + 1;
      if (child >= end) return;
      if (child + 1 < end && before(child, child + 1)) ++child;
      if (!before(root, child)) return;
      swap(root, child);
      root = child;
    }
  };
  const std::size_t n = distances.size();
  for (std::size_t root = n / 2; root-- > 0;) sift_down(root, n);
  for (std::size_t end = n; end > 1; --end) {
    swap(0, end - 1);
    sift_down(0, end - 1);
  }
}

}  // namespace subs::detail
