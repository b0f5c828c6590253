/*
 * Checks cross-validation against results worked out a second way: each datum or fold is removed
 * from the data, a new search is built over the rest, and the removed locations are kriged from
 * it. Estimates and variances must agree bit for bit, on one thread and on five. Further tests
 * recompute the error summaries from the per-datum results, check that fold assignments are even
 * and repeatable, and pin the handling of duplicates and the wording of refusals. The last test
 * goes one level down, to the neighbour search that leaves out data at the location searched from.
 * The data come from seeded generators.
 */
#include "api/cross_validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api/duplicates.h"
#include "tests/support/scattered_data.h"

namespace {

using subs::CrossValidation;
using subs::CrossValidationSettings;
using subs::KrigingKind;
using subs::KrigingOptions;
using subs::Model;
using subs::NeighbourSearch;
using subs::Point;
using subs::SearchEllipsoid;
using subs::Structure;
using subs::StructureType;

constexpr double inf = std::numeric_limits<double>::infinity();

using Data = testsupport::ScatteredData;
using testsupport::same_bits;

// Scattered data over [0, 100]^2 (and [0, 20] in z), a smooth trend plus noise; on a lattice of
// step 5 when `lattice`, so that many neighbours tie in distance and the order by index counts.
Data scatter(int count, bool three_d, unsigned seed, bool lattice = false) {
  // Without the lattice a step of 0.0 is passed. The same count, seed and dimensions are meant to
  // give the same data, which the tests rely on when they call this more than once.
  Data d = testsupport::scatter(count, seed,
                                {.dimensions = three_d ? 3 : 2, .step = lattice ? 5.0 : 0.0},
                                testsupport::smooth_trend);
  if (lattice) {
    // The lattice repeats locations; keep the first datum of each.
    const subs::MergedData m = subs::merge_duplicates(d.x, d.y, d.z, d.values);
    // The merged set can hold fewer than count data, so callers must take the number from
    // d.x.size() and not from the count they asked for.
    return Data{m.x, m.y, m.z, m.values};
  }
  return d;
}

// The two structures differ in shape, ranges and angles, so the anisotropy of one cannot stand in
// for that of the other. The figures 0.1, 0.6 and 0.3 add up to 1.
Model nested_model() {
  return Model(0.1f, {Structure{StructureType::spherical, 0.6f, {40.0f, 20.0f, 10.0f}, {30.0f, 0.0f, 0.0f}},
                      Structure{StructureType::exponential, 0.3f, {60.0f, 45.0f, 15.0f}, {120.0f, 10.0f, 0.0f}}});
}

// The full search and every reduced search must get their ellipsoid from here with the same
// radius; any difference would change the neighbours and break the bit-for-bit comparison. Fields
// not set keep their defaults.
SearchEllipsoid ellipsoid(double radius) {
  SearchEllipsoid e;
  e.radius = radius;
  e.azimuth = 30.0f;
  e.ratio_minor = 0.7f;
  return e;
}

// The kept data stay in their original order, so an index in the result maps back by counting the
// omitted data before it. left_out needs one entry per datum.
Data without(const Data& d, const std::vector<bool>& left_out) {
  Data r;
  for (std::size_t i = 0; i < d.x.size(); ++i) {
    if (left_out[i]) continue;
    r.x.push_back(d.x[i]);
    r.y.push_back(d.y[i]);
    // For 2-D data z stays empty in the result too, instead of being filled with zeros.
    if (!d.z.empty()) r.z.push_back(d.z[i]);
    r.values.push_back(d.values[i]);
  }
  return r;
}

// The reference: for each group (a fold, or one datum), the data without it, a new search over
// them with the same ellipsoid and octant limit, and krige_points at the group's locations.
struct Reference {
  // Both are indexed like the full data, not like the reduced sets they were computed from.
  std::vector<double> estimate, variance;
  std::int64_t estimated = 0;
};

// fold holds one group number per datum, running from 0 to its maximum, and must not be empty.
// Passing fold[i] = i makes each datum its own group, which is leave-one-out.
Reference reduced_data_kriging(const Model& model, const Data& d, const SearchEllipsoid& e,
                               int per_octant, const KrigingOptions& o,
                               const std::vector<std::int64_t>& fold) {
  const std::size_t n = d.x.size();
  Reference r{std::vector<double>(n), std::vector<double>(n)};
  const std::int64_t folds = *std::max_element(fold.begin(), fold.end()) + 1;
  for (std::int64_t f = 0; f < folds; ++f) {
    std::vector<bool> in(n);
    std::vector<Point> at;
    for (std::size_t i = 0; i < n; ++i) {
      in[i] = fold[i] == f;
      // Locations are gathered in ascending datum order; the loop that copies the results back
      // depends on that order.
      if (in[i]) at.push_back(Point{d.x[i], d.y[i], d.z.empty() ? 0.0 : d.z[i]});
    }
    const Data rest = without(d, in);
    const NeighbourSearch search(rest.x, rest.y, rest.z, e, per_octant);
    std::vector<double> est(at.size()), var(at.size());
    r.estimated += subs::krige_points(model, search, rest.values, at, o, est, var, 1).estimated;
    // i walks all the data and k only the members of this fold. If the fold holds data 3 and 8,
    // est[0] goes to estimate[3] and est[1] to estimate[8].
    for (std::size_t i = 0, k = 0; i < n; ++i) {
      if (!in[i]) continue;
      r.estimate[i] = est[k];
      // k may advance only here, after both results of the datum have been read.
      r.variance[i] = var[k++];
    }
  }
  return r;
}

struct Case {
  const char* name;
  bool three_d, lattice;
  double radius;
  int per_octant;
  KrigingKind kind;
  std::int64_t min_data, max_data;
};

// Octants with a radius are where "find one more and drop the datum" goes wrong: the datum takes
// a place in its octant that another would fill. min_data 6 with a short radius leaves some data
// unestimated.
const Case cases[] = {
    {"2-D, radius, one per octant", false, false, 25.0, 1, KrigingKind::ordinary, 1, 8},
    {"3-D, radius, octants, simple", true, false, 30.0, 2, KrigingKind::simple, 1, 12},
    {"2-D lattice, radius, ties", false, true, 17.0, 0, KrigingKind::ordinary, 1, 6},
    {"3-D, unlimited, octants", true, false, inf, 1, KrigingKind::ordinary, 1, 10},
    {"2-D, unlimited, nearest 4", false, false, inf, 0, KrigingKind::simple, 1, 4},
    {"2-D, short radius, min_data 6", false, false, 9.0, 0, KrigingKind::ordinary, 6, 16},
};

// The mean is set for every case, whatever the kind, so one function serves the whole table.
KrigingOptions options_of(const Case& c) {
  KrigingOptions o;
  o.kind = c.kind;
  o.mean = 0.9;
  o.min_data = c.min_data;
  o.max_data = c.max_data;
  return o;
}

// Leave-one-out and k-fold against the reduced data sets kriged one by one, bit for bit, on one
// thread and on several.
TEST(CrossValidate, EqualsKrigingTheReducedDataBitForBit) {
  const Model model = nested_model();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Data d = scatter(300, c.three_d, 7, c.lattice);
    // Taken from the data because the lattice case merges repeated locations and can end up with
    // fewer than 300.
    const auto n = static_cast<std::int64_t>(d.x.size());
    const NeighbourSearch search(d.x, d.y, d.z, ellipsoid(c.radius), c.per_octant);
    const KrigingOptions o = options_of(c);
    for (const std::int64_t folds : {std::int64_t{0}, std::int64_t{7}}) {
      SCOPED_TRACE(folds);
      const CrossValidation one = subs::cross_validate(model, search, d.values, o, {folds, 11}, 1);
      std::vector<std::int64_t> fold(static_cast<std::size_t>(n));
      // With folds = 0 the expected assignment is the identity: datum i is alone in fold i.
      for (std::int64_t i = 0; i < n; ++i) fold[static_cast<std::size_t>(i)] = i;
      if (folds != 0) fold = subs::cross_validation_folds(n, folds, 11);
      EXPECT_EQ(one.fold, fold);
      const Reference r =
          reduced_data_kriging(model, d, ellipsoid(c.radius), c.per_octant, o, fold);
      // Compared by bits because unestimated data hold NaN, and NaN never equals itself under ==.
      EXPECT_TRUE(same_bits(one.estimate, r.estimate));
      EXPECT_TRUE(same_bits(one.variance, r.variance));
      EXPECT_EQ(one.summary.kriging.estimated, r.estimated);
      EXPECT_EQ(one.summary.kriging.estimated + one.summary.kriging.unestimated(), n);
      const CrossValidation many = subs::cross_validate(model, search, d.values, o, {folds, 11}, 5);
      EXPECT_TRUE(same_bits(many.estimate, one.estimate));
      EXPECT_TRUE(same_bits(many.variance, one.variance));
      EXPECT_TRUE(same_bits(many.standardised_error, one.standardised_error));
    }
  }
  // The short radius leaves data unestimated: the reference's count then means something.
  const Case& sparse = cases[5];
  // cases[5] is picked by position, so it must remain the short-radius row if the table is
  // reordered or extended.
  const Data d = scatter(300, false, 7);
  const NeighbourSearch search(d.x, d.y, d.z, ellipsoid(sparse.radius));
  const auto cv = subs::cross_validate(model, search, d.values, options_of(sparse));
  EXPECT_GT(cv.summary.kriging.too_few_data, 0);
  EXPECT_GT(cv.summary.kriging.estimated, 0);
}

