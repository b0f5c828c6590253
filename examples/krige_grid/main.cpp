// Ordinary kriging of a 100 x 100 grid from 300 scattered data under a nested, anisotropic model,
// on every core, and a short summary of the estimates and kriging variances.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <subs/api.h>

int main() {
  // 300 data over a square of 1000 m: a smooth surface plus noise, from a fixed seed.
  std::mt19937 generator(42);
  std::uniform_real_distribution<double> where(0.0, 1000.0), noise(-0.2, 0.2);
  std::vector<double> x(300), y(300), value(300);
  for (std::size_t i = 0; i < value.size(); ++i) {
    x[i] = where(generator);
    y[i] = where(generator);
    value[i] = std::sin(x[i] / 200.0) + std::cos(y[i] / 300.0) + noise(generator);
  }

  // A nugget of 0.05, a spherical structure of range 300 m along azimuth 45 and 150 m across it,
  // and an isotropic exponential one of range 800 m.
  using subs::StructureType;
  const subs::Model model(0.05f, {{StructureType::spherical, 0.6f, {300, 150, 300}, {45, 0, 0}},
                                  {StructureType::exponential, 0.35f, {800, 800, 800}, {0, 0, 0}}});
  // The search follows the anisotropy: 400 m along azimuth 45, 200 m across.
  subs::SearchEllipsoid ellipsoid;
  ellipsoid.radius = 400.0;
  ellipsoid.azimuth = 45.0f;
  ellipsoid.ratio_minor = 0.5f;
  const subs::NeighbourSearch search(x, y, {}, ellipsoid);

  // Nodes 10 m apart, centred in the cells of the square.
  subs::Grid grid;
  grid.origin = {5.0, 5.0, 0.0};
  grid.spacing_x = grid.spacing_y = 10.0;
  grid.nx = grid.ny = 100;
  subs::KrigingOptions options;
  options.kind = subs::KrigingKind::ordinary;
  options.min_data = 4;
  options.max_data = 16;
  std::vector<double> estimate(100 * 100), variance(100 * 100);
  subs::krige_grid(model, search, value, grid, options, estimate, variance);  // every core

  // Nodes with fewer than min_data data in the search ellipsoid are NaN.
  int estimated = 0;
  double low = INFINITY, high = -INFINITY, mean = 0.0, mean_variance = 0.0;
  for (std::size_t k = 0; k < estimate.size(); ++k) {
    if (std::isnan(estimate[k])) continue;
    ++estimated;
    low = std::min(low, estimate[k]);
    high = std::max(high, estimate[k]);
    mean += estimate[k];
    mean_variance += variance[k];
  }
  std::printf("%d of %zu nodes estimated from %zu data\n", estimated, estimate.size(),
              value.size());
  std::printf("estimates from %.4f to %.4f, mean %.4f; mean kriging variance %.4f\n", low, high,
              mean / estimated, mean_variance / estimated);
  return estimated > 0 ? 0 : 1;
}
