// subs::Model: a nested, anisotropic covariance model (a nugget effect plus any number of
// structures), checked when it is built, evaluated with exactly the arithmetic of COVA3.
//
// Thread safety: a Model is immutable after construction; every const method may run in any
// number of threads at once.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "api/point.h"

namespace subs {

// The five structure types, numbered as in the parameter file.
enum class StructureType : int {
  spherical = 1,
  exponential = 2,
  gaussian = 3,
  power = 4,
  hole_effect = 5,
};

// One nested structure. Ranges are along the structure's own axes, after rotation by the three
// angles (degrees): azimuth of the major axis clockwise from north, dip of the major axis (positive
// toward +z), rake (rotation about the major axis). For the power type range_major holds the
// exponent (0 to 2) and the other two ranges stay ratios of it, as in the parameter file.
struct Structure {
  StructureType type = StructureType::spherical;
  float contribution = 0.0f;
  float azimuth = 0.0f;
  float dip = 0.0f;
  float rake = 0.0f;
  float range_major = 1.0f;
  float range_minor = 1.0f;
  float range_vertical = 1.0f;
};

class Model {
 public:
  // Throws std::invalid_argument naming the structure (from 0) and the field: a type outside 1..5,
  // a value that is not finite, a power exponent outside [0, 2], a range of 0 or less.
  Model(float nugget, std::vector<Structure> structures);

  float nugget() const;
  std::span<const Structure> structures() const;

  // The covariance at zero separation (COVA3's max_covariance).
  float sill() const;

  // The covariance of the separation (dx, dy, dz): the bits of COVA3 from (0, 0, 0) to it.
  float covariance(float dx, float dy, float dz) const;
  // sill() - covariance(dx, dy, dz), in 32-bit reals.
  float variogram(float dx, float dy, float dz) const;

  // Between two points in 64-bit coordinates: the separation is formed in 64-bit reals and rounded
  // to 32 bits once, so coordinates of map size lose nothing before the difference is taken.
  float covariance(const Point& a, const Point& b) const;

  // Batch forms for a kriging system.
  // out[i] = covariance(location, points[i]); out.size() must equal points.size().
  void covariances(const Point& location, std::span<const Point> points,
                   std::span<double> out) const;
  // The symmetric matrix of covariance(points[i], points[j]) as a packed upper triangle, column by
  // column (the layout of KSOL): entry (i, j), i <= j, from 0, at i + j (j + 1) / 2.
  // packed.size() must be n (n + 1) / 2.
  void packed_covariances(std::span<const Point> points, std::span<double> packed) const;
};

// One line of the lag table as the tool writes it.
struct LagValue {
  std::int32_t lag_number = 0;  // 1 .. nlag + 1; 1 twice (the near-origin point second)
  float distance = 0.0f;
  float variogram = 0.0f;
  float covariance = 0.0f;
  float correlation = 0.0f;
};

// The lag lines of one direction (azimuth, dip, lag step) with nlag lags, exactly as the tool
// tabulates them: nlag + 2 entries (none when nlag < 0), the near-origin point right after lag 1.
std::vector<LagValue> variogram_line(const Model& model, float azimuth, float dip, float lag,
                                     std::int64_t nlag);

}  // namespace subs
