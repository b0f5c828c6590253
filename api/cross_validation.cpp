/*
 * Re-estimates data by kriging from the data that remain once each is left out, then measures how
 * far the estimates miss. The arguments are first checked by a krige_points call at no location,
 * then data at one location are merged if asked, and from there the search, values, folds and
 * results share one index order. Leave-one-out uses a single search that skips the datum at the
 * queried location, while k-fold builds a reduced search per fold. Both write into the estimate
 * and variance vectors, which must be sized beforehand, and summarise derives the errors and
 * statistics from them last.
 */
#include "api/cross_validation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "api/duplicates.h"

namespace subs {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

[[noreturn]] void refuse(const char* function, const std::string& what) {
  throw std::invalid_argument(std::string("subs::") + function + ": " + what);
}

// SplitMix64: a 64-bit counter stepped by the golden ratio and mixed; every seed gives a stream
// of full period.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The addition wraps modulo 2^64, which unsigned arithmetic defines, so the stream is the same
    // on every machine.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound), bound >= 1, by rejecting the draws of the incomplete last block.
  std::uint64_t below(std::uint64_t bound) {
    // 2^64 mod bound, in 64-bit arithmetic: (2^64 - bound) mod bound.
    const std::uint64_t excess = (0 - bound) % bound;
    const std::uint64_t limit = 0 - excess;  // 2^64 - excess; 0 stands for 2^64
    for (;;) {
      const std::uint64_t r = next();
      // With bound 10, 2^64 mod 10 is 6, so the top 6 draws are redrawn and each remainder is left
      // equally likely. With bound 8 the excess is 0, limit wraps to 0 and every draw is accepted.
      if (limit == 0 || r < limit) return r % bound;
    }
  }

 private:
  std::uint64_t state_;
};

// The checks of krige_points, in its words but under this function's name: the values against
// the search, the options, the duplicates and the threads. krige_points at no location makes
// them all and krige nothing.
void check_as_kriging(const Model& model, const NeighbourSearch& search,
                      std::span<const double> values, const KrigingOptions& options, int threads) {
  try {
    krige_points(model, search, values, {}, options, {}, {}, threads);
  } catch (const std::invalid_argument& e) {
    // Swaps the function name in the message: "subs::krige_points: text" leaves here as
    // "subs::cross_validate: text". A message without this prefix is kept whole, and exceptions of
    // other types pass through untouched.
    constexpr std::string_view prefix = "subs::krige_points: ";
    std::string_view what = e.what();
    if (what.substr(0, prefix.size()) == prefix) what.remove_prefix(prefix.size());
    refuse("cross_validate", std::string(what));
  }
}

std::vector<Point> locations_of(const NeighbourSearch& search) {
  const std::span<const double> x = search.x(), y = search.y(), z = search.z();
  std::vector<Point> points(x.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    points[i] = Point{x[i], y[i], z.empty() ? 0.0 : z[i]};
  }
  return points;
}

// Adding the parts gives totals over all data because each datum belongs to exactly one fold.
KrigingSummary& operator+=(KrigingSummary& total, const KrigingSummary& part) {
  total.estimated += part.estimated;
  total.too_few_data += part.too_few_data;
  total.singular += part.singular;
  total.unusable += part.unusable;
  return total;
}

// Each fold kriged from a search over the other folds' data, kept in their order so that ties in
// distance fall as they do in the whole data.
KrigingSummary krige_folds(const Model& model, const NeighbourSearch& search,
                           std::span<const double> values, const KrigingOptions& options,
                           std::span<const std::int64_t> fold, std::int64_t folds, int threads,
                           std::span<double> estimate, std::span<double> variance) {
  const std::span<const double> x = search.x(), y = search.y(), z = search.z();
  const std::vector<Point> all = locations_of(search);
  KrigingSummary summary;
  // Declared outside the loop so that their capacity is reused from fold to fold.
  std::vector<double> rx, ry, rz, rv, fold_estimate, fold_variance;
  std::vector<Point> locations;
  std::vector<std::size_t> members;
  for (std::int64_t f = 0; f < folds; ++f) {
    rx.clear();
    ry.clear();
    rz.clear();
    rv.clear();
    locations.clear();
    members.clear();
    for (std::size_t i = 0; i < fold.size(); ++i) {
      if (fold[i] == f) {
        // Remembers which datum each location came from. With fold = {1, 0, 1} and f = 1, members
        // is {0, 2}, so fold_estimate[1] later goes to estimate[2].
        members.push_back(i);
        locations.push_back(all[i]);
        continue;
      }
      rx.push_back(x[i]);
      ry.push_back(y[i]);
      // For 2-D data rz stays empty, so the reduced search is built from the same kind of
      // coordinates as the full one.
      if (!z.empty()) rz.push_back(z[i]);
      rv.push_back(values[i]);
    }
    const NeighbourSearch others(rx, ry, rz, search.ellipsoid(), search.per_octant());
    fold_estimate.resize(members.size());
    fold_variance.resize(members.size());
    // Folds run one after another; the threads divide the work inside each call.
    summary += krige_points(model, others, rv, locations, options, fold_estimate, fold_variance,
                            threads);
    for (std::size_t m = 0; m < members.size(); ++m) {
      estimate[members[m]] = fold_estimate[m];
      variance[members[m]] = fold_variance[m];
    }
  }
  return summary;
}

