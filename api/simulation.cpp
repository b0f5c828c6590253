// The driver of a simulation: the checks, the data's scores and places, and the realizations, one
// block of path positions at a time: the systems of a block are solved in parallel (the
// conditioning set depends on the path alone), then its values are computed in path order.
#include "api/simulation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/message_text.h"
#include "api/parallel.h"
#include "api/simulation_neighbourhood.h"
#include "api/simulation_node.h"
#include "api/simulation_path.h"
#include "api/simulation_random.h"

namespace subs {
namespace {

using detail::text_of;

[[noreturn]] void refuse(const std::string& what) {
  throw std::invalid_argument("subs::simulate: " + what);
}

struct AxisRange {
  std::int64_t begin, end;
};

AxisRange check_axis(const char* axis, std::int64_t count, double origin, double spacing,
                     std::int64_t begin, std::int64_t end) {
  const std::string g = "grid.";
  if (count < 1) refuse(g + "n" + axis + " = " + std::to_string(count) + " is below 1");
  if (!std::isfinite(origin)) {
    refuse(g + "origin." + axis + " = " + text_of(origin) + " is not finite");
  }
  if (!std::isfinite(spacing) || !(spacing > 0.0)) {
    refuse(g + "spacing_" + axis + " = " + text_of(spacing) + " is not positive and finite");
  }
  const std::int64_t last = end == -1 ? count : end;
  if (begin < 0 || begin > last || last > count) {
    refuse(std::string("window.") + axis + "_begin = " + std::to_string(begin) + ", window." +
           axis + "_end = " + std::to_string(end) + " do not satisfy 0 <= begin <= end <= grid.n" +
           axis + " = " + std::to_string(count) + " (end -1: the count)");
  }
  return AxisRange{begin, last};
}

// The window's node nearest a coordinate along one axis, or -1 when it lies outside the window.
std::int64_t nearest_index(double coordinate, double origin, double spacing, AxisRange range) {
  const double t = std::round((coordinate - origin) / spacing);
  if (!(t >= static_cast<double>(range.begin) && t < static_cast<double>(range.end))) return -1;
  return static_cast<std::int64_t>(t) - range.begin;
}

// The data as the simulation uses them: their scores, the search that finds them, and the nodes
// that hold one.
struct SimulationData {
  std::optional<NeighbourSearch> moved;  // with DataPlacement::nearest_nodes
  const NeighbourSearch* search = nullptr;
  std::vector<double> scores;                   // per datum of *search
  std::vector<std::int64_t> nodes;              // nodes holding a datum
  std::vector<float> node_scores, node_values;  // their datum's score and value
  std::vector<unsigned char> holds_datum;       // per node of the window
  std::int64_t left_out = 0;  // data whose node holds a nearer datum (DataPlacement::nearest_nodes)
};

SimulationData place_data(const NeighbourSearch& search, std::span<const double> values,
                          std::span<const double> scores, const Grid& grid, const AxisRange ax[3],
                          const detail::WindowShape& shape, DataPlacement placement) {
  SimulationData d;
  const std::int64_t n = search.size();
  const std::span<const double> xs = search.x(), ys = search.y(), zs = search.z();
  const auto z_of = [&](std::int64_t i) { return zs.empty() ? 0.0 : zs[i]; };
  d.holds_datum.assign(static_cast<std::size_t>(shape.nodes()), 0);
  // The datum each node holds, by node: -1 none.
  std::vector<std::int64_t> holder;
  const auto node_of = [&](std::int64_t i, bool exact) -> std::int64_t {
    const double c[3] = {xs[i], ys[i], z_of(i)};
    const double origin[3] = {grid.origin.x, grid.origin.y, grid.origin.z};
    const double spacing[3] = {grid.spacing_x, grid.spacing_y, grid.spacing_z};
    std::int64_t index[3];
    for (int k = 0; k < 3; ++k) {
      index[k] = nearest_index(c[k], origin[k], spacing[k], ax[k]);
      if (index[k] < 0) return -1;
      // On the node exactly, as its location is formed.
      if (exact && origin[k] + static_cast<double>(ax[k].begin + index[k]) * spacing[k] != c[k]) {
        return -1;
      }
    }
    return index[0] + shape.nx * (index[1] + shape.ny * index[2]);
  };
  const auto squared_gap = [&](std::int64_t i, std::int64_t node) {
    const Point p =
        detail::NodePlacement{&grid, ax[0].begin, ax[1].begin, ax[2].begin, shape}.location(node);
    const double dx = xs[i] - p.x, dy = ys[i] - p.y, dz = z_of(i) - p.z;
    return dx * dx + dy * dy + dz * dz;
  };

  if (placement == DataPlacement::at_locations) {
    d.search = &search;
    d.scores.assign(scores.begin(), scores.end());
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t node = node_of(i, true);
      if (node < 0) continue;
      d.nodes.push_back(node);
      d.node_scores.push_back(static_cast<float>(scores[i]));
      d.node_values.push_back(static_cast<float>(values[i]));
      d.holds_datum[static_cast<std::size_t>(node)] = 1;
    }
    return d;
  }

