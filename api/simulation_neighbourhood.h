// The neighbourhood of previously simulated nodes: a template of grid offsets, ranked by the
// model's anisotropic distance, and the covariances between nodes, which depend on their offset
// alone and are kept in a table by offset.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kriging.h"
#include "model.h"
#include "neighbour_search.h"
#include "simulation_path.h"

namespace subs::detail {

// One offset of the template, from the node simulated to a neighbour, in nodes.
struct NodeOffset {
  std::int32_t dx, dy, dz;
  float covariance;  // the model's covariance of the offset
  double distance;   // its squared anisotropic distance, the rank
};

// What a search for previous nodes needs of its own: the candidates of a scan.
struct NodeSearchScratch {
  std::vector<NodeOffset> candidates;
};

class NodeNeighbourhood {
 public:
  // The offsets within the data search's ellipsoid (every offset of the window when its radius is
  // unlimited), ranked by the squared distance under the first structure's ellipsoid of the model
  // (ties: by dz, then dy, then dx), for `levels` levels of the multiple grid. When that many
  // offsets would not fit a fixed budget, the template keeps a nearest part of them and a node
  // whose walk over it finds too few falls back to scanning the nodes simulated before; the results
  // are the same.
  NodeNeighbourhood(const Model& model, const SearchEllipsoid& ellipsoid, const Grid& grid,
                    const WindowShape& shape, int levels, std::int64_t max_previous);

  // The at most max_previous nodes nearest node `node` of level `level` (path position
  // `position`) among those simulated before it on the path, nearest first: their indices into
  // nodes and their covariances to the node into covariances. Returns their count.
  std::int64_t find(const Path& path, std::int64_t position, const PathLevel& level,
                    std::int64_t* nodes, double* covariances, NodeSearchScratch& scratch) const;

  // The model's covariance between two nodes dx, dy, dz apart (ZeroSeparation::exact), from the
  // table when the offset is within it.
  double covariance(std::int64_t dx, std::int64_t dy, std::int64_t dz) const {
    if (dx >= -tx_ && dx <= tx_ && dy >= -ty_ && dy <= ty_ && dz >= -tz_ && dz <= tz_) {
      return table_[static_cast<std::size_t>(
          (dx + tx_) + (2 * tx_ + 1) * ((dy + ty_) + (2 * ty_ + 1) * (dz + tz_)))];
    }
    return evaluate(dx, dy, dz);
  }

  std::size_t template_size(int level) const {
    return offsets_[static_cast<std::size_t>(level)].size();
  }

 private:
  double evaluate(std::int64_t dx, std::int64_t dy, std::int64_t dz) const;
  double rank_distance(std::int64_t dx, std::int64_t dy, std::int64_t dz) const;
  bool in_reach(std::int64_t dx, std::int64_t dy, std::int64_t dz) const;
  std::int64_t scan(const Path& path, std::int64_t position, std::int64_t* nodes,
                    double* covariances, NodeSearchScratch& scratch) const;

  const Model* model_;
  WindowShape shape_;
  double sx_, sy_, sz_;
  double rank_matrix_[9];   // the first structure's, a set of one
  double reach_matrix_[9];  // the data search's ellipsoid
  double reach_squared_;    // infinity for an unlimited radius
  std::int64_t max_previous_;
  bool complete_ = true;                          // every offset within reach is in the template
  std::vector<std::vector<NodeOffset>> offsets_;  // per level: the offsets on its lattice
  std::int64_t tx_ = 0, ty_ = 0, tz_ = 0;         // the table's half extents
  std::vector<double> table_;
};

// Whether offset a ranks before offset b.
inline bool ranks_before(const NodeOffset& a, const NodeOffset& b) {
  if (a.distance != b.distance) return a.distance < b.distance;
  if (a.dz != b.dz) return a.dz < b.dz;
  if (a.dy != b.dy) return a.dy < b.dy;
  return a.dx < b.dx;
}

}  // namespace subs::detail
