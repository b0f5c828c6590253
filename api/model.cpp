/*
 * Checks the parameters of a covariance model (a nugget plus a list of structures), turns each
 * structure into a matrix with its constants, and evaluates the summed covariance for many
 * separations at a time. The constructor validates first, then adds up the sill, then builds the
 * terms, so evaluation can divide by a range without testing it again. The batch calls check their
 * sizes, cut the work into pieces of at most batch_size and hand float-rounded separations to
 * evaluate_batch, which walks the terms and writes the results. Those calls are const and keep
 * their scratch arrays on the stack. A last function samples a model along a direction, lag by
 * lag.
 */
#include "api/model.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "api/direction.h"
#include "api/message_text.h"
#include "api/model_lag_line.h"
#include "subs/cova/cova.h"

namespace subs {
namespace {

using detail::range_ratio;
using detail::smallest_range;
using detail::text_of;

// Gives every parameter refusal one form, for example "subs::Model: structures[2].dip = nan: not a
// finite number".
[[noreturn]] void reject(const std::string& field, const std::string& value,
                         const std::string& reason) {
  throw std::invalid_argument("subs::Model: " + field + " = " + value + ": " + reason);
}

std::string field_of(std::size_t s, const char* name) {
  return "structures[" + std::to_string(s) + "]." + name;
}

const char* type_name(StructureType type) {
  switch (type) {
    case StructureType::spherical:
      return "spherical";
    case StructureType::exponential:
      return "exponential";
    case StructureType::gaussian:
      return "Gaussian";
    case StructureType::power:
      return "power";
    case StructureType::hole_effect:
      return "hole effect";
  }
  // check refuses types outside 1 to 5 before it asks for a name, so its messages do not reach
  // this fallback.
  return "unknown";
}

// Throws at the first fault found, and the order matters: the type comes first because it decides
// how range_major is read, and finiteness comes before the sign tests because a NaN makes
// comparisons such as value < 0 false and would slip through them.
void check(std::size_t s, const Structure& st) {
  const int type = static_cast<int>(st.type);
  if (type < 1 || type > 5) {
    reject(field_of(s, "type"), std::to_string(type),
           "not a structure type (1 spherical, 2 exponential, 3 Gaussian, 4 power, 5 hole effect)");
  }
  const std::pair<const char*, float> values[] = {
      {"contribution", st.contribution}, {"azimuth", st.azimuth},
      {"dip", st.dip},                   {"rake", st.rake},
      {"range_major", st.range_major},   {"range_minor", st.range_minor},
      {"range_vertical", st.range_vertical},
  };
  for (const auto& [name, value] : values) {
    if (!std::isfinite(value)) reject(field_of(s, name), text_of(value), "not a finite number");
  }
  if (st.contribution < 0.0f) {
    reject(field_of(s, "contribution"), text_of(st.contribution),
           "a negative contribution does not make a covariance");
  }
  // For a power structure range_major holds the exponent, not a distance, so 0 is allowed here
  // while the other types must refuse it as a divisor.
  if (st.type == StructureType::power) {
    if (st.range_major < 0.0f || st.range_major > 2.0f) {
      reject(field_of(s, "range_major"), text_of(st.range_major),
             "the exponent of a power structure must lie in [0, 2]");
    }
  } else if (st.range_major <= 0.0f) {
    reject(field_of(s, "range_major"), text_of(st.range_major),
           std::string("must be greater than 0: the ") + type_name(st.type) +
               " structure divides by it");
  }
  const std::pair<const char*, float> minor_ranges[] = {{"range_minor", st.range_minor},
                                                        {"range_vertical", st.range_vertical}};
  for (const auto& [name, range] : minor_ranges) {
    if (range <= 0.0f) {
      reject(field_of(s, name), text_of(range),
             "must be greater than 0 (it would be taken as 1e-20 of range_major)");
    }
    const float ratio = range_ratio(range, st.range_major);
    // The negated comparison also catches a NaN ratio. Both limits matter even for positive finite
    // ranges: 1e-30 over a range_major of 1 falls below 1e-20, and 1e30 over 1e-10 would be 1e40,
    // which a float cannot hold.
    if (!(ratio >= smallest_range) || !std::isfinite(ratio)) {
      reject(field_of(s, name), text_of(range),
             "its ratio to range_major (" + text_of(ratio) + ") lies outside [1e-20, " +
                 text_of(std::numeric_limits<float>::max()) + "]");
    }
  }
}

// The structure's matrix as SETROT writes it, copied out of a set of one.
detail::ModelTerm term_of(const Structure& st) {
  double set[9];
  const int matrix = 1, matrices = 1;
  // The minor and vertical ranges enter as ratios to range_major, so the anisotropy sits in the
  // matrix and evaluate_batch needs just one range per structure.
  SETROT(st.azimuth, st.dip, st.rake, range_ratio(st.range_minor, st.range_major),
         range_ratio(st.range_vertical, st.range_major), matrix, matrices, set);
  detail::ModelTerm t{};
  for (int i = 0; i < 3; ++i) {
    // SETROT fills the array column by column: row i, column j lies at i + 3 j, so row 1, column 2
    // is set[7].
    for (int j = 0; j < 3; ++j) t.rows[i][j] = set[i + 3 * j];
  }
  t.contribution = st.contribution;
  t.range = st.range_major;
  t.type = st.type;
  return t;
}

}  // namespace

// The argument is moved into structures_, so the body must read the member and not the emptied
// parameter.
Model::Model(float nugget, std::vector<Structure> structures)
    : nugget_(nugget), sill_(0.0f), count_(0), structures_(std::move(structures)) {
  count_ = structures_.size();
  if (!std::isfinite(nugget)) reject("nugget", text_of(nugget), "not a finite number");
  if (nugget < 0.0f) {
    reject("nugget", text_of(nugget), "a negative nugget effect does not make a covariance");
  }
  for (std::size_t s = 0; s < structures_.size(); ++s) check(s, structures_[s]);

  float sill = nugget_;
  for (std::size_t s = 0; s < structures_.size(); ++s) {
    const Structure& st = structures_[s];
    // A power structure adds power_model_maximum instead of its contribution, because
    // evaluate_batch computes it as that maximum minus c h^a, which for a positive exponent equals
    // the maximum at h = 0. The running sum stays in float, so the order of the structures can
    // affect its last bits.
    sill = sill + (st.type == StructureType::power ? detail::power_model_maximum : st.contribution);
    // Testing after each addition names the structure that tips the sum over: with two
    // contributions of 2e38 the total of 4e38 exceeds a float and structures[1] is reported.
    if (!std::isfinite(sill)) {
      reject(field_of(s, "contribution"), text_of(st.contribution),
             "the sill, the nugget plus the contributions up to this one, overflows a 32-bit real");
    }
  }
  sill_ = sill;

  terms_.reserve(std::max<std::size_t>(structures_.size(), 1));
  for (const Structure& st : structures_) terms_.push_back(term_of(st));
  // A model without structures still gets one placeholder term, since evaluate_batch reads
  // terms_[0] to measure the distance for its zero test. count_ stays 0, which keeps the
  // placeholder's contribution out of the sum.
  if (terms_.empty()) terms_.push_back(term_of(Structure{}));
}

// Term by term over the batch, each loop one step of add_term for every separation, so that the
// steps without a library call are vectorised; every separation gets add_term's operations in its
// order, term after term.
template <ZeroSeparation rule>
void Model::evaluate_batch(const double* x, const double* y, const double* z, std::size_t count,
                           double* out) const {
  // These arrays hold one batch, so count must not exceed batch_size; the callers cut their input
  // to fit.
  double squared[batch_size], h[batch_size], argument[batch_size];
  float sum[batch_size];
  bool zero[batch_size];
  for (std::size_t s = 0; s < std::max<std::size_t>(count_, 1); ++s) {
    const detail::ModelTerm& t = terms_[s];
    for (std::size_t i = 0; i < count; ++i) {
      squared[i] = detail::squared_length(t, x[i], y[i], z[i]);
    }
    // Zero separation is decided once, from the first term's squared distance, and holds for the
    // whole sum. The sum starts from 0 and not from the nugget, which reaches the output only
    // through the sill at zero separation.
    if (s == 0) {
      for (std::size_t i = 0; i < count; ++i) {
        zero[i] = detail::is_zero_separation(rule, squared[i]);
        sum[i] = 0.0f;
      }
      // With the nugget alone there is nothing to add: nonzero separations keep 0 and zero
      // separations get the sill below.
      if (count_ == 0) break;
    }
    // The float distance. The compiler keeps std::sqrt scalar (it may have to set errno); the
    // SSE2 root, part of every x86-64, is the same correctly rounded root two at a time.
    std::size_t first = 0;
#if defined(__SSE2__)
    for (; first + 2 <= count; first += 2) {
      const __m128d root = _mm_sqrt_pd(_mm_loadu_pd(squared + first));
      // Rounding to float and widening again matches the scalar loop below, so a result does not
      // depend on its place in the batch. With a count of 5, entries 0 to 3 go through here and
      // entry 4 through the scalar loop.
      _mm_storeu_pd(h + first, _mm_cvtps_pd(_mm_cvtpd_ps(root)));
    }
#endif
    for (std::size_t i = first; i < count; ++i) h[i] = static_cast<float>(std::sqrt(squared[i]));
    const double a = t.range;
    const double c = t.contribution;
    switch (t.type) {
      case StructureType::spherical:
        for (std::size_t i = 0; i < count; ++i) {
          const double r = h[i] / a;
          // The polynomial is evaluated for every entry and dropped from r = 1 on, where it no
          // longer applies: at r = 2 it would add 2 c instead of 0. At r = 0.5 with c = 0.9 it
          // adds 0.9 * 0.3125 = 0.28125.
          const float added = static_cast<float>(sum[i] + c * (1.0 - r * (1.5 - 0.5 * r * r)));
          sum[i] = r < 1.0 ? added : sum[i];
        }
        break;
      case StructureType::exponential:
        // The factor 3 makes the range a practical one: at h = a the term has fallen to exp(-3),
        // about 5% of c. The Gaussian case reaches the same value there.
        for (std::size_t i = 0; i < count; ++i) argument[i] = -(h[i] * 3.0) / a;
        for (std::size_t i = 0; i < count; ++i) {
          sum[i] = static_cast<float>(sum[i] + c * std::exp(argument[i]));
        }
        break;
      case StructureType::gaussian:
        for (std::size_t i = 0; i < count; ++i) {
          const double r = h[i] / a;
          argument[i] = -(3.0 * r) * r;
        }
        for (std::size_t i = 0; i < count; ++i) {
          sum[i] = static_cast<float>(sum[i] + c * std::exp(argument[i]));
        }
        break;
      case StructureType::power:
        for (std::size_t i = 0; i < count; ++i) {
          // Here a is the exponent. The term falls without limit as h grows, so it can turn
          // negative at large distances.
          const double term = double{detail::power_model_maximum} - c * std::pow(h[i], a);
          sum[i] = static_cast<float>(sum[i] + term);
        }
        break;
      case StructureType::hole_effect:
        // The cosine is undamped: the term is -c at h = a and returns to +c at h = 2a.
        for (std::size_t i = 0; i < count; ++i) argument[i] = (h[i] / a) * double{detail::pi};
        for (std::size_t i = 0; i < count; ++i) {
          sum[i] = static_cast<float>(sum[i] + c * std::cos(argument[i]));
        }
        break;
    }
  }
  const float sill = sill_;
  // The sill replaces the sum at the end, whatever the terms added, so a zero separation gives
  // exactly sill_, nugget included.
  for (std::size_t i = 0; i < count; ++i) out[i] = zero[i] ? sill : sum[i];
}

void Model::covariances(std::span<const float> dx, std::span<const float> dy,
                        std::span<const float> dz, std::span<double> out,
                        ZeroSeparation rule) const {
  if (dy.size() != dx.size() || dz.size() != dx.size() || out.size() != dx.size()) {
    throw std::invalid_argument(
        "subs::Model::covariances: dx.size() = " + std::to_string(dx.size()) +
        ", dy.size() = " + std::to_string(dy.size()) + ", dz.size() = " +
        std::to_string(dz.size()) + " and out.size() = " + std::to_string(out.size()) +
        " differ");
  }
  double x[batch_size], y[batch_size], z[batch_size];
  for (std::size_t first = 0; first < dx.size(); first += batch_size) {
    // The last batch takes what is left over; empty input skips the loop and writes nothing.
    const std::size_t count = std::min(batch_size, dx.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      x[i] = dx[first + i];
      y[i] = dy[first + i];
      z[i] = dz[first + i];
    }
    // The rule becomes a template argument here, once per batch, so evaluate_batch is compiled
    // separately for each rule. A value other than exact is treated as threshold.
    if (rule == ZeroSeparation::exact) {
      evaluate_batch<ZeroSeparation::exact>(x, y, z, count, out.data() + first);
    } else {
      evaluate_batch<ZeroSeparation::threshold>(x, y, z, count, out.data() + first);
    }
  }
}

void Model::covariances(const Point& location, std::span<const Point> points,
                        std::span<double> out, ZeroSeparation rule) const {
  if (out.size() != points.size()) {
    throw std::invalid_argument("subs::Model::covariances: out.size() = " +
                                std::to_string(out.size()) + " differs from points.size() = " +
                                std::to_string(points.size()));
  }
  // The separations rounded to float once, as the single form rounds them, a batch at a time.
  double x[batch_size], y[batch_size], z[batch_size];
  for (std::size_t first = 0; first < points.size(); first += batch_size) {
    const std::size_t count = std::min(batch_size, points.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      const Point& b = points[first + i];
      x[i] = static_cast<float>(b.x - location.x);
      y[i] = static_cast<float>(b.y - location.y);
      z[i] = static_cast<float>(b.z - location.z);
    }
    if (rule == ZeroSeparation::exact) {
      evaluate_batch<ZeroSeparation::exact>(x, y, z, count, out.data() + first);
    } else {
      evaluate_batch<ZeroSeparation::threshold>(x, y, z, count, out.data() + first);
    }
  }
}

void Model::packed_covariances(std::span<const Point> points, std::span<double> packed,
                               ZeroSeparation rule) const {
  const std::size_t n = points.size();
  // n (n + 1) / 2 without overflow on the way: one of n and n + 1 is even.
  const std::size_t expected = n % 2 == 0 ? (n / 2) * (n + 1) : n * ((n + 1) / 2);
  if (packed.size() != expected) {
    throw std::invalid_argument("subs::Model::packed_covariances: packed.size() = " +
                                std::to_string(packed.size()) + " differs from n (n + 1) / 2 = " +
                                std::to_string(expected) + " for points.size() = " +
                                std::to_string(n));
  }
  // Column j holds the covariances of points[j] with the points before it, then the sill (a point
  // and itself: zero separation), in batches down the column.
  double x[batch_size], y[batch_size], z[batch_size];
  // entry runs through the triangle without gaps: the pair (i, j) with i <= j ends up at j (j + 1)
  // / 2 + i, so (1, 2) is at 4. Column 0 has no earlier points and receives just the sill.
  double* entry = packed.data();
  for (std::size_t j = 0; j < n; ++j) {
    const Point& b = points[j];
    for (std::size_t first = 0; first < j; first += batch_size) {
      const std::size_t count = std::min(batch_size, j - first);
      for (std::size_t i = 0; i < count; ++i) {
        const Point& a = points[first + i];
        x[i] = static_cast<float>(b.x - a.x);
        y[i] = static_cast<float>(b.y - a.y);
        z[i] = static_cast<float>(b.z - a.z);
      }
      if (rule == ZeroSeparation::exact) {
        evaluate_batch<ZeroSeparation::exact>(x, y, z, count, entry);
      } else {
        evaluate_batch<ZeroSeparation::threshold>(x, y, z, count, entry);
      }
      entry += count;
    }
    *entry++ = sill_;
  }
}

std::vector<LagValue> variogram_line(const Model& model, float azimuth, float dip, float lag,
                                     std::int64_t nlag) {
  std::vector<LagValue> line;
  if (nlag < 0) return line;
  // Checked before the reserve, so that nlag + 2 can neither wrap around nor exceed what the
  // vector can hold. A negative nlag has already returned an empty line, which makes the cast to
  // unsigned sound.
  if (static_cast<std::uint64_t>(nlag) > line.max_size() - 2) {
    throw std::invalid_argument("subs::variogram_line: nlag = " + std::to_string(nlag) +
                                ": too many lags to hold their lines");
  }
  // Room for two entries beyond nlag, 12 for nlag = 10, spares the push_back calls below a
  // reallocation up to that size.
  line.reserve(static_cast<std::size_t>(nlag) + 2);
  const Direction d = make_direction(azimuth, dip, lag);
  detail::walk_lag_line([&](float x, float y, float z) { return model.covariance(x, y, z); },
                        model.sill(), d.x_offset, d.y_offset, d.z_offset, nlag,
                        [&](const LagValue& v) { line.push_back(v); });
  return line;
}

}  // namespace subs
