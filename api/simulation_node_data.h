// What a simulation keeps of the data for every node, found once per call rather than once per
// system: each node's nearest data and their covariances to it, and a cache of the covariances
// between two data. Neither depends on the path or on a value, so that every realization and
// every system shares them; they change the work of a system, never its bits.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "model.h"
#include "neighbour_search.h"
#include "simulation_path.h"

namespace subs::detail {

struct NodePlacement;

// The nearest data of every node of the window (as the data search finds them from the node's
// location, nearest first) and their covariances to it (ZeroSeparation::exact), max_data a node
// at most. Built only when its lists fit a fixed budget (8 bytes an entry, 256 MiB in all) and
// there are at most 2^22 data; otherwise empty, and each system searches for itself.
class NodeDataTable {
 public:
  NodeDataTable() = default;
  // Row by row along x, each search hinted by the node before it, on `threads` threads.
  NodeDataTable(const Model& model, const NeighbourSearch& data, const NodePlacement& placement,
                std::int64_t max_data, int threads);

  bool empty() const { return width_ == 0; }
  void prefetch(std::int64_t node) const {
    __builtin_prefetch(indices_.data() + offset(node));
    __builtin_prefetch(covariances_.data() + offset(node));
  }
  std::span<const std::uint32_t> indices(std::int64_t node) const {
    return {indices_.data() + offset(node), count(node)};
  }
  std::span<const float> covariances(std::int64_t node) const {
    return {covariances_.data() + offset(node), count(node)};
  }

 private:
  std::size_t offset(std::int64_t node) const {
    return static_cast<std::size_t>(node) * static_cast<std::size_t>(width_);
  }
  std::size_t count(std::int64_t node) const { return counts_[static_cast<std::size_t>(node)]; }

  std::int64_t width_ = 0;
  std::vector<std::uint32_t> indices_;  // width_ per node
  std::vector<float> covariances_;      // width_ per node
  std::vector<std::uint32_t> counts_;
};

// Covariances between two data by their indices, a fixed number of them: a direct-mapped cache
// of 2^k entries, the newest of a slot kept. A thread's own.
class DataPairCache {
 public:
  // Sized for `data` data; nothing is kept for more data than 32 bits number.
  void prepare(std::int64_t data);

  bool enabled() const { return !entries_.empty(); }
  // The slot of the pair (a, b), a < b.
  std::size_t slot(std::uint32_t a, std::uint32_t b, std::uint64_t& key) const {
    key = (static_cast<std::uint64_t>(a) << 32) | b;
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  // The slot's covariance into value, whichever pair it holds; whether it holds (a, b).
  bool read(std::size_t slot, std::uint64_t key, double& value) const {
    const Entry& e = entries_[slot];
    value = e.value;
    return e.key == key;
  }
  void store(std::size_t slot, std::uint64_t key, double value) {
    entries_[slot] = Entry{key, static_cast<float>(value)};
  }

 private:
  struct Entry {
    std::uint64_t key;  // empty: ~0, which no pair a < b gives
    float value;        // the covariances are floats, widened when read
  };
  int shift_ = 64;
  std::vector<Entry> entries_;
};

}  // namespace subs::detail