  // Each datum whose nearest node lies in the window moves there; of several on one node the
  // nearest stays (ties: the first), the others are left out and counted. The rest keep their
  // locations.
  holder.assign(static_cast<std::size_t>(shape.nodes()), -1);
  std::vector<std::int64_t> node_of_datum(static_cast<std::size_t>(n), -1);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t node = node_of(i, false);
    node_of_datum[static_cast<std::size_t>(i)] = node;
    if (node < 0) continue;
    std::int64_t& h = holder[static_cast<std::size_t>(node)];
    if (h < 0 || squared_gap(i, node) < squared_gap(h, node)) h = i;
  }
  std::vector<double> x, y, z;
  const detail::NodePlacement at{&grid, ax[0].begin, ax[1].begin, ax[2].begin, shape};
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t node = node_of_datum[static_cast<std::size_t>(i)];
    if (node >= 0 && holder[static_cast<std::size_t>(node)] != i) {
      ++d.left_out;
      continue;
    }
    const Point p = node >= 0 ? at.location(node) : Point{xs[i], ys[i], z_of(i)};
    x.push_back(p.x);
    y.push_back(p.y);
    z.push_back(p.z);
    d.scores.push_back(scores[i]);
    if (node >= 0) {
      d.nodes.push_back(node);
      d.node_scores.push_back(static_cast<float>(scores[i]));
      d.node_values.push_back(static_cast<float>(values[i]));
      d.holds_datum[static_cast<std::size_t>(node)] = 1;
    }
  }
  d.moved.emplace(x, y, z, search.ellipsoid(), search.per_octant());
  d.search = &*d.moved;
  return d;
}

// Calls the progress callback from the calling thread, at most ten times a second.
class ProgressReport {
 public:
  ProgressReport(const SimulationProgress& progress, std::int64_t nodes)
      : progress_(progress), nodes_(nodes), caller_(std::this_thread::get_id()) {}
  void operator()(std::int64_t realizations_done, std::int64_t nodes_done) {
    if (!progress_ || std::this_thread::get_id() != caller_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    progress_(realizations_done, nodes_done, nodes_);
  }

 private:
  const SimulationProgress& progress_;
  std::int64_t nodes_;
  std::thread::id caller_;
  std::chrono::steady_clock::time_point last_{};
};

// The solved systems of one block of path positions.
struct Block {
  std::vector<detail::NodeWeights> nodes;
  std::vector<std::int64_t> indices;
  std::vector<double> weights;
};

// The scratch of the threads that solve systems: one workspace per thread, kept from block to
// block (they hold caches, never results), and the number of tasks a block is split into.
struct Workspaces {
  std::int64_t tasks = 1;
  std::vector<detail::NodeWorkspace> of_threads;
  std::vector<std::uint64_t> order, sorted;  // a block's positions by tile, to solve
  std::vector<std::int64_t> tile_start;
};

class Simulation {
 public:
  Simulation(const Model& model, const SimulationData& data, const detail::NodeNeighbourhood& nb,
             const detail::NodePlacement& placement, const SimulationOptions& options,
             const ScoreTransform& transform, const std::optional<NormalScores>& scores, int levels,
             const detail::DataHints& hints, const detail::NodeDataTable& table)
      : data_(data),
        transform_(transform),
        scores_(scores),
        levels_(levels),
        sill_(model.sill()),
        kriging_{&model, data.search, &nb, placement, options.kind, options.max_data, &hints,
                 &table} {
    width_ = std::min(options.max_data, data.search->size()) + options.max_previous;
    block_size_ = std::clamp<std::int64_t>((std::int64_t{1} << 21) / (width_ + 1), 64, 2048);
  }