// Reorders v and needs at least one element. For {4, 1, 3, 2} the middle index is 2, which
// receives 3; the largest element before it is 2, giving 2.5.
double median_of(std::vector<double>& v) {
  const std::size_t n = v.size();
  const auto middle = v.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(v.begin(), middle, v.end());
  if (n % 2 == 1) return *middle;
  const double upper = *middle;
  // nth_element leaves nothing greater than *middle in front of it, so the lower of the two middle
  // values is the maximum of that part.
  const double lower = *std::max_element(v.begin(), middle);
  return (lower + upper) / 2.0;
}

// The errors and summaries of the estimates, in the order of the data.
void summarise(CrossValidation& cv) {
  CrossValidationSummary& s = cv.summary;
  const std::size_t n = cv.values.size();
  cv.error.assign(n, nan);
  cv.standardised_error.assign(n, nan);
  std::int64_t estimated = 0;
  double error_sum = 0.0, squared_sum = 0.0, estimate_sum = 0.0, value_sum = 0.0;
  std::vector<double> standardised_squared;
  for (std::size_t i = 0; i < n; ++i) {
    // A NaN estimate marks a datum that kriging left unestimated; it keeps NaN errors and enters
    // no sum.
    if (std::isnan(cv.estimate[i])) continue;
    const double e = cv.estimate[i] - cv.values[i];
    cv.error[i] = e;
    ++estimated;
    error_sum += e;
    squared_sum += e * e;
    estimate_sum += cv.estimate[i];
    value_sum += cv.values[i];
    // False for a zero or NaN variance, which keeps the division below defined.
    if (cv.variance[i] > 0.0) {
      const double t = e / std::sqrt(cv.variance[i]);
      cv.standardised_error[i] = t;
      // Formed from e and the variance rather than from t, so the rounding of the square root does
      // not enter. An error of 2 with variance 4 gives 1.
      standardised_squared.push_back(e * e / cv.variance[i]);
    }
  }
  // Replaces the zeros of a fresh summary, which would otherwise read as perfect results when
  // nothing was estimated.
  s.mean_error = s.root_mean_squared_error = s.correlation = nan;
  s.mean_standardised_squared_error = s.median_standardised_squared_error = nan;
  if (estimated > 0) {
    const auto count = static_cast<double>(estimated);
    s.mean_error = error_sum / count;
    s.root_mean_squared_error = std::sqrt(squared_sum / count);
    // Pearson's correlation about the means, in a second pass.
    const double estimate_mean = estimate_sum / count, value_mean = value_sum / count;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      if (std::isnan(cv.estimate[i])) continue;
      const double a = cv.estimate[i] - estimate_mean, b = cv.values[i] - value_mean;
      sxy += a * b;
      sxx += a * a;
      syy += b * b;
    }
    // Estimates or values that are all alike would divide by zero, so the correlation stays NaN.
    // Estimates 1, 2, 3 against values 2, 4, 6 give sxy 4, sxx 2, syy 8 and a correlation of 1.
    if (estimated >= 2 && sxx > 0.0 && syy > 0.0) s.correlation = sxy / std::sqrt(sxx * syy);
  }
  s.standardised = static_cast<std::int64_t>(standardised_squared.size());
  if (!standardised_squared.empty()) {
    double sum = 0.0;
    for (const double t : standardised_squared) sum += t;
    s.mean_standardised_squared_error = sum / static_cast<double>(standardised_squared.size());
    // Comes after the sum because median_of reorders the vector, and the sum is to run in the
    // order of the data.
    s.median_standardised_squared_error = median_of(standardised_squared);
  }
}

}  // namespace

