// subs::NeighbourSearch: the data within an anisotropic search ellipsoid of a location, nearest
// first, with the octant rule of the super block search.
//
// Thread safety: the search is immutable after construction; find() is const and may run in any
// number of threads on one search at once, each thread with its own NeighbourResult.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "point.h"

namespace subs {

// The search ellipsoid: radius along the major axis, the three angles of SETROT (degrees) and the
// two ratios of the minor and vertical radii to the major one. A radius of
// std::numeric_limits<double>::infinity() is unlimited: find() then returns the nearest data at
// any distance, the ellipsoid's shape giving the anisotropic distance they are ranked by.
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

// Whether find() returns the data that lie at the location searched from (all three coordinates
// equal to its own, 0 and -0 alike; a 2-D datum's z is 0). Leaving them out searches each
// datum's neighbours as if it were not among the data, before the octant rule and the count:
// what leave-one-out cross-validation needs.
enum class DataAtLocation {
  found,
  left_out,
};

class NeighbourSearch {
 public:
  // Keeps its own copy of the coordinates; z may be empty (2-D data, z = 0). Throws
  // std::invalid_argument naming the argument for arrays of unequal length, a coordinate that is
  // not finite, a radius that is not positive (NaN, 0, negative; infinity is unlimited), a ratio
  // below 1e-20 or not finite (the limits of Model's ranges), an angle that is not finite.
  // per_octant <= 0: no octant limit. Set-up takes time linear in the number of data. The data are
  // sorted into cells over their robust extent (a few far from the others fall in the end cells
  // and cost nothing), sized from the ellipsoid or, for an unlimited radius, from the data's
  // density; an ellipsoid so flat that rounding leaves no bound on the differences it can take
  // (ratios some 1e7 apart) is searched by testing every datum. The results never depend on the
  // cells.
  NeighbourSearch(std::span<const double> x, std::span<const double> y, std::span<const double> z,
                  const SearchEllipsoid& ellipsoid, std::int32_t per_octant = 0,
                  DataAtLocation at_location = DataAtLocation::found);
  // The same search with another rule for the data at the location: a copy, in time linear in
  // the data, without sorting them again.
  NeighbourSearch with_data_at_location(DataAtLocation at_location) const;
  // The same search with cells sized for many searches hinted from a nearby location, such as a
  // walk over the nodes of a grid: the hinted ball is small, and finer cells test fewer data
  // beside it, while a search of the whole radius crosses more rows of them. A copy, sorted
  // again in time linear in the data (the same search for an unlimited radius, whose cells follow
  // the data's density). The results are the same.
  NeighbourSearch with_fine_cells() const;

  std::int64_t size() const;
  // The coordinates as given, in the caller's order (z empty for 2-D data): enough to rebuild the
  // same search.
  std::span<const double> x() const;
  std::span<const double> y() const;
  std::span<const double> z() const;
  const SearchEllipsoid& ellipsoid() const;
  std::int32_t per_octant() const;
  DataAtLocation data_at_location() const { return at_location_; }
  // The first pair of data at one location (all three coordinates equal), as first_duplicate in
  // duplicates.h gives it, found once when the search is built (O(n log n)); none when all
  // locations are distinct. Kriging refuses a search that has one unless told to merge.
  const std::optional<std::pair<std::int64_t, std::int64_t>>& first_duplicate() const {
    return first_duplicate_;
  }

  // The data within the radius of location (a datum at the radius included), nearest first, ties
  // broken by index, without the data at the location itself under DataAtLocation::left_out,
  // after the octant rule, at most max_count of them (max_count < 0: no limit).
  // Squared distances are formed in 64-bit reals from the 64-bit coordinates and rounded to 32 bits
  // once, then compared with the squared radius as a 32-bit real, as SRCHSUPR compares them.
  // The octant rule is SRCHSUPR's on this sorted list (octant from the signs of datum - location);
  // max_count then keeps the nearest of what it left. Throws std::invalid_argument for a location
  // with a coordinate that is not finite. Allocates only while result grows.
  //
  // With an unlimited radius every datum is within reach (a squared distance beyond the floats is
  // infinity, and so is one whose differences overflow the doubles): the result is the max_count
  // nearest (all data when max_count < 0) after the octant rule, exactly as if every datum were
  // tested. The cells are searched outward from the location's until the answer is certain, so a
  // search for the nearest few visits few data; with an octant limit it goes on until every
  // octant has its per_octant nearest, which visits all data when an octant has fewer.
  void find(const Point& location, std::int64_t max_count, NeighbourResult& result) const;

