#include "api/model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "subs/cova/cova.h"

namespace {

using subs::Model;
using subs::Point;
using subs::Structure;
using subs::StructureType;

// Comparing bit patterns is stricter than comparing floats: -0 and +0 differ here though they
// compare equal, and a NaN matches a NaN with the same bits.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The same model in COVA3's arrays: one variable, one matrix per structure, the ratios divided as
// the tool divides them.
class Routine {
 public:
  // At least one slot is allocated even for an empty list, because the routine is still handed the
  // array pointers and a first matrix. Each slot takes 9 doubles in matrices_.
  Routine(float nugget, const std::vector<Structure>& structures)
      : nst_(static_cast<int>(structures.size())),
        slots_(std::max(nst_, 1)),
        c0_(nugget),
        it_(slots_, 0),
        cc_(slots_, 0.0f),
        a_(slots_, 0.0f),
        matrices_(9 * slots_, 0.0) {
    // The floor keeps the division finite when the major value is 0, which is a valid power
    // exponent: a minor value of 1 then gives about 1e20 instead of infinity.
    const auto ratio = [](float range, float major) {
      return range / std::max(major, 1.0e-20f);
    };
    // With no structures the loop below sets no matrix, yet the call operator still names matrix
    // 1, so that one is filled with zero angles and unit ratios.
    if (structures.empty()) SETROT(0, 0, 0, 1, 1, 1);
    for (int k = 0; k < nst_; ++k) {
      const Structure& s = structures[k];
      it_[k] = static_cast<int>(s.type);
      cc_[k] = s.contribution;
      a_[k] = s.range_major;
      // Matrices are numbered from 1 while the vectors are indexed from 0, hence k + 1.
      SETROT(s.azimuth, s.dip, s.rake, ratio(s.range_minor, s.range_major),
             ratio(s.range_vertical, s.range_major), k + 1);
    }
  }

  // {max_covariance, covariance} from the origin to (x, y, z).
  std::pair<float, float> operator()(float x, float y, float z) const {
    const float o = 0.0f;
    const int variable = 1, first_matrix = 1;
    // COVA3 writes its two results into these variables; the -1 values are only there until it
    // does.
    float cmax = -1.0f, cova = -1.0f;
    subs::COVA3(o, o, o, x, y, z, variable, &nst_, slots_, &c0_, it_.data(), cc_.data(), a_.data(),
                first_matrix, slots_, matrices_.data(), cmax, cova);
    return {cmax, cova};
  }

