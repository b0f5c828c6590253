// The kriging of one node of a simulation: its conditioning set (the nearest data and the nearest
// nodes simulated before it), the system over them, and the weights and standard deviation that
// turn the set's values and a normal deviate into the node's value.
//
// The set depends on the path alone, never on values: the systems of many path positions can be
// solved at once, and their weights applied afterwards in path order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "kriging.h"
#include "model.h"
#include "neighbour_search.h"
#include "simulation_neighbourhood.h"
#include "simulation_node_data.h"
#include "simulation_path.h"

namespace subs::detail {

// Where the window lies in the grid, for the nodes' coordinates.
struct NodePlacement {
  const Grid* grid;
  std::int64_t x_begin, y_begin, z_begin;
  WindowShape shape;

  Point location(std::int64_t node) const {
    return location(node % shape.nx, (node / shape.nx) % shape.ny, node / (shape.nx * shape.ny));
  }
  // The location of node (ix, iy, iz) of the window.
  Point location(std::int64_t ix, std::int64_t iy, std::int64_t iz) const {
    return Point{grid->origin.x + static_cast<double>(x_begin + ix) * grid->spacing_x,
                 grid->origin.y + static_cast<double>(y_begin + iy) * grid->spacing_y,
                 grid->origin.z + static_cast<double>(z_begin + iz) * grid->spacing_z};
  }
};

enum class NodeOutcome : std::int32_t {
  kriged,         // the weights of the system
  unconditioned,  // no neighbour: a draw from N(0, sill)
  fallback,       // the system was singular or unusable: the neighbour of largest covariance alone
};

// The result for one path position: weights[0, data) for the data data_indices[...], then
// weights[data, data + nodes) for the nodes node_indices[...]; the value is
// sum weights_i values_i + sigma * deviate.
struct NodeWeights {
  std::int64_t data = 0, nodes = 0;
  double sigma = 0.0;
  NodeOutcome outcome = NodeOutcome::unconditioned;
};

// The nearest data of the nodes of a coarse lattice of the window, found once per call: a node's
// data search starts from those of the lattice node nearest it, which holds nearly the same data,
// so that it gathers the candidates within their reach rather than within the whole radius. The
// hint changes the work of the search, never its result.
class DataHints {
 public:
  DataHints() = default;
  // Lattice spacing: the smallest power of two from 4 on whose lattice's lists fit a fixed budget.
  DataHints(const NeighbourSearch& data, const NodePlacement& placement, std::int64_t max_data,
            int threads);

  // The hint for node (ix, iy, iz) of the window: empty without hints.
  std::span<const std::int64_t> of(std::int64_t ix, std::int64_t iy, std::int64_t iz) const {
    if (width_ == 0) return {};
    const std::int64_t i =
        lattice_index(ix, lx_) + lx_ * (lattice_index(iy, ly_) + ly_ * lattice_index(iz, lz_));
    const auto k = static_cast<std::size_t>(i);
    return {indices_.data() + k * static_cast<std::size_t>(width_),
            static_cast<std::size_t>(counts_[k])};
  }

 private:
  std::int64_t lattice_index(std::int64_t i, std::int64_t count) const {
    return std::min((i + spacing_ / 2) / spacing_, count - 1);
  }

  std::int64_t spacing_ = 1, width_ = 0;
  std::int64_t lx_ = 0, ly_ = 0, lz_ = 0;  // lattice nodes along each axis
  std::vector<std::int64_t> indices_;      // width_ per lattice node
  std::vector<std::int32_t> counts_;
};

// Scratch of one thread, grown to the largest system and then reused.
struct NodeWorkspace {
  NeighbourResult found;
  NodeSearchScratch scratch;
  std::vector<Point> points;
  std::vector<float> separations;  // x, then y, then z, of a node from each datum
  std::vector<double> packed, covariances, right, solution, column_sums;
  std::vector<std::int64_t> node_axes;  // ix, iy, iz of each previous node
  // With a table of the nodes' data: the covariances still to evaluate (their separations, where
  // they go and, for pairs of data, their slots in the cache) and their values.
  std::vector<float> missing_x, missing_y, missing_z;
  std::vector<double*> missing_to;
  std::vector<std::size_t> missing_slots;
  std::vector<std::uint64_t> missing_keys;
  std::vector<double> missing_values;
  std::vector<std::int32_t> position_of;  // by datum: 0, or its position in the system plus 1
  std::vector<double> column;
  std::vector<unsigned char> filled;
  DataPairCache pairs;
};

struct NodeKriging {
  const Model* model;
  const NeighbourSearch* data;  // the data at their locations (none: unconditional)
  const NodeNeighbourhood* neighbourhood;
  NodePlacement placement;
  KrigingKind kind;
  std::int64_t max_data;
  const DataHints* hints;
  const NodeDataTable* table;  // empty: each system searches for its data

  // The system of path position `position` (on level `level`): the indices into the rows
  // indices[0, max_data + max_previous) (data first, then nodes) and their weights.
  NodeWeights solve(const Path& path, std::int64_t position, const PathLevel& level,
                    std::int64_t* indices, double* weights, NodeWorkspace& w) const;
  // Starts fetching what the system of path position `position` reads first.
  void prefetch(const Path& path, std::int64_t position) const {
    if (table->empty()) return;
    table->prefetch(path.nodes[static_cast<std::size_t>(position)]);
  }

 private:
  // The packed system over nd data (their points in w.points) and np nodes, indices as in
  // solve(): every covariance with a datum from the model, or from the table and the cache where
  // they hold it.
  void fill_from_model(std::size_t nd, std::size_t np, double* packed, NodeWorkspace& w) const;
  void fill_from_table(const std::int64_t* indices, std::size_t nd, std::size_t np,
                       double* packed, NodeWorkspace& w) const;
  // The window coordinates (ix, iy, iz) of the nodes indices[nd, nd + np), into w.node_axes.
  void locate_nodes(const std::int64_t* indices, std::size_t nd, std::size_t np,
                    NodeWorkspace& w) const;
  // Column j's node-with-node entries above the diagonal (previous node j - nd with those before
  // it), from the neighbourhood's table by offset; returns the entry after them.
  double* node_entries(std::size_t column, double* entry, const NodeWorkspace& w) const {
    const std::int64_t* const b = w.node_axes.data() + 3 * column;
    for (const std::int64_t* a = w.node_axes.data(); a < b; a += 3) {
      *entry++ = neighbourhood->covariance(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    }
    return entry;
  }
};

}  // namespace subs::detail