  std::int64_t nodes() const { return kriging_.placement.shape.nodes(); }

  void prepare(Block& block) const {
    block.nodes.resize(static_cast<std::size_t>(block_size_));
    block.indices.resize(static_cast<std::size_t>(block_size_ * width_));
    block.weights.resize(static_cast<std::size_t>(block_size_ * width_));
  }
  // Workspaces for `threads` threads (0: every core), a block split into `tasks` tasks.
  static Workspaces workspaces(std::int64_t tasks, int threads) {
    Workspaces w;
    w.tasks = tasks;
    w.of_threads.resize(static_cast<std::size_t>(
        detail::thread_count(threads, std::numeric_limits<std::int64_t>::max())));
    return w;
  }

  void path_of(std::uint64_t key, detail::Path& path) const {
    detail::build_path(kriging_.placement.shape, levels_, data_.holds_datum, key, path);
  }

  // Solves every block of the path on `threads` threads and applies each with apply(t, begin,
  // end, block) for t in [0, apply_tasks), tasks that may run at once; then after(begin, end,
  // block) on the calling thread. On several threads the systems of the next block are solved
  // while the tasks of the current one run: a system reads no value, so the order changes no bit.
  template <typename Apply, typename After>
  void run_blocks(const detail::Path& path, Workspaces& ws, int threads,
                  std::int64_t apply_tasks, Apply apply, After after) const {
    const auto positions = static_cast<std::int64_t>(path.nodes.size());
    if (positions == 0) return;
    Block blocks[2];
    prepare(blocks[0]);
    std::int64_t b = 0, e = std::min(positions, block_size_);
    if (threads == 1 || ws.of_threads.size() == 1) {
      for (; b < positions; b = e, e = std::min(positions, e + block_size_)) {
        solve(path, b, e, blocks[0], ws, 1);
        for (std::int64_t t = 0; t < apply_tasks; ++t) apply(t, b, e, blocks[0]);
        after(b, e, blocks[0]);
      }
      return;
    }
    prepare(blocks[1]);
    solve(path, b, e, blocks[0], ws, threads);
    for (int i = 0; b < positions; ++i) {
      Block& current = blocks[i % 2];
      const std::int64_t nb = e, ne = std::min(positions, e + block_size_);
      const auto task = [&](std::int64_t t) { apply(t, b, e, current); };
      if (nb < positions) {
        solve(path, nb, ne, blocks[(i + 1) % 2], ws, threads, apply_tasks, task);
      } else {
        detail::for_each_task(apply_tasks, threads, task);
      }
      after(b, e, current);
      b = nb;
      e = ne;
    }
  }