 private:
  void SETROT(float a1, float a2, float a3, float r1, float r2, int k) {
    // The qualifier is needed because the member of the same name hides the namespace function.
    subs::SETROT(a1, a2, a3, r1, r2, k, slots_, matrices_.data());
  }
  // Members are initialised in the order declared here: slots_ is computed from nst_, and the
  // vectors below take their sizes from slots_. Moving either behind its users would size the
  // arrays from an unset value.
  int nst_, slots_;
  float c0_;
  std::vector<int> it_;
  std::vector<float> cc_, a_;
  std::vector<double> matrices_;
};

// Rotated, anisotropic models of 0 to 6 structures of every type.
std::vector<Structure> random_structures(std::mt19937& gen) {
  std::uniform_int_distribution<int> count(0, 6), type(1, 5);
  std::uniform_real_distribution<float> angle(-360.0f, 720.0f), dip(-90.0f, 90.0f),
      contribution(0.0f, 2.0f), range(0.5f, 50.0f), ratio(0.1f, 2.0f), exponent(0.0f, 2.0f);
  std::vector<Structure> structures(count(gen));
  for (Structure& s : structures) {
    s.type = static_cast<StructureType>(type(gen));
    s.contribution = contribution(gen);
    s.azimuth = angle(gen);
    s.dip = dip(gen);
    s.rake = angle(gen);
    if (s.type == StructureType::power) {
      const float pick = std::uniform_real_distribution<float>(0.0f, 1.0f)(gen);
      s.range_major = pick < 0.1f ? 0.0f : pick < 0.2f ? 2.0f : exponent(gen);
      s.range_minor = ratio(gen);
      s.range_vertical = ratio(gen);
    } else {
      s.range_major = range(gen);
      s.range_minor = s.range_major * ratio(gen);
      s.range_vertical = s.range_major * ratio(gen);
    }
  }
  return structures;
}

// Compares sill, covariance and variogram for one separation. A failed ASSERT leaves only this
// function, so the calling loop goes on with its next point.
void expect_as_routine(const Model& model, const Routine& routine, float x, float y, float z) {
  const auto [cmax, cova] = routine(x, y, z);
  ASSERT_EQ(bits(model.sill()), bits(cmax));
  ASSERT_EQ(bits(model.covariance(x, y, z)), bits(cova)) << x << " " << y << " " << z;
  // The variogram must equal the float difference of the routine's two results, so Model has to
  // subtract values already rounded to float to match the last bit.
  ASSERT_EQ(bits(model.variogram(x, y, z)), bits(cmax - cova));
}

// A structure used to be an aggregate of eight floats, angles before ranges, while the Python
// module takes ranges before angles: a list copied from one to the other swapped them silently.
template <typename... Values>
concept BraceBuildsStructure = requires(Values... v) { Structure{v...}; };

TEST(Structure, RangesAndAnglesAreGroupsInThePythonOrder) {
  static_assert(!BraceBuildsStructure<StructureType, float, float, float, float, float, float,
                                      float>,
                "eight plain numbers must not build a structure");
  const Structure s{StructureType::exponential, 0.5f, {30, 20, 10}, {45, 5, 2}};
  EXPECT_EQ(s.type, StructureType::exponential);
  EXPECT_EQ(s.contribution, 0.5f);
  EXPECT_EQ((std::vector<float>{s.range_major, s.range_minor, s.range_vertical}),
            (std::vector<float>{30, 20, 10}));
  EXPECT_EQ((std::vector<float>{s.azimuth, s.dip, s.rake}), (std::vector<float>{45, 5, 2}));
  // One range is isotropic, and the angles default to 0, as in Python.
  const Structure iso{StructureType::spherical, 1, 7};
  EXPECT_EQ((std::vector<float>{iso.range_major, iso.range_minor, iso.range_vertical}),
            (std::vector<float>{7, 7, 7}));
  EXPECT_EQ((std::vector<float>{iso.azimuth, iso.dip, iso.rake}), (std::vector<float>{0, 0, 0}));
}

TEST(Model, SameBitsAsCova3OnRandomModels) {
  std::mt19937 gen(20240611u);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), exponent(-6.0f, -1.0f);
  for (int trial = 0; trial < 300; ++trial) {
    const float nugget = std::uniform_real_distribution<float>(0.0f, 1.0f)(gen);
    const std::vector<Structure> structures = random_structures(gen);
    const Model model(nugget, structures);
    const Routine routine(nugget, structures);
    // Starting at 1 gives the points a useful spread even when the list is empty or holds only
    // small power exponents.
    float longest = 1.0f;
    for (const Structure& s : structures) longest = std::max(longest, s.range_major);
    expect_as_routine(model, routine, 0.0f, 0.0f, 0.0f);
    for (int n = 0; n < 200; ++n) {
      // Out to beyond the longest range, and tiny separations around the zero threshold.
      const float scale = n % 4 == 3 ? std::pow(10.0f, exponent(gen)) : 1.5f * longest;
      // The compiler may evaluate the three draws in any order, which does no harm to the
      // comparison because both sides receive the same x, y and z.
      expect_as_routine(model, routine, scale * unit(gen), scale * unit(gen), scale * unit(gen));
    }
  }
}

TEST(Model, SameBitsAsCova3AtAndAroundTheRanges) {
  // Isotropic structures along north, where the distance is the range itself, and one float step
  // either side of it: the spherical term's r < 1 test and the exact values at the range.
  for (const StructureType type :
       {StructureType::spherical, StructureType::exponential, StructureType::gaussian,
        StructureType::hole_effect, StructureType::power}) {
    for (const float range : {0.5f, 1.0f, 10.0f, 37.3f}) {
      const float major = type == StructureType::power ? std::min(range, 2.0f) : range;
      const std::vector<Structure> structures = {
          {type, 0.8f, major},
          {StructureType::spherical, 0.3f, {2 * range, range, range}, {90, 0, 0}}};
      const Model model(0.1f, structures);
      const Routine routine(0.1f, structures);
      for (const float d : {std::nextafter(range, 0.0f), range, std::nextafter(range, inf),
                            2 * range, std::sqrt(1.0e-5f)}) {
        expect_as_routine(model, routine, 0.0f, d, 0.0f);
        expect_as_routine(model, routine, d, 0.0f, 0.0f);
        expect_as_routine(model, routine, 0.0f, 0.0f, -d);
      }
    }
  }
}