TEST(CrossValidationFolds, DisjointCompleteAndEvenFromTheSeed) {
  struct FoldCase {
    std::int64_t count, folds;
    std::uint64_t seed;
  };
  // The rows cover an even split, uneven splits, as many folds as data, and the largest 64-bit
  // seed.
  const FoldCase table[] = {{10, 2, 0}, {10, 3, 1}, {101, 10, 42}, {7, 7, 5}, {1000, 9, ~0ull}};
  for (const FoldCase& c : table) {
    // Packs both numbers into one trace value: 10 data in 3 folds shows as 10003.
    SCOPED_TRACE(c.count * 1000 + c.folds);
    const std::vector<std::int64_t> fold = subs::cross_validation_folds(c.count, c.folds, c.seed);
    ASSERT_EQ(static_cast<std::int64_t>(fold.size()), c.count);
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(c.folds));
    for (const std::int64_t f : fold) {
      ASSERT_GE(f, 0);
      ASSERT_LT(f, c.folds);
      ++sizes[static_cast<std::size_t>(f)];
    }
    const auto [small, large] = std::minmax_element(sizes.begin(), sizes.end());
    // Together with the next check this fixes all sizes. For 101 data in 10 folds the smallest is
    // 101 / 10 = 10 and none exceeds 11, so nine folds hold 10 and one holds 11.
    EXPECT_EQ(*small, c.count / c.folds);
    EXPECT_LE(*large - *small, 1);
    EXPECT_EQ(subs::cross_validation_folds(c.count, c.folds, c.seed), fold);
  }
  // Another seed shuffles otherwise, and the shuffle is not the identity.
  const auto a = subs::cross_validation_folds(100, 5, 1), b = subs::cross_validation_folds(100, 5, 2);
  EXPECT_NE(a, b);
  std::vector<std::int64_t> unshuffled(100);
  // The pattern 0, 1, 2, 3, 4, 0, ... is perfectly even, so it would pass the size checks above;
  // only this comparison tells it from a shuffled assignment.
  for (int i = 0; i < 100; ++i) unshuffled[i] = i % 5;
  EXPECT_NE(a, unshuffled);
  // Pinned from an independent implementation of the stream and the shuffle as documented.
  EXPECT_EQ(subs::cross_validation_folds(8, 3, 2024),
            (std::vector<std::int64_t>{1, 1, 1, 2, 0, 0, 0, 2}));
}

