#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "api/fitting.h"

namespace {

using subs::Model;
using subs::ModelCandidate;
using subs::Structure;
using subs::StructureType;

// A field drawn from the model at scattered points: z = L e, with L L^T the covariance matrix
// (Cholesky, in 64-bit reals) and e standard normal.
struct Field {
  std::vector<double> x, y, values;
};

Field draw(const Model& model, int count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 100.0);
  std::normal_distribution<double> normal;
  Field f;
  for (int i = 0; i < count; ++i) {
    f.x.push_back(u(gen));
    f.y.push_back(u(gen));
  }
  const auto n = static_cast<std::size_t>(count);
  std::vector<double> l(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double s = model.covariance(subs::Point{f.x[i], f.y[i], 0.0}, subs::Point{f.x[j], f.y[j], 0.0});
      for (std::size_t k = 0; k < j; ++k) s -= l[i * n + k] * l[j * n + k];
      l[i * n + j] = i == j ? std::sqrt(s) : s / l[j * n + j];
    }
  }
  std::vector<double> e(n);
  for (double& t : e) t = normal(gen);
  for (std::size_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (std::size_t k = 0; k <= i; ++k) s += l[i * n + k] * e[k];
    f.values.push_back(s);
  }
  return f;
}

Model one_structure(StructureType type, float range) {
  return Model(0.1f, {Structure{type, 0.9f, {range, range, range}, {0.0f, 0.0f, 0.0f}}});
}

// Data drawn from a model of each type: cross-validation ranks a candidate of that type first,
// and every choice carries its own fit and the validation of the fitted model.
TEST(ChooseModel, RanksTheTypeTheDataWereDrawnFromFirst) {
  struct Case {
    StructureType truth;
    float range;
  };
  const Case cases[] = {{StructureType::gaussian, 25.0f}, {StructureType::exponential, 20.0f}};
  const StructureType types[] = {StructureType::spherical, StructureType::exponential,
                                 StructureType::gaussian};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.truth));
    // The truth's nugget is a hundredth of the sill: enough to keep the Gaussian systems usable,
    // small enough that the smoothness near the origin shows.
    const Model truth(0.01f, {Structure{c.truth, 0.99f, {c.range, c.range, c.range}, {}}});
    const Field f = draw(truth, 500, 3);
    const subs::VariogramDirection omni;
    const subs::ExperimentalVariogram v = subs::experimental_variogram(
        f.x, f.y, {}, f.values, {&omni, 1}, subs::LagBins::regular(15, 3.0),
        subs::VariogramMeasure::semivariogram);
    std::vector<ModelCandidate> candidates;
    for (const StructureType t : types) candidates.push_back({one_structure(t, 30.0f), {}});
    subs::SearchEllipsoid e;
    e.radius = 40.0;
    const subs::NeighbourSearch search(f.x, f.y, {}, e);
    subs::KrigingOptions o;
    o.max_data = 16;
    const std::vector<subs::ModelChoice> ranked =
        subs::choose_model(v, {&omni, 1}, candidates, search, f.values, o);
    ASSERT_EQ(ranked.size(), 3u);
    EXPECT_EQ(ranked[0].fit.model.structures()[0].type, c.truth);
    for (std::size_t k = 0; k < ranked.size(); ++k) {
      const subs::ModelChoice& r = ranked[k];
      const auto& candidate = candidates[static_cast<std::size_t>(r.candidate)];
      EXPECT_EQ(r.fit.model.structures()[0].type, candidate.start.structures()[0].type);
      const subs::CrossValidation cv = subs::cross_validate(r.fit.model, search, f.values, o);
      EXPECT_EQ(r.validation.root_mean_squared_error, cv.summary.root_mean_squared_error);
      EXPECT_EQ(r.validation.mean_standardised_squared_error,
                cv.summary.mean_standardised_squared_error);
      if (k > 0) {
        EXPECT_LE(ranked[k - 1].validation.root_mean_squared_error,
                  r.validation.root_mean_squared_error * (1 + 1e-6));
      }
    }
  }
}

// Candidates that estimate alike (one shape, two sills: the same ordinary kriging weights) tie on
// the error and are ranked by the variance that measures it.
TEST(ChooseModel, TiesGoToTheMeanStandardisedSquaredErrorNearestOne) {
  const Model truth = one_structure(StructureType::spherical, 30.0f);
  const Field f = draw(truth, 200, 5);
  const subs::VariogramDirection omni;
  const subs::ExperimentalVariogram v = subs::experimental_variogram(
      f.x, f.y, {}, f.values, {&omni, 1}, subs::LagBins::regular(10, 4.0),
      subs::VariogramMeasure::semivariogram);
  // Nothing free: the fit keeps each start, so that the two differ by the sill alone.
  subs::FitSettings fixed;
  fixed.nugget = subs::ParameterControl::fixed();
  subs::StructureControl s;
  s.contribution = s.range_major = s.range_minor = s.range_vertical = subs::ParameterControl::fixed();
  fixed.structures = {s};
  fixed.spread_starts = false;
  const Model tenfold(1.0f, {Structure{StructureType::spherical, 9.0f, {30.0f, 30.0f, 30.0f}, {}}});
  const std::vector<ModelCandidate> candidates{{tenfold, fixed}, {truth, fixed}};
  subs::SearchEllipsoid e;
  e.radius = 50.0;
  const subs::NeighbourSearch search(f.x, f.y, {}, e);
  const auto ranked = subs::choose_model(v, {&omni, 1}, candidates, search, f.values);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_NEAR(ranked[0].validation.root_mean_squared_error,
              ranked[1].validation.root_mean_squared_error,
              1e-6 * ranked[0].validation.root_mean_squared_error);
  EXPECT_EQ(ranked[0].candidate, 1);
  EXPECT_NEAR(ranked[1].validation.mean_standardised_squared_error,
              ranked[0].validation.mean_standardised_squared_error / 10.0, 1e-6);
}

TEST(ChooseModel, RefusesNoCandidatesAndNamesTheOneThatFails) {
  const Field f = draw(one_structure(StructureType::spherical, 30.0f), 30, 1);
  const subs::VariogramDirection omni;
  const subs::ExperimentalVariogram v = subs::experimental_variogram(
      f.x, f.y, {}, f.values, {&omni, 1}, subs::LagBins::regular(5, 5.0),
      subs::VariogramMeasure::semivariogram);
  subs::SearchEllipsoid e;
  e.radius = 50.0;
  const subs::NeighbourSearch search(f.x, f.y, {}, e);
  EXPECT_THAT([&] { subs::choose_model(v, {&omni, 1}, {}, search, f.values); },
              ::testing::ThrowsMessage<std::invalid_argument>(
                  ::testing::HasSubstr("candidates is empty")));
  subs::FitSettings bad;
  bad.max_iterations = 0;
  const std::vector<ModelCandidate> candidates{
      {one_structure(StructureType::spherical, 30.0f), {}},
      {one_structure(StructureType::exponential, 30.0f), bad}};
  EXPECT_THAT([&] { subs::choose_model(v, {&omni, 1}, candidates, search, f.values); },
              ::testing::ThrowsMessage<std::invalid_argument>(::testing::AllOf(
                  ::testing::StartsWith("subs::choose_model: candidates[1]: "),
                  ::testing::HasSubstr("max_iterations"))));
}

}  // namespace
