// Cross-validation of kriging: every datum estimated from the others (leave-one-out), or every
// fold of a random split from the other folds (k-fold), with the errors and their summaries.
//
// A datum's result is exactly, bit for bit, what krige_points gives at its location from the data
// without it (or without its fold), searched with the same ellipsoid and octant limit and kriged
// with the same options: the octant rule and max_data apply to the data that remain. Data at one
// location follow the kriging rule: refused unless options.duplicates is merge, and then each
// group is merged into one datum (merge_duplicates) before anything is left out, so a location is
// validated once, from the data at other locations.
//
// Thread safety: cross_validate only reads its arguments; any number may run at once. Each call
// splits its own work over `threads` std::threads (0 = every core), and the results are the same
// bits for any number. docs/conventions.md ("Cross-validation") states the folds and summaries.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kriging.h"
#include "neighbour_search.h"

namespace subs {

struct CrossValidationSettings {
  // 0: leave-one-out; k >= 2: k folds of the data, assigned from the seed (cross_validation_folds).
  std::int64_t folds = 0;
  std::uint64_t seed = 0;
};

// The summaries over the data validated. error = estimate - value; the standardised error is
// error / sqrt(variance). Sums are 64-bit, in the order of the data.
struct CrossValidationSummary {
  std::int64_t data = 0;       // data validated (after merging)
  KrigingSummary kriging;      // those data by status: kriging.estimated of them have an estimate
  // Of the data estimated: the mean error and root mean squared error, and the correlation of the
  // estimates with the values (Pearson's; NaN for fewer than two, or estimates or values all
  // alike). NaN when none is estimated.
  double mean_error = 0.0;
  double root_mean_squared_error = 0.0;
  double correlation = 0.0;
  // Of the data estimated with a variance above 0 (standardised of them): the mean and the median
  // of the standardised squared errors error^2 / variance, which are near 1 when the kriging
  // variance measures the errors. The median of an even count is the mean of the middle two.
  // NaN when there are none.
  std::int64_t standardised = 0;
  double mean_standardised_squared_error = 0.0;
  double median_standardised_squared_error = 0.0;
};

// One entry per datum validated: the caller's data, or with Duplicates::merge on data that have
// duplicates the merged data in merge_duplicates' order (first appearance). A datum left
// unestimated has NaN in estimate, variance, error and standardised_error; so does the
// standardised error of a datum whose variance is not above 0.
struct CrossValidation {
  std::vector<double> values;  // the data's values (the merged means where merged)
  std::vector<double> estimate;
  std::vector<double> variance;
  std::vector<double> error;               // estimate - value
  std::vector<double> standardised_error;  // error / sqrt(variance)
  // The fold of each datum, from 0; for leave-one-out each datum is a fold of its own, its index.
  std::vector<std::int64_t> fold;
  CrossValidationSummary summary;
};

// The folds of `count` data: datum i goes to fold[i] in [0, folds), the fold sizes differing by
// at most one (count mod folds folds have one more). The assignment is i mod folds shuffled by
// Fisher-Yates (for i = count - 1 down to 1 swap entries i and j, j uniform in [0, i]) with the
// draws of a SplitMix64 stream from the seed; j is r mod (i + 1) of the first draw r below
// 2^64 - (2^64 mod (i + 1)), so that it is exactly uniform. The same seed gives the same folds on
// every machine. Throws std::invalid_argument naming the argument for count < 0, folds < 1 or
// folds > count (with count > 0).
std::vector<std::int64_t> cross_validation_folds(std::int64_t count, std::int64_t folds,
                                                 std::uint64_t seed);

// Cross-validation of kriging the values with the model, the search and the options: leave-one-out
// (settings.folds 0) or k-fold. Leave-one-out krige every datum from a copy of the search that leaves
// out the data at the location searched from (DataAtLocation::left_out), which is the datum alone
// once the locations are distinct; k-fold builds one search over the other folds' data for each
// fold. Either way each datum's estimate and variance are those of krige_points on the reduced data
// at its location.
//
// Throws std::invalid_argument naming the argument for what krige_points refuses (values against
// the search, values that are not finite, the options, data at one location without merge),
// fewer than two data to validate, settings.folds of 1, below 0 or above the number of data validated,
// and threads < 0.
CrossValidation cross_validate(const Model& model, const NeighbourSearch& search,
                               std::span<const double> values, const KrigingOptions& options,
                               const CrossValidationSettings& settings = {}, int threads = 0);

}  // namespace subs
