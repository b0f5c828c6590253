// Writes the example data set of kolbix-variogram to standard output: 300 points scattered over a
// 100 by 100 square, a smooth field that varies faster east-west than north-south plus noise, and
// a second variable that follows the first. The same bits on every run: SplitMix64 from a fixed
// seed, uniform reals from its top 53 bits, normal noise by Box and Muller.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace {

std::uint64_t state = 20240611;

std::uint64_t splitmix64() {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// In [0, 1).
double uniform() { return static_cast<double>(splitmix64() >> 11) * 0x1.0p-53; }

double normal() {
  const double u = 1.0 - uniform();  // in (0, 1]: its logarithm is finite
  const double v = uniform();
  return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}

}  // namespace

int main() {
  constexpr int points = 300;
  constexpr double side = 100.0;
  std::printf("x y value second\n");
  for (int k = 0; k < points; ++k) {
    const double x = side * uniform(), y = side * uniform();
    // Periods of 60 east-west and 160 north-south.
    const double field = std::sin(2.0 * std::numbers::pi * x / 60.0) +
                         0.5 * std::cos(2.0 * std::numbers::pi * y / 160.0);
    const double value = field + 0.2 * normal();
    const double second = 0.7 * field + 0.3 * normal();
    std::printf("%.3f %.3f %.5f %.5f\n", x, y, value, second);
  }
  return 0;
}