  // Solves path positions [begin, end) into the block, on `threads` threads; the `extra` tasks
  // extra_task(0 .. extra - 1) run among them, first.
  template <typename Extra = void (*)(std::int64_t)>
  void solve(const detail::Path& path, std::int64_t begin, std::int64_t end, Block& block,
             Workspaces& ws, int threads, std::int64_t extra = 0,
             const Extra& extra_task = nullptr) const {
    const std::int64_t tasks = ws.tasks;
    const std::int64_t length = end - begin;
    // The block's positions in the order of their nodes' tiles of 16 x 16 x 16 nodes, split into
    // the tasks: nearby systems one after the other, on one thread, share their data and their
    // previous nodes' lists in its caches. Each system is a function of its position alone and
    // goes to its own slot.
    const detail::WindowShape& shape = kriging_.placement.shape;
    const std::int64_t tx = (shape.nx + 15) >> 4, ty = (shape.ny + 15) >> 4,
                       tiles = tx * ty * ((shape.nz + 15) >> 4);
    std::vector<std::uint64_t>& order = ws.order;
    order.clear();
    for (std::int64_t p = begin; p < end; ++p) {
      const std::int64_t node = path.nodes[static_cast<std::size_t>(p)];
      const std::int64_t row = node / shape.nx, layer = row / shape.ny;
      const std::int64_t tile = ((node - row * shape.nx) >> 4) +
                                tx * (((row - layer * shape.ny) >> 4) + ty * (layer >> 4));
      // The tile above, the position in the block below: a block holds fewer than 2^32.
      order.push_back((static_cast<std::uint64_t>(tile) << 32) |
                      static_cast<std::uint64_t>(p - begin));
    }
    // By tile, positions in order within one: counted when the tiles are few.
    if (tiles <= 4 * length) {
      std::vector<std::int64_t>& start = ws.tile_start;
      start.assign(static_cast<std::size_t>(tiles) + 1, 0);
      for (const std::uint64_t key : order) ++start[static_cast<std::size_t>(key >> 32) + 1];
      for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
      ws.sorted.resize(order.size());
      for (const std::uint64_t key : order) {
        ws.sorted[static_cast<std::size_t>(start[static_cast<std::size_t>(key >> 32)]++)] = key;
      }
      order.swap(ws.sorted);
    } else {
      std::sort(order.begin(), order.end());
    }
    const auto position = [&](std::int64_t q) {
      return begin + static_cast<std::int64_t>(order[static_cast<std::size_t>(q)] & 0xFFFFFFFFu);
    };
    const auto task = [&](std::int64_t t, detail::NodeWorkspace& w) {
      const std::int64_t from = length * t / tasks, to = length * (t + 1) / tasks;
      for (std::int64_t q = from; q < to; ++q) {
        const std::int64_t p = position(q);
        if (q + 2 < to) kriging_.prefetch(path, position(q + 2));
        std::size_t level = 0;
        while (p >= path.levels[level].end) ++level;
        const auto slot = static_cast<std::size_t>(p - begin);
        block.nodes[slot] =
            kriging_.solve(path, p, path.levels[level], block.indices.data() + slot * width_,
                           block.weights.data() + slot * width_, w);
      }
    };
    if (extra == 0 && (threads == 1 || tasks == 1)) {
      for (std::int64_t t = 0; t < tasks; ++t) task(t, ws.of_threads[0]);
      return;
    }
    // Each thread takes a workspace of its own.
    std::atomic<std::size_t> next{0};
    detail::for_each_task(
        extra + tasks, threads, [&] { return &ws.of_threads[next.fetch_add(1)]; },
        [&](std::int64_t t, detail::NodeWorkspace* w) {
          if (t < extra) {
            extra_task(t);
          } else {
            task(t - extra, *w);
          }
        },
        [](detail::NodeWorkspace*) {});
  }

  // The values of path positions [begin, end) of one realization, in path order, counted into
  // the summary.
  void apply(const detail::Path& path, std::int64_t begin, std::int64_t end, const Block& block,
             std::uint64_t draw_key, float* values, SimulationSummary& summary) const {
    apply_realizations(path, begin, end, block, &draw_key, 0, 1, values);
    for (std::int64_t p = begin; p < end; ++p) {
      count(block.nodes[static_cast<std::size_t>(p - begin)], summary);
    }
  }

  // The values of path positions [begin, end) for realizations [first, last) of a path they
  // share, realization k's at out + k * nodes() drawn with draw_keys[k]: node by node, in path
  // order, each node's weights read once for all of them.
  void apply_realizations(const detail::Path& path, std::int64_t begin, std::int64_t end,
                          const Block& block, const std::uint64_t* draw_keys, std::int64_t first,
                          std::int64_t last, float* out) const {
    const double* const scores = data_.scores.data();
    const std::int64_t n = nodes();
    for (std::int64_t p = begin; p < end; ++p) {
      const auto slot = static_cast<std::size_t>(p - begin);
      const detail::NodeWeights& nw = block.nodes[slot];
      const std::int64_t* const index = block.indices.data() + slot * width_;
      const double* const weight = block.weights.data() + slot * width_;
      double from_data = 0.0;
      for (std::int64_t i = 0; i < nw.data; ++i) from_data += weight[i] * scores[index[i]];
      const std::int64_t node = path.nodes[static_cast<std::size_t>(p)];
      for (std::int64_t k = first; k < last; ++k) {
        float* const values = out + k * n;
        double value = from_data;
        for (std::int64_t i = nw.data; i < nw.data + nw.nodes; ++i) {
          value += weight[i] * static_cast<double>(values[index[i]]);
        }
        const double deviate = detail::standard_normal(
            detail::splitmix64_at(draw_keys[k], static_cast<std::uint64_t>(node)));
        values[node] = static_cast<float>(value + nw.sigma * deviate);
      }
    }
  }