TEST(Model, KeepsANegativeZeroBeyondASphericalRange) {
  // A hole effect of the smallest contribution, where its cosine is about -0.4, is too small for a
  // float and leaves the running sum at -0; a spherical structure beyond its range adds nothing
  // and must keep it.
  const std::vector<Structure> structures = {
      {StructureType::hole_effect, std::numeric_limits<float>::denorm_min(), {1, 1, 1}, {0, 0, 0}},
      {StructureType::spherical, 0.5f, {0.5f, 0.5f, 0.5f}, {0, 0, 0}}};
  const Model model(0, structures);
  const Routine routine(0, structures);
  expect_as_routine(model, routine, 0.0f, 0.63f, 0.0f);
  EXPECT_TRUE(std::signbit(model.covariance(0.0f, 0.63f, 0.0f)));
}

TEST(Model, ValuesOfTheStructureTypes) {
  // Worked by hand from the formulas; the separation is along east (x), where a structure with
  // azimuth 0 has its minor axis.
  const float e3 = std::exp(-3.0f);
  const auto single = [](StructureType type, float cc, float a, float minor) {
    return std::vector<Structure>{{type, cc, {a, minor, a}}};
  };
  struct Case {
    const char* what;
    float nugget;
    std::vector<Structure> structures;
    float x;
    float sill, covariance;
  };
  const Case cases[] = {
      {"spherical at half range", 0.2f, single(StructureType::spherical, 0.4f, 10, 10), 5, 0.6f,
       0.125f},
      {"spherical at its range", 0.2f, single(StructureType::spherical, 0.4f, 10, 10), 10, 0.6f, 0},
      {"inside the zero-separation threshold: the sill", 0.2f,
       single(StructureType::spherical, 0.4f, 10, 10), 0.001f, 0.6f, 0.6f},
      {"minor range half the major: 2.5 east counts as 5", 0,
       single(StructureType::spherical, 0.4f, 10, 5), 2.5f, 0.4f, 0.125f},
      {"exponential at its range", 0, single(StructureType::exponential, 0.4f, 10, 10), 10, 0.4f,
       0.4f * e3},
      {"Gaussian at its range", 0, single(StructureType::gaussian, 0.4f, 10, 10), 10, 0.4f,
       0.4f * e3},
      {"hole effect at its range", 0, single(StructureType::hole_effect, 1, 10, 10), 10, 1, -1},
      {"hole effect at twice its range", 0, single(StructureType::hole_effect, 1, 10, 10), 20, 1,
       1},
      {"power 1.5 at 4", 0, single(StructureType::power, 1, 1.5f, 1.5f), 4, 999, 991},
      {"power with a nugget", 0.2f, single(StructureType::power, 1, 1.5f, 1.5f), 4, 999.2f, 991},
      {"no structures", 0.3f, {}, 1, 0.3f, 0},
  };
  for (const Case& c : cases) {
    const Model model(c.nugget, c.structures);
    EXPECT_FLOAT_EQ(model.sill(), c.sill) << c.what;
    EXPECT_NEAR(model.covariance(c.x, 0, 0), c.covariance, 1e-6f * c.sill) << c.what;
    EXPECT_EQ(model.covariance(0, 0, 0), model.sill()) << c.what;
  }
}

