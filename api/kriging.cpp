#include "api/kriging.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/message_text.h"
#include "api/kriging_system.h"
#include "api/parallel.h"
#include "subs/cova/cova.h"

namespace subs {
namespace {

using detail::text_of;

[[noreturn]] void refuse(const char* function, const std::string& what) {
  throw std::invalid_argument(std::string("subs::") + function + ": " + what);
}

bool finite(const Point& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

std::string text_of(const Point& p) {
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "(" + std::string.
  std::string text = "(";
  text += text_of(p.x);
  text += ", ";
  text += text_of(p.y);
  text += ", ";
  text += text_of(p.z);
  text += ")";
  return text;
}

// The checks every entry point shares: the values against the search and the options.
void check_common(const char* function, const NeighbourSearch& search,
                  std::span<const double> values, const KrigingOptions& options) {
  if (static_cast<std::int64_t>(values.size()) != search.size()) {
    refuse(function, "values.size() = " + std::to_string(values.size()) +
                         " differs from search.size() = " + std::to_string(search.size()));
  }
  if (search.size() == 0) {
    refuse(function, "search.size() = 0: there are no data to krige from (values is empty)");
  }
  if (options.kind != KrigingKind::simple && options.kind != KrigingKind::ordinary) {
    refuse(function, "options.kind = " + std::to_string(static_cast<int>(options.kind)) +
                         " is neither simple nor ordinary");
  }
  if (options.min_data < 1) {
    refuse(function, "options.min_data = " + std::to_string(options.min_data) + " is below 1");
  }
  if (options.max_data < options.min_data) {
    refuse(function, "options.max_data = " + std::to_string(options.max_data) +
                         " is below options.min_data = " + std::to_string(options.min_data));
  }
  // KSOL counts its equations in an int. The largest system that can arise is the one from all
  // the data; a max_data beyond the data count is harmless.
  const std::int64_t most = std::min(options.max_data, search.size()) +
                            (options.kind == KrigingKind::ordinary ? 1 : 0);
  if (most > INT_MAX) {
    refuse(function, "options.max_data = " + std::to_string(options.max_data) + " with " +
                         std::to_string(search.size()) + " data allows systems of " +
                         std::to_string(most) + " equations, more than " +
                         std::to_string(INT_MAX));
  }
  if (options.kind == KrigingKind::simple && !std::isfinite(options.mean)) {
    refuse(function, "options.mean = " + text_of(options.mean) + " is not finite");
  }
  if (options.duplicates != Duplicates::refuse && options.duplicates != Duplicates::merge) {
    refuse(function,
           "options.duplicates = " + std::to_string(static_cast<int>(options.duplicates)) +
               " is neither refuse nor merge");
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!std::isfinite(values[i])) {
      refuse(function,
             "values[" + std::to_string(i) + "] = " + text_of(values[i]) + " is not finite");
    }
  }
  const auto& pair = search.first_duplicate();
  if (pair && options.duplicates == Duplicates::refuse) {
    const auto [i, j] = *pair;
    const std::span<const double> z = search.z();
    const Point at{search.x()[i], search.y()[i], z.empty() ? 0.0 : z[i]};
    refuse(function, "search holds data " + std::to_string(i) + " and " + std::to_string(j) +
                         " at one location " + text_of(at) +
                         ", which makes every system with both singular; merge them with "
                         "options.duplicates = Duplicates::merge, or beforehand with "
                         "merge_duplicates");
  }
}

// The data a call krige from: the caller's, or with Duplicates::merge on data with duplicates,
// the merged data and a search over them with the same ellipsoid and octant limit.
class KrigingData {
 public:
  KrigingData(const NeighbourSearch& search, std::span<const double> values,
              const KrigingOptions& options)
      : search_(&search), values_(values) {
    if (options.duplicates != Duplicates::merge || !search.first_duplicate()) return;
    merged_ = merge_duplicates(search.x(), search.y(), search.z(), values);
    merged_search_.emplace(merged_.x, merged_.y, merged_.z, search.ellipsoid(),
                           search.per_octant(), search.data_at_location());
    search_ = &*merged_search_;
    values_ = merged_.values;
  }
  KrigingData(const KrigingData&) = delete;
  KrigingData& operator=(const KrigingData&) = delete;

  const NeighbourSearch& search() const { return *search_; }
  std::span<const double> values() const { return values_; }

