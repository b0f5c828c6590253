// Sequential Gaussian simulation on a regular grid: equally likely realizations that honour the
// data, their histogram and the variogram model of their normal scores.
//
// A realization is a function of the inputs, the seed and its number alone: any number of
// threads, and any split of the realizations over calls or processes, give the same bits.
//
// Thread safety: simulate() only reads its arguments; any number of calls may run at once. Each
// call splits its own work over `threads` std::threads (0 = every core). The progress callback is
// called from the calling thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "kriging.h"
#include "model.h"
#include "neighbour_search.h"
#include "normal_scores.h"

namespace subs {

// The order in which the nodes of a realization are visited.
enum class SimulationPath {
  independent,  // one random path per realization (from the seed and the realization's number)
  shared,       // one random path for every realization (from the seed): each node's kriging
                // system is solved once and its weights serve every realization
};

// Where the data take part.
enum class DataPlacement {
  at_locations,   // at their own locations, found with the data search
  nearest_nodes,  // moved to their nearest nodes, which then hold the data's scores
};

// The transformation of the data to normal scores and of the results back.
struct ScoreTransform {
  // true: the values are transformed with NormalScores (with the declustering weights, if any)
  // and every simulated score is taken back with NormalScores::back and the tails below. false:
  // the values are normal scores already and the results are returned as simulated.
  bool transform = true;
  std::vector<double> weights;  // declustering weights, one per datum; empty: equal weights
  float value_min = 0.0f;       // the smallest and largest values the tails reach
  float value_max = 0.0f;
  Tail lower{}, upper{};
};

struct SimulationOptions {
  KrigingKind kind = KrigingKind::simple;  // simple kriging has mean 0 (normal scores)
  std::int64_t max_data = 16;              // nearest data from the data search
  std::int64_t max_previous = 16;          // nearest nodes simulated before, from a search over
                                           // grid offsets in the model's anisotropic distance
  SimulationPath path = SimulationPath::independent;
  DataPlacement placement = DataPlacement::at_locations;
  // Levels of the multiple grid: 1 = none; L > 1 visits the nodes of spacing 2^(L-1) first,
  // then of 2^(L-2), and so on down to every node.
  int multigrid_levels = 1;
  std::uint64_t seed = 69069;
};

struct SimulationSummary {
  std::int64_t nodes = 0;          // nodes simulated in all, over the realizations
  std::int64_t unconditioned = 0;  // nodes simulated without any neighbour (a draw from
                                   // N(0, sill), N(0, 1) for a model of sill 1)
  std::int64_t fallback = 0;       // nodes whose system was singular or unusable (as kriging
                                   // judges them): the draw then uses the one neighbour of
                                   // largest covariance to the node alone (the first such)
  std::int64_t data_left_out = 0;  // with DataPlacement::nearest_nodes: data not used because
                                   // a nearer datum holds their node (once per call)
};

// Called with (realizations done, nodes done in the current realization, nodes per realization)
// from the calling thread, at most some ten times a second; it may throw to stop the run.
using SimulationProgress = std::function<void(std::int64_t, std::int64_t, std::int64_t)>;

// Realizations first .. first + count - 1 of the window of the grid, each node (ix, iy, iz) of the
// window at out[r * nodes + ix + wx (iy + wy iz)] (r from 0, x fastest, as krige_grid writes),
// with nodes = wx wy wz the window's size. A window is simulated as a grid of its own: its path
// covers its own nodes only, so it is not the same as those nodes of the whole grid. values[i]
// belongs to datum i of data_search (which may hold no data: unconditional simulation); the data
// search's ellipsoid and octant rule choose the data. model is the variogram model of the normal
// scores (sill 1).
// Memory beyond out: a copy of the data search, each node's nearest data once for all systems
// (8 bytes a node and datum, left out beyond 256 MiB, which costs speed, not results), and per
// thread a cache of covariances between data (up to 4 MiB), 4 bytes a datum, and the systems
// of two blocks.
// Nodes on which a datum lies exactly (or, with DataPlacement::nearest_nodes, the node nearest a
// datum, within the window) hold that datum's value in every realization and are not simulated;
// data outside the window condition the nodes near them as well. With nearest_nodes, of several
// data nearest one node the nearest to it stays and the others are left out.
// The previously simulated nodes are searched within the data search's ellipsoid, ranked by the
// anisotropic distance of the model's first structure (docs/conventions.md).
// Throws std::invalid_argument naming the argument for what krige_grid refuses, a count below 0,
// first below 0, options out of range (max_data or max_previous below 0, multigrid_levels below
// 1), weights of the wrong size, out of the wrong size and threads < 0; also for a model whose
// sill is not positive, for transform.transform without data, and for tails that
// NormalScores::back refuses (all before any work). With DataPlacement::nearest_nodes data at
// one location are not refused: one of them stays.
SimulationSummary simulate(const Model& model, const NeighbourSearch& data_search,
                           std::span<const double> values, const ScoreTransform& transform,
                           const Grid& grid, const GridWindow& window,
                           const SimulationOptions& options, std::int64_t first,
                           std::int64_t count, std::span<float> out, int threads = 0,
                           const SimulationProgress& progress = {});

}  // namespace subs
