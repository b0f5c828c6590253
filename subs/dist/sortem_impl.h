// The quicksort behind SORTEM and DSORTEM, one template for both precisions.
//
// The number of companion arrays is a template argument: SORTEM dispatches once on the caller's
// count, so every move in the inner loops is a fixed, unrolled list of copies and never asks
// whether a companion is selected.
#pragma once

#include <array>
#include <cstdint>

namespace subs::detail {

// Positions are signed 64-bit inside the sort: lo + hi, 2 * j, i running one past hi and j + 1
// at hi would all overflow a 32-bit integer for stretches ending near its largest value.
using SortIndex = std::int64_t;

// An entry: the key at a position together with the selected companion values there.
template <typename Real, int Companions>
class SortEntries {
 public:
  SortEntries(Real* keys, const std::array<Real*, Companions>& companions)
      : keys_(keys), companions_(companions) {}

  // Positions count from 1, as the caller's arrays do.
  Real& key(SortIndex p) const { return keys_[p - 1]; }

  void swap(SortIndex a, SortIndex b) const {
    swap_values(keys_, a, b);
    for (Real* c : companions_) swap_values(c, a, b);
  }

  void move(SortIndex to, SortIndex from) const {
    keys_[to - 1] = keys_[from - 1];
    for (Real* c : companions_) c[to - 1] = c[from - 1];
  }

  void hold(SortIndex p, std::array<Real, Companions>& held) const {
    for (int q = 0; q < Companions; ++q) held[q] = companions_[q][p - 1];
  }

  void put(SortIndex p, const Real& key_value, const std::array<Real, Companions>& held) const {
    keys_[p - 1] = key_value;
    for (int q = 0; q < Companions; ++q) companions_[q][p - 1] = held[q];
  }

 private:
  static void swap_values(Real* a, SortIndex p, SortIndex q) {
    const Real t = a[p - 1];
    a[p - 1] = a[q - 1];
    a[q - 1] = t;
  }

  Real* keys_;
  std::array<Real*, Companions> companions_;
};

// A pending segment as the stack stores it: two 32-bit positions. A deferred part lies inside the
// current segment (the upper one starts at most at mid + 1, the lower one ends at least at mid),
// so its ends always fit; only the part carried on with can start one past the largest position.
struct PendingSegment {
  std::int32_t lo;
  std::int32_t hi;
};

inline std::int32_t narrow(SortIndex p) { return static_cast<std::int32_t>(p); }

// The scans of steps 4.3 to 4.5 from the state (i, j): i is the last position the upward scan has
// passed, j the one the downward scan will look at next. Returns the final j of step 4.6.
template <typename Real, int Companions>
SortIndex finish_scans(const SortEntries<Real, Companions>& entries, const Real pivot, SortIndex i,
                       SortIndex j) {
  for (;;) {
    ++i;
    if (i > j) return j;
    if (entries.key(i) <= pivot) continue;
    while (j > i && entries.key(j) >= pivot) --j;
    if (j > i) {
      entries.swap(i, j);
      --j;
      continue;
    }
    return i - 1;
  }
}

// The scans pair the k-th key above the pivot, counted from the low end, with the k-th key below
// it, counted from the high end, and swap each pair while the first lies below the second; a
// position a scan has passed is never looked at again. On a long segment block_scans finds the
// same pairs a block at a time: it collects, without branches, the offsets of the keys above the
// pivot in a block at the low end and of the keys below it in a block at the high end, and swaps
// them pair by pair in the same order (two disjoint blocks always pair correctly). It runs while
// two whole blocks fit between the scans and leaves (i, j) where the scans stand right after the
// last swap it made; finish_scans carries on from there one position at a time, so the entries
// end in the same places as with finish_scans alone.
inline constexpr SortIndex scan_block = 64;

template <typename Real, int Companions>
void block_scans(const SortEntries<Real, Companions>& entries, const Real pivot, SortIndex& i,
                 SortIndex& j) {
  std::uint8_t above[scan_block], below[scan_block];  // offsets into the two blocks
  int above_count = 0, above_first = 0, below_count = 0, below_first = 0;
  SortIndex low = i + 1, high = j;  // the low block starts at low, the high block ends at high
  while (high - low + 1 >= 2 * scan_block) {
    if (above_count == 0) {
      above_first = 0;
      for (int t = 0; t < scan_block; ++t) {
        above[above_count] = static_cast<std::uint8_t>(t);
        above_count += entries.key(low + t) > pivot ? 1 : 0;
      }
    }
    if (below_count == 0) {
      below_first = 0;
      for (int t = 0; t < scan_block; ++t) {
        below[below_count] = static_cast<std::uint8_t>(t);
        below_count += entries.key(high - t) < pivot ? 1 : 0;
      }
    }
    const int pairs = above_count < below_count ? above_count : below_count;
    for (int t = 0; t < pairs; ++t) {
      entries.swap(low + above[above_first + t], high - below[below_first + t]);
    }
    if (pairs > 0) {
      i = low + above[above_first + pairs - 1];
      j = high - below[below_first + pairs - 1] - 1;
    }
    above_count -= pairs;
    above_first += pairs;
    below_count -= pairs;
    below_first += pairs;
    if (above_count == 0) low += scan_block;
    if (below_count == 0) high -= scan_block;
  }
}

template <typename Real, int Companions>
void sortem(std::int32_t first_index, std::int32_t last_index, Real* keys,
            const std::array<Real*, Companions>& companions) {
  const SortEntries<Real, Companions> entries(keys, companions);

  // 1. The whole stretch is the current segment. The part worked on is never the larger one, so
  //    no more than log2 of the stretch length segments are ever pending: 64 cannot overflow.
  std::array<PendingSegment, 64> pending;
  int pending_count = 0;
  SortIndex lo = first_index;
  SortIndex hi = last_index;

  for (;;) {
    if (hi - lo == 1) {
      // 3. Two entries: a strict compare, so equal keys stay where they are.
      if (entries.key(lo) > entries.key(hi)) entries.swap(lo, hi);
    } else if (hi - lo > 1) {
      // 4.1 The middle entry is the pivot, which keeps sorted and reversed input balanced. It is
      //     held aside and entry lo takes its place, freeing position lo for the final move.
      const SortIndex mid = (lo + hi) / 2;
      const Real pivot = entries.key(mid);
      std::array<Real, Companions> held;
      entries.hold(mid, held);
      entries.move(mid, lo);

      // 4.2 - 4.5 Both scans pass over keys equal to the pivot; only a key strictly above it on
      //     the low side and one strictly below it on the high side change places.
      SortIndex i = lo;
      SortIndex j = hi;
      if (hi - lo >= 4 * scan_block) block_scans(entries, pivot, i, j);
      j = finish_scans(entries, pivot, i, j);

      // 4.6 Entry j is the last one not above the pivot; it fills the free position lo and the
      //     pivot lands between the two parts.
      entries.move(lo, j);
      entries.put(j, pivot, held);

      // 5. Defer the larger part (the upper one on a tie) and go on with the smaller one.
      if (2 * j > lo + hi) {
        pending[pending_count++] = {narrow(lo), narrow(j - 1)};
        lo = j + 1;
      } else {
        pending[pending_count++] = {narrow(j + 1), narrow(hi)};
        hi = j - 1;
      }
      continue;
    }

    // 2. and 6. A segment of one entry or none is done; take up the most recently deferred one.
    if (pending_count == 0) return;
    --pending_count;
    lo = pending[pending_count].lo;
    hi = pending[pending_count].hi;
  }
}

}  // namespace subs::detail
