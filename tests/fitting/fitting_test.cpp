#include "api/fitting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/fitting/model_terms.h"

namespace {

using subs::ExperimentalVariogram;
using subs::FitResult;
using subs::FitSpec;
using subs::FitWeighting;
using subs::Model;
using subs::ParameterControl;
using subs::Structure;
using subs::StructureControl;
using subs::StructureType;
using subs::VariogramDirection;

constexpr double pi = 3.14159265358979323846;

struct Unit {
  double x, y, z;
};
Unit unit_of(const VariogramDirection& d) {
  const double a = d.azimuth * pi / 180.0, b = d.dip * pi / 180.0;
  return {std::sin(a) * std::cos(b), std::cos(a) * std::cos(b), std::sin(b)};
}

// An experimental variogram made of the model's own values (its 32-bit evaluation) at
// lags spacing, 2 spacing, ... along each direction, each value times (1 + noise e) with e a
// standard normal draw, and more pairs at the shorter lags, as real data give.
ExperimentalVariogram sampled(const Model& model, const std::vector<VariogramDirection>& directions,
                              std::int64_t lags, double spacing, double noise = 0.0,
                              unsigned seed = 7) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> normal;
  ExperimentalVariogram v;
  v.directions = static_cast<std::int64_t>(directions.size());
  v.lags = lags;
  for (const VariogramDirection& d : directions) {
    const Unit u = unit_of(d);
    for (std::int64_t l = 0; l < lags; ++l) {
      const double h = spacing * static_cast<double>(l + 1);
      const double gamma = model.variogram(static_cast<float>(u.x * h), static_cast<float>(u.y * h),
                                           static_cast<float>(u.z * h));
      v.pairs.push_back(400 - 5 * l);
      v.distance.push_back(h);
      v.value.push_back(gamma * (1.0 + noise * normal(gen)));
      v.tail_mean.push_back(0.0);
      v.head_mean.push_back(0.0);
    }
  }
  return v;
}

std::vector<VariogramDirection> plan_directions(std::vector<float> azimuths) {
  std::vector<VariogramDirection> out;
  for (float a : azimuths) out.push_back({a, 0.0f, 22.5f, 90.0f});
  return out;
}

// The parameters of a fitted model: the free ones near the truth, relatively (angles absolutely,
// in degrees), and the fixed ones exactly the start's.
void expect_fitted(const Model& fitted, const Model& truth, const Model& start,
                   const FitSpec& spec, double relative) {
  const auto check = [&](double f, double t, double s0, const ParameterControl& c,
                         const char* what) {
    if (!c.free) {
      EXPECT_EQ(f, s0) << what << " is fixed";
    } else {
      EXPECT_NEAR(f, t, relative * std::max(std::abs(t), 1e-3)) << what;
    }
  };
  const auto angle = [&](double f, double t, double s0, const ParameterControl& c,
                         const char* what) {
    if (!c.free) {
      EXPECT_EQ(f, s0) << what << " is fixed";
    } else {
      EXPECT_NEAR(f, t, 100.0 * relative) << what;
    }
  };
  check(fitted.nugget(), truth.nugget(), start.nugget(), spec.nugget, "nugget");
  ASSERT_EQ(fitted.structures().size(), truth.structures().size());
  for (std::size_t s = 0; s < truth.structures().size(); ++s) {
    const Structure& f = fitted.structures()[s];
    const Structure& t = truth.structures()[s];
    const Structure& s0 = start.structures()[s];
    const StructureControl c = spec.structures.empty() ? StructureControl{} : spec.structures[s];
    SCOPED_TRACE("structures[" + std::to_string(s) + "]");
    check(f.contribution, t.contribution, s0.contribution, c.contribution, "contribution");
    check(f.range_major, t.range_major, s0.range_major, c.range_major, "range_major");
    check(f.range_minor, t.range_minor, s0.range_minor, c.range_minor, "range_minor");
    check(f.range_vertical, t.range_vertical, s0.range_vertical, c.range_vertical, "range_vertical");
    angle(f.azimuth, t.azimuth, s0.azimuth, c.azimuth, "azimuth");
    angle(f.dip, t.dip, s0.dip, c.dip, "dip");
    angle(f.rake, t.rake, s0.rake, c.rake, "rake");
  }
}