 private:
  const NeighbourSearch* search_;
  std::span<const double> values_;
  MergedData merged_;
  std::optional<NeighbourSearch> merged_search_;
};

void check_threads(const char* function, int threads) {
  if (threads < 0) refuse(function, "threads = " + std::to_string(threads) + " is below 0");
}

void check_output(const char* function, const char* name, std::size_t size, std::int64_t nodes,
                  const char* what) {
  if (static_cast<std::int64_t>(size) != nodes) {
    refuse(function, std::string(name) + ".size() = " + std::to_string(size) + " differs from " +
                         std::to_string(nodes) + ", the number of " + what);
  }
}

}  // namespace

namespace detail {

// The work at one location, shared by every entry point so that a node gets the same bits
// whichever of them krige it and on whichever thread.
//
// A workspace made ready by reserve() carries from node to node what a node may take from the
// last system it built (see KrigingWorkspace): the covariances of pairs of neighbours, keyed by
// their indices into the search's data, the factors of the very same system, and the neighbours
// as the next search's hint. Any loop over locations may use it, one workspace per thread, as
// long as every call of the loop krige from one model and one search with fixed data: the
// carried values are functions of the data indices and coordinates alone, so the order of the
// locations and their split over threads change the work, never the bits. A loop whose data
// change between nodes (data added as they are simulated, one left out for cross-validation)
// keeps the carried pairs valid while every index keeps its datum and coordinates; a search that
// leaves data out must leave them out of the hinted search too, whose result holds only what the
// search itself takes. Nodes far from the one before cost one lookup per neighbour more and
// nothing else.
struct KrigingNode {
  // The most neighbours whose covariances a run carries from node to node.
  static constexpr std::size_t most_carried = 512;

  static KrigingEstimate krige(const Model& model, const NeighbourSearch& search,
                               std::span<const double> values, const Point& location,
                               const KrigingOptions& options, KrigingWorkspace& w) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (w.carry_) {
      // The carried neighbours lie near this node too: the search needs to look no farther than
      // the farthest of them, and finds the same neighbours.
      search.find(location, options.max_data, w.carried_indices_, w.found_);
    } else {
      search.find(location, options.max_data, w.found_);
    }
    const std::size_t n = w.found_.size();
    w.weight_count_ = 0;
    w.lagrange_ = 0.0;
    KrigingEstimate result{nan, nan, static_cast<std::int64_t>(n), KrigingStatus::too_few_data};
    if (static_cast<std::int64_t>(n) < options.min_data) return result;

    const bool ordinary = options.kind == KrigingKind::ordinary;
    const std::size_t neq = n + (ordinary ? 1 : 0);
    const std::size_t triangle = n * (n + 1) / 2;
    // Larger systems are not carried: their solve outweighs forming their covariances by far, and
    // the carried matrices would take four times the memory of the system.
    const bool carry = w.carry_ && n <= most_carried;
    const std::size_t packed_size = neq * (neq + 1) / 2;
    grow(w.points_, n);
    grow(w.covariances_, n);
    grow(w.packed_, packed_size);
    grow(w.right_side_, 2 * neq);
    grow(w.solution_, 2 * neq);
    grow(w.column_sums_, neq);
    if (carry) {
      grow(w.carried_position_, n);
      grow(w.carried_next_, n * n);
      grow_pairs(w, n);
      grow(w.probe_solution_, neq);
    }

    const std::span<const double> xs = search.x(), ys = search.y(), zs = search.z();
    const std::int64_t* const index = w.found_.indices.data();
    Point* const points = w.points_.data();
    if (zs.empty()) {
      for (std::size_t i = 0; i < n; ++i) points[i] = Point{xs[index[i]], ys[index[i]], 0.0};
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        points[i] = Point{xs[index[i]], ys[index[i]], zs[index[i]]};
      }
    }
    const std::span<const Point> neighbours(points, n);

    // The system: the covariances among the neighbours, and for ordinary kriging a last column of
    // ones with 0 on the diagonal; the right side the covariances to the location (and 1). Zero
    // separation is exact zero: an absolute threshold would make distinct data one location in
    // small units of length.
    double* const packed = w.packed_.data();
    double* const c = w.covariances_.data();
    double* const right = w.right_side_.data();
    double* const solution = w.solution_.data();
    bool same_system = false;
    if (carry) {
      same_system = carry_covariances(model, neighbours, index, packed, w);
    } else {
      model.packed_covariances(neighbours, std::span<double>(packed, triangle),
                               ZeroSeparation::exact);
    }
    model.covariances(location, neighbours, std::span<double>(c, n), ZeroSeparation::exact);
    std::copy(c, c + n, right);
    if (ordinary) {
      std::fill(packed + triangle, packed + triangle + n, 1.0);
      packed[packed_size - 1] = 0.0;
      right[n] = 1.0;
    }

