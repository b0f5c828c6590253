// The sums of the pairs of one direction and bin, and the measures formed from them, shared by the
// scattered and the gridded experimental variogram. Inside the library only.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "variogram.h"

namespace subs::detail {

[[noreturn]] inline void refuse_variogram(const char* function, const std::string& what) {
  throw std::invalid_argument(std::string("subs::") + function + ": " + what);
}

inline void check_measure(const char* function, VariogramMeasure measure,
                          std::span<const double> second_values, std::size_t count) {
  const int m = static_cast<int>(measure);
  if (m < 0 || m > static_cast<int>(VariogramMeasure::cross_semivariogram)) {
    refuse_variogram(function, "measure = " + std::to_string(m) + " is not a VariogramMeasure");
  }
  const bool cross = measure == VariogramMeasure::cross_semivariogram;
  if (cross && second_values.size() != count) {
    refuse_variogram(function, "second_values.size() = " + std::to_string(second_values.size()) +
                                   " differs from values.size() = " + std::to_string(count) +
                                   " for the cross_semivariogram");
  }
  if (!cross && !second_values.empty()) {
    refuse_variogram(function, "second_values.size() = " + std::to_string(second_values.size()) +
                                   " is given, but only the cross_semivariogram takes them");
  }
}

inline void check_threads(const char* function, int threads) {
  if (threads < 0) {
    refuse_variogram(function, "threads = " + std::to_string(threads) + " is below 0");
  }
}

// The sums of one direction and bin. Tail and head values enter shifted by a reference value
// (the mean of the data), so that the covariance's sum t h / n - m_t m_h does not lose the digits
// of a large mean; the measure is the same, the shift is added back to the means.
struct PairSums {
  std::int64_t n = 0;
  double distance = 0.0;
  double tail = 0.0, head = 0.0;  // shifted
  // semivariogram: (h - t)^2; robust: |h - t|^(1/2); covariance and correlogram: t h;
  // cross: (h - t) (h' - t').
  double a = 0.0;
  double tail_squares = 0.0, head_squares = 0.0;  // correlogram only

  void add(const PairSums& o) {
    n += o.n;
    distance += o.distance;
    tail += o.tail;
    head += o.head;
    a += o.a;
    tail_squares += o.tail_squares;
    head_squares += o.head_squares;
  }
};

// Adds the pair (tail t, head h, second variable t2, h2; all shifted) at `distance`.
inline void add_pair(PairSums& s, VariogramMeasure measure, double distance, double t, double h,
                     double t2, double h2) {
  ++s.n;
  s.distance += distance;
  s.tail += t;
  s.head += h;
  switch (measure) {
    case VariogramMeasure::semivariogram:
      s.a += (h - t) * (h - t);
      break;
    case VariogramMeasure::robust:
      s.a += std::sqrt(std::fabs(h - t));
      break;
    case VariogramMeasure::covariance:
      s.a += t * h;
      break;
    case VariogramMeasure::correlogram:
      s.a += t * h;
      s.tail_squares += t * t;
      s.head_squares += h * h;
      break;
    case VariogramMeasure::cross_semivariogram:
      s.a += (h - t) * (h2 - t2);
      break;
  }
}

// The result's arrays for `directions` x `lags`, filled from the sums (one per direction and bin,
// in the result's order); `shift` is the reference value taken off the values.
inline ExperimentalVariogram finish(std::int64_t directions, std::int64_t lags,
                                    std::span<const PairSums> sums, VariogramMeasure measure,
                                    double shift) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  ExperimentalVariogram r;
  r.directions = directions;
  r.lags = lags;
  const auto size = static_cast<std::size_t>(directions * lags);
  r.pairs.assign(size, 0);
  r.distance.assign(size, nan);
  r.value.assign(size, nan);
  r.tail_mean.assign(size, nan);
  r.head_mean.assign(size, nan);
  for (std::size_t k = 0; k < size; ++k) {
    const PairSums& s = sums[k];
    r.pairs[k] = s.n;
    if (s.n == 0) continue;
    const double n = static_cast<double>(s.n);
    const double mt = s.tail / n, mh = s.head / n;  // shifted means
    r.distance[k] = s.distance / n;
    r.tail_mean[k] = mt + shift;
    r.head_mean[k] = mh + shift;
    double v = nan;
    switch (measure) {
      case VariogramMeasure::semivariogram:
      case VariogramMeasure::cross_semivariogram:
        v = s.a / (2.0 * n);
        break;
      case VariogramMeasure::robust: {
        const double m = s.a / n;
        v = (m * m) * (m * m) / (2.0 * (0.457 + 0.494 / n));
        break;
      }
      case VariogramMeasure::covariance:
        v = s.a / n - mt * mh;
        break;
      case VariogramMeasure::correlogram: {
        const double c = s.a / n - mt * mh;
        const double vt = s.tail_squares / n - mt * mt, vh = s.head_squares / n - mh * mh;
        // Without spread in the tail or head values the correlation is undefined: NaN.
        if (vt > 0.0 && vh > 0.0) v = c / std::sqrt(vt * vh);
        break;
      }
    }
    r.value[k] = v;
  }
  return r;
}

}  // namespace subs::detail
