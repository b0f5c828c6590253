// fit_model on the experimental variogram of fields the library simulates itself: the model the
// realizations were drawn from comes back, its rotation included.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "api/fitting.h"
#include "api/simulation.h"
#include "api/variogram.h"

namespace {

using subs::Angles;
using subs::Model;
using subs::ParameterControl;
using subs::Ranges;
using subs::Structure;
using subs::StructureType;

// Eight unconditional realizations of 80 x 80 nodes (spacing 1) of a nugget and a spherical
// structure of ranges 20 by 8 with its major axis at azimuth 45; their semivariogram along the
// two diagonals and the two grid axes, pooled over the realizations, fitted from an isotropic
// start with the azimuth free.
//
// Tolerances. Over simulation seeds 1 to 30 the fitted sill has a standard deviation of 0.045,
// the ranges of 6 %, the azimuth of 1.8 degrees and the nugget of 0.01; sequential simulation
// with 48 previous nodes also loses a little of the long-range correlation, which lengthens the
// fitted ranges by some 5 % and raises the nugget by 0.01 (with 24 nodes by 13 % and 0.03). The
// bands below are some 3 to 4 of those standard deviations beyond that drift: 0.15 on the sill,
// 25 % on each range, 8 degrees on the azimuth and 0.05 on the nugget. They fail on the axes
// swapped (the minor range 2.5 times off), on a sill off by a third, and on the rotation lost
// (an azimuth left at the start's 30 or at a bound).
TEST(FitRealizations, TheModelTheRealizationsWereDrawnFromComesBack) {
  const Model truth(0.2f, {Structure{StructureType::spherical, 0.8f, Ranges{20.0f, 8.0f, 8.0f},
                                     Angles{45.0f, 0.0f, 0.0f}}});
  subs::Grid grid;
  grid.nx = grid.ny = 80;
  const std::int64_t count = 8;
  // No data: the previous nodes are searched within this ellipsoid, the nearest 48 kept.
  const subs::NeighbourSearch none({}, {}, {},
                                   subs::SearchEllipsoid{std::numeric_limits<double>::infinity()});
  subs::ScoreTransform scores;
  scores.transform = false;
  subs::SimulationOptions o;
  o.max_previous = 48;
  o.seed = 1;
  std::vector<float> out(static_cast<std::size_t>(count * grid.nx * grid.ny));
  subs::simulate(truth, none, {}, scores, grid, {}, o, 0, count, out);

  // Realization r is layer r of a grid count nodes high: steps in plan pair nodes of one
  // realization only, and every realization's pairs fall into the same bins.
  subs::Grid layers = grid;
  layers.nz = count;
  const std::vector<double> values(out.begin(), out.end());
  const std::vector<subs::GridStep> steps = {{1, 1, 0}, {1, -1, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<subs::VariogramDirection> directions = {
      {45.0f, 0.0f}, {135.0f, 0.0f}, {90.0f, 0.0f}, {0.0f, 0.0f}};
  const subs::ExperimentalVariogram v = subs::experimental_variogram_grid(
      layers, values, steps, 20, subs::VariogramMeasure::semivariogram);

  const Model start(0.1f, {Structure{StructureType::spherical, 0.5f, Ranges{12.0f},
                                     Angles{30.0f, 0.0f, 0.0f}}});
  subs::FitSettings settings;
  subs::StructureControl control;
  control.range_vertical = ParameterControl::fixed();  // nothing in plan tells it
  // The same model turned by 90 degrees with its ranges swapped lies outside these bounds.
  control.azimuth = ParameterControl::between(0.0, 90.0);
  settings.structures = {control};
  const subs::FitResult fit = subs::fit_model(v, directions, start, settings);

  ASSERT_TRUE(fit.converged) << fit.reason;
  EXPECT_TRUE(fit.at_bounds.empty());
  const Structure& s = fit.model.structures()[0];
  EXPECT_NEAR(fit.model.nugget() + s.contribution, 1.0, 0.15);
  EXPECT_NEAR(fit.model.nugget(), 0.2, 0.05);
  EXPECT_NEAR(s.range_major, 20.0, 0.25 * 20.0);
  EXPECT_NEAR(s.range_minor, 8.0, 0.25 * 8.0);
  EXPECT_NEAR(s.azimuth, 45.0, 8.0);
  EXPECT_EQ(s.range_vertical, 12.0f);
}

}  // namespace
