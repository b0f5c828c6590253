// The experimental variogram of values on a regular grid: node i pairs with node i + l * step.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "api/message_text.h"
#include "api/parallel.h"
#include "api/variogram.h"
#include "api/variogram_sums.h"

namespace subs {
namespace {

using detail::PairSums;
using detail::refuse_variogram;
using detail::text_of;

constexpr const char* function = "experimental_variogram_grid";

// The caller runs this on each axis before it multiplies the counts, so two negative counts cannot
// pass as a valid product. A NaN spacing fails the isfinite test.
void check_axis(const char* axis, std::int64_t count, double spacing) {
  const std::string g = "grid.";
  if (count < 1) {
    refuse_variogram(function, g + "n" + axis + " = " + std::to_string(count) + " is below 1");
  }
  if (!std::isfinite(spacing) || !(spacing > 0.0)) {
    refuse_variogram(function, g + "spacing_" + axis + " = " + text_of(spacing) +
                                   " is not positive and finite");
  }
}

// One infinite value would make the shift infinite and spoil every sum, so it is refused here,
// while NaN passes and is skipped later. An empty span passes.
void check_values(std::span<const double> values, const char* name) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (std::isinf(values[i])) {
      refuse_variogram(function, std::string(name) + "[" + std::to_string(i) +
                                     "] = " + text_of(values[i]) +
                                     " is infinite (NaN marks a node without a value)");
    }
  }
}

}  // namespace