  // find(location, max_count, result), the same result, started from `hint`: indices of data
  // thought to lie near the location, such as the previous location's neighbours (hint may be
  // result.indices itself). With a finite radius, no octant limit and at least max_count > 0
  // hinted data within the radius, the search first takes only the data no farther than the
  // farthest of them; when that gives max_count or more it holds the result, since every datum
  // farther ranks after all of them. Otherwise it searches as find does. The hint changes the
  // work, never the result. Throws std::invalid_argument as find does, and for a hinted index
  // outside [0, size()).
  void find(const Point& location, std::int64_t max_count, std::span<const std::int64_t> hint,
            NeighbourResult& result) const;

 private:
  // One axis of the cell grid the data are sorted by. A coordinate's cell is a monotonic function
  // of it, so a range of coordinates maps to a range of cells; lowest[i] and highest[i] are the
  // smallest and largest coordinates that fall in cell i, except at the two ends: lowest[0] and
  // highest[cells - 1] are the data's smallest and largest coordinates (what lies beyond them falls
  // in the end cells too, but no datum does).
  struct Axis {
    std::int64_t cells = 1;
    double origin = 0.0;
    double scale = 0.0;  // cells per unit of coordinate
    std::vector<double> lowest, highest;
    std::int64_t cell_of(double coordinate) const;
    // How far a coordinate lies outside cell i, at most the distance to any datum in it.
    double gap(std::int64_t i, double coordinate) const;
  };

  void check_and_copy(std::span<const double> x, std::span<const double> y,
                      std::span<const double> z);
  void build_grid();
  // find() in steps: the candidates within the radius, or for an unlimited radius enough of the
  // nearest to decide the result; then their order, the octant rule and max_count.
  // gather_within takes the data within `limit` (at most the squared radius), its bounds the
  // radius's shrunk by `shrink` (at most 1).
  void gather_within(const Point& location, bool packed, NeighbourResult& result) const {
    gather_within(location, packed, radius_squared_, 1.0, result);
  }
  void gather_within(const Point& location, bool packed, float limit, double shrink,
                     NeighbourResult& result) const;
  void gather_nearest(const Point& location, std::int64_t max_count, bool packed,
                      NeighbourResult& result) const;
  void order_and_limit(const Point& location, std::int64_t max_count, bool packed,
                       NeighbourResult& result) const;

  std::vector<double> x_, y_, z_;  // the caller's order
  SearchEllipsoid ellipsoid_;
  std::int32_t per_octant_ = 0;
  DataAtLocation at_location_ = DataAtLocation::found;
  double cell_fraction_ = 0.0;  // cell edge over the ellipsoid's half extent, per axis
  double matrix_[9] = {};  // SETROT's matrix, a set of one
  float radius_squared_ = 0.0f;
  // Every datum the distance test can take lies within ball_ of the location (Euclidean, on the
  // differences as formed) and within half_extent_[k] along axis k; infinite when no such bound
  // can be given (a nearly degenerate ellipsoid), and then every cell is visited.
  double ball_ = 0.0;
  double half_extent_[3] = {};
  bool unlimited_ = false;
  // For the unlimited radius: a datum whose difference from the location along axis k is g has a
  // squared distance of at least (g / reach_[k])^2 (1 - 1e-6); infinite when rounding allows no
  // such bound.
  double reach_[3] = {};
  Axis axes_[3];
  std::vector<std::int64_t> cell_start_;  // data of cell c: cell_start_[c] .. cell_start_[c + 1]
  // The data by cell, x fastest, each with the caller's index: a search reads one stream.
  struct Entry {
    double x, y, z;
    std::int64_t index;
  };
  std::vector<Entry> sorted_;
  std::optional<std::pair<std::int64_t, std::int64_t>> first_duplicate_;
};

}  // namespace subs