  static void count(const detail::NodeWeights& nw, SimulationSummary& summary) {
    if (nw.outcome == detail::NodeOutcome::unconditioned) ++summary.unconditioned;
    if (nw.outcome == detail::NodeOutcome::fallback) ++summary.fallback;
  }

  void start(float* values) const {
    for (std::size_t i = 0; i < data_.nodes.size(); ++i) {
      values[data_.nodes[i]] = data_.node_scores[i];
    }
  }

  // Back to values: every node of [begin, end); the nodes holding a datum take its value.
  void finish(float* values, std::int64_t begin, std::int64_t end) const {
    if (!transform_.transform) return;
    for (std::int64_t k = begin; k < end; ++k) {
      values[k] = scores_->back(values[k], transform_.value_min, transform_.value_max,
                                transform_.lower, transform_.upper);
    }
  }
  void finish_data(float* values) const {
    if (!transform_.transform) return;
    for (std::size_t i = 0; i < data_.nodes.size(); ++i) {
      values[data_.nodes[i]] = data_.node_values[i];
    }
  }

  std::int64_t block_size() const { return block_size_; }
  double sill() const { return sill_; }

 private:
  const SimulationData& data_;
  const ScoreTransform& transform_;
  const std::optional<NormalScores>& scores_;
  int levels_;
  double sill_;
  detail::NodeKriging kriging_;
  std::int64_t width_ = 0;
  std::int64_t block_size_ = 0;
};

void add(SimulationSummary& to, const SimulationSummary& from) {
  to.nodes += from.nodes;
  to.unconditioned += from.unconditioned;
  to.fallback += from.fallback;
}

}  // namespace

