#include "api/fitting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/fitting/model_terms.h"

namespace {

using subs::ExperimentalVariogram;
using subs::FitResult;
using subs::FitSettings;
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
                   const FitSettings& settings, double relative) {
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
  check(fitted.nugget(), truth.nugget(), start.nugget(), settings.nugget, "nugget");
  ASSERT_EQ(fitted.structures().size(), truth.structures().size());
  for (std::size_t s = 0; s < truth.structures().size(); ++s) {
    const Structure& f = fitted.structures()[s];
    const Structure& t = truth.structures()[s];
    const Structure& s0 = start.structures()[s];
    const StructureControl c = settings.structures.empty() ? StructureControl{} : settings.structures[s];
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
  FitSettings settings;
  settings.nugget = ParameterControl::fixed();
  const ParameterControl f = ParameterControl::fixed();
  settings.structures.assign(model.structures().size(), StructureControl{f, f, f, f, f, f, f});
  settings.weighting = weighting;
  return subs::fit_model(v, directions, model, settings).weighted_sum_of_squares;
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
    FitSettings settings;
    settings.structures = c.controls;
    settings.weighting = c.weighting;
    const FitResult r = subs::fit_model(v, c.directions, c.start, settings);
    EXPECT_TRUE(r.converged) << r.reason;
    expect_fitted(r.model, c.truth, c.start, settings, c.tolerance);
    // Success has to be earned: no worse than the truth itself, but for the 32-bit rounding of
    // the data and of the fitted parameters (about 1e-11 here).
    EXPECT_LE(r.weighted_sum_of_squares,
              sum_of_squares_of(v, c.directions, c.truth, c.weighting) * (1 + 1e-6) + 1e-9);
  }
}

const Model& nested_truth() {
  static const Model model(0.1f, {{StructureType::spherical, 0.5f, {120, 60, 120}, {30, 0, 0}},
                                  {StructureType::exponential, 0.4f, {400, 200, 400}, {120, 0, 0}}});
  return model;
}
const std::vector<VariogramDirection>& four_directions() {
  static const std::vector<VariogramDirection> d = plan_directions({0, 30, 75, 120});
  return d;
}
FitSettings plan_spec() {
  FitSettings settings;
  StructureControl c;
  c.range_vertical = ParameterControl::fixed();
  settings.structures = {c, c};
  return settings;
}

// Started at the answer, the fit stays there: at the truth on exact data, and at its own answer
// on noisy data.
TEST(Fitting, StartAtTheAnswerStays) {
  const ExperimentalVariogram exact = sampled(nested_truth(), four_directions(), 15, 40.0);
  FitSettings settings = plan_spec();
  settings.spread_starts = false;
  const FitResult r = subs::fit_model(exact, four_directions(), nested_truth(), settings);
  EXPECT_TRUE(r.converged) << r.reason;
  expect_fitted(r.model, nested_truth(), nested_truth(), settings, 1e-5);

  const ExperimentalVariogram noisy = sampled(nested_truth(), four_directions(), 15, 40.0, 0.02);
  const FitResult first = subs::fit_model(noisy, four_directions(), nested_truth(), plan_spec());
  const FitResult again = subs::fit_model(noisy, four_directions(), first.model, settings);
  EXPECT_TRUE(again.converged) << again.reason;
  expect_fitted(again.model, first.model, first.model, settings, 1e-5);
  EXPECT_NEAR(again.weighted_sum_of_squares, first.weighted_sum_of_squares,
              1e-6 * first.weighted_sum_of_squares);
}

// Fixed parameters keep their values, free ones stay within their bounds and the fit names those
// that end at one; a bound that leaves no room for what the parameter can be is refused.
TEST(Fitting, FixedParametersAndBoundsHold) {
  const ExperimentalVariogram v = sampled(nested_truth(), four_directions(), 15, 40.0);
  const Model start(0.2f, {{StructureType::spherical, 0.5f, {100, 80, 120}, {30, 0, 0}},
                           {StructureType::exponential, 0.5f, {200, 200, 400}, {120, 0, 0}}});
  FitSettings settings = plan_spec();
  settings.nugget = ParameterControl::fixed();                          // the truth is 0.1
  settings.structures[0].contribution = ParameterControl::between(0.0, 0.3);  // the truth is 0.5
  settings.structures[1].range_major = ParameterControl::between(100.0, 300.0);  // 400
  settings.structures[1].range_minor = ParameterControl::fixed();
  const FitResult r = subs::fit_model(v, four_directions(), start, settings);
  EXPECT_TRUE(r.converged) << r.reason;
  EXPECT_EQ(r.model.nugget(), 0.2f);
  EXPECT_EQ(r.model.structures()[1].range_minor, 200.0f);
  EXPECT_EQ(r.model.structures()[1].range_vertical, 400.0f);
  EXPECT_EQ(r.model.structures()[0].azimuth, 30.0f);  // angles are fixed by default
  EXPECT_LE(r.model.structures()[0].contribution, 0.3f);
  EXPECT_GE(r.model.structures()[1].range_major, 100.0f);
  EXPECT_LE(r.model.structures()[1].range_major, 300.0f);
  EXPECT_THAT(r.at_bounds, testing::Contains("structures[0].contribution (upper bound)"));
  for (const Structure& st : r.model.structures()) {
    EXPECT_GE(st.contribution, 0.0f);
    EXPECT_GT(st.range_major, 0.0f);
    EXPECT_GT(st.range_minor, 0.0f);
  }
}