// After the checks, the work goes in four steps: a shift for the values, the reach and the length
// of each lag, partial sums over runs of tail rows, and their total in run order. Sums, lengths
// and results share one layout: step k and lag l at k * nlag + l - 1, so with nlag = 5 lag 2 of
// step 1 is at 6.
ExperimentalVariogram experimental_variogram_grid(const Grid& grid, std::span<const double> values,
                                                  std::span<const GridStep> steps,
                                                  std::int64_t nlag, VariogramMeasure measure,
                                                  std::span<const double> second_values,
                                                  int threads) {
  check_axis("x", grid.nx, grid.spacing_x);
  check_axis("y", grid.ny, grid.spacing_y);
  check_axis("z", grid.nz, grid.spacing_z);
  // The node count in a real first: a product past 2^63 has no int64.
  const double nodes_real = static_cast<double>(grid.nx) * static_cast<double>(grid.ny) *
                            static_cast<double>(grid.nz);
  if (nodes_real != static_cast<double>(values.size())) {
    refuse_variogram(function, "values.size() = " + std::to_string(values.size()) +
                                   " differs from grid.nx * grid.ny * grid.nz = " +
                                   text_of(nodes_real));
  }
  detail::check_measure(function, measure, second_values, values.size());
  detail::check_threads(function, threads);
  check_values(values, "values");
  check_values(second_values, "second_values");
  if (steps.empty()) refuse_variogram(function, "steps is empty");
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (steps[k].x == 0 && steps[k].y == 0 && steps[k].z == 0) {
      refuse_variogram(function, "steps[" + std::to_string(k) + "] = (0, 0, 0) is no step");
    }
  }
  if (nlag < 1) refuse_variogram(function, "nlag = " + std::to_string(nlag) + " is below 1");

  const bool cross = measure == VariogramMeasure::cross_semivariogram;
  // The shift: the mean of the nodes with a value, as the scattered form takes the data's mean.
  double shift = 0.0;
  std::int64_t valued = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // For the cross-semivariogram a node without its second value forms no pair, so it has no part
    // in the mean either.
    if (std::isnan(values[i]) || (cross && std::isnan(second_values[i]))) continue;
    shift += values[i];
    ++valued;
  }
  // Without any valued node the division would be 0 / 0; the shift then stays 0 and no pair is
  // formed.
  shift = valued == 0 ? 0.0 : shift / static_cast<double>(valued);

  const auto nsteps = static_cast<std::int64_t>(steps.size());
  const std::int64_t nx = grid.nx, ny = grid.ny, nz = grid.nz;
  // The last lag of each step that can fit in the grid: longer lags hold no pair and are not
  // walked, so that l * step cannot overflow.
  std::vector<std::int64_t> last_lag(static_cast<std::size_t>(nsteps));
  for (std::int64_t k = 0; k < nsteps; ++k) {
    std::int64_t last = nlag;
    const std::int64_t component[3] = {steps[k].x, steps[k].y, steps[k].z};
    const std::int64_t count[3] = {nx, ny, nz};
    for (int a = 0; a < 3; ++a) {
      if (component[a] == 0) continue;
      // A component this long leaves the grid at lag 1 from any node. Taking these out first also
      // keeps the negation below from overflowing on the most negative integer.
      if (component[a] >= count[a] || component[a] <= -count[a]) {
        last = 0;
      } else {
        const std::int64_t size = component[a] < 0 ? -component[a] : component[a];
        // With 10 nodes and a component of 3 this is 9 / 3 = 3: node 0 still reaches node 9. The
        // axis that runs out first sets the limit, and a 0 from another axis stays 0.
        last = std::min(last, (count[a] - 1) / size);
      }
    }
    last_lag[static_cast<std::size_t>(k)] = last;
  }
  // Filled for all nlag lags, even those past last_lag, since a lag without pairs still has its
  // place in the layout. The products are formed in reals, so a long lag cannot overflow an
  // integer.
  std::vector<double> length(static_cast<std::size_t>(nsteps * nlag));
  for (std::int64_t k = 0; k < nsteps; ++k) {
    for (std::int64_t l = 1; l <= nlag; ++l) {
      const double lx = static_cast<double>(l) * static_cast<double>(steps[k].x) * grid.spacing_x;
      const double ly = static_cast<double>(l) * static_cast<double>(steps[k].y) * grid.spacing_y;
      const double lz = static_cast<double>(l) * static_cast<double>(steps[k].z) * grid.spacing_z;
      length[k * nlag + l - 1] = std::sqrt(lx * lx + ly * ly + lz * lz);
    }
  }

  // One task per fixed run of rows (y, z) of tail nodes, whatever the number of threads; the runs'
  // sums are added in run order.
  const std::int64_t rows = ny * nz;
  const std::int64_t cells_of_sums = nsteps * nlag;
  // The partial sums of all runs together stay within 64 MiB, unless a single run needs more: the
  // quotient is then 0 and is raised to 1.
  const std::int64_t budget = std::max<std::int64_t>(
      1, (std::int64_t{64} << 20) / (cells_of_sums * static_cast<std::int64_t>(sizeof(PairSums))));
  // A run has about 4096 nodes or more unless it is a whole row or the last. A grid of 100 x 100 x
  // 10 has 1000 rows and 100000 nodes, hence at most 25 runs of 40 rows. The thread count must not
  // enter here: other runs would round the sums differently.
  const std::int64_t runs = std::max<std::int64_t>(
      1, std::min({rows, (rows * nx + 4095) / 4096, std::int64_t{256}, budget}));
  const std::int64_t run_rows = (rows + runs - 1) / runs;
  std::vector<std::vector<PairSums>> partial(static_cast<std::size_t>(runs));

  detail::for_each_task(runs, threads, [&](std::int64_t r) {
    std::vector<PairSums> sums(static_cast<std::size_t>(cells_of_sums));
    // Rounding run_rows up can leave the last runs without rows: 5 rows in 4 runs give 2, 2, 1 and
    // 0. Such a run still stores its zero sums, which the total needs at full size.
    const std::int64_t row_end = std::min(rows, (r + 1) * run_rows);
    for (std::int64_t row = r * run_rows; row < row_end; ++row) {
      const std::int64_t iy = row % ny, iz = row / ny;
      for (std::int64_t ix = 0; ix < nx; ++ix) {
        const std::int64_t i = ix + nx * row;
        // For the other measures t2 and h2 are 0, so the NaN tests below depend on the first
        // variable alone.
        const double t = values[i], t2 = cross ? second_values[i] : 0.0;
        if (std::isnan(t) || std::isnan(t2)) continue;
        for (std::int64_t k = 0; k < nsteps; ++k) {
          const GridStep& s = steps[k];
          for (std::int64_t l = 1; l <= last_lag[k]; ++l) {
            const std::int64_t jx = ix + l * s.x, jy = iy + l * s.y, jz = iz + l * s.z;
            // The lags move along a straight line, so once outside the grid they stay outside and
            // the walk can end.
            if (jx < 0 || jx >= nx || jy < 0 || jy >= ny || jz < 0 || jz >= nz) break;
            const std::int64_t j = jx + nx * (jy + ny * jz);
            const double h = values[j], h2 = cross ? second_values[j] : 0.0;
            // A missing head only loses this lag, as a later one may meet a value again; hence no
            // break.
            if (std::isnan(h) || std::isnan(h2)) continue;
            // The second variable is shifted by the first one's mean as well: its measure uses
            // only the differences h' - t', where a constant cancels.
            detail::add_pair(sums[k * nlag + l - 1], measure, length[k * nlag + l - 1], t - shift,
                             h - shift, t2 - shift, h2 - shift);
          }
        }
      }
    }
    // Each task writes only the slot of its own run, so no lock is needed.
    partial[static_cast<std::size_t>(r)] = std::move(sums);
  });

  std::vector<PairSums> total(static_cast<std::size_t>(cells_of_sums));
  // Added by run number, not in the order the tasks end, because the rounding of a sum depends on
  // its order.
  for (const std::vector<PairSums>& p : partial) {
    for (std::size_t k = 0; k < total.size(); ++k) total[k].add(p[k]);
  }
  return detail::finish(nsteps, nlag, total, measure, shift);
}

}  // namespace subs
