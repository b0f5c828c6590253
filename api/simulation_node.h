// The kriging of one node of a simulation: its conditioning set (the nearest data and the nearest
// nodes simulated before it), the system over them, and the weights and standard deviation that
// turn the set's values and a normal deviate into the node's value.
//
// The set depends on the path alone, never on values: the systems of many path positions can be
// solved at once, and their weights applied afterwards in path order.
#pragma once

#include <cstdint>
#include <vector>

#include "api/kriging.h"
#include "api/model.h"
#include "api/neighbour_search.h"
#include "api/simulation_neighbourhood.h"
#include "api/simulation_path.h"

namespace subs::detail {

// Where the window lies in the grid, for the nodes' coordinates.
struct NodePlacement {
  const Grid* grid;
  std::int64_t x_begin, y_begin, z_begin;
  WindowShape shape;

  Point location(std::int64_t node) const {
    const std::int64_t ix = x_begin + node % shape.nx;
    const std::int64_t iy = y_begin + (node / shape.nx) % shape.ny;
    const std::int64_t iz = z_begin + node / (shape.nx * shape.ny);
    return Point{grid->origin.x + static_cast<double>(ix) * grid->spacing_x,
                 grid->origin.y + static_cast<double>(iy) * grid->spacing_y,
                 grid->origin.z + static_cast<double>(iz) * grid->spacing_z};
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

// Scratch of one thread, grown to the largest system and then reused.
struct NodeWorkspace {
  NeighbourResult found;
  NodeSearchScratch scratch;
  std::vector<Point> points;
  std::vector<double> packed, covariances, right, solution, column_sums;
};

struct NodeKriging {
  const Model* model;
  const NeighbourSearch* data;  // the data at their locations (none: unconditional)
  const NodeNeighbourhood* neighbourhood;
  NodePlacement placement;
  KrigingKind kind;
  std::int64_t max_data;

  // The system of path position `position` (on level `level`): the indices into the rows
  // indices[0, max_data + max_previous) (data first, then nodes) and their weights.
  NodeWeights solve(const Path& path, std::int64_t position, const PathLevel& level,
                    std::int64_t* indices, double* weights, NodeWorkspace& w) const;
};

}  // namespace subs::detail