    // KSOL's pivot test is absolute (1e-7), while the pivots scale with the covariances (the
    // unbiasedness pivot of ordinary kriging with their inverse): a model in units whose sill is
    // 1e8, or 1e-8, would fail it everywhere. The covariances are scaled by the power of two that
    // brings the sill into [1, 2), which is exact, so the test is made against the sill instead.
    const double sill = model.sill();
    const double scale = sill_scale(sill);
    if (scale != 1.0) {
      for (std::size_t i = 0; i < n; ++i) right[i] *= scale;
    }
    double right_norm = 0.0;
    for (std::size_t i = 0; i < neq; ++i) right_norm += std::fabs(right[i]);

    // The second right-hand side, e_i = +1, -1, +1, ..., solved with the same factors: KSOL
    // reduces and back-substitutes each column on its own, so the first column's solution keeps
    // its bits, and z = A^-1 e gives ||A^-1|| >= ||z|| / ||e||. The norm of the system it is
    // weighed against is taken before KSOL overwrites the system.
    double* const probe = right + neq;
    double matrix_norm = 0.0;
    if (same_system) {
      // The very same system as the carried one: its factors, flag, norm and probe solution are
      // what KSOL would give again; only the first column is new.
      if (w.factors_flag_ != 0) {
        result.status = KrigingStatus::singular;
        return result;
      }
      matrix_norm = w.factors_norm_;
      detail::ksol_solve_triangulated(static_cast<int>(neq), w.factors_.data(), right, solution);
      std::copy(w.probe_solution_.begin(), w.probe_solution_.begin() + neq, solution + neq);
    } else {
      if (scale != 1.0) {
        for (std::size_t i = 0; i < triangle; ++i) packed[i] *= scale;
      }
      fill_probe(probe, neq);
      matrix_norm = one_norm_of_packed(packed, neq, w.column_sums_.data());
      w.factors_valid_ = false;
      const int flag = solve_with_probe(packed, right, solution, neq);
      if (carry && neq > 1) {
        // The triangulated copy becomes the carried factors; the next node builds its system in
        // the buffer they leave.
        w.packed_.swap(w.factors_);
        w.factors_flag_ = flag;
        w.factors_norm_ = matrix_norm;
        if (flag == 0) std::copy(solution + neq, solution + 2 * neq, w.probe_solution_.begin());
        w.factors_valid_ = true;
      }
      if (flag != 0) {
        result.status = KrigingStatus::singular;
        return result;
      }
    }
    if (unusable(solution, neq, matrix_norm, right_norm)) {
      result.status = KrigingStatus::unusable;
      return result;
    }

    double estimate = 0.0;
    double variance = sill;
    if (ordinary) {
      for (std::size_t i = 0; i < n; ++i) {
        estimate += solution[i] * values[index[i]];
        variance -= solution[i] * c[i];
      }
      // The scaled system solves s C w + mu' = s c: mu = mu' / s, exactly.
      w.lagrange_ = solution[n] / scale;
      variance -= w.lagrange_;
    } else {
      const double mean = options.mean;
      for (std::size_t i = 0; i < n; ++i) {
        estimate += solution[i] * (values[index[i]] - mean);
        variance -= solution[i] * c[i];
      }
      estimate += mean;
    }
    w.weight_count_ = n;
    result.estimate = estimate;
    result.variance = variance;
    result.status = KrigingStatus::estimated;
    return result;
  }

