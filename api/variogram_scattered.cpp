// The experimental variogram of scattered data: the data are sorted into cells at least as wide as
// the last bin's upper edge, so that a datum's pairs lie in its own cell and the 26 around it. Each
// pair is visited once, from the cell that comes first in the cells' order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "api/message_text.h"
#include "api/parallel.h"
#include "api/variogram.h"
#include "api/variogram_direction.h"
#include "api/variogram_sums.h"

namespace subs {
namespace {

using detail::DirectionFrame;
using detail::PairSums;
using detail::refuse_variogram;
using detail::text_of;

constexpr const char* function = "experimental_variogram";

void check_finite(std::span<const double> values, const char* name) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      refuse_variogram(function, std::string(name) + "[" + std::to_string(i) +
                                     "] = " + text_of(values[i]) + " is not finite");
    }
  }
}

void check_arguments(std::span<const double> x, std::span<const double> y,
                     std::span<const double> z, std::span<const double> values,
                     std::span<const VariogramDirection> directions, const LagBins& bins,
                     VariogramMeasure measure, std::span<const double> second_values,
                     int threads) {
  const std::string n = std::to_string(x.size());
  if (!y.empty() && y.size() != x.size()) {
    refuse_variogram(function, "y.size() = " + std::to_string(y.size()) + " differs from x.size() = " + n);
  }
  if (!z.empty() && z.size() != x.size()) {
    refuse_variogram(function, "z.size() = " + std::to_string(z.size()) + " differs from x.size() = " + n);
  }
  if (!z.empty() && y.empty()) {
    refuse_variogram(function, "y is empty but z is not: 3-D data need y too");
  }
  if (values.size() != x.size()) {
    refuse_variogram(function, "values.size() = " + std::to_string(values.size()) +
                                   " differs from x.size() = " + n);
  }
  detail::check_measure(function, measure, second_values, values.size());
  detail::check_threads(function, threads);
  check_finite(x, "x");
  check_finite(y, "y");
  check_finite(z, "z");
  check_finite(values, "values");
  check_finite(second_values, "second_values");
  if (directions.empty()) refuse_variogram(function, "directions is empty");
  for (std::size_t d = 0; d < directions.size(); ++d) {
    const VariogramDirection& v = directions[d];
    const std::string at = "directions[" + std::to_string(d) + "].";
    const auto angle = [&](const char* name, float value, bool tolerance) {
      if (!std::isfinite(value)) {
        refuse_variogram(function, at + name + " = " + text_of(value) + " is not finite");
      }
      if (tolerance && value < 0.0f) {
        refuse_variogram(function, at + name + " = " + text_of(value) + " is negative");
      }
    };
    angle("azimuth", v.azimuth, false);
    angle("dip", v.dip, false);
    angle("azimuth_tolerance", v.azimuth_tolerance, true);
    angle("dip_tolerance", v.dip_tolerance, true);
    const auto band = [&](const char* name, double value) {
      if (!(value >= 0.0)) {
        refuse_variogram(function, at + name + " = " + text_of(value) + " is NaN or negative");
      }
    };
    band("horizontal_bandwidth", v.horizontal_bandwidth);
    band("vertical_bandwidth", v.vertical_bandwidth);
  }
  if (bins.lower.empty() || bins.lower.size() != bins.upper.size()) {
    refuse_variogram(function, "bins has " + std::to_string(bins.lower.size()) + " lower and " +
                                   std::to_string(bins.upper.size()) +
                                   " upper edges; expected the same number, 1 or more");
  }
  for (std::size_t l = 0; l < bins.lower.size(); ++l) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "[" + std::string.
    std::string at = "[";
    at += std::to_string(l);
    at += "] = ";
    if (!std::isfinite(bins.lower[l]) || bins.lower[l] < 0.0) {
      refuse_variogram(function, "bins.lower" + at + text_of(bins.lower[l]) +
                                     " is not finite and 0 or more");
    }
    if (!std::isfinite(bins.upper[l]) || bins.upper[l] < bins.lower[l]) {
      refuse_variogram(function, "bins.upper" + at + text_of(bins.upper[l]) +
                                     " is not finite or below bins.lower" + at +
                                     text_of(bins.lower[l]));
    }
  }
}

// The bins of a distance: lower <= d < upper, the last bin's upper edge included.
class BinFinder {
 public:
  explicit BinFinder(const LagBins& bins) : bins_(bins), count_(bins.size()) {
    ordered_ = true;
    for (std::int64_t l = 1; l < count_; ++l) {
      if (bins.lower[l] < bins.upper[l - 1]) ordered_ = false;
    }
  }