// The summaries against a plain computation over the per-datum results.
TEST(CrossValidate, SummariesOfTheErrors) {
  const Model model = nested_model();
  const Data d = scatter(257, true, 3);
  // The radius of 12 together with min_data = 3 is chosen so that some data find too few
  // neighbours; the assertion below stops the test if that no longer holds.
  const NeighbourSearch search(d.x, d.y, d.z, ellipsoid(12.0));
  KrigingOptions o;
  o.min_data = 3;
  const CrossValidation cv = subs::cross_validate(model, search, d.values, o);
  ASSERT_GT(cv.summary.kriging.unestimated(), 0);  // left out of every summary
  EXPECT_EQ(cv.values, d.values);
  std::vector<double> errors, estimates, values, squared;
  for (std::size_t i = 0; i < d.values.size(); ++i) {
    // An unestimated datum has a NaN estimate, and its two errors must be NaN as well rather than
    // zero, which would read as a perfect estimate.
    if (std::isnan(cv.estimate[i])) {
      EXPECT_TRUE(std::isnan(cv.error[i]) && std::isnan(cv.standardised_error[i]));
      continue;
    }
    const double e = cv.estimate[i] - d.values[i];
    // The sign convention is estimate minus value, so a positive error means the estimate is too
    // high.
    EXPECT_EQ(cv.error[i], e);
    // A tolerance is allowed here because dividing by a square root can round differently
    // depending on how the expression is arranged.
    EXPECT_NEAR(cv.standardised_error[i], e / std::sqrt(cv.variance[i]), 1e-14 * (1 + std::fabs(e)));
    errors.push_back(e);
    estimates.push_back(cv.estimate[i]);
    values.push_back(d.values[i]);
    squared.push_back(e * e / cv.variance[i]);
  }
  const double n = static_cast<double>(errors.size());
  const auto mean = [](const std::vector<double>& v) {
    double s = 0;
    for (double t : v) s += t;
    return s / static_cast<double>(v.size());
  };
  double ss = 0, sxy = 0, sxx = 0, syy = 0;
  const double me = mean(estimates), mv = mean(values);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    ss += errors[i] * errors[i];
    sxy += (estimates[i] - me) * (values[i] - mv);
    sxx += (estimates[i] - me) * (estimates[i] - me);
    syy += (values[i] - mv) * (values[i] - mv);
  }
  std::sort(squared.begin(), squared.end());
  const std::size_t m = squared.size();
  // With 5 terms this is squared[2]; with 4 it is the mean of squared[1] and squared[2]. The terms
  // must already be sorted.
  const double median = m % 2 == 1 ? squared[m / 2] : (squared[m / 2 - 1] + squared[m / 2]) / 2;
  const subs::CrossValidationSummary& s = cv.summary;
  // Sums of a few hundred terms in another order: 1e-12 relative is ample.
  EXPECT_EQ(s.data, 257);
  EXPECT_EQ(s.kriging.estimated, static_cast<std::int64_t>(errors.size()));
  // Counted apart from the estimated data; for this data set every estimated datum must also have
  // a standardised error.
  EXPECT_EQ(s.standardised, static_cast<std::int64_t>(m));
  EXPECT_NEAR(s.mean_error, mean(errors), 1e-12);
  EXPECT_NEAR(s.root_mean_squared_error, std::sqrt(ss / n), 1e-12);
  EXPECT_NEAR(s.correlation, sxy / std::sqrt(sxx * syy), 1e-12);
  EXPECT_NEAR(s.mean_standardised_squared_error, mean(squared), 1e-12);
  // Exact, unlike the means: a median does not depend on summation order. It does require each
  // term to round as e * e / variance does above.
  EXPECT_EQ(s.median_standardised_squared_error, median);
  // Kriging the trend plus noise from its neighbours: a strong correlation, not a perfect one.
  EXPECT_GT(s.correlation, 0.5);
  EXPECT_LT(s.correlation, 1.0);
}