  // The covariances among the neighbours into packed (n (n + 1) / 2 entries), as
  // Model::packed_covariances gives them, taking those of pairs of the carried set from it: a
  // pair's covariance depends on the pair alone (the separation of b from a is that of a from b
  // negated, exactly, and so is every rotated component). The new set becomes the carried one.
  // Returns true, leaving packed untouched, when the neighbours are the carried ones in the same
  // order and their factors are at hand: the system is then the carried one, bit for bit.
  static bool carry_covariances(const Model& model, std::span<const Point> points,
                                const std::int64_t* index, double* packed, KrigingWorkspace& w) {
    const std::size_t n = points.size();
    const std::size_t m = w.carried_indices_.size();
    const std::int64_t* const carried_index = w.carried_indices_.data();
    std::int32_t* const position = w.carried_position_.data();
    bool same = n == m;
    for (std::size_t i = 0; i < n; ++i) {
      // The neighbours of consecutive nodes keep much of their order: the same place first.
      std::int32_t p = -1;
      if (i < m && carried_index[i] == index[i]) {
        p = static_cast<std::int32_t>(i);
      } else {
        same = false;
        p = carried_place(w, index[i]);
      }
      position[i] = p;
    }
    if (same && w.factors_valid_) return true;

    // Row j of the next matrix up to the diagonal: the carried covariances, and the separations
    // of the other pairs, rounded to float as Model rounds them, for one batch evaluation.
    const double* const carried = w.carried_.data();
    double* const next = w.carried_next_.data();
    float* const sx = w.pair_x_.data();
    float* const sy = w.pair_y_.data();
    float* const sz = w.pair_z_.data();
    std::size_t* const where = w.pair_at_.data();
    std::size_t missing = 0;
    const auto sill = static_cast<double>(model.sill());
    const auto add_pair = [&](std::size_t i, std::size_t j) {
      const Point &a = points[i], &b = points[j];
      sx[missing] = static_cast<float>(b.x - a.x);
      sy[missing] = static_cast<float>(b.y - a.y);
      sz[missing] = static_cast<float>(b.z - a.z);
      where[missing++] = j * n + i;
    };
    for (std::size_t j = 0; j < n; ++j) {
      const std::int32_t pj = position[j];
      double* const next_row = next + j * n;
      if (pj < 0) {
        for (std::size_t i = 0; i < j; ++i) add_pair(i, j);
      } else {
        const double* const row = carried + static_cast<std::size_t>(pj) * m;
        for (std::size_t i = 0; i < j; ++i) {
          const std::int32_t pi = position[i];
          if (pi >= 0) {
            next_row[i] = row[pi];
          } else {
            add_pair(i, j);
          }
        }
      }
      next_row[j] = sill;  // a point and itself: zero separation
    }
    double* const values = w.pair_values_.data();
    model.covariances(std::span<const float>(sx, missing), std::span<const float>(sy, missing),
                      std::span<const float>(sz, missing), std::span<double>(values, missing),
                      ZeroSeparation::exact);
    for (std::size_t q = 0; q < missing; ++q) next[where[q]] = values[q];
    double* entry = packed;
    for (std::size_t j = 0; j < n; ++j) {
      const double* const next_row = next + j * n;
      for (std::size_t i = 0; i <= j; ++i) {
        next[i * n + j] = next_row[i];
        *entry++ = next_row[i];
      }
    }
    if (same) return false;  // the carried set, whose factors are still to be formed
    // The set just built is carried on; its factors are not known yet.
    w.carried_.swap(w.carried_next_);
    w.carried_indices_.assign(index, index + n);
    w.factors_valid_ = false;
    index_carried(w);
    return false;
  }

  // The place of datum i in the carried set, or -1.
  static std::int32_t carried_place(const KrigingWorkspace& w, std::int64_t i) {
    const std::size_t mask = w.carried_slots_.size() - 1;
    for (std::size_t s = slot_of(i, w.carried_shift_);; s = (s + 1) & mask) {
      const auto& [key, place] = w.carried_slots_[s];
      if (key == i) return place;
      if (key < 0) return -1;
    }
  }

