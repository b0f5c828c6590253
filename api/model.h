// subs::Model: a nested, anisotropic covariance model (a nugget effect plus any number of
// structures), checked when it is built, evaluated with exactly the arithmetic of COVA3.
//
// Every evaluation gives the bits COVA3 gives for the same model with one rotation matrix per
// structure (SETROT with the structure's angles and the ratios range_minor / range_major and
// range_vertical / range_major, divided in float as the tool divides them), from the point
// (0, 0, 0) to the separation, and sill() is COVA3's max_covariance. The matrices, the ratios and the
// sill are worked out once, in the constructor; an evaluation only reads them.
//
// Thread safety: a Model is immutable after construction; every const method may run in any
// number of threads at once. Copies are independent.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "point.h"

namespace subs {

// The five structure types, numbered as in the parameter file.
enum class StructureType : int {
  spherical = 1,
  exponential = 2,
  gaussian = 3,
  power = 4,
  hole_effect = 5,
};

// The three ranges of a structure along its own axes: major, minor and vertical. One value is an
// isotropic structure (all three the same); there is no two-value form.
struct Ranges {
  float major = 1.0f, minor = 1.0f, vertical = 1.0f;
  Ranges() = default;
  // Braces, not parentheses: some C libraries define major() and minor() as macros.
  Ranges(float all) : major{all}, minor{all}, vertical{all} {}  // NOLINT: isotropic on purpose
  Ranges(float major_range, float minor_range, float vertical_range)
      : major{major_range}, minor{minor_range}, vertical{vertical_range} {}
};

// The three angles of a structure (degrees): azimuth of the major axis clockwise from north, dip of
// the major axis (positive toward +z), rake (rotation about the major axis).
struct Angles {
  float azimuth = 0.0f, dip = 0.0f, rake = 0.0f;
};

// One nested structure. Ranges are along the structure's own axes, after rotation by the three
// angles. For the power type range_major holds the exponent (0 to 2) and the other two ranges stay
// ratios of it, as in the parameter file.
//
// Built as Structure(type, contribution, ranges, angles), in the order of the Python module's
// keywords: {StructureType::spherical, 0.6f, {300, 150, 300}, {45, 0, 0}}. The ranges and the
// angles are each a brace group of their own, so that they can never be taken for one another; a
// list of eight plain numbers does not compile.
struct Structure {
  Structure() = default;
  Structure(StructureType structure_type, float structure_contribution, Ranges ranges,
            Angles angles = {})
      : type(structure_type),
        contribution(structure_contribution),
        azimuth(angles.azimuth),
        dip(angles.dip),
        rake(angles.rake),
        range_major(ranges.major),
        range_minor(ranges.minor),
        range_vertical(ranges.vertical) {}