// The weighted sum of squares of a model kept as it is: every parameter fixed.
double sum_of_squares_of(const ExperimentalVariogram& v,
                         const std::vector<VariogramDirection>& directions, const Model& model,
                         FitWeighting weighting) {
  FitSpec spec;
  spec.nugget = ParameterControl::fixed();
  const ParameterControl f = ParameterControl::fixed();
  spec.structures.assign(model.structures().size(), StructureControl{f, f, f, f, f, f, f});
  spec.weighting = weighting;
  return subs::fit_model(v, directions, model, spec).weighted_sum_of_squares;
}

// The fit's 64-bit formulas give the model's 32-bit variogram for every type, rotated and
// anisotropic, along directions that leave the plan: the rotation and the ratios are the same.
TEST(FittingTerms, MatchModelVariogram) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> angle(-180.0f, 180.0f), range(5.0f, 200.0f), unit(0, 1);
  for (int trial = 0; trial < 200; ++trial) {
    const auto type = static_cast<StructureType>(1 + trial % 5);
    const float major = type == StructureType::power ? 0.1f + 1.8f * unit(gen) : range(gen);
    const float minor = type == StructureType::power ? major * (0.3f + unit(gen)) : range(gen);
    const float vertical = type == StructureType::power ? major * (0.3f + unit(gen)) : range(gen);
    const Structure st{type, 0.5f + unit(gen), {major, minor, vertical},
                       {angle(gen), angle(gen) / 2, angle(gen)}};
    const Model model(0.0f, {st});
    const double d = pi / 180.0;
    const subs::detail::StructureValues<double> values{
        st.contribution, st.range_major, st.range_minor, st.range_vertical,
        st.azimuth * d,  st.dip * d,     st.rake * d};
    for (int k = 0; k < 10; ++k) {
      const float x = range(gen) - 100, y = range(gen) - 100, z = range(gen) - 100;
      const double ours = subs::detail::structure_variogram_at(type, values, x, y, z);
      const double theirs = model.variogram(x, y, z);
      // The model rounds the distance and its sum to 32 bits and turns degrees with a 32-bit
      // factor: relative errors of up to some 1e-6 in r = h / a (more where ratios stretch an
      // angle error), which the hole effect's cosine turns into c pi r 1e-6; the power model's
      // values near 999 are 6.1e-5 apart.
      double rows[3][3];
      subs::detail::rotation_rows(values.azimuth, values.dip, values.rake, rows);
      const double r = subs::detail::anisotropic_distance(rows, values.range_minor / values.range_major,
                                                          values.range_vertical / values.range_major,
                                                          x, y, z) /
                       (type == StructureType::power ? 1.0 : values.range_major);
      const double tolerance = 2e-6 * std::abs(ours) + 3e-6 * st.contribution * (1 + pi * r) +
                               (type == StructureType::power ? 1.3e-4 : 0.0);
      ASSERT_NEAR(ours, theirs, tolerance) << "trial " << trial << " type " << trial % 5 + 1;
    }
  }
}

// Known models recovered from their own values (noise 0: to the fit's tolerance, 1e-3 where the
// power model's 32-bit values near 999 carry 6e-5 of rounding) and from noisy ones (2 % noise per
// bin over 60 bins: each parameter within 30 %, for the nugget and the short structure trade
// places under such noise, and a fit no worse than the truth). Fixed parameters keep the start's
// value exactly; each case fixes those its directions cannot tell.
struct RecoveryCase {
  const char* name;
  Model truth;
  std::vector<VariogramDirection> directions;
  std::int64_t lags;
  double spacing;
  Model start;
  std::vector<StructureControl> controls;
  FitWeighting weighting;
  double noise, tolerance;
};

StructureControl free_azimuth() {
  StructureControl c;
  c.azimuth = {};
  return c;
}