  static std::size_t slot_of(std::int64_t i, int shift) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(i) * 0x9E3779B97F4A7C15u) >>
                                    shift);
  }

  // The slots of the carried set, at least twice as many as its neighbours.
  static void index_carried(KrigingWorkspace& w) {
    const std::size_t m = w.carried_indices_.size();
    int bits = 1;
    while ((std::size_t{1} << bits) < 2 * m) ++bits;
    const std::size_t slots = std::size_t{1} << bits;
    if (w.carried_slots_.size() != slots) w.carried_slots_.resize(slots);
    std::fill(w.carried_slots_.begin(), w.carried_slots_.end(),
              std::pair<std::int64_t, std::int32_t>{-1, -1});
    w.carried_shift_ = 64 - bits;
    const std::size_t mask = slots - 1;
    for (std::size_t q = 0; q < m; ++q) {
      std::size_t s = slot_of(w.carried_indices_[q], w.carried_shift_);
      while (w.carried_slots_[s].first >= 0) s = (s + 1) & mask;
      w.carried_slots_[s] = {w.carried_indices_[q], static_cast<std::int32_t>(q)};
    }
  }

  // Room for systems of up to `most` neighbours at once, so that a grid's workspace does not grow
  // step by step with its first nodes. Capped: a max_data meant as "no limit" reserves nothing
  // beyond the cap, and the arrays grow as they must.
  static void reserve(KrigingWorkspace& w, std::int64_t most, bool ordinary) {
    constexpr std::int64_t cap = 1024;
    const auto n = static_cast<std::size_t>(std::min(most, cap));
    const std::size_t neq = n + (ordinary ? 1 : 0);
    w.found_.indices.reserve(n);
    w.found_.squared_distances.reserve(n);
    grow(w.points_, n);
    grow(w.covariances_, n);
    grow(w.packed_, neq * (neq + 1) / 2);
    grow(w.right_side_, 2 * neq);
    grow(w.solution_, 2 * neq);
    grow(w.column_sums_, neq);
    w.carry_ = true;
    w.carried_indices_.reserve(n);
    const std::size_t carried = std::min(n, most_carried);
    grow(w.carried_, carried * carried);
    grow(w.carried_next_, carried * carried);
    grow(w.carried_position_, carried);
    w.carried_slots_.reserve(4 * carried);
    grow_pairs(w, carried);
    index_carried(w);
    grow(w.factors_, neq * (neq + 1) / 2);
    grow(w.probe_solution_, neq);
  }

  // Room for the pairs of n neighbours that are not carried.
  static void grow_pairs(KrigingWorkspace& w, std::size_t n) {
    const std::size_t pairs = n * (n - (n > 0 ? 1 : 0)) / 2;
    grow(w.pair_x_, pairs);
    grow(w.pair_y_, pairs);
    grow(w.pair_z_, pairs);
    grow(w.pair_values_, pairs);
    grow(w.pair_at_, pairs);
  }

  template <typename T>
  static void grow(std::vector<T>& v, std::size_t size) {
    if (v.size() < size) v.resize(size);
  }
};

}  // namespace detail

KrigingWorkspace::KrigingWorkspace() = default;

std::span<const std::int64_t> KrigingWorkspace::neighbours() const { return found_.indices; }

std::span<const double> KrigingWorkspace::weights() const {
  return std::span<const double>(solution_.data(), weight_count_);
}

double KrigingWorkspace::lagrange_multiplier() const { return lagrange_; }

KrigingEstimate krige_point(const Model& model, const NeighbourSearch& search,
                            std::span<const double> values, const Point& location,
                            const KrigingOptions& options, KrigingWorkspace& workspace) {
  check_common("krige_point", search, values, options);
  if (!finite(location)) {
    refuse("krige_point", "location = " + text_of(location) + " is not finite");
  }
  const KrigingData data(search, values, options);
  return detail::KrigingNode::krige(model, data.search(), data.values(), location, options,
                                    workspace);
}