TEST(Model, RejectsWhatCova3WouldTakeSilently) {
  const auto with = [](auto change) {
    Structure s{StructureType::spherical, 0.5f, {10, 5, 2}, {10, 20, 30}};
    change(s);
    return std::vector<Structure>{{StructureType::exponential, 0.5f, {4, 4, 4}, {0, 0, 0}}, s};
  };
  struct Case {
    float nugget;
    std::vector<Structure> structures;
    const char* message;  // a part of what() that names the field and its value
  };
  const Case cases[] = {
      {inf, {}, "nugget = inf"},
      {0, with([](Structure& s) { s.type = StructureType{0}; }), "structures[1].type = 0"},
      {0, with([](Structure& s) { s.type = StructureType{6}; }), "structures[1].type = 6"},
      {0, with([](Structure& s) { s.contribution = nan; }), "structures[1].contribution = nan"},
      {0, with([](Structure& s) { s.azimuth = -inf; }), "structures[1].azimuth = -inf"},
      {0, with([](Structure& s) { s.dip = nan; }), "structures[1].dip = nan"},
      {0, with([](Structure& s) { s.rake = inf; }), "structures[1].rake = inf"},
      {0, with([](Structure& s) { s.range_vertical = inf; }), "structures[1].range_vertical = inf"},
      {0, with([](Structure& s) { s.range_major = 0; }), "structures[1].range_major = 0"},
      {0, with([](Structure& s) { s.type = StructureType::hole_effect, s.range_major = -3; }),
       "structures[1].range_major = -3"},
      {0, with([](Structure& s) { s.type = StructureType::power, s.range_major = 2.5f; }),
       "structures[1].range_major = 2.5"},
      {0, with([](Structure& s) { s.type = StructureType::power, s.range_major = -0.5f; }),
       "structures[1].range_major = -0.5"},
      {0, with([](Structure& s) { s.range_minor = 0; }), "structures[1].range_minor = 0"},
      {0, with([](Structure& s) { s.range_vertical = -1; }), "structures[1].range_vertical = -1"},
      // Positive, but the ratio underflows and SETROT would floor it.
      {0, with([](Structure& s) { s.range_major = 1e30f, s.range_minor = 1e-30f; }),
       "structures[1].range_minor = 1e-30"},
      // Not a covariance: kriging systems from it need not be positive definite.
      {-0.1f, with([](Structure&) {}), "nugget = -0.1"},
      {0, with([](Structure& s) { s.contribution = -0.5f; }), "structures[1].contribution = -0.5"},
      {0, with([](Structure& s) { s.type = StructureType::power, s.contribution = -1; }),
       "structures[1].contribution = -1"},
      // Each finite, but the sill is infinite.
      {3e38f, with([](Structure& s) { s.contribution = 3e38f; }),
       "structures[1].contribution = 3e+38"},
  };
  for (const Case& c : cases) {
    try {
      Model model(c.nugget, c.structures);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(c.message));
    }
  }
  // The limits themselves, zero contributions and more structures than the tool holds.
  std::vector<Structure> accepted = {{StructureType::power, 1, {0, 1, 1}, {0, 0, 0}},
                                     {StructureType::power, 1, {2, 1, 1}, {0, 0, 0}},
                                     {StructureType::gaussian, 0, {1e-3f, 1e-3f, 1e-3f}, {0, 0, 0}},
                                     {StructureType::spherical, 3e38f, {1, 1, 1}, {0, 0, 0}}};
  accepted.resize(7, {StructureType::spherical, 0.1f, {1, 1, 1}, {0, 0, 0}});
  EXPECT_NO_THROW(Model(0, accepted));
}

TEST(Model, SeparationOfMapCoordinatesIsFormedBeforeRounding) {
  // Offsets with few bits, so that a + offset is exact in double; in float, coordinates of some
  // 4e6 have a spacing of 0.25 and would lose the offset's fraction before the difference.
  const Model model(0.1f, {{StructureType::spherical, 0.6f, {12, 6, 3}, {30, 0, 0}},
                           {StructureType::exponential, 0.3f, {40, 20, 20}, {120, 10, 0}}});
  const Point a{512345.125, 4123456.5, 312.25};
  for (const Point offset : {Point{3.140625, -2.703125, 0.40625}, Point{-0.015625, 7.5, -1.125},
                             Point{9.9990234375, 0.0, 0.0}}) {
    const Point b{a.x + offset.x, a.y + offset.y, a.z + offset.z};
    const float exact = model.covariance(static_cast<float>(offset.x),
                                         static_cast<float>(offset.y),
                                         static_cast<float>(offset.z));
    EXPECT_EQ(bits(model.covariance(a, b)), bits(exact));
    EXPECT_EQ(bits(model.covariance(b, a)), bits(exact));
  }
}