  StructureType type = StructureType::spherical;
  float contribution = 0.0f;
  float azimuth = 0.0f;
  float dip = 0.0f;
  float rake = 0.0f;
  float range_major = 1.0f;
  float range_minor = 1.0f;
  float range_vertical = 1.0f;
};

namespace detail {

// A structure as an evaluation needs it.
struct ModelTerm {
  double rows[3][3];    // SETROT's matrix: rows[i][j] is entry (i + 1, j + 1)
  double contribution;  // widened once; COVA3 forms every term in double
  double range;         // the power type's exponent
  StructureType type;
};

// The floor of the range the other two are divided by, and SETROT's floor of a ratio.
inline constexpr float smallest_range = 1.0e-20f;

// The ratio of a range to the major one, divided in float as the tool's parameter reader divides
// it: a major range below 1e-20 (zero or negative) is floored in the divisor only.
inline float range_ratio(float range, float range_major) {
  return range / std::max(range_major, smallest_range);
}

// Below this squared distance (in float) two points count as the same location, under the
// threshold rule of ZeroSeparation.
inline constexpr float zero_separation = 1.0e-5f;
inline constexpr float power_model_maximum = 999.0f;
inline constexpr float pi = 3.1415927f;

// SQDIST's arithmetic. COVA3 measures from the origin, (0 - d); every u_i then only changes sign,
// exactly, so measuring d itself gives the same square. The leading 0 + of SQDIST's sum is left
// out: u1 * u1 is never -0.
inline double squared_length(const ModelTerm& t, double dx, double dy, double dz) {
  const double u1 = (t.rows[0][0] * dx + t.rows[0][1] * dy) + t.rows[0][2] * dz;
  const double u2 = (t.rows[1][0] * dx + t.rows[1][1] * dy) + t.rows[1][2] * dz;
  const double u3 = (t.rows[2][0] * dx + t.rows[2][1] * dy) + t.rows[2][2] * dz;
  return (u1 * u1 + u2 * u2) + u3 * u3;
}

// COVA3's steps 4.2 and 4.3: the float distance, the term in double, the sum rounded to float.
inline float add_term(float covariance, const ModelTerm& t, double squared) {
  const double h = static_cast<float>(std::sqrt(squared));
  const double a = t.range;
  const double c = t.contribution;
  if (t.type == StructureType::spherical) {
    // Nothing is added at r >= 1. Both sides are formed and one is chosen, sparing a branch that
    // random separations would mispredict; adding 0 instead would turn a running -0 into +0.
    const double r = h / a;
    const float added = static_cast<float>(covariance + c * (1.0 - r * (1.5 - 0.5 * r * r)));
    return r < 1.0 ? added : covariance;
  }
  if (t.type == StructureType::exponential) {
    return static_cast<float>(covariance + c * std::exp(-(h * 3.0) / a));
  }
  if (t.type == StructureType::gaussian) {
    const double r = h / a;
    return static_cast<float>(covariance + c * std::exp(-(3.0 * r) * r));
  }
  if (t.type == StructureType::power) {
    return static_cast<float>(covariance + (double{power_model_maximum} - c * std::pow(h, a)));
  }
  // The constructor admits the five types only: what is left is the hole effect.
  return static_cast<float>(covariance + c * std::cos((h / a) * double{pi}));
}

}  // namespace detail

// When a separation counts as zero, so that the covariance is the sill, nugget included.
//   threshold: COVA3's rule, a squared anisotropic distance (under the first structure's matrix,
//              in float) below 1e-5. It is absolute: in units where data lie 1e-3 apart, a
//              distinct pair counts as one location.
//   exact:     only a separation whose squared distance, formed from the float separation, is 0;
//              every other separation evaluates the structures. No length is special, so results
//              do not depend on the unit of length; kriging uses this rule.
// Away from zero both rules give the same bits.
enum class ZeroSeparation { threshold, exact };

namespace detail {
inline bool is_zero_separation(ZeroSeparation rule, double squared) {
  return rule == ZeroSeparation::exact ? squared == 0.0
                                       : static_cast<float>(squared) < zero_separation;
}
}  // namespace detail

class Model {
 public:
  // Throws std::invalid_argument naming the structure (from 0, as "structures[1].range_major") or
  // the nugget, with the value, for:
  //   - a type outside 1..5;
  //   - a value that is not finite;
  //   - a power exponent (range_major of the power type) outside [0, 2];
  //   - range_major of 0 or less for the types that divide by it (all but power);
  //   - range_minor or range_vertical of 0 or less, or so small against range_major that the ratio
  //     falls below 1e-20: SETROT would floor the ratio to 1e-20 without a word.
  //   - a negative nugget or contribution: such a model is not a covariance (kriging systems from it
  //     need not be positive definite);
  //   - contributions whose sum with the nugget (the sill, in float) overflows: the message names
  //     the contribution at which it does.
  // No structures at all is a pure nugget effect: the nugget at zero separation (judged
  // isotropically), 0 elsewhere. The tool tabulates any model its parameter file gives, through the
  // routines; it does not need this class to accept it.
  Model(float nugget, std::vector<Structure> structures);

  float nugget() const { return nugget_; }
  std::span<const Structure> structures() const { return structures_; }

  // The covariance at zero separation (COVA3's max_covariance): the nugget plus every
  // contribution, 999 for a power structure, summed in float in the order of the structures.
  float sill() const { return sill_; }

  // The covariance of the separation (dx, dy, dz): the bits of COVA3 from (0, 0, 0) to it.
  // A separation whose squared distance under the first structure's matrix is below 1e-5 (in float)
  // is zero separation and gives the sill (ZeroSeparation::threshold).
  float covariance(float dx, float dy, float dz) const {
    return evaluate<ZeroSeparation::threshold>(dx, dy, dz);
  }
  // The same under either rule: with ZeroSeparation::exact only (0, 0, 0) gives the sill.
  float covariance(float dx, float dy, float dz, ZeroSeparation rule) const {
    return rule == ZeroSeparation::exact ? evaluate<ZeroSeparation::exact>(dx, dy, dz)
                                         : evaluate<ZeroSeparation::threshold>(dx, dy, dz);
  }
  // sill() - covariance(dx, dy, dz), in 32-bit reals.
  float variogram(float dx, float dy, float dz) const { return sill_ - covariance(dx, dy, dz); }