// Duplicates follow the kriging rule: refused by name, or merged and each location validated
// once from the others.
TEST(CrossValidate, DuplicatesRefusedOrMerged) {
  const Model model = nested_model();
  Data d = scatter(120, false, 5);
  // Datum 30 is moved onto datum 4 but keeps its own value, so merging has two values to combine.
  d.x[30] = d.x[4];
  d.y[30] = d.y[4];
  const NeighbourSearch search(d.x, d.y, d.z, ellipsoid(30.0), 2);
  KrigingOptions o;
  EXPECT_THAT([&] { subs::cross_validate(model, search, d.values, o); },
              ::testing::ThrowsMessage<std::invalid_argument>(::testing::StartsWith(
                  "subs::cross_validate: search holds data 4 and 30 at one location")));
  o.duplicates = subs::Duplicates::merge;
  const subs::MergedData m = subs::merge_duplicates(d.x, d.y, d.z, d.values);
  const NeighbourSearch merged(m.x, m.y, m.z, ellipsoid(30.0), 2);
  for (const std::int64_t folds : {std::int64_t{0}, std::int64_t{4}}) {
    const CrossValidation a = subs::cross_validate(model, search, d.values, o, {folds, 3});
    const CrossValidation b = subs::cross_validate(model, merged, m.values, o, {folds, 3});
    // 120 data with one coinciding pair leave 119 locations, and the values reported are the
    // merged ones, not those passed in.
    EXPECT_EQ(a.summary.data, 119);
    EXPECT_EQ(a.values, m.values);
    EXPECT_TRUE(same_bits(a.estimate, b.estimate));
    EXPECT_TRUE(same_bits(a.variance, b.variance));
  }
}