namespace {

// Runs node(k, workspace) for every k in [0, count) on `threads` threads (the calling thread one
// of them), handing out runs of consecutive k, and counts the statuses node returns. Each thread
// has its own workspace, with room for systems of `most` neighbours, kept from run to run so that
// a node carries what it can from the one before. The first exception of any thread stops the
// others at their next run and is rethrown here.
template <typename Node>
KrigingSummary for_each_node(std::int64_t count, int threads, std::int64_t most, bool ordinary, Node node) {
  // Long enough that handing out a run costs nothing against kriging it, short enough that the
  // threads finish together.
  constexpr std::int64_t run = 256;
  const std::int64_t runs = (count + run - 1) / run;
  constexpr std::size_t statuses = 4;
  std::atomic<std::int64_t> counted[statuses] = {};
  struct Thread {
    KrigingWorkspace workspace;
    std::int64_t counts[statuses] = {};
  };
  detail::for_each_task(
      runs, threads,
      [&] {
        Thread t;
        detail::KrigingNode::reserve(t.workspace, most, ordinary);
        return t;
      },
      [&](std::int64_t r, Thread& t) {
        const std::int64_t end = std::min(count, (r + 1) * run);
        for (std::int64_t k = r * run; k < end; ++k) {
          ++t.counts[static_cast<std::size_t>(node(k, t.workspace))];
        }
      },
      [&](Thread& t) {
        for (std::size_t i = 0; i < statuses; ++i) counted[i] += t.counts[i];
      });
  KrigingSummary summary;
  summary.estimated = counted[static_cast<std::size_t>(KrigingStatus::estimated)];
  summary.too_few_data = counted[static_cast<std::size_t>(KrigingStatus::too_few_data)];
  summary.singular = counted[static_cast<std::size_t>(KrigingStatus::singular)];
  summary.unusable = counted[static_cast<std::size_t>(KrigingStatus::unusable)];
  return summary;
}

struct Axis {
  std::int64_t begin, end;
};

Axis check_axis(const char* function, const char* axis, std::int64_t count, double origin,
                double spacing, std::int64_t begin, std::int64_t end) {
  const std::string g = std::string("grid.");
  if (count < 1) refuse(function, g + "n" + axis + " = " + std::to_string(count) + " is below 1");
  if (!std::isfinite(origin)) {
    refuse(function, g + "origin." + axis + " = " + text_of(origin) + " is not finite");
  }
  if (!std::isfinite(spacing) || !(spacing > 0.0)) {
    refuse(function,
           g + "spacing_" + axis + " = " + text_of(spacing) + " is not positive and finite");
  }
  const std::int64_t last = end == -1 ? count : end;
  if (begin < 0 || begin > last || last > count) {
    refuse(function, std::string("window.") + axis + "_begin = " + std::to_string(begin) + ", " +
                         "window." + axis + "_end = " + std::to_string(end) +
                         " do not satisfy 0 <= begin <= end <= grid.n" + axis + " = " +
                         std::to_string(count) + " (end -1: the count)");
  }
  return Axis{begin, last};
}

}  // namespace

KrigingSummary krige_grid(const Model& model, const NeighbourSearch& search,
                          std::span<const double> values, const Grid& grid,
                          const GridWindow& window, const KrigingOptions& options,
                          std::span<double> estimate, std::span<double> variance, int threads) {
  const char* const function = "krige_grid";
  check_common(function, search, values, options);
  const Axis ax = check_axis(function, "x", grid.nx, grid.origin.x, grid.spacing_x,
                             window.x_begin, window.x_end);
  const Axis ay = check_axis(function, "y", grid.ny, grid.origin.y, grid.spacing_y,
                             window.y_begin, window.y_end);
  const Axis az = check_axis(function, "z", grid.nz, grid.origin.z, grid.spacing_z,
                             window.z_begin, window.z_end);
  const std::int64_t wx = ax.end - ax.begin, wy = ay.end - ay.begin, wz = az.end - az.begin;
  // Each factor is at most its count; the product of the counts could still overflow.
  const bool too_many =
      (wx != 0 && wy > std::numeric_limits<std::int64_t>::max() / wx) ||
      (wx * wy != 0 && wz > std::numeric_limits<std::int64_t>::max() / (wx * wy));
  if (too_many) {
    refuse(function, "the window of " + std::to_string(wx) + " x " + std::to_string(wy) + " x " +
                         std::to_string(wz) + " nodes has more nodes than a 64-bit count holds");
  }
  const std::int64_t nodes = wx * wy * wz;
  check_output(function, "estimate", estimate.size(), nodes, "nodes in the window");
  check_output(function, "variance", variance.size(), nodes, "nodes in the window");
  check_threads(function, threads);
  if (nodes == 0) return KrigingSummary{};

  const KrigingData data(search, values, options);
  const std::int64_t most = std::min(options.max_data, data.search().size());
  const bool ordinary = options.kind == KrigingKind::ordinary;
  return for_each_node(nodes, threads, most, ordinary, [&](std::int64_t k,
                                                           KrigingWorkspace& workspace) {
    const std::int64_t ix = ax.begin + k % wx;
    const std::int64_t iy = ay.begin + (k / wx) % wy;
    const std::int64_t iz = az.begin + k / (wx * wy);
    const Point location{grid.origin.x + static_cast<double>(ix) * grid.spacing_x,
                         grid.origin.y + static_cast<double>(iy) * grid.spacing_y,
                         grid.origin.z + static_cast<double>(iz) * grid.spacing_z};
    const KrigingEstimate e = detail::KrigingNode::krige(model, data.search(), data.values(),
                                                         location, options, workspace);
    estimate[static_cast<std::size_t>(k)] = e.estimate;
    variance[static_cast<std::size_t>(k)] = e.variance;
    return e.status;
  });
}