  // Calls take(l) for every bin l that holds distance d, in increasing l.
  template <typename Take>
  void each(double d, Take take) const {
    if (ordered_) {
      // Bins in order without overlap: the one bin whose lower edge is the last not above d.
      const auto it = std::upper_bound(bins_.lower.begin(), bins_.lower.end(), d);
      if (it == bins_.lower.begin()) return;
      const auto l = static_cast<std::int64_t>(it - bins_.lower.begin()) - 1;
      if (holds(l, d)) take(l);
      return;
    }
    for (std::int64_t l = 0; l < count_; ++l) {
      if (bins_.lower[l] <= d && holds(l, d)) take(l);
    }
  }

 private:
  bool holds(std::int64_t l, double d) const {
    return d < bins_.upper[l] || (l == count_ - 1 && d == bins_.upper[l]);
  }
  const LagBins& bins_;
  std::int64_t count_;
  bool ordered_;
};

// The data sorted into cells, x fastest, the data of a cell in their own order.
struct Cells {
  std::int64_t nx = 1, ny = 1, nz = 1;
  std::vector<std::int64_t> start;  // the first sorted datum of each cell, and the end
  std::vector<std::int64_t> cell;   // of each sorted datum
  std::vector<std::int64_t> index;  // the datum's index in the caller's arrays
  std::vector<double> x, y, z, v, w;  // sorted copies; v and w shifted
};

Cells sort_into_cells(std::span<const double> x, std::span<const double> y,
                      std::span<const double> z, std::span<const double> values,
                      std::span<const double> second, double reach, double shift) {
  const std::size_t n = x.size();
  const auto at = [](std::span<const double> a, std::size_t i) { return a.empty() ? 0.0 : a[i]; };
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const double p[3] = {x[i], at(y, i), at(z, i)};
    for (int k = 0; k < 3; ++k) {
      lo[k] = i == 0 ? p[k] : std::min(lo[k], p[k]);
      hi[k] = i == 0 ? p[k] : std::max(hi[k], p[k]);
    }
  }
  // Cells at least `reach` wide, and no more of them than about twice the data, so that sparse
  // data over a wide extent cost memory for the data, not for the extent.
  const double most = 2.0 * static_cast<double>(n) + 8.0;
  double size = reach > 0.0 ? reach : std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], 1.0});
  const auto count = [&](int k) { return std::floor((hi[k] - lo[k]) / size) + 1.0; };
  while (count(0) * count(1) * count(2) > most) size *= 1.25;
  Cells c;
  c.nx = static_cast<std::int64_t>(count(0));
  c.ny = static_cast<std::int64_t>(count(1));
  c.nz = static_cast<std::int64_t>(count(2));
  const auto axis = [&](double p, int k, std::int64_t cells) {
    return std::min(cells - 1, static_cast<std::int64_t>(std::floor((p - lo[k]) / size)));
  };
  std::vector<std::int64_t> of(n);
  c.start.assign(static_cast<std::size_t>(c.nx * c.ny * c.nz + 1), 0);
  for (std::size_t i = 0; i < n; ++i) {
    of[i] = axis(x[i], 0, c.nx) + c.nx * (axis(at(y, i), 1, c.ny) + c.ny * axis(at(z, i), 2, c.nz));
    ++c.start[static_cast<std::size_t>(of[i]) + 1];
  }
  for (std::size_t k = 1; k < c.start.size(); ++k) c.start[k] += c.start[k - 1];
  std::vector<std::int64_t> fill(c.start.begin(), c.start.end() - 1);
  c.cell.resize(n);
  c.index.resize(n);
  c.x.resize(n);
  c.y.resize(n);
  c.z.resize(n);
  c.v.resize(n);
  c.w.resize(second.empty() ? 0 : n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(fill[static_cast<std::size_t>(of[i])]++);
    c.cell[k] = of[i];
    c.index[k] = static_cast<std::int64_t>(i);
    c.x[k] = x[i];
    c.y[k] = at(y, i);
    c.z[k] = at(z, i);
    c.v[k] = values[i] - shift;
    if (!second.empty()) c.w[k] = second[i] - shift;
  }
  return c;
}

double mean_of(std::span<const double> values) {
  double sum = 0.0;
  for (double v : values) sum += v;
  return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

}  // namespace