SimulationSummary simulate(const Model& model, const NeighbourSearch& data_search,
                           std::span<const double> values, const ScoreTransform& transform,
                           const Grid& grid, const GridWindow& window,
                           const SimulationOptions& options, std::int64_t first, std::int64_t count,
                           std::span<float> out, int threads, const SimulationProgress& progress) {
  // The checks, all before any work.
  const std::int64_t data_count = data_search.size();
  if (static_cast<std::int64_t>(values.size()) != data_count) {
    refuse("values.size() = " + std::to_string(values.size()) +
           " differs from data_search.size() = " + std::to_string(data_count));
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      refuse("values[" + std::to_string(i) + "] = " + text_of(values[i]) + " is not finite");
    }
  }
  if (options.kind != KrigingKind::simple && options.kind != KrigingKind::ordinary) {
    refuse("options.kind = " + std::to_string(static_cast<int>(options.kind)) +
           " is neither simple nor ordinary");
  }
  if (options.max_data < 0) {
    refuse("options.max_data = " + std::to_string(options.max_data) + " is below 0");
  }
  if (options.max_previous < 0) {
    refuse("options.max_previous = " + std::to_string(options.max_previous) + " is below 0");
  }
  // KSOL counts its equations in an int.
  if (options.max_previous > (std::int64_t{1} << 30) ||
      options.max_data > (std::int64_t{1} << 30)) {
    refuse("options.max_data = " + std::to_string(options.max_data) +
           " and options.max_previous = " + std::to_string(options.max_previous) +
           " allow systems of more than 2^31 - 1 equations");
  }
  if (options.multigrid_levels < 1) {
    refuse("options.multigrid_levels = " + std::to_string(options.multigrid_levels) +
           " is below 1");
  }
  if (options.path != SimulationPath::independent && options.path != SimulationPath::shared) {
    refuse("options.path = " + std::to_string(static_cast<int>(options.path)) +
           " is neither independent nor shared");
  }
  if (options.placement != DataPlacement::at_locations &&
      options.placement != DataPlacement::nearest_nodes) {
    refuse("options.placement = " + std::to_string(static_cast<int>(options.placement)) +
           " is neither at_locations nor nearest_nodes");
  }
  if (options.placement == DataPlacement::at_locations && data_search.first_duplicate()) {
    const auto [i, j] = *data_search.first_duplicate();
    refuse("data_search holds data " + std::to_string(i) + " and " + std::to_string(j) +
           " at one location, which makes every system with both singular; merge them "
           "beforehand with merge_duplicates, or place the data on their nearest nodes");
  }
  if (!(model.sill() > 0.0f) || !std::isfinite(model.sill())) {
    refuse("model.sill() = " + text_of(model.sill()) + " is not positive and finite");
  }
  if (!transform.weights.empty() &&
      static_cast<std::int64_t>(transform.weights.size()) != data_count) {
    refuse("transform.weights.size() = " + std::to_string(transform.weights.size()) +
           " differs from data_search.size() = " + std::to_string(data_count));
  }
  if (transform.transform && data_count == 0) {
    refuse(
        "transform.transform is true but there are no data to transform (data_search.size() "
        "= 0); for an unconditional simulation of normal scores set it to false");
  }
  AxisRange ax[3] = {
      check_axis("x", grid.nx, grid.origin.x, grid.spacing_x, window.x_begin, window.x_end),
      check_axis("y", grid.ny, grid.origin.y, grid.spacing_y, window.y_begin, window.y_end),
      check_axis("z", grid.nz, grid.origin.z, grid.spacing_z, window.z_begin, window.z_end)};
  const detail::WindowShape shape{ax[0].end - ax[0].begin, ax[1].end - ax[1].begin,
                                  ax[2].end - ax[2].begin};
  constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  if ((shape.nx != 0 && shape.ny > largest / shape.nx) ||
      (shape.nx * shape.ny != 0 && shape.nz > largest / (shape.nx * shape.ny))) {
    refuse("the window of " + std::to_string(shape.nx) + " x " + std::to_string(shape.ny) + " x " +
           std::to_string(shape.nz) + " nodes has more nodes than a 64-bit count holds");
  }
  const std::int64_t nodes = shape.nodes();
  if (first < 0) refuse("first = " + std::to_string(first) + " is below 0");
  if (count < 0) refuse("count = " + std::to_string(count) + " is below 0");
  if (count > largest - first) {
    refuse("first = " + std::to_string(first) + " and count = " + std::to_string(count) +
           " number realizations beyond a 64-bit count");
  }
  if (nodes != 0 && count > largest / nodes) {
    refuse("count = " + std::to_string(count) + " realizations of " + std::to_string(nodes) +
           " nodes are more values than a 64-bit count holds");
  }
  if (static_cast<std::int64_t>(out.size()) != count * nodes) {
    refuse("out.size() = " + std::to_string(out.size()) + " differs from " +
           std::to_string(count * nodes) + ", count times the nodes in the window");
  }
  if (threads < 0) refuse("threads = " + std::to_string(threads) + " is below 0");

  // The scores of the data; the tails are checked here, before any work.
  std::optional<NormalScores> normal_scores;
  std::vector<double> scores(values.begin(), values.end());
  if (transform.transform) {
    std::vector<float> v(values.size()), w(transform.weights.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(values[i]);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<float>(transform.weights[i]);
    normal_scores.emplace(v, w);
    for (std::size_t i = 0; i < v.size(); ++i) scores[i] = normal_scores->scores()[i];
    (void)normal_scores->back(0.0f, transform.value_min, transform.value_max, transform.lower,
                              transform.upper);
  }
  if (count == 0 || nodes == 0) return SimulationSummary{};

  // Levels beyond the one whose lattice holds the first node alone change nothing.
  const std::int64_t widest = std::max({shape.nx, shape.ny, shape.nz});
  const int levels =
      std::min<int>(options.multigrid_levels,
                    1 + static_cast<int>(std::bit_width(static_cast<std::uint64_t>(widest))));

  const SimulationData data =
      place_data(data_search, values, scores, grid, ax, shape, options.placement);
  const detail::NodeNeighbourhood neighbourhood(model, data_search.ellipsoid(), grid, shape, levels,
                                                options.max_previous);
  const detail::NodePlacement placement{&grid, ax[0].begin, ax[1].begin, ax[2].begin, shape};
  const int wanted = static_cast<int>(detail::thread_count(threads, largest));
  // Each node's data once for every system; without room for them, a lattice of hints for the
  // systems' own searches.
  const detail::NodeDataTable table(model, *data.search, placement, options.max_data, wanted);
  const detail::DataHints hints = table.empty() ? detail::DataHints(*data.search, placement,
                                                                    options.max_data, wanted)
                                                : detail::DataHints();
  const Simulation sim(model, data, neighbourhood, placement, options, transform, normal_scores,
                       levels, hints, table);

  ProgressReport report(progress, nodes);
  SimulationSummary summary;
  summary.data_left_out = data.left_out;
  const std::uint64_t seed = options.seed;
  const auto draw_key = [&](std::int64_t k) {
    return detail::stream_key(seed, detail::RandomStream::draw,
                              static_cast<std::uint64_t>(first + k));
  };
  // Work split: tasks of a block, a few per thread so that they finish together.
  const std::int64_t inner_tasks = wanted == 1 ? 1 : 4 * static_cast<std::int64_t>(wanted);

  if (options.path == SimulationPath::shared) {
    detail::Path path;
    sim.path_of(detail::stream_key(seed, detail::RandomStream::shared_path, 0), path);
    Workspaces ws = Simulation::workspaces(inner_tasks, wanted);
    for (std::int64_t k = 0; k < count; ++k) sim.start(out.data() + k * nodes);
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) keys[static_cast<std::size_t>(k)] = draw_key(k);
    // The weights serve every realization, in groups of realizations over the threads.
    const std::int64_t groups = std::min<std::int64_t>(count, wanted);
    SimulationSummary per_realization;
    sim.run_blocks(
        path, ws, wanted, groups,
        [&](std::int64_t g, std::int64_t b, std::int64_t e, const Block& block) {
          sim.apply_realizations(path, b, e, block, keys.data(), count * g / groups,
                                 count * (g + 1) / groups, out.data());
        },
        [&](std::int64_t b, std::int64_t e, const Block& block) {
          for (std::int64_t p = b; p < e; ++p) {
            Simulation::count(block.nodes[static_cast<std::size_t>(p - b)], per_realization);
          }
          report(0, e);
        });
    detail::for_each_task(count, wanted, [&](std::int64_t k) {
      float* const v = out.data() + k * nodes;
      sim.finish(v, 0, nodes);
      sim.finish_data(v);
    });
    summary.nodes = count * nodes;
    summary.unconditioned = count * per_realization.unconditioned;
    summary.fallback = count * per_realization.fallback;
    return summary;
  }

  // Independent paths. With at least as many realizations as threads each realization runs on
  // one thread; otherwise they run one after the other, each on every thread.
  const auto run = [&](std::int64_t k, int inner, std::int64_t tasks, SimulationSummary& s,
                       std::atomic<std::int64_t>& done) {
    detail::Path path;
    sim.path_of(detail::stream_key(seed, detail::RandomStream::independent_path,
                                   static_cast<std::uint64_t>(first + k)),
                path);
    Workspaces ws = Simulation::workspaces(tasks, inner);
    float* const v = out.data() + k * nodes;
    sim.start(v);
    sim.run_blocks(
        path, ws, inner, 1,
        [&](std::int64_t, std::int64_t b, std::int64_t e, const Block& block) {
          sim.apply(path, b, e, block, draw_key(k), v, s);
        },
        [&](std::int64_t, std::int64_t e, const Block&) {
          report(done.load(std::memory_order_relaxed), e);
        });
    if (inner == 1) {
      sim.finish(v, 0, nodes);
    } else {
      const std::int64_t chunks = 4 * static_cast<std::int64_t>(inner);
      detail::for_each_task(chunks, inner, [&](std::int64_t t) {
        sim.finish(v, nodes * t / chunks, nodes * (t + 1) / chunks);
      });
    }
    sim.finish_data(v);
    s.nodes += nodes;
    done.fetch_add(1, std::memory_order_relaxed);
  };
  std::atomic<std::int64_t> done{0};
  if (count >= wanted) {
    std::vector<SimulationSummary> per(static_cast<std::size_t>(count));
    detail::for_each_task(count, wanted, [&](std::int64_t k) {
      run(k, 1, 1, per[static_cast<std::size_t>(k)], done);
    });
    for (const SimulationSummary& s : per) add(summary, s);
  } else {
    for (std::int64_t k = 0; k < count; ++k) run(k, wanted, inner_tasks, summary, done);
  }
  return summary;
}

}  // namespace subs