// Units do not change the answer: the same variogram with distances in kilometres, metres or
// hundreds of kilometres (ranges of 1e5 to 1e6, as map coordinates give) and values in two units
// fits to the same model, relatively, to 1e-4 (the 32-bit parameters and the solver's tolerance).
TEST(Fitting, UnitsDoNotChangeTheFit) {
  const ExperimentalVariogram base = sampled(nested_truth(), four_directions(), 15, 40.0, 0.03);
  FitResult reference;
  bool first = true;
  for (const double length : {1.0e-3, 1.0, 1.0e3}) {
    for (const double value : {1.0, 1.0e4}) {
      SCOPED_TRACE("length x " + std::to_string(length) + ", value x " + std::to_string(value));
      ExperimentalVariogram v = base;
      for (double& h : v.distance) h *= length;
      for (double& g : v.value) g *= value;
      std::vector<Structure> structures;
      for (Structure st : nested_truth().structures()) {
        st.contribution = static_cast<float>(st.contribution * value);
        st.range_major = static_cast<float>(st.range_major * length);
        st.range_minor = static_cast<float>(st.range_minor * length);
        st.range_vertical = static_cast<float>(st.range_vertical * length);
        structures.push_back(st);
      }
      const Model start(static_cast<float>(nested_truth().nugget() * value), structures);
      const FitResult r = subs::fit_model(v, four_directions(), start, plan_spec());
      EXPECT_TRUE(r.converged) << r.reason;
      if (first) {
        reference = r;
        first = false;
        continue;
      }
      const auto same = [](double fitted, double expected, double unit, const char* what) {
        EXPECT_NEAR(fitted / unit, expected, 1e-4 * std::abs(expected)) << what;
      };
      same(r.model.nugget(), reference.model.nugget() * 1e0, value, "nugget");
      for (std::size_t s = 0; s < 2; ++s) {
        const Structure& f = r.model.structures()[s];
        const Structure& e = reference.model.structures()[s];
        same(f.contribution, e.contribution, value, "contribution");
        same(f.range_major, e.range_major / 1.0e-3, length, "range_major");
        same(f.range_minor, e.range_minor / 1.0e-3, length, "range_minor");
      }
    }
  }
}

// The same inputs give the same bits, whatever ran before.
TEST(Fitting, Deterministic) {
  const ExperimentalVariogram v = sampled(nested_truth(), four_directions(), 15, 40.0, 0.05);
  FitSettings settings = plan_spec();
  settings.structures[0].azimuth = {};
  settings.weighting = FitWeighting::pairs_over_model_squared;
  const Model start(0.3f, {{StructureType::spherical, 0.2f, {50, 50, 50}, {0, 0, 0}},
                           {StructureType::exponential, 0.8f, {900, 900, 900}, {120, 0, 0}}});
  const FitResult a = subs::fit_model(v, four_directions(), start, settings);
  const FitResult b = subs::fit_model(v, four_directions(), start, settings);
  const auto bits = [](const FitResult& r) {
    std::vector<std::uint32_t> out{std::bit_cast<std::uint32_t>(r.model.nugget())};
    for (const Structure& st : r.model.structures()) {
      for (float x : {st.contribution, st.range_major, st.range_minor, st.range_vertical,
                      st.azimuth, st.dip, st.rake}) {
        out.push_back(std::bit_cast<std::uint32_t>(x));
      }
    }
    return out;
  };
  EXPECT_EQ(bits(a), bits(b));
  EXPECT_EQ(std::bit_cast<std::uint64_t>(a.weighted_sum_of_squares),
            std::bit_cast<std::uint64_t>(b.weighted_sum_of_squares));
  EXPECT_EQ(a.evaluations, b.evaluations);
  EXPECT_EQ(a.best_start, b.best_start);
  EXPECT_EQ(a.reason, b.reason);
}