ExperimentalVariogram experimental_variogram(std::span<const double> x, std::span<const double> y,
                                             std::span<const double> z,
                                             std::span<const double> values,
                                             std::span<const VariogramDirection> directions,
                                             const LagBins& bins, VariogramMeasure measure,
                                             std::span<const double> second_values, int threads) {
  check_arguments(x, y, z, values, directions, bins, measure, second_values, threads);
  const auto ndir = static_cast<std::int64_t>(directions.size());
  const std::int64_t nlag = bins.size();
  const double reach = *std::max_element(bins.upper.begin(), bins.upper.end());
  // The reach squared, a hair wider, so that no pair whose rounded distance is in a bin is
  // dropped before its distance is formed; the bins themselves decide.
  const double reach2 = reach * reach * (1.0 + 1e-12);
  const bool cross = measure == VariogramMeasure::cross_semivariogram;
  // The shift of both variables: the first variable's mean (the cross measure and the
  // semivariograms do not depend on it).
  const double shift = mean_of(values);
  const Cells c = sort_into_cells(x, y, z, values, cross ? second_values : std::span<const double>{},
                                  reach, shift);
  std::vector<DirectionFrame> frames;
  for (const VariogramDirection& d : directions) frames.emplace_back(d);
  const BinFinder finder(bins);

  // The data in fixed runs of sorted data, whatever the number of threads, each run with its own
  // sums; the runs' sums are added in run order. Fewer runs where the bins are many, so that the
  // sums stay within about 64 MiB.
  const auto n = static_cast<std::int64_t>(x.size());
  const std::int64_t cells_of_sums = ndir * nlag;
  const std::int64_t budget = std::max<std::int64_t>(
      1, (std::int64_t{64} << 20) / (cells_of_sums * static_cast<std::int64_t>(sizeof(PairSums))));
  const std::int64_t runs =
      std::max<std::int64_t>(1, std::min({(n + 2047) / 2048, std::int64_t{256}, budget}));
  const std::int64_t run_length = (n + runs - 1) / std::max<std::int64_t>(1, runs);
  std::vector<std::vector<PairSums>> partial(static_cast<std::size_t>(runs));

  detail::for_each_task(runs, threads, [&](std::int64_t r) {
    std::vector<PairSums> sums(static_cast<std::size_t>(cells_of_sums));
    const std::int64_t begin = r * run_length, end = std::min(n, begin + run_length);
    for (std::int64_t i = begin; i < end; ++i) {
      const std::int64_t cell = c.cell[static_cast<std::size_t>(i)];
      const std::int64_t cx = cell % c.nx, cy = (cell / c.nx) % c.ny, cz = cell / (c.nx * c.ny);
      const double xi = c.x[i], yi = c.y[i], zi = c.z[i];
      const auto pair = [&](std::int64_t j) {
        const double dx = c.x[j] - xi, dy = c.y[j] - yi, dz = c.z[j] - zi;
        const double d2 = dx * dx + dy * dy + dz * dz;
        if (d2 > reach2) return;
        const double d = std::sqrt(d2);
        // The sense of a separation perpendicular to a direction: from the datum first in the
        // caller's order, so that it does not hang on the cells.
        const int tie = c.index[i] < c.index[j] ? 1 : -1;
        finder.each(d, [&](std::int64_t l) {
          for (std::int64_t k = 0; k < ndir; ++k) {
            const int s = frames[k].sense(dx, dy, dz, d, tie);
            if (s == 0) continue;
            const std::int64_t t = s > 0 ? i : j, h = s > 0 ? j : i;
            detail::add_pair(sums[k * nlag + l], measure, d, c.v[t], c.v[h],
                             cross ? c.w[t] : 0.0, cross ? c.w[h] : 0.0);
          }
        });
      };
      // The datum's own cell after it, then the 13 neighbouring cells that come later in the
      // cells' order (z slowest); the other 13 visit this cell themselves.
      for (std::int64_t j = i + 1; j < c.start[cell + 1]; ++j) pair(j);
      for (std::int64_t oz = 0; oz <= 1; ++oz) {
        for (std::int64_t oy = -1; oy <= 1; ++oy) {
          for (std::int64_t ox = -1; ox <= 1; ++ox) {
            if (oz == 0 && (oy < 0 || (oy == 0 && ox <= 0))) continue;
            const std::int64_t nx = cx + ox, ny = cy + oy, nz = cz + oz;
            if (nx < 0 || nx >= c.nx || ny < 0 || ny >= c.ny || nz >= c.nz) continue;
            const std::int64_t other = nx + c.nx * (ny + c.ny * nz);
            for (std::int64_t j = c.start[other]; j < c.start[other + 1]; ++j) pair(j);
          }
        }
      }
    }
    partial[static_cast<std::size_t>(r)] = std::move(sums);
  });

  std::vector<PairSums> total(static_cast<std::size_t>(cells_of_sums));
  for (const std::vector<PairSums>& p : partial) {
    for (std::size_t k = 0; k < total.size(); ++k) total[k].add(p[k]);
  }
  return detail::finish(ndir, nlag, total, measure, shift);
}

}  // namespace subs