TEST(Model, BatchFormsGiveTheSingleFormsBits) {
  std::mt19937 gen(99u);
  std::uniform_real_distribution<double> coordinate(-30.0, 30.0);
  for (int trial = 0; trial < 20; ++trial) {
    const Model model(0.05f, random_structures(gen));
    for (const std::size_t n : {0u, 1u, 2u, 3u, 17u}) {
      std::vector<Point> points(n);
      for (Point& p : points) p = {coordinate(gen), coordinate(gen), coordinate(gen)};
      if (n > 1) points[n - 1] = points[0];  // a duplicate: zero separation off the diagonal
      const Point location{coordinate(gen), coordinate(gen), coordinate(gen)};

      std::vector<double> out(n, -7.0);
      model.covariances(location, points, out);
      std::vector<double> packed(n * (n + 1) / 2, -7.0);
      model.packed_covariances(points, packed);
      for (std::size_t j = 0; j < n; ++j) {
        ASSERT_EQ(bits(static_cast<float>(out[j])), bits(model.covariance(location, points[j])));
        ASSERT_EQ(out[j], static_cast<float>(out[j]));
        for (std::size_t i = 0; i <= j; ++i) {
          ASSERT_EQ(bits(static_cast<float>(packed[i + j * (j + 1) / 2])),
                    bits(model.covariance(points[i], points[j])))
              << i << " " << j;
        }
      }
    }
  }
  const Model model(0.0f, {{StructureType::spherical, 1, {1, 1, 1}, {0, 0, 0}}});
  std::vector<Point> three(3);
  std::vector<double> two(2), five(5);
  EXPECT_THROW(model.covariances(Point{}, three, two), std::invalid_argument);
  EXPECT_THROW(model.packed_covariances(three, five), std::invalid_argument);
}

// COVA3's rule counts a squared distance below 1e-5 as zero separation, in any unit: in
// kilometres, data a metre apart became one location. The exact rule counts only a zero
// separation; everywhere else both rules give COVA3's bits, single and batch forms alike.
TEST(Model, ZeroSeparationRules) {
  using subs::ZeroSeparation;
  const std::vector<Structure> structures = {
      {StructureType::spherical, 0.6f, {0.04f, 0.02f, 0.01f}, {30, 0, 0}},
      {StructureType::exponential, 0.3f, {0.06f, 0.045f, 0.015f}, {120, 10, 0}}};
  const Model model(0.1f, structures);
  const Routine routine(0.1f, structures);
  const float separations[][3] = {{0, 0, 0},       {1e-3f, 0, 0},     {0, 2e-3f, 5e-4f},
                                  {1e-30f, 0, 0},  {0, 0, 3e-3f},     {4e-3f, 0, 0},
                                  {0.01f, -0.02f, 0.003f}, {0.5f, 0, 0}};
  for (const auto& s : separations) {
    SCOPED_TRACE(::testing::Message() << s[0] << " " << s[1] << " " << s[2]);
    expect_as_routine(model, routine, s[0], s[1], s[2]);
    const float threshold = model.covariance(s[0], s[1], s[2], ZeroSeparation::threshold);
    const float exact = model.covariance(s[0], s[1], s[2], ZeroSeparation::exact);
    EXPECT_EQ(bits(threshold), bits(model.covariance(s[0], s[1], s[2])));
    if (s[0] == 0 && s[1] == 0 && s[2] == 0) {
      EXPECT_EQ(exact, model.sill());
    } else if (threshold == model.sill()) {
      // Within the threshold: the structures at a tiny distance, without the nugget.
      EXPECT_NEAR(exact, 0.9f, 0.1f * 0.9f);
      EXPECT_LT(exact, model.sill() - 0.05f);
    } else {
      EXPECT_EQ(bits(exact), bits(threshold));
    }
    // The batch forms under either rule give the single form's bits.
    const std::vector<Point> points{Point{}, Point{s[0], s[1], s[2]}};
    for (const ZeroSeparation rule : {ZeroSeparation::threshold, ZeroSeparation::exact}) {
      std::vector<double> out(2), packed(3);
      model.covariances(Point{}, points, out, rule);
      model.packed_covariances(points, packed, rule);
      const float single = model.covariance(s[0], s[1], s[2], rule);
      EXPECT_EQ(bits(static_cast<float>(out[1])), bits(single));
      EXPECT_EQ(bits(static_cast<float>(packed[1])), bits(single));
      EXPECT_EQ(packed[0], model.sill());
      EXPECT_EQ(packed[2], model.sill());
    }
  }
}