// A variogram still rising at the last lag (a linear one) has no finite range: the fit converges
// with the range at its bound, the default one or the user's, and says so; cut short, it says
// plainly that it did not converge.
TEST(Fitting, StillRisingAtTheLastLag) {
  const Model linear(0.1f, {{StructureType::power, 0.002f, {1.0f, 1.0f, 1.0f}}});
  const std::vector<VariogramDirection> directions = plan_directions({0, 90});
  const ExperimentalVariogram v = sampled(linear, directions, 12, 50.0, 0.02);
  const double last = 600.0;
  struct Case {
    StructureType type;
    double upper;  // infinite: the default bound
    double expected_range;
  };
  const Case cases[] = {{StructureType::spherical, HUGE_VAL, 10 * last},
                        {StructureType::exponential, HUGE_VAL, 10 * last},
                        {StructureType::spherical, 2000.0, 2000.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(static_cast<int>(c.type)) + ", upper " +
                 std::to_string(c.upper));
    const Model start(0.0f, {{c.type, 1.0f, {200, 200, 200}}});
    FitSettings settings;
    settings.structures.resize(1);
    settings.structures[0].range_major.upper = c.upper;
    settings.structures[0].range_minor.upper = c.upper;
    settings.structures[0].range_vertical = ParameterControl::fixed();
    const FitResult r = subs::fit_model(v, directions, start, settings);
    EXPECT_TRUE(r.converged) << r.reason;
    EXPECT_THAT(r.reason, testing::StartsWith("converged: "));
    EXPECT_NEAR(r.model.structures()[0].range_major, c.expected_range, 1e-4 * c.expected_range);
    EXPECT_THAT(r.at_bounds, testing::Contains("structures[0].range_major (upper bound)"));

    settings.max_iterations = 2;
    settings.spread_starts = false;
    const FitResult cut = subs::fit_model(v, directions, start, settings);
    EXPECT_FALSE(cut.converged);
    EXPECT_THAT(cut.reason, testing::StartsWith("not converged after 2 iterations: "));
  }
}

TEST(Fitting, RefusesBadArguments) {
  const ExperimentalVariogram good = sampled(nested_truth(), four_directions(), 5, 40.0);
  const Model& model = nested_truth();
  struct Case {
    const char* name;
    std::function<void(ExperimentalVariogram&, std::vector<VariogramDirection>&, FitSettings&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"a direction too few", [](auto&, auto& d, auto&) { d.pop_back(); },
       "directions.size() = 3"},
      {"values too few", [](auto& v, auto&, auto&) { v.value.pop_back(); },
       "variogram.value.size() = 19"},
      {"pairs too many", [](auto& v, auto&, auto&) { v.pairs.push_back(1); },
       "variogram.pairs.size() = 21"},
      {"controls for one structure of two", [](auto&, auto&, auto& s) { s.structures.resize(1); },
       "settings.structures.size() = 1"},
      {"bounds crossed", [](auto&, auto&, auto& s) { s.structures[1].range_minor = ParameterControl::between(300, 200); },
       "settings.structures[1].range_minor = [300, 200]"},
      {"a contribution below 0 only", [](auto&, auto&, auto& s) { s.structures[0].contribution = ParameterControl::between(-2, -1); },
       "settings.structures[0].contribution = [-2, -1]"},
      {"a bound not a number", [](auto&, auto&, auto& s) { s.nugget.upper = NAN; },
       "settings.nugget = [-inf, nan]"},
      {"no iterations", [](auto&, auto&, auto& s) { s.max_iterations = 0; },
       "settings.max_iterations = 0"},
      {"no pairs anywhere", [](auto& v, auto&, auto&) { for (auto& n : v.pairs) n = 0; },
       "variogram = (4 directions, 5 lags)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExperimentalVariogram v = good;
    std::vector<VariogramDirection> directions = four_directions();
    FitSettings settings;
    settings.structures.resize(2);
    c.change(v, directions, settings);
    try {
      subs::fit_model(v, directions, model, settings);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(c.message));
    }
  }
  // A fixed parameter's bounds are not looked at.
  FitSettings settings;
  settings.nugget = {false, 5.0, 1.0};
  EXPECT_NO_THROW(subs::fit_model(good, four_directions(), model, settings));
}

TEST(Fitting, WeightingNames) {
  for (FitWeighting w : {FitWeighting::none, FitWeighting::pairs,
                         FitWeighting::pairs_over_distance_squared,
                         FitWeighting::pairs_over_model_squared}) {
    EXPECT_EQ(subs::fit_weighting(subs::fit_weighting_name(w)), w);
  }
  EXPECT_THROW(subs::fit_weighting("Pairs"), std::invalid_argument);
}

}  // namespace
