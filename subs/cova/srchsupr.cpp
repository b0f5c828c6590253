#include <bit>
#include <cstdint>

#include "subs/cova/cova.h"
#include "subs/cova/rotation.h"
#include "subs/dist/dist.h"

namespace subs {

namespace {

// A 32-bit real holds whole numbers exactly only up to 2^24, and found_indices is the only room
// the caller gives for positions. So while the search works, each slot holds the exact position
// coded as the bit pattern of a finite real, which every copy the sort makes keeps intact; the
// positions become reals only once the list is final. Positions below 0x7F800000 keep their own
// pattern (a non-negative finite real); the few above it, which would be NaN patterns, move to the
// negative reals. NaN patterns are avoided because a copy may quiet a signalling NaN.
constexpr std::uint32_t first_nan_pattern = 0x7F800000u;

float encode_position(const int position) {
  const auto p = static_cast<std::uint32_t>(position);
  return std::bit_cast<float>(p < first_nan_pattern ? p : 0x80000000u + (p - first_nan_pattern));
}

int decode_position(const float slot) {
  const auto bits = std::bit_cast<std::uint32_t>(slot);
  return static_cast<int>(bits < 0x80000000u ? bits : bits - 0x80000000u + first_nan_pattern);
}

}  // namespace

void SRCHSUPR(const float& location_x, const float& location_y, const float& location_z,
              const float& search_radius_squared, const int& matrix_index, const int& max_matrices,
              const double* rotation_matrices, const int& offset_count, const int* offsets_x,
              const int* offsets_y, const int* offsets_z, const int& per_octant,
              const int& /*data_count*/, const float* data_x, const float* data_y,
              const float* data_z, float* distances, const int* cumulative_counts,
              const int& super_blocks_x, const float& super_origin_x, const float& super_size_x,
              const int& super_blocks_y, const float& super_origin_y, const float& super_size_y,
              const int& super_blocks_z, const float& super_origin_z, const float& super_size_z,
              int& found_count, float* found_indices, int& octants_filled) {
  // 1. The location's super block; outside the grid the nearest edge block stands in.
  int ix = 0;
  int iy = 0;
  int iz = 0;
  bool inside = false;
  GETINDX(super_blocks_x, super_origin_x, super_size_x, location_x, ix, inside);
  GETINDX(super_blocks_y, super_origin_y, super_size_y, location_y, iy, inside);
  GETINDX(super_blocks_z, super_origin_z, super_size_z, location_z, iz, inside);

  // 2. Visit the template's blocks. The test is written as <= so that a NaN distance is never
  // taken, which keeps NaN keys out of the sort below. SQDIST's arithmetic runs in line with its
  // matrix taken out of the set once.
  const detail::Rotation rotation(rotation_matrices, matrix_index, max_matrices);
  const double x0 = location_x, y0 = location_y, z0 = location_z;
  const float limit = search_radius_squared;
  int found = 0;
  for (int t = 0; t < offset_count; ++t) {
    const int bx = ix + offsets_x[t];
    const int by = iy + offsets_y[t];
    const int bz = iz + offsets_z[t];
    if (bx < 1 || bx > super_blocks_x || by < 1 || by > super_blocks_y || bz < 1 ||
        bz > super_blocks_z) {
      continue;
    }
    const int b = bx + (by - 1) * super_blocks_x + (bz - 1) * super_blocks_x * super_blocks_y;
    const int first = b > 1 ? cumulative_counts[b - 2] + 1 : 1;
    const int last = cumulative_counts[b - 1];
    for (int n = first; n <= last; ++n) {
      const float d = static_cast<float>(rotation.squared_length(
          x0 - static_cast<double>(data_x[n - 1]), y0 - static_cast<double>(data_y[n - 1]),
          z0 - static_cast<double>(data_z[n - 1])));
      if (d <= limit) {
        found_indices[found] = encode_position(n);
        distances[found] = d;
        ++found;
      }
    }
  }
  found_count = found;

  // 3. Nearest first. The order depends on the keys alone, so it is the order the positions as
  // reals would have taken.
  const int one = 1;
  SORTEM(one, found_count, distances, one, found_indices, nullptr, nullptr, nullptr, nullptr,
         nullptr, nullptr);

  // 4. With an octant limit, walk the sorted list keeping the first per_octant of each octant;
  // the kept list is written over the one being read, never ahead of it. The cap is formed in 64
  // bits so that a huge per_octant cannot overflow. Every datum examined counts towards its
  // octant, kept or not.
  // The entries past the kept ones still hold the rest of the sorted list, which is what the
  // caller finds there: they are decoded with the kept ones.
  const int sorted_count = found_count;
  if (per_octant > 0) {
    int counters[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const long long cap = 8LL * per_octant;
    int kept = 0;
    for (int n = 0; n < found_count; ++n) {
      const int position = decode_position(found_indices[n]);
      const float dx = data_x[position - 1] - location_x;
      const float dy = data_y[position - 1] - location_y;
      const float dz = data_z[position - 1] - location_z;
      const int octant = detail::octant_of(dx, dy, dz);
      ++counters[octant];
      if (counters[octant] <= per_octant) {
        found_indices[kept] = found_indices[n];
        distances[kept] = distances[n];
        ++kept;
        if (kept >= cap) break;
      }
    }
    found_count = kept;
    octants_filled = 0;
    for (const int c : counters) {
      if (c > 0) ++octants_filled;
    }
  }

  // 5. The positions as reals, over the whole sorted list.
  for (int n = 0; n < sorted_count; ++n)
    found_indices[n] = static_cast<float>(decode_position(found_indices[n]));
}

}  // namespace subs