std::vector<std::int64_t> cross_validation_folds(std::int64_t count, std::int64_t folds,
                                                 std::uint64_t seed) {
  const char* const function = "cross_validation_folds";
  if (count < 0) refuse(function, "count = " + std::to_string(count) + " is below 0");
  if (folds < 1) refuse(function, "folds = " + std::to_string(folds) + " is below 1");
  // A count of 0 is let through with any positive number of folds and returns an empty vector.
  if (count > 0 && folds > count) {
    refuse(function, "folds = " + std::to_string(folds) + " exceeds count = " +
                         std::to_string(count) + ": a fold would be empty");
  }
  std::vector<std::int64_t> fold(static_cast<std::size_t>(count));
  // For count 7 and folds 3 this gives 0, 1, 2, 0, 1, 2, 0, so sizes 3, 2 and 2. The shuffle only
  // swaps entries and cannot change those sizes.
  for (std::int64_t i = 0; i < count; ++i) fold[static_cast<std::size_t>(i)] = i % folds;
  SplitMix64 stream(seed);
  for (std::int64_t i = count - 1; i >= 1; --i) {
    // The + 1 lets j equal i, leaving an entry in place; without it some permutations could not
    // occur.
    const auto j = stream.below(static_cast<std::uint64_t>(i) + 1);
    std::swap(fold[static_cast<std::size_t>(i)], fold[static_cast<std::size_t>(j)]);
  }
  return fold;
}

CrossValidation cross_validate(const Model& model, const NeighbourSearch& search,
                               std::span<const double> values, const KrigingOptions& options,
                               const CrossValidationSettings& settings, int threads) {
  const char* const function = "cross_validate";
  // Runs before any merging, so messages refer to the caller's own arrays and indices.
  check_as_kriging(model, search, values, options, threads);

  // The data validated: with merging, each location once.
  std::optional<NeighbourSearch> merged_search;
  // Points at either the caller's search or merged_search, which is declared at function scope so
  // that the pointer stays valid to the end.
  const NeighbourSearch* data = &search;
  CrossValidation cv;
  if (options.duplicates == Duplicates::merge && search.first_duplicate()) {
    MergedData merged = merge_duplicates(search.x(), search.y(), search.z(), values);
    merged_search.emplace(merged.x, merged.y, merged.z, search.ellipsoid(), search.per_octant());
    data = &*merged_search;
    cv.values = std::move(merged.values);
  } else {
    cv.values.assign(values.begin(), values.end());
  }
  const std::int64_t n = data->size();
  // Tested after merging: three data at a single location become one datum, with nothing left to
  // estimate it from. The limit on folds uses the same merged count, so 10 data merged into 6
  // refuse 8 folds.
  if (n < 2) {
    refuse(function, "there " + std::string(n == 1 ? "is 1 datum" : "are no data") +
                         (merged_search ? " after merging duplicates" : "") +
                         " to validate: at least 2 are needed");
  }
  if (settings.folds < 0 || settings.folds == 1 || settings.folds > n) {
    refuse(function, "settings.folds = " + std::to_string(settings.folds) +
                         " is neither 0 (leave-one-out) nor from 2 to the " + std::to_string(n) +
                         " data validated");
  }

  const auto count = static_cast<std::size_t>(n);
  // Sized here because the kriging calls write through spans, which cannot grow a vector.
  cv.estimate.assign(count, nan);
  cv.variance.assign(count, nan);
  CrossValidationSummary& s = cv.summary;
  s.data = n;
  if (settings.folds == 0) {
    cv.fold.resize(count);
    for (std::size_t i = 0; i < count; ++i) cv.fold[i] = static_cast<std::int64_t>(i);
    const NeighbourSearch without_self = data->with_data_at_location(DataAtLocation::left_out);
    // The query locations are read from the same search, so each one coincides exactly with its
    // own datum, the one to be left out.
    s.kriging = krige_points(model, without_self, cv.values, locations_of(*data), options,
                             cv.estimate, cv.variance, threads);
  } else {
    cv.fold = cross_validation_folds(n, settings.folds, settings.seed);
    s.kriging = krige_folds(model, *data, cv.values, options, cv.fold, settings.folds, threads,
                            cv.estimate, cv.variance);
  }
  summarise(cv);
  return cv;
}

}  // namespace subs
