// SORTEM and DSORTEM: fixed cases with the exact order the quicksort produces, and properties
// against std::sort over many sizes, shapes and companion counts.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "subs/dist/dist.h"
#include "subs/dist/sortem_impl.h"

namespace {

constexpr int kCompanions = 7;

template <typename Real>
void sort_stretch(int first, int last, Real* keys, int count,
                  const std::array<Real*, kCompanions>& c) {
  if constexpr (sizeof(Real) == sizeof(float)) {
    subs::SORTEM(first, last, keys, count, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
  } else {
    subs::DSORTEM(first, last, keys, count, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
  }
}

int selected_companions(int count) { return count >= 1 && count <= kCompanions ? count : 0; }

// Companion q (0-based) at position p holds a value that names both, so a value that strays from
// its key, or a companion that moves when it should not, is seen at once. Exact in float up to
// well beyond the sizes used here.
template <typename Real>
Real tag(int position, int q) {
  return static_cast<Real>(position * 8 + q + 1);
}

// Maps pages with an inaccessible page on either side, for checking that nothing outside a stretch
// is touched, and far-out positions that are mapped but never committed.
class Mapping {
 public:
  Mapping(std::size_t bytes, bool guarded) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    guard_ = guarded ? page : 0;
    size_ = (bytes + page - 1) / page * page + 2 * guard_;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (p == MAP_FAILED) return;
    base_ = static_cast<char*>(p);
    if (guarded) {
      mprotect(base_, guard_, PROT_NONE);
      mprotect(base_ + size_ - guard_, guard_, PROT_NONE);
    }
  }
  ~Mapping() {
    if (base_ != nullptr) munmap(base_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  bool ok() const { return base_ != nullptr; }
  template <typename Real>
  Real* data() const {
    return reinterpret_cast<Real*>(base_ + guard_);
  }

 private:
  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t guard_ = 0;
};

template <typename Real>
class SortemTest : public ::testing::Test {};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SortemTest, Precisions);

// Each case sorts keys(first..last) of a small array whose companions 1..passed are real arrays
// and the rest nullptr. origin[p - 1] is the input position whose entry must end at position p for
// the selected companions; every other value, and all of an unselected companion, stays put.
// With ties the origins pin the quicksort's own order, derived by hand from its steps.
TYPED_TEST(SortemTest, FixedCases) {
  using Real = TypeParam;
  struct Case {
    std::string name;
    int first, last;
    std::vector<Real> keys;
    int count;
    int passed;  // companions given as arrays; the others are nullptr
    std::vector<Real> want_keys;
    std::vector<int> origin;
  };
  const std::vector<Case> cases = {
      {"one entry", 3, 3, {5, 4, 3, 2, 1}, 7, 7, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
      {"first after last", 4, 2, {5, 4, 3, 2, 1}, 7, 7, {5, 4, 3, 2, 1}, {1, 2, 3, 4, 5}},
      {"two equal keys stay", 1, 2, {2, 2}, 7, 7, {2, 2}, {1, 2}},
      {"two descending swap", 1, 2, {5, 1}, 7, 7, {1, 5}, {2, 1}},
      {"two ascending stay", 1, 2, {1, 5}, 7, 7, {1, 5}, {1, 2}},
      {"no companions", 1, 3, {3, 1, 2}, 0, 0, {1, 2, 3}, {2, 3, 1}},
      {"count 8 sorts keys alone", 1, 3, {3, 1, 2}, 8, 7, {1, 2, 3}, {1, 2, 3}},
      {"count 100 sorts keys alone", 1, 3, {3, 1, 2}, 100, 7, {1, 2, 3}, {1, 2, 3}},
      {"count 2 with nullptr for 3..7", 1, 3, {3, 1, 2}, 2, 2, {1, 2, 3}, {2, 3, 1}},
      {"count 5 leaves 6 and 7", 1, 3, {3, 1, 2}, 5, 7, {1, 2, 3}, {2, 3, 1}},
      {"stretch 5..9 of 20",
       5,
       9,
       {20, 19, 18, 17, 9, 8, 7, 6, 5, 15, 14, 13, 12, 11, 10, 4, 3, 2, 1, 0},
       3,
       3,
       {20, 19, 18, 17, 5, 6, 7, 8, 9, 15, 14, 13, 12, 11, 10, 4, 3, 2, 1, 0},
       {1, 2, 3, 4, 9, 8, 7, 6, 5, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      // Pivot 2 from the middle; the high scan stops on j == i, then segment 4..7 takes pivot 3
      // and its equal keys come out as the moves left them, not in input order.
      {"ties keep the partition's order",
       1,
       7,
       {3, 1, 3, 2, 3, 1, 2},
       7,
       7,
       {1, 1, 2, 2, 3, 3, 3},
       {6, 2, 4, 7, 3, 1, 5}},
      // Every step takes the middle entry as pivot and drops it at the top of the segment.
      {"all equal keys", 1, 5, {4, 4, 4, 4, 4}, 1, 1, {4, 4, 4, 4, 4}, {1, 4, 5, 2, 3}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.keys.size());
    std::vector<Real> keys = c.keys;
    std::vector<std::vector<Real>> comp(kCompanions);
    std::array<Real*, kCompanions> ptr{};
    for (int q = 0; q < c.passed; ++q) {
      for (int p = 1; p <= n; ++p) comp[q].push_back(tag<Real>(p, q));
      ptr[q] = comp[q].data();
    }

    sort_stretch(c.first, c.last, keys.data(), c.count, ptr);

    EXPECT_EQ(keys, c.want_keys);
    for (int q = 0; q < c.passed; ++q) {
      SCOPED_TRACE("companion " + std::to_string(q + 1));
      const bool moves = q < selected_companions(c.count);
      for (int p = 1; p <= n; ++p) {
        EXPECT_EQ(comp[q][p - 1], tag<Real>(moves ? c.origin[p - 1] : p, q)) << "position " << p;
      }
    }
  }
}

// Companion values are moved as bits: signed zeros, subnormals, infinities and NaN payloads
// all arrive unchanged beside their keys.
TYPED_TEST(SortemTest, CompanionsMoveBitForBit) {
  using Real = TypeParam;
  using Limits = std::numeric_limits<Real>;
  const std::vector<Real> specials = {
      Real(-0.0f),         Limits::denorm_min(),    -Limits::infinity(),
      Limits::quiet_NaN(), Limits::signaling_NaN(), -Limits::min(),
      Limits::max()};
  const int n = static_cast<int>(specials.size());
  std::vector<Real> keys(n);
  std::vector<Real> comp(specials.rbegin(), specials.rend());
  for (int p = 1; p <= n; ++p) keys[p - 1] = static_cast<Real>(n - p);
  std::array<Real*, kCompanions> ptr{comp.data()};

  sort_stretch(1, n, keys.data(), 1, ptr);

  for (int p = 1; p <= n; ++p) {
    SCOPED_TRACE("position " + std::to_string(p));
    EXPECT_EQ(keys[p - 1], static_cast<Real>(p - 1));
    EXPECT_EQ(std::memcmp(&comp[p - 1], &specials[p - 1], sizeof(Real)), 0);
  }
}

// Random, sorted, reversed, all-equal and few-valued keys of many sizes, sorted in the middle of a
// larger array with every companion count: the keys must equal std::sort's result, each
// companion value must still sit beside its own key, and nothing outside the stretch may change.
TYPED_TEST(SortemTest, AgreesWithStdSortAndKeepsCompanionsWithKeys) {
  using Real = TypeParam;
  enum class Shape { random, sorted, reversed, all_equal, few_values };
  const Shape shapes[] = {Shape::random, Shape::sorted, Shape::reversed, Shape::all_equal,
                          Shape::few_values};
  const char* shape_names[] = {"random", "sorted", "reversed", "all equal", "few values"};
  const int sizes[] = {0, 1, 2, 3, 5, 10, 100, 1000, 10000};
  constexpr int margin = 3;  // untouched entries on each side of the stretch
  std::mt19937 rng(20240517);

  for (const Shape shape : shapes) {
    for (const int n : sizes) {
      for (int count = 0; count <= 8; ++count) {
        SCOPED_TRACE(std::string(shape_names[static_cast<int>(shape)]) +
                     ", n = " + std::to_string(n) + ", companion_count = " + std::to_string(count));
        const int total = n + 2 * margin;
        std::uniform_real_distribution<Real> uniform(-1000, 1000);
        std::uniform_int_distribution<int> small(0, 4);
        std::vector<Real> keys(total);
        for (int p = 1; p <= total; ++p) {
          const int k = p - margin;  // rank inside the stretch
          switch (shape) {
            case Shape::random:
              keys[p - 1] = uniform(rng);
              break;
            case Shape::sorted:
              keys[p - 1] = static_cast<Real>(k);
              break;
            case Shape::reversed:
              keys[p - 1] = static_cast<Real>(n - k);
              break;
            case Shape::all_equal:
              keys[p - 1] = 7.5f;
              break;
            case Shape::few_values:
              keys[p - 1] = static_cast<Real>(small(rng));
              break;
          }
        }
        const int selected = selected_companions(count);
        // Count 8 passes real arrays to show they are left alone; below it, unselected companions
        // are nullptr, so any touch of them would fault.
        const int passed = count > kCompanions ? kCompanions : selected;
        std::vector<std::vector<Real>> comp(kCompanions);
        std::array<Real*, kCompanions> ptr{};
        for (int q = 0; q < passed; ++q) {
          for (int p = 1; p <= total; ++p) comp[q].push_back(tag<Real>(p, q));
          ptr[q] = comp[q].data();
        }
        const std::vector<Real> input = keys;
        std::vector<Real> want = input;
        std::sort(want.begin() + margin, want.end() - margin);

        sort_stretch(margin + 1, margin + n, keys.data(), count, ptr);

        ASSERT_EQ(keys, want);
        std::vector<int> seen(total + 1, 0);
        for (int p = 1; p <= total; ++p) {
          const bool inside = p > margin && p <= margin + n;
          for (int q = 0; q < passed; ++q) {
            const Real v = comp[q][p - 1];
            if (q >= selected || !inside) {
              ASSERT_EQ(v, tag<Real>(p, q)) << "companion " << q + 1 << " moved at " << p;
              continue;
            }
            const int from = static_cast<int>(v) / 8;
            ASSERT_TRUE(from > margin && from <= margin + n && v == tag<Real>(from, q))
                << "companion " << q + 1 << " at " << p << " holds " << v;
            ASSERT_EQ(input[from - 1], keys[p - 1]) << "companion " << q + 1 << " left its key";
            // All companions of one entry travel together.
            ASSERT_EQ(from, static_cast<int>(comp[0][p - 1]) / 8) << "position " << p;
            if (q == 0) {
              ASSERT_EQ(seen[from]++, 0) << "entry " << from << " duplicated";
            }
          }
        }
      }
    }
  }
}

// A stretch that fills whole pages with an inaccessible page on each side: a scan that strays one
// position below first_index or above last_index, in the keys or a companion, faults.
TYPED_TEST(SortemTest, ReadsNothingOutsideTheStretch) {
  using Real = TypeParam;
  const int n = static_cast<int>(sysconf(_SC_PAGESIZE) / static_cast<long>(sizeof(Real)));
  Mapping key_pages(n * sizeof(Real), true);
  Mapping comp_pages(n * sizeof(Real), true);
  ASSERT_TRUE(key_pages.ok() && comp_pages.ok());
  Real* keys = key_pages.data<Real>();
  Real* comp = comp_pages.data<Real>();
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    Real (*key)(int p, int n, std::mt19937& rng);
  };
  const Case cases[] = {
      {"random", [](int, int, std::mt19937& r) { return static_cast<Real>(r() % 1000); }},
      {"ascending", [](int p, int, std::mt19937&) { return static_cast<Real>(p); }},
      {"descending", [](int p, int m, std::mt19937&) { return static_cast<Real>(m - p); }},
      {"all equal", [](int, int, std::mt19937&) { return Real(1); }},
      {"largest at the ends",
       [](int p, int m, std::mt19937&) { return static_cast<Real>(p == 1 || p == m ? 2 : 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int p = 1; p <= n; ++p) {
      keys[p - 1] = c.key(p, n, rng);
      comp[p - 1] = keys[p - 1];
    }
    EXPECT_EXIT(
        {
          sort_stretch<Real>(1, n, keys, 1, {comp});
          std::exit(std::is_sorted(keys, keys + n) && std::equal(keys, keys + n, comp) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// At the largest 32-bit position, lo + hi, 2 * j, the scan one past hi and the part after a pivot
// at hi all leave the 32-bit range; done in 32 bits they pick a wrong middle or run off the
// stretch. Sorting there must give exactly the order the same input gets at the start of an array.
TYPED_TEST(SortemTest, StretchAtTheTopOfThe32BitRange) {
  using Real = TypeParam;
  // Only the last page of each mapping is touched, so almost none of it is ever committed.
  const std::size_t bytes = static_cast<std::size_t>(INT_MAX) * sizeof(Real);
  Mapping key_space(bytes, false);
  Mapping comp_space(bytes, false);
  if (!key_space.ok() || !comp_space.ok()) GTEST_SKIP() << "cannot reserve the address space";
  std::mt19937 rng(99);

  for (const int n : {2, 3, 4, 17, 64}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    std::vector<Real> keys(n);
    std::vector<Real> comp(n);
    for (int p = 1; p <= n; ++p) {
      keys[p - 1] = static_cast<Real>(rng() % 5);  // ties on purpose: their order pins every mid
      comp[p - 1] = static_cast<Real>(p);
    }
    const int first = INT_MAX - n + 1;
    Real* far_keys = key_space.data<Real>() + (first - 1);
    Real* far_comp = comp_space.data<Real>() + (first - 1);
    std::copy(keys.begin(), keys.end(), far_keys);
    std::copy(comp.begin(), comp.end(), far_comp);

    sort_stretch<Real>(1, n, keys.data(), 1, {comp.data()});
    // A wrapped position sends the sort far outside its stretch, so it runs in a child process
    // where a fault fails this test instead of ending the whole program.
    EXPECT_EXIT(
        {
          sort_stretch<Real>(first, INT_MAX, key_space.data<Real>(), 1, {comp_space.data<Real>()});
          const bool same = std::equal(keys.begin(), keys.end(), far_keys) &&
                            std::equal(comp.begin(), comp.end(), far_comp);
          std::exit(same ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The partition scans a long segment a block of keys at a time; the swaps must be exactly those of
// the one-position-at-a-time scan, or equal keys would carry their companions to other places.
// Both are run on the same segments, full of ties, and must leave every entry in the same place.
TEST(SortemPartition, BlockScansSwapAsTheSingleScanDoes) {
  using subs::detail::SortEntries;
  using subs::detail::SortIndex;
  std::mt19937 random(20261220);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = 256 + static_cast<int>(random() % 3000);
    const int distinct = 1 + static_cast<int>(random() % (trial % 2 == 0 ? 5 : 1000));
    std::vector<float> keys(n), tags(n);
    for (int i = 0; i < n; ++i) {
      keys[i] = static_cast<float>(random() % distinct);
      tags[i] = static_cast<float>(i);
    }
    const float pivot = keys[random() % n];
    std::vector<float> keys_single = keys, tags_single = tags;

    SortIndex i = 1, j = n;  // as after the pivot has left position 1
    const SortEntries<float, 1> blocked(keys.data(), {tags.data()});
    subs::detail::block_scans(blocked, pivot, i, j);
    const SortIndex j_blocked = subs::detail::finish_scans(blocked, pivot, i, j);

    const SortEntries<float, 1> single(keys_single.data(), {tags_single.data()});
    const SortIndex j_single =
        subs::detail::finish_scans(single, pivot, SortIndex{1}, SortIndex{n});

    SCOPED_TRACE("trial " + std::to_string(trial) + ", n " + std::to_string(n));
    ASSERT_EQ(j_blocked, j_single);
    ASSERT_EQ(keys, keys_single);
    ASSERT_EQ(tags, tags_single);
  }
}

}  // namespace