  // Between two points in 64-bit coordinates: the separation b - a is formed in 64-bit reals and
  // rounded to 32 bits once, so coordinates of map size (hundreds of thousands of metres) lose
  // nothing before the difference is taken. Symmetric: covariance(a, b) == covariance(b, a).
  float covariance(const Point& a, const Point& b,
                   ZeroSeparation rule = ZeroSeparation::threshold) const {
    return covariance(static_cast<float>(b.x - a.x), static_cast<float>(b.y - a.y),
                      static_cast<float>(b.z - a.z), rule);
  }

  // Batch forms for a kriging system, the same bits as the single form under the same rule
  // (widened to double). out[i] = covariance(location, points[i], rule); out.size() must equal
  // points.size(), otherwise std::invalid_argument.
  void covariances(const Point& location, std::span<const Point> points, std::span<double> out,
                   ZeroSeparation rule = ZeroSeparation::threshold) const;
  // The symmetric matrix of covariance(points[i], points[j], rule) as a packed upper triangle,
  // column by column (the layout of KSOL): entry (i, j), i <= j, from 0, at i + j (j + 1) / 2.
  // The diagonal is the sill under either rule. packed.size() must be n (n + 1) / 2, otherwise
  // std::invalid_argument.
  void packed_covariances(std::span<const Point> points, std::span<double> packed,
                          ZeroSeparation rule = ZeroSeparation::threshold) const;
  // Many separations at once: out[i] = covariance(dx[i], dy[i], dz[i], rule), widened, the same
  // bits. The distances, roots and the arithmetic around each structure's exp, pow or cos are
  // formed for a batch of separations in loops the compiler can vectorise; those functions stay
  // one call per value, as a vector form would not give the same bits. The four spans must have
  // one size, otherwise std::invalid_argument. Allocates nothing.
  void covariances(std::span<const float> dx, std::span<const float> dy,
                   std::span<const float> dz, std::span<double> out,
                   ZeroSeparation rule = ZeroSeparation::threshold) const;

 private:
  template <ZeroSeparation rule>
  float evaluate(float dx, float dy, float dz) const {
    const double x = dx, y = dy, z = dz;
    const detail::ModelTerm* const terms = terms_.data();
    const double first = detail::squared_length(terms[0], x, y, z);
    if (detail::is_zero_separation(rule, first)) [[unlikely]] {
      return sill_;
    }
    const std::size_t count = count_;
    if (count <= 1) return count == 0 ? 0.0f : detail::add_term(0.0f, terms[0], first);
    // The second distance is formed before the first term, so that both are under way at once.
    const double second = detail::squared_length(terms[1], x, y, z);
    float result = detail::add_term(0.0f, terms[0], first);
    result = detail::add_term(result, terms[1], second);
    for (std::size_t s = 2; s < count; ++s) {
      result = detail::add_term(result, terms[s], detail::squared_length(terms[s], x, y, z));
    }
    return result;
  }

  // The batch form on at most batch_size separations, widened to double.
  static constexpr std::size_t batch_size = 64;
  template <ZeroSeparation rule>
  void evaluate_batch(const double* x, const double* y, const double* z, std::size_t count,
                      double* out) const;

  float nugget_;
  float sill_;
  std::size_t count_;  // structures_.size(), kept where the evaluation reads it
  std::vector<Structure> structures_;
  // One per structure; a model without structures keeps one isotropic term that only measures the
  // zero-separation distance.
  std::vector<detail::ModelTerm> terms_;
};

// One line of the lag table as the tool writes it.
struct LagValue {
  std::int32_t lag_number = 0;  // 1 .. nlag + 1; 1 twice (the near-origin point second)
  float distance = 0.0f;
  float variogram = 0.0f;
  float covariance = 0.0f;
  float correlation = 0.0f;  // NaN when the sill is 0
};

// The lag lines of one direction (azimuth, dip, lag step) with nlag lags, exactly as the tool
// tabulates them: nlag + 2 entries (none when nlag < 0), the near-origin point right after lag 1.
// The lag offsets are make_direction's; the separation is accumulated lag by lag in float, so lag
// i lies at the (i - 1)-fold sum of the offsets, not their product. Lag numbers beyond the largest
// 32-bit integer stay at that integer. Throws std::invalid_argument when nlag + 2 lines cannot be
// held in memory's address range.
std::vector<LagValue> variogram_line(const Model& model, float azimuth, float dip, float lag,
                                     std::int64_t nlag);

}  // namespace subs
