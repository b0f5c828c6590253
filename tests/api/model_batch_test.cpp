// The batch forms evaluate a structure for many separations at once, loop by loop; each value
// must still be the single form's, bit for bit, for every structure type, both zero-separation
// rules and separations from far below the ranges to the largest floats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api/model.h"

namespace {

using subs::Model;
using subs::Point;
using subs::Structure;
using subs::StructureType;
using subs::ZeroSeparation;

// Comparing the raw bits tells -0 from +0, which == calls equal, and lets a NaN match an identical
// NaN.
std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

struct ModelCase {
  const char* name;
  Model model;
};

// Each structure type appears alone, then mixed with others, and the last model has no structures,
// so only the nugget counts. The ranges run from 1e-4 to 5e4, which puts one separation far beyond
// one model's range and well inside another's.
std::vector<ModelCase> models() {
  const subs::Angles turned{40.0f, -25.0f, 15.0f};
  return {
      {"spherical", Model(0.1f, {{StructureType::spherical, 0.9f, {30.0f, 12.0f, 4.0f}, turned}})},
      {"exponential",
       Model(0.0f, {{StructureType::exponential, 2.5f, {1e-3f, 5e-4f, 1e-4f}, turned}})},
      {"gaussian", Model(0.3f, {{StructureType::gaussian, 1.0f, {5e4f, 2e4f, 1e4f}, turned}})},
      {"power", Model(0.0f, {{StructureType::power, 0.25f, {1.7f, 1.0f, 0.5f}, turned}})},
      {"power 0.01 and 2",
       Model(0.0f, {{StructureType::power, 0.5f, {0.01f}}, {StructureType::power, 0.5f, {2.0f}}})},
      {"hole effect",
       Model(0.0f, {{StructureType::hole_effect, 0.7f, {8.0f, 8.0f, 2.0f}, turned}})},
      {"all five", Model(0.05f, {{StructureType::spherical, 0.2f, {10.0f}},
                                 {StructureType::exponential, 0.2f, {20.0f, 5.0f, 5.0f}, turned},
                                 {StructureType::gaussian, 0.2f, {15.0f}},
                                 {StructureType::power, 0.001f, {1.0f}},
                                 {StructureType::hole_effect, 0.2f, {12.0f, 6.0f, 3.0f}}})},
      {"pure nugget", Model(0.4f, {})},
  };
}

// Separations of every magnitude from 1e-38 to 1e38, in random directions, with exact zeros,
// negative zeros, one or two zero components and values near the ranges.
std::vector<float> separations(std::mt19937& gen, std::size_t n) {
  std::uniform_real_distribution<double> exponent(-38.0, 38.0), unit(-1.0, 1.0), near(0.0, 40.0);
  // Packed as x, y, z per separation: component k of separation i is at 3 * i + k.
  std::vector<float> v(3 * n);
  for (std::size_t i = 0; i < n; ++i) {
    // The kind cycles with the index: 0 and 1 are zero separations, 2 lies along x, 3 and 4 stay
    // within 40 per component, and 5 to 7 span the magnitudes. Sizes 1 and 2 therefore hold zero
    // separations only, and indices 64 and 65 are zeros again.
    const int kind = static_cast<int>(i % 8);
    for (int k = 0; k < 3; ++k) {
      float c;
      if (kind == 0) {
        c = 0.0f;
      } else if (kind == 1) {
        c = k == 0 ? -0.0f : 0.0f;
      } else if (kind == 2 && k > 0) {
        c = 0.0f;
      } else if (kind < 5) {
        c = static_cast<float>(unit(gen) * near(gen));
      } else {
        // The power is taken in double. Its largest value, 1e38, still fits a float, while the
        // smallest products round to subnormals or zero: 0.001 * 1e-38 becomes about 1e-41.
        c = static_cast<float>(unit(gen) * std::pow(10.0, exponent(gen)));
      }
      v[3 * i + k] = c;
    }
  }
  return v;
}

TEST(ModelBatch, EveryTypeAndMagnitudeGivesTheSingleFormsBits) {
  // The fixed seed makes a failure repeatable. The generator runs on through all models, so each
  // gets its own separations and points.
  std::mt19937 gen(2718u);
  for (const ModelCase& mc : models()) {
    SCOPED_TRACE(mc.name);
    for (const ZeroSeparation rule : {ZeroSeparation::exact, ZeroSeparation::threshold}) {
      // Sizes around the batch length, and one long run.
      for (const std::size_t n : {1u, 2u, 63u, 64u, 65u, 129u, 4000u}) {
        const std::vector<float> s = separations(gen, n);
        std::vector<float> dx(n), dy(n), dz(n);
        for (std::size_t i = 0; i < n; ++i) {
          dx[i] = s[3 * i];
          dy[i] = s[3 * i + 1];
          dz[i] = s[3 * i + 2];
        }
        // The filler is there so that an element the batch call leaves unwritten shows up as a
        // mismatch.
        std::vector<double> out(n, -7.0);
        mc.model.covariances(dx, dy, dz, out, rule);
        for (std::size_t i = 0; i < n; ++i) {
          const double single = mc.model.covariance(dx[i], dy[i], dz[i], rule);
          ASSERT_EQ(bits(out[i]), bits(single)) << "separation (" << dx[i] << ", " << dy[i] << ", "
                                                << dz[i] << "), rule " << static_cast<int>(rule);
        }
      }
    }

    // The point forms over more points than one batch: the location and the packed matrix.
    std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
    std::vector<Point> points(150);
    for (Point& p : points) p = {coordinate(gen), coordinate(gen), coordinate(gen) / 4.0};
    // A duplicate gives a zero separation off the diagonal, at packed index 3 + 120 * 121 / 2 =
    // 7263.
    points[120] = points[3];
    // The location is one of the points, so out[77] is a zero separation too.
    const Point location = points[77];
    std::vector<double> out(points.size());
    std::vector<double> packed(points.size() * (points.size() + 1) / 2);
    for (const ZeroSeparation rule : {ZeroSeparation::exact, ZeroSeparation::threshold}) {
      mc.model.covariances(location, points, out, rule);
      mc.model.packed_covariances(points, packed, rule);
      for (std::size_t j = 0; j < points.size(); ++j) {
        ASSERT_EQ(bits(out[j]), bits(mc.model.covariance(location, points[j], rule))) << j;
        for (std::size_t i = 0; i <= j; ++i) {
          // The upper triangle is packed by columns: column j starts after the 1 + 2 + ... + j
          // entries before it, so i = 2, j = 3 is at 2 + 6 = 8.
          ASSERT_EQ(bits(packed[i + j * (j + 1) / 2]),
                    bits(mc.model.covariance(points[i], points[j], rule)))
              << i << ", " << j;
        }
      }
    }
  }
}

// Each refused call has a single span of the wrong length: the output, then dy, then dz.
TEST(ModelBatch, RefusesSpansOfUnequalSize) {
  const Model model(0.0f, {{StructureType::spherical, 1.0f, {1.0f}}});
  std::vector<float> three(3), two(2);
  std::vector<double> out3(3), out2(2);
  EXPECT_THROW(model.covariances(three, three, three, out2), std::invalid_argument);
  EXPECT_THROW(model.covariances(three, two, three, out3), std::invalid_argument);
  EXPECT_THROW(model.covariances(three, three, two, out3), std::invalid_argument);
  // Equal lengths pass, so it is the mismatch that throws and not the small size.
  EXPECT_NO_THROW(model.covariances(two, two, two, out2));
}

}  // namespace
