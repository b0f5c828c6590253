// Scattered data for the interface tests, drawn from a seed, and comparisons bit for bit.
#pragma once

#include <cmath>
#include <concepts>
#include <cstring>
#include <random>
#include <vector>

namespace testsupport {

// Whether a and b hold the same bits (so NaN matches NaN, and 0 does not match -0). A template,
// so that braced lists, same_bits({a}, {b}), take the vectors' form below.
template <std::floating_point Real>
bool same_bits(Real a, Real b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  // An empty vector may hold no buffer at all, and memcmp must not be given a null pointer.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

struct ScatteredData {
  std::vector<double> x, y, z, values;
};

// Where scatter() puts the data.
struct Scatter {
  int dimensions = 2;     // x; x and y; or x, y and z
  double extent = 100.0;  // x and y over [0, extent], z over [0, extent / 5]
  double step = 0.0;      // when positive, every coordinate rounded down to a multiple of it
  bool clusters = false;  // every tenth datum within 0.3 of the one before in each coordinate
};

// `count` data from a Mersenne twister seeded with `seed`: for each datum its x, y and z in turn,
// then its value, value(gen, x, y, z) (y and z 0 where the data have fewer dimensions), which
// draws its own noise from gen.
template <class Value>
ScatteredData scatter(int count, unsigned seed, const Scatter& where, Value value) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, where.extent), near(-0.3, 0.3);
  const auto place = [&](double c) {
    return where.step > 0.0 ? where.step * std::floor(c / where.step) : c;
  };
  ScatteredData d;
  for (int i = 0; i < count; ++i) {
    const bool clustered = where.clusters && i % 10 == 9;
    const auto draw = [&](const std::vector<double>& axis, double scale) {
      return clustered ? axis[static_cast<std::size_t>(i) - 1] + near(gen) : place(u(gen) / scale);
    };
    d.x.push_back(draw(d.x, 1.0));
    if (where.dimensions >= 2) d.y.push_back(draw(d.y, 1.0));
    if (where.dimensions == 3) d.z.push_back(draw(d.z, 5.0));
    const double y = where.dimensions >= 2 ? d.y.back() : 0.0;
    const double z = where.dimensions == 3 ? d.z.back() : 0.0;
    d.values.push_back(value(gen, d.x.back(), y, z));
  }
  return d;
}

// The values most kriging tests use: a smooth trend plus noise in [-0.5, 0.5].
inline double smooth_trend(std::mt19937& gen, double x, double y, double z) {
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  return std::sin(x / 15.0) + y / 50.0 + z / 20.0 + noise(gen);
}

}  // namespace testsupport