TEST(CrossValidate, RefusesBadArgumentsByName) {
  const Model model = nested_model();
  const Data d = scatter(20, false, 1);
  const NeighbourSearch search(d.x, d.y, d.z, ellipsoid(30.0));
  // Only entry 3 is spoiled, so the message has to name that index.
  std::vector<double> bad = d.values;
  bad[3] = std::nan("");
  KrigingOptions zero_min;
  zero_min.min_data = 0;
  struct Refusal {
    std::vector<double> values;
    KrigingOptions options;
    CrossValidationSettings settings;
    int threads;
    const char* expected;
  };
  // Each row spoils one argument and leaves the others acceptable, so the expected text can come
  // from one check only. The 21 folds are one more than the 20 data.
  const Refusal table[] = {
      {{1.0, 2.0}, {}, {}, 0, "subs::cross_validate: values.size() = 2 differs"},
      {bad, {}, {}, 0, "subs::cross_validate: values[3] = nan is not finite"},
      {d.values, zero_min, {}, 0, "subs::cross_validate: options.min_data = 0 is below 1"},
      {d.values, {}, {1, 0}, 0, "settings.folds = 1 is neither 0"},
      {d.values, {}, {-2, 0}, 0, "settings.folds = -2"},
      {d.values, {}, {21, 0}, 0, "settings.folds = 21"},
      {d.values, {}, {}, -1, "subs::cross_validate: threads = -1 is below 0"},
  };
  for (const Refusal& r : table) {
    EXPECT_THAT([&] { subs::cross_validate(model, search, r.values, r.options, r.settings, r.threads); },
                ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr(r.expected)))
        << r.expected;
  }
  // A single datum has nothing left to be estimated from, so even default options must be refused.
  const std::vector<double> x{1.0}, y{2.0}, one{0.5};
  const NeighbourSearch lone(x, y, {}, ellipsoid(30.0));
  EXPECT_THAT([&] { subs::cross_validate(model, lone, one, {}); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  ::testing::HasSubstr("there is 1 datum to validate")));
  // One past the limit: as many folds as data is accepted, as the 7 by 7 row of the fold table
  // shows.
  EXPECT_THAT([&] { subs::cross_validation_folds(5, 6, 0); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  ::testing::HasSubstr("folds = 6 exceeds count = 5")));
  EXPECT_THAT([&] { subs::cross_validation_folds(5, 0, 0); },
              ::testing::ThrowsMessage<std::invalid_argument>(::testing::HasSubstr("folds = 0")));
}

// The search that leaves out the data at the location searched from returns, at a datum, what a
// search over the data without it returns (indices mapped back), and elsewhere what the plain
// search returns.
TEST(NeighbourSearchLeavingOut, AtADatumAsWithoutIt) {
  const Data d = scatter(200, true, 9);
  for (const double radius : {20.0, inf}) {
    for (const int per_octant : {0, 1}) {
      const NeighbourSearch plain(d.x, d.y, d.z, ellipsoid(radius), per_octant);
      // The plain search is still needed below as the reference away from the data, so the variant
      // is held as a separate object.
      const NeighbourSearch leaving = plain.with_data_at_location(subs::DataAtLocation::left_out);
      EXPECT_EQ(leaving.data_at_location(), subs::DataAtLocation::left_out);
      subs::NeighbourResult got, expected;
      // First, inner and last datum: removing 0 shifts every later index, removing 199 shifts
      // none.
      for (const std::int64_t i : {0, 17, 199}) {
        std::vector<bool> out(200);
        out[static_cast<std::size_t>(i)] = true;
        const Data rest = without(d, out);
        const NeighbourSearch reduced(rest.x, rest.y, rest.z, ellipsoid(radius), per_octant);
        const Point at{d.x[i], d.y[i], d.z[i]};
        leaving.find(at, 6, got);
        reduced.find(at, 6, expected);
        // Removing datum i moved all later data down by one. For i = 17, reduced index 16 stays 16
        // and reduced index 17 becomes 18.
        for (auto& k : expected.indices) k += k >= i ? 1 : 0;
        EXPECT_EQ(got.indices, expected.indices);
        EXPECT_EQ(got.squared_distances, expected.squared_distances);
        EXPECT_EQ(got.octants_filled, expected.octants_filled);
      }
      // A location meant to coincide with no datum, so that nothing is left out and both searches
      // must list the same neighbours.
      const Point away{50.5, 50.5, 10.5};
      leaving.find(away, 6, got);
      plain.find(away, 6, expected);
      EXPECT_EQ(got.indices, expected.indices);
    }
  }
}

}  // namespace