TEST(Fitting, RecoversKnownModels) {
  const Model nested(0.1f, {{StructureType::spherical, 0.5f, {120, 60, 120}, {30, 0, 0}},
                            {StructureType::exponential, 0.4f, {400, 200, 400}, {120, 0, 0}}});
  const Model nested_start(0.3f, {{StructureType::spherical, 0.2f, {50, 50, 50}, {30, 0, 0}},
                                  {StructureType::exponential, 0.8f, {900, 900, 900}, {120, 0, 0}}});
  const Model gaussian(0.05f, {{StructureType::gaussian, 1.0f, {80, 30, 80}, {60, 0, 0}}});
  const Model gaussian_start(0.05f, {{StructureType::gaussian, 1.0f, {50, 50, 50}, {40, 0, 0}}});
  const Model power(0.2f, {{StructureType::power, 0.01f, {1.5f, 1.5f, 1.5f}}});
  const Model power_start(0.0f, {{StructureType::power, 1.0f, {1.0f, 1.0f, 1.0f}}});
  const Model hole(0.0f, {{StructureType::hole_effect, 0.3f, {25, 1e6f, 1e6f}, {90, 0, 0}},
                          {StructureType::spherical, 0.6f, {60, 60, 60}, {90, 0, 0}}});
  const Model hole_start(0.0f, {{StructureType::hole_effect, 0.3f, {20, 1e6f, 1e6f}, {90, 0, 0}},
                                {StructureType::spherical, 0.6f, {40, 40, 40}, {90, 0, 0}}});
  // A dipping structure seen along directions in and out of the plan: dip and rake matter.
  const Model dipping(0.0f, {{StructureType::spherical, 1.0f, {100, 50, 20}, {30, 20, 10}}});
  const Model dipping_start(0.0f, {{StructureType::spherical, 1.0f, {80, 40, 30}, {30, 20, 10}}});
  std::vector<VariogramDirection> solid;
  for (float dip : {-60.0f, -20.0f, 0.0f, 20.0f, 60.0f, 90.0f}) {
    for (float azimuth : {0.0f, 30.0f, 90.0f, 120.0f}) solid.push_back({azimuth, dip});
  }
  StructureControl fixed_ranges_of_hole;
  fixed_ranges_of_hole.range_minor = fixed_ranges_of_hole.range_vertical = ParameterControl::fixed();
  StructureControl plan_only;  // directions in plan only tell nothing of the vertical range
  plan_only.range_vertical = ParameterControl::fixed();
  StructureControl plan_only_major = plan_only;  // nor one direction of the minor range
  plan_only_major.range_minor = ParameterControl::fixed();

  const RecoveryCase cases[] = {
      {"nested, two ellipsoids", nested, plan_directions({0, 30, 75, 120}), 15, 40.0, nested_start,
       {plan_only, plan_only}, FitWeighting::pairs, 0.0, 1e-4},
      {"nested, noisy", nested, plan_directions({0, 30, 75, 120}), 15, 40.0, nested_start,
       {plan_only, plan_only}, FitWeighting::pairs, 0.02, 0.30},
      {"Gaussian, free azimuth", gaussian, plan_directions({0, 45, 90, 135}), 12, 12.0,
       gaussian_start, {[] { auto c = free_azimuth(); c.range_vertical = ParameterControl::fixed(); return c; }()},
       FitWeighting::pairs_over_model_squared, 0.0, 1e-4},
      {"power with nugget", power, plan_directions({0}), 20, 5.0, power_start,
       {plan_only_major}, FitWeighting::pairs_over_distance_squared, 0.0, 1e-3},
      {"hole effect and spherical", hole, plan_directions({90}), 20, 3.0, hole_start,
       {fixed_ranges_of_hole, plan_only_major}, FitWeighting::none, 0.0, 1e-4},
      {"dipping, dip and rake free", dipping, solid, 12, 10.0, dipping_start,
       {[] { StructureControl c; c.dip = c.rake = {}; return c; }()}, FitWeighting::pairs, 0.0, 1e-3},
  };
  for (const RecoveryCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ExperimentalVariogram v = sampled(c.truth, c.directions, c.lags, c.spacing, c.noise);
    FitSpec spec;
    spec.structures = c.controls;
    spec.weighting = c.weighting;
    const FitResult r = subs::fit_model(v, c.directions, c.start, spec);
    EXPECT_TRUE(r.converged) << r.reason;
    expect_fitted(r.model, c.truth, c.start, spec, c.tolerance);
    // Success has to be earned: no worse than the truth itself, but for the 32-bit rounding of
    // the data and of the fitted parameters (about 1e-11 here).
    EXPECT_LE(r.weighted_sum_of_squares,
              sum_of_squares_of(v, c.directions, c.truth, c.weighting) * (1 + 1e-6) + 1e-9);
  }
}

}  // namespace