// The model of the tool's blank parameter file.
Model blank_model() {
  return Model(0.2f, {{StructureType::spherical, 0.4f, {10, 5, 10}, {0, 0, 0}},
                      {StructureType::spherical, 0.4f, {10, 5, 10}, {0, 0, 0}}});
}

TEST(VariogramLine, LagsDistancesAndTheNearOriginPoint) {
  const Model blank = blank_model();
  struct Case {
    const char* what;
    float lag;
    std::int64_t nlag;
    std::vector<std::int32_t> lag_numbers;
    std::vector<float> distances;
  };
  const Case cases[] = {
      {"three lags", 1, 3, {1, 1, 2, 3, 4}, {0, 0, 1, 2, 3}},
      {"no lags: lag 1 and the near-origin point", 1, 0, {1, 1}, {0, 0}},
      {"nlag below zero: nothing", 1, -1, {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<subs::LagValue> line = subs::variogram_line(blank, 0, 0, c.lag, c.nlag);
    ASSERT_EQ(line.size(), c.lag_numbers.size()) << c.what;
    for (std::size_t i = 0; i < line.size(); ++i) {
      EXPECT_EQ(line[i].lag_number, c.lag_numbers[i]) << c.what << " " << i;
      EXPECT_FLOAT_EQ(line[i].distance, c.distances[i]) << c.what << " " << i;
    }
  }

  // The separation is accumulated, not multiplied: lag 40 of steps of 0.1.
  EXPECT_EQ(subs::variogram_line(blank, 0, 0, 0.1f, 40)[40].distance, 3.8999984f);
  // A lag of 100 puts the near-origin point at 0.01, past the zero threshold: the nugget shows.
  const std::vector<subs::LagValue> far = subs::variogram_line(blank, 0, 0, 100, 1);
  EXPECT_EQ(far[0].variogram, 0.0f);
  EXPECT_GT(far[1].variogram, 0.2f);
  EXPECT_LT(far[1].variogram, 0.21f);
  EXPECT_EQ(far[1].distance, 0.0f);
  // Nothing to correlate with when the sill is 0.
  const Model none(0.0f, {{StructureType::spherical, 0, {10, 10, 10}, {0, 0, 0}}});
  EXPECT_TRUE(std::isnan(subs::variogram_line(none, 0, 0, 1, 1)[2].correlation));
}

TEST(VariogramLine, TheBlankParameterFilesTable) {
  // The tool's table of its blank parameter file, lines checked by hand there.
  const std::filesystem::path fixture = std::filesystem::path(KOLBIX_TOOL_TEST_DATA) / "kolbix.var";
  std::ifstream in(fixture);
  // Stops here if the table cannot be opened, rather than reporting every line as different.
  ASSERT_TRUE(in) << fixture;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  const Model blank = blank_model();
  std::vector<std::string> ours;
  int direction = 0;
  for (const float azimuth : {0.0f, 90.0f}) {
    ours.push_back("Model Variogram for Direction:  " + std::to_string(++direction));
    // 40 lags give 42 rows, which with the heading makes 43 lines per direction.
    for (const subs::LagValue& v : subs::variogram_line(blank, azimuth, 0, 0.5f, 40)) {
      // The field widths add up to 60 characters, which leaves room for the terminator.
      char text[80];
      std::snprintf(text, sizeof text, "%4d%10.3f%13.5f%7d%13.5f%13.5f", v.lag_number, v.distance,
                    v.variogram, 2, v.covariance, v.correlation);
      ours.push_back(text);
    }
  }
  // Comparing the whole vectors also catches missing or surplus lines, and the text match fixes
  // column widths and rounding.
  EXPECT_EQ(ours, lines);
}

}  // namespace