KrigingSummary krige_grid(const Model& model, const NeighbourSearch& search,
                          std::span<const double> values, const Grid& grid,
                          const KrigingOptions& options, std::span<double> estimate,
                          std::span<double> variance, int threads) {
  return krige_grid(model, search, values, grid, GridWindow{}, options, estimate, variance, threads);
}

namespace {

// The shared body of both forms of krige_points; rows.width 0 writes no rows.
KrigingSummary krige_points_into(const Model& model, const NeighbourSearch& search,
                                 std::span<const double> values, std::span<const Point> locations,
                                 const KrigingOptions& options, std::span<double> estimate,
                                 std::span<double> variance, const KrigingWeightRows& rows,
                                 int threads) {
  const char* const function = "krige_points";
  check_common(function, search, values, options);
  for (std::size_t i = 0; i < locations.size(); ++i) {
    if (!finite(locations[i])) {
      refuse(function, "locations[" + std::to_string(i) + "] = " + text_of(locations[i]) +
                           " is not finite");
    }
  }
  const auto count = static_cast<std::int64_t>(locations.size());
  check_output(function, "estimate", estimate.size(), count, "locations");
  check_output(function, "variance", variance.size(), count, "locations");
  if (rows.width < 0) {
    refuse(function, "rows.width = " + std::to_string(rows.width) + " is below 0");
  }
  if (rows.width != 0 && count > std::numeric_limits<std::int64_t>::max() / rows.width) {
    refuse(function, "rows.width = " + std::to_string(rows.width) + " with " +
                         std::to_string(count) + " locations needs more entries than a 64-bit count holds");
  }
  const std::int64_t cells = count * rows.width;
  check_output(function, "rows.neighbours", rows.neighbours.size(), cells,
               "locations times rows.width");
  check_output(function, "rows.weights", rows.weights.size(), cells, "locations times rows.width");
  check_threads(function, threads);
  if (count == 0) return KrigingSummary{};

  const KrigingData data(search, values, options);
  const std::int64_t most = std::min(options.max_data, data.search().size());
  const bool ordinary = options.kind == KrigingKind::ordinary;
  const auto width = static_cast<std::size_t>(rows.width);
  return for_each_node(count, threads, most, ordinary, [&](std::int64_t k,
                                                           KrigingWorkspace& workspace) {
    const auto i = static_cast<std::size_t>(k);
    const KrigingEstimate e = detail::KrigingNode::krige(model, data.search(), data.values(),
                                                         locations[i], options, workspace);
    estimate[i] = e.estimate;
    variance[i] = e.variance;
    if (width != 0) {
      const std::span<const std::int64_t> found = workspace.neighbours();
      const std::span<const double> weights = workspace.weights();
      const bool estimated = e.status == KrigingStatus::estimated;
      std::int64_t* const neighbour_row = rows.neighbours.data() + i * width;
      double* const weight_row = rows.weights.data() + i * width;
      for (std::size_t j = 0; j < width; ++j) {
        neighbour_row[j] = j < found.size() ? found[j] : -1;
        weight_row[j] = !estimated ? std::numeric_limits<double>::quiet_NaN()
                                   : (j < weights.size() ? weights[j] : 0.0);
      }
    }
    return e.status;
  });
}

}  // namespace

KrigingSummary krige_points(const Model& model, const NeighbourSearch& search,
                            std::span<const double> values, std::span<const Point> locations,
                            const KrigingOptions& options, std::span<double> estimate,
                            std::span<double> variance, int threads) {
  return krige_points_into(model, search, values, locations, options, estimate, variance,
                           KrigingWeightRows{}, threads);
}

KrigingSummary krige_points(const Model& model, const NeighbourSearch& search,
                            std::span<const double> values, std::span<const Point> locations,
                            const KrigingOptions& options, std::span<double> estimate,
                            std::span<double> variance, const KrigingWeightRows& rows,
                            int threads) {
  return krige_points_into(model, search, values, locations, options, estimate, variance, rows,
                           threads);
}

}  // namespace subs
