// subs::NeighbourSearch: the data within an anisotropic search ellipsoid of a location, nearest
// first, with the octant rule of the super block search.
//
// Thread safety: the search is immutable after construction; find() is const and may run in any
// number of threads on one search at once, each thread with its own NeighbourResult.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "api/point.h"

namespace subs {

// The search ellipsoid: radius along the major axis, the three angles of SETROT (degrees) and the
// two ratios of the minor and vertical radii to the major one.
struct SearchEllipsoid {
  double radius = 1.0;
  float azimuth = 0.0f;
  float dip = 0.0f;
  float rake = 0.0f;
  float ratio_minor = 1.0f;
  float ratio_vertical = 1.0f;
};

// What find() returns: 0-based indices into the caller's arrays and the squared anisotropic
// distances, nearest first (ties by index). Reused from call to call without allocating once it
// has grown.
struct NeighbourResult {
  std::vector<std::int64_t> indices;
  std::vector<float> squared_distances;
  std::int32_t octants_filled = 0;  // octants with a candidate, when an octant limit is set
  std::size_t size() const { return indices.size(); }
};

class NeighbourSearch {
 public:
  // Keeps its own copy of the coordinates; z may be empty (2-D data, z = 0). Throws
  // std::invalid_argument naming the argument for arrays of unequal length, a coordinate that is
  // not finite, a radius that is not positive and finite, a ratio that is not positive.
  // per_octant <= 0: no octant limit.
  NeighbourSearch(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                  const SearchEllipsoid& ellipsoid, std::int32_t per_octant = 0);

  std::int64_t size() const;
  // The coordinates as given, in the caller's order (z empty for 2-D data): enough to rebuild the
  // same search.
  std::span<const double> x() const;
  std::span<const double> y() const;
  std::span<const double> z() const;
  const SearchEllipsoid& ellipsoid() const;
  std::int32_t per_octant() const;

  // The data within the radius of location (a datum at the radius included), nearest first, ties
  // broken by index, after the octant rule, at most max_count of them (max_count < 0: no limit).
  // Squared distances are formed in 64-bit reals from the 64-bit coordinates and rounded to 32 bits
  // once, then compared with the squared radius as a 32-bit real, as SRCHSUPR compares them.
  void find(const Point& location, std::int64_t max_count, NeighbourResult& result) const;
};

}  // namespace subs
