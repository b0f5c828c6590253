#include "api/simulation_node.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "api/kriging_system.h"
#include "api/parallel.h"
#include "subs/cova/cova.h"

namespace subs::detail {
namespace {

template <typename T>
void grow(std::vector<T>& v, std::size_t size) {
  if (v.size() < size) v.resize(size);
}

// The most list entries the lattice of hints holds: some 32 MB.
constexpr std::int64_t hint_budget = std::int64_t{1} << 22;

}  // namespace

DataHints::DataHints(const NeighbourSearch& data, const NodePlacement& placement,
                     std::int64_t max_data, int threads) {
  if (max_data <= 0 || data.size() == 0) return;
  const WindowShape& shape = placement.shape;
  const auto along = [&](std::int64_t count) { return (count + spacing_ - 1) / spacing_; };
  for (spacing_ = 4;; spacing_ *= 2) {
    lx_ = along(shape.nx);
    ly_ = along(shape.ny);
    lz_ = along(shape.nz);
    const double entries = static_cast<double>(lx_) * static_cast<double>(ly_) *
                           static_cast<double>(lz_) * static_cast<double>(max_data);
    if (entries <= static_cast<double>(hint_budget)) break;
  }
  width_ = max_data;
  const std::int64_t rows = ly_ * lz_;
  indices_.resize(static_cast<std::size_t>(rows * lx_ * width_));
  counts_.resize(static_cast<std::size_t>(rows * lx_));
  // Row by row along x, each search hinted by the one before it.
  const std::int64_t tasks =
      std::min<std::int64_t>(rows, 4 * static_cast<std::int64_t>(std::max(threads, 1)));
  for_each_task(tasks, threads, [&](std::int64_t t) {
    NeighbourResult found;
    for (std::int64_t row = rows * t / tasks; row < rows * (t + 1) / tasks; ++row) {
      const std::int64_t iy = std::min((row % ly_) * spacing_, shape.ny - 1);
      const std::int64_t iz = std::min((row / ly_) * spacing_, shape.nz - 1);
      for (std::int64_t i = 0; i < lx_; ++i) {
        const std::int64_t ix = std::min(i * spacing_, shape.nx - 1);
        const Point at = placement.location(ix + shape.nx * (iy + shape.ny * iz));
        if (i == 0) {
          data.find(at, max_data, found);
        } else {
          data.find(at, max_data, found.indices, found);
        }
        const auto k = static_cast<std::size_t>(i + lx_ * row);
        counts_[k] = static_cast<std::int32_t>(found.size());
        std::copy(found.indices.begin(), found.indices.end(),
                  indices_.begin() + static_cast<std::ptrdiff_t>(k * width_));
      }
    }
  });
}

void NodeKriging::locate_nodes(const std::int64_t* indices, std::size_t nd, std::size_t np,
                               NodeWorkspace& w) const {
  const WindowShape& shape = placement.shape;
  grow(w.node_axes, 3 * np);
  for (std::size_t j = 0; j < np; ++j) {
    const std::int64_t node = indices[nd + j];
    const std::int64_t row = node / shape.nx, layer = row / shape.ny;
    w.node_axes[3 * j] = node - row * shape.nx;
    w.node_axes[3 * j + 1] = row - layer * shape.ny;
    w.node_axes[3 * j + 2] = layer;
  }
}

void NodeKriging::fill_from_model(std::size_t nd, std::size_t np, double* packed,
                                  NodeWorkspace& w) const {
  const double sill = model->sill();
  const std::span<const Point> points(w.points.data(), nd);
  model->packed_covariances(points, std::span<double>(packed, nd * (nd + 1) / 2),
                            ZeroSeparation::exact);
  double* entry = packed + nd * (nd + 1) / 2;
  float* const sx = w.separations.data();
  float* const sy = sx + nd;
  float* const sz = sy + nd;
  for (std::size_t j = nd; j < nd + np; ++j) {
    const std::int64_t* const axes = w.node_axes.data() + 3 * (j - nd);
    const Point pj = placement.location(axes[0], axes[1], axes[2]);
    if (nd > 0) {
      for (std::size_t i = 0; i < nd; ++i) {
        sx[i] = static_cast<float>(pj.x - w.points[i].x);
        sy[i] = static_cast<float>(pj.y - w.points[i].y);
        sz[i] = static_cast<float>(pj.z - w.points[i].z);
      }
      model->covariances(std::span<const float>(sx, nd), std::span<const float>(sy, nd),
                         std::span<const float>(sz, nd), std::span<double>(entry, nd),
                         ZeroSeparation::exact);
      entry += nd;
    }
    entry = node_entries(j - nd, entry, w);
    *entry++ = sill;
  }
}

void NodeKriging::fill_from_table(const std::int64_t* indices, std::size_t nd, std::size_t np,
                                  double* packed, NodeWorkspace& w) const {
  const double sill = model->sill();
  const Point* const points = w.points.data();
  // At most every entry with a datum is missing.
  const std::size_t most = nd * (nd - 1) / 2 + nd * np;
  grow(w.missing_x, most);
  grow(w.missing_y, most);
  grow(w.missing_z, most);
  grow(w.missing_to, most);
  grow(w.missing_slots, nd * (nd - 1) / 2);
  grow(w.missing_keys, nd * (nd - 1) / 2);
  float* const mx = w.missing_x.data();
  float* const my = w.missing_y.data();
  float* const mz = w.missing_z.data();
  double** const to = w.missing_to.data();
  std::size_t m = 0;
  // A covariance to evaluate: the separation b - a, rounded to float once.
  const auto missing = [&](const Point& b, const Point& a, double* entry) {
    mx[m] = static_cast<float>(b.x - a.x);
    my[m] = static_cast<float>(b.y - a.y);
    mz[m] = static_cast<float>(b.z - a.z);
    to[m++] = entry;
  };

  // The previous nodes' lists are fetched while the pairs of data are worked on.
  for (std::size_t j = nd; j < nd + np && nd > 0; ++j) table->prefetch(indices[j]);

  // Data with data: from the cache of pairs, by index (the covariance is symmetric); the pairs
  // missing come first in the list, their slots beside them.
  w.pairs.prepare(data->size());
  const bool cached = w.pairs.enabled();
  double* entry = packed;
  for (std::size_t j = 0; j < nd; ++j) {
    for (std::size_t i = 0; i < j; ++i, ++entry) {
      if (cached) {
        auto a = static_cast<std::uint32_t>(indices[i]);
        auto b = static_cast<std::uint32_t>(indices[j]);
        if (a > b) std::swap(a, b);
        std::uint64_t key = 0;
        const std::size_t slot = w.pairs.slot(a, b, key);
        // Written either way, counted as missing only when the slot holds another pair: no
        // branch on the cache.
        const bool hit = w.pairs.read(slot, key, *entry);
        w.missing_slots[m] = slot;
        w.missing_keys[m] = key;
        missing(points[j], points[i], entry);
        m -= hit ? 1 : 0;
        continue;
      }
      missing(points[j], points[i], entry);
    }
    *entry++ = sill;
  }
  const std::size_t pairs_missing = cached ? m : 0;

  // Data with nodes: a previous node's own nearest data, with their covariances to it, are in
  // the table, and most of this node's data are among them; the rest from the model. The node's
  // data are marked with their position in the system plus 1, by index; a previous node's data
  // go to column[position], those not marked into column[0], which is not read.
  grow(w.position_of, static_cast<std::size_t>(data->size()));
  std::int32_t* const position_of = w.position_of.data();
  for (std::size_t i = 0; i < nd; ++i) position_of[indices[i]] = static_cast<std::int32_t>(i + 1);
  grow(w.column, nd + 1);
  grow(w.filled, nd + 1);
  double* const column = w.column.data();
  unsigned char* const filled = w.filled.data();
  for (std::size_t j = nd; j < nd + np; ++j) {
    const std::int64_t nj = indices[j];
    if (nd > 0) {
      const std::span<const std::uint32_t> near = table->indices(nj);
      const std::span<const float> near_covariances = table->covariances(nj);
      std::fill(filled, filled + nd + 1, 0);
      for (std::size_t t = 0; t < near.size(); ++t) {
        const std::int32_t at = position_of[near[t]];
        column[at] = near_covariances[t];
        filled[at] = 1;
      }
      const std::int64_t* const axes = w.node_axes.data() + 3 * (j - nd);
      const Point pj = placement.location(axes[0], axes[1], axes[2]);
      // Both written, counted as missing only when not filled: no branch on the lists.
      for (std::size_t i = 0; i < nd; ++i) {
        entry[i] = column[i + 1];
        missing(pj, points[i], entry + i);
        m -= filled[i + 1];
      }
      entry += nd;
    }
    entry = node_entries(j - nd, entry, w);
    *entry++ = sill;
  }
  for (std::size_t i = 0; i < nd; ++i) position_of[indices[i]] = 0;

  // The rest from the model in one batch; the pairs of data go into the cache.
  if (m == 0) return;
  grow(w.missing_values, m);
  double* const values = w.missing_values.data();
  model->covariances(std::span<const float>(mx, m), std::span<const float>(my, m),
                     std::span<const float>(mz, m), std::span<double>(values, m),
                     ZeroSeparation::exact);
  for (std::size_t t = 0; t < m; ++t) *to[t] = values[t];
  for (std::size_t t = 0; t < pairs_missing; ++t) {
    w.pairs.store(w.missing_slots[t], w.missing_keys[t], values[t]);
  }
}

NodeWeights NodeKriging::solve(const Path& path, std::int64_t position, const PathLevel& level,
                               std::int64_t* indices, double* weights, NodeWorkspace& w) const {
  const std::int64_t node = path.nodes[static_cast<std::size_t>(position)];
  const Point location = placement.location(node);
  const double sill = model->sill();
  NodeWeights result;

  const bool tabled = !table->empty();
  std::size_t nd = 0;
  if (max_data > 0 && data->size() > 0) {
    if (tabled) {
      nd = table->indices(node).size();
    } else {
      const WindowShape& sh = placement.shape;
      data->find(location, max_data,
                 hints->of(node % sh.nx, (node / sh.nx) % sh.ny, node / (sh.nx * sh.ny)), w.found);
      nd = w.found.size();
    }
  }
  // The previous nodes are written straight behind the data in the caller's rows.
  const std::int64_t np =
      neighbourhood->find(path, position, level, indices + nd, weights + nd, w.scratch);
  const std::size_t n = nd + static_cast<std::size_t>(np);
  result.data = static_cast<std::int64_t>(nd);
  result.nodes = np;
  if (n == 0) {
    result.sigma = std::sqrt(sill);
    return result;
  }

  const bool ordinary = kind == KrigingKind::ordinary;
  const std::size_t neq = n + (ordinary ? 1 : 0);
  const std::size_t packed_size = neq * (neq + 1) / 2;
  grow(w.points, nd);
  grow(w.separations, 3 * nd);
  grow(w.covariances, n);
  grow(w.packed, packed_size);
  grow(w.right, 2 * neq);
  grow(w.solution, 2 * neq);
  grow(w.column_sums, neq);
  double* const c = w.covariances.data();
  double* const packed = w.packed.data();
  double* const right = w.right.data();
  double* const solution = w.solution.data();

  // The neighbours: data first (their indices into the data), then nodes; the node covariances
  // to the location came with the nodes, in the weights' place. Every covariance with a datum
  // comes from the model's batch forms, the bits of its single form, or from the table or the
  // cache, which hold those bits.
  const std::span<const double> xs = data->x(), ys = data->y(), zs = data->z();
  const auto point_of = [&](std::int64_t k) {
    return Point{xs[k], ys[k], zs.empty() ? 0.0 : zs[k]};
  };
  if (tabled) {
    const std::span<const std::uint32_t> own = table->indices(node);
    const std::span<const float> own_covariances = table->covariances(node);
    for (std::size_t i = 0; i < nd; ++i) {
      indices[i] = own[i];
      w.points[i] = point_of(own[i]);
      c[i] = own_covariances[i];
    }
  } else {
    for (std::size_t i = 0; i < nd; ++i) {
      const std::int64_t k = w.found.indices[i];
      indices[i] = k;
      w.points[i] = point_of(k);
    }
    model->covariances(location, std::span<const Point>(w.points.data(), nd),
                       std::span<double>(c, nd), ZeroSeparation::exact);
  }
  for (std::size_t i = nd; i < n; ++i) c[i] = weights[i];

  // The packed upper triangle, column by column: data with data, data with nodes (the
  // separation node - datum, as the single form between the two forms it), nodes with nodes from
  // the table by offset.
  locate_nodes(indices, nd, static_cast<std::size_t>(np), w);
  if (tabled) {
    fill_from_table(indices, nd, static_cast<std::size_t>(np), packed, w);
  } else {
    fill_from_model(nd, static_cast<std::size_t>(np), packed, w);
  }
  std::copy(c, c + n, right);
  if (ordinary) {
    const std::size_t triangle = n * (n + 1) / 2;
    std::fill(packed + triangle, packed + triangle + n, 1.0);
    packed[packed_size - 1] = 0.0;
    right[n] = 1.0;
  }

  // As kriging does: the covariances scaled by the power of two that brings the sill into
  // [1, 2), so that KSOL's absolute pivot test is made against the sill; then a probe column
  // for the conditioning test.
  const double scale = sill_scale(sill);
  if (scale != 1.0) {
    for (std::size_t i = 0; i < n * (n + 1) / 2; ++i) packed[i] *= scale;
    for (std::size_t i = 0; i < n; ++i) right[i] *= scale;
  }
  double* const probe = right + neq;
  fill_probe(probe, neq);
  const double matrix_norm = one_norm_of_packed(packed, neq, w.column_sums.data());
  double right_norm = 0.0;
  for (std::size_t i = 0; i < neq; ++i) right_norm += std::fabs(right[i]);

  bool solved = solve_with_probe(packed, right, solution, neq) == 0;
  if (solved) solved = !unusable(solution, neq, matrix_norm, right_norm);

  if (!solved) {
    // The neighbour of largest covariance to the node alone (the first such), kriged by itself:
    // its diagonal is the sill.
    std::size_t best = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (c[i] > c[best]) best = i;
    }
    const double cb = c[best];
    std::fill(weights, weights + n, 0.0);
    double variance = 0.0;
    if (ordinary) {
      weights[best] = 1.0;
      variance = 2.0 * (sill - cb);
    } else {
      weights[best] = cb / sill;
      variance = sill - weights[best] * cb;
    }
    result.sigma = std::sqrt(std::max(variance, 0.0));
    result.outcome = NodeOutcome::fallback;
    return result;
  }

  double variance = sill;
  for (std::size_t i = 0; i < n; ++i) {
    weights[i] = solution[i];
    variance -= solution[i] * c[i];
  }
  if (ordinary) variance -= solution[n] / scale;
  // Rounding can leave a variance a little below 0 where a neighbour lies very close.
  result.sigma = std::sqrt(std::max(variance, 0.0));
  result.outcome = NodeOutcome::kriged;
  return result;
}

}  // namespace subs::detail
