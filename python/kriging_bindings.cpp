// subs.krige_grid and subs.krige_points, with the interpreter lock released while C++ works.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/kriging.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/objects.h"

namespace subs_python {

// The options as given; their ranges are checked by the C++ interface, whose messages name them.
subs::KrigingOptions options_from(const Text& kind_argument, const Real& mean, const Whole& min_data,
                                  const Whole& max_data, const Text& duplicates_argument) {
  // Each string goes through two tests, first that it is a str at all, then that it is one of the
  // two accepted words, so a wrong type and a wrong word are reported differently. The match is
  // exact: "Ordinary" with a capital is refused. This reads Python objects, so it must run while
  // the interpreter lock is held.
  subs::KrigingOptions options;
  if (!py::isinstance<py::str>(kind_argument.object)) {
    refuse_type("kind", "expected 'ordinary' or 'simple', got " + describe(kind_argument.object));
  }
  const std::string kind = kind_argument.object.cast<std::string>();
  if (kind == "ordinary") {
    options.kind = subs::KrigingKind::ordinary;
  } else if (kind == "simple") {
    options.kind = subs::KrigingKind::simple;
  } else {
    refuse("kind", "expected 'ordinary' or 'simple', got '" + kind + "'");
  }
  // The mean is converted for ordinary kriging too, so a value as_real rejects fails the call
  // whichever kind was asked for.
  options.mean = as_real(mean.object, "mean");
  options.min_data = as_index(min_data.object, "min_data");
  options.max_data = as_index(max_data.object, "max_data");
  if (!py::isinstance<py::str>(duplicates_argument.object)) {
    refuse_type("duplicates",
                "expected 'refuse' or 'merge', got " + describe(duplicates_argument.object));
  }
  const std::string duplicates = duplicates_argument.object.cast<std::string>();
  if (duplicates == "refuse") {
    options.duplicates = subs::Duplicates::refuse;
  } else if (duplicates == "merge") {
    options.duplicates = subs::Duplicates::merge;
  } else {
    refuse("duplicates", "expected 'refuse' or 'merge', got '" + duplicates + "'");
  }
  return options;
}

// Nodes left NaN are never silent: a RuntimeWarning says how many and why. Raised with the
// interpreter lock held; a warning turned into an error by the caller's filters propagates.
void warn_unestimated(const char* function, const subs::KrigingSummary& summary,
                      const char* what) {
  if (summary.unestimated() == 0) return;
  // The total is rebuilt from the summary, so no node count has to be passed in: 90 estimated and
  // 10 not gives "10 of 100".
  const std::int64_t all = summary.estimated + summary.unestimated();
  std::string text = std::string(function) + ": " + std::to_string(summary.unestimated()) +
                     " of " + std::to_string(all) + " " + what + " left unestimated (NaN):";
  // The lambda holds separator by reference: the first reason written follows a space, and each
  // later one a comma. Counts of 3, 0 and 2 give "3 with fewer than min_data data, 2 with a system
  // too ill-conditioned ...", the zero leaving no trace.
  const char* separator = " ";
  const auto reason = [&](std::int64_t count, const char* why) {
    if (count == 0) return;
    text += separator + std::to_string(count) + " " + why;
    separator = ", ";
  };
  reason(summary.too_few_data, "with fewer than min_data data");
  reason(summary.singular, "with a singular system");
  reason(summary.unusable, "with a system too ill-conditioned for the 32-bit model (a small nugget avoids it)");
  // PyErr_WarnEx returns nonzero when the warning has become an exception. That Python error is
  // then pending, and error_already_set carries it out through the C++ frames. Stack level 1
  // attributes the warning to the Python line that made the call, as a C++ function has no Python
  // frame of its own.
  if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
}

// The C++ interface counts threads in an int; it refuses a count below 0 itself, but a count
// beyond an int would not reach it intact.
int threads_from(const Whole& threads) {
  // The bounds 0 and INT_MAX passed to as_index are what make the narrowing cast lossless.
  return static_cast<int>(as_index(threads.object, "threads", 0, INT_MAX,
                                   "a number of threads (0: every core)"));
}

namespace {

// Refuses a result of `count` doubles that numpy could not hold: its size in bytes, and the
// strides pybind11 works out, must fit in a signed size.
void check_result_size(std::int64_t count, const char* name, const std::string& what) {
  // Integer division rounds down, so most * sizeof(double) still fits. With a 64-bit ssize_t this
  // is (2^63 - 1) / 8 = 1152921504606846975 entries.
  constexpr std::int64_t most = std::numeric_limits<py::ssize_t>::max() /
                                static_cast<py::ssize_t>(sizeof(double));
  if (count > most) {
    // The message says "or more" because callers pass int64's largest value in place of a product
    // too large to form, so the count shown can be a lower bound.
    refuse(name, what + " gives arrays of " + std::to_string(count) + " entries or more, more than "
                    "an array of 64-bit floats can have (" + std::to_string(most) + ")");
  }
}

// One axis of a window: a pair (begin, end), end None for the grid's count, or a slice without a
// step. Negative positions are refused rather than counted from the end, as numpy would, because
// a tile planned with one grid size must not quietly shift on another.
std::pair<std::int64_t, std::int64_t> window_axis(py::handle item, std::int64_t count, const std::string& name) {
  py::object begin, end;
  // Both forms end as the same begin and end objects, either of which may still be None. With a
  // count of 10, slice(2, None) and (2, None) both become (2, 10), and slice(None) becomes (0,
  // 10).
  if (py::isinstance<py::slice>(item)) {
    const py::object step = item.attr("step");
    // An explicit step of 1 is let through, since it selects the same nodes as no step.
    if (!step.is_none() && as_index(step, name.c_str()) != 1) {
      refuse(name.c_str(), "a slice with a step is not a window");
    }
    begin = item.attr("start");
    end = item.attr("stop");
  } else if (py::isinstance<py::sequence>(item) && py::len(item) == 2) {
    begin = item[py::int_(0)];
    end = item[py::int_(1)];
  } else {
    // refuse has to leave by an exception here: begin and end are still null objects on this
    // branch, and the lines below would go on to read them.
    refuse(name.c_str(), "expected (begin, end) or a slice, got " + describe(item));
  }
  const std::int64_t b = begin.is_none() ? 0 : as_index(begin, name.c_str());
  const std::int64_t e = end.is_none() ? count : as_index(end, name.c_str());
  // Passing this test establishes 0 <= b <= e <= count, which grid_call relies on when it
  // subtracts the two ends. An empty window such as (3, 3) passes. With a count of 10, (8, 12) is
  // refused, not clipped to 10 as a Python slice would be.
  if (b < 0 || e < b || e > count) {
    refuse(name.c_str(), "expected 0 <= begin <= end <= " + std::to_string(count) + ", got (" +
                             std::to_string(b) + ", " + std::to_string(e) + ")");
  }
  return {b, e};
}

// The arguments of a grid call, checked and in the C++ interface's terms.
struct GridCall {
  // The grid and the window have three axes even for a 2-D call, where z is a single layer; shape
  // below keeps the two or three axes the caller gave, so the result arrays have as many
  // dimensions as the arguments.
  subs::Grid grid;
  subs::GridWindow window;
  std::vector<py::ssize_t> shape;  // of the window, one entry per axis of `shape`
  // The product of the entries of shape, hence 0 when any axis of the window is empty. Once
  // grid_call has returned, it is small enough for an array of doubles, and the callers size their
  // buffers with it.
  std::int64_t nodes = 0;
};

// Turns the four Python arguments into a grid, a window and a result shape. Counts are validated
// first, since both the default window and the bounds check on a given window depend on them. The
// size check comes last, on the window's nodes and not the grid's, so a tile of a grid too large
// for one array can still be computed.
GridCall grid_call(py::handle origin, py::handle spacing, py::handle shape, py::handle window) {
  const std::vector<double> o = as_numbers(origin, "origin", 2, 3);
  const std::vector<double> s = as_numbers(spacing, "spacing", 2, 3);
  const std::vector<double> n = as_numbers(shape, "shape", 2, 3);
  if (s.size() != o.size() || n.size() != o.size()) {
    refuse("shape", "origin, spacing and shape must have the same number of axes, 2 or 3");
  }
  GridCall call;
  // The third count stays 1 when shape has two entries, which makes a 2-D grid one layer of a 3-D
  // one.
  std::int64_t counts[3] = {1, 1, 1};
  for (std::size_t d = 0; d < n.size(); ++d) {
    // The range first: a count past 2^63, or NaN, has no int64 to be cast to.
    if (!(n[d] >= 1 && n[d] <= 9.0e15) || n[d] != std::floor(n[d])) {
      refuse("shape", "expected whole node counts of 1 or more");
    }
    // The cast is exact: whole numbers up to 9.0e15 lie below 2^53, where a double holds each
    // integer. NaN was caught above because the range test is negated: both comparisons are false
    // for it. A count such as 10.5 passes the range but differs from its floor.
    counts[d] = static_cast<std::int64_t>(n[d]);
  }
  // For two axes the layer is put at z = 0 with a spacing of 1, so that every field of the grid
  // has a definite value.
  call.grid.origin = {o[0], o[1], o.size() == 3 ? o[2] : 0.0};
  call.grid.spacing_x = s[0];
  call.grid.spacing_y = s[1];
  call.grid.spacing_z = s.size() == 3 ? s[2] : 1.0;
  call.grid.nx = counts[0];
  call.grid.ny = counts[1];
  call.grid.nz = counts[2];

  // Starts as the whole grid. A window replaces the entries of the axes it names, so for a 2-D
  // call the z entry remains (0, 1).
  std::pair<std::int64_t, std::int64_t> axes[3] = {{0, counts[0]}, {0, counts[1]}, {0, counts[2]}};
  if (!window.is_none()) {
    // The length must match shape exactly: a window of two pairs on a 3-D grid is refused instead
    // of being taken as the whole of z.
    if (!py::isinstance<py::sequence>(window) || py::len(window) != n.size()) {
      refuse("window", "expected one (begin, end) per axis of shape, " + std::to_string(n.size()) +
                           " of them");
    }
    static const char* axis_names[3] = {"window[0] (x)", "window[1] (y)", "window[2] (z)"};
    for (std::size_t d = 0; d < n.size(); ++d) {
      axes[d] = window_axis(window[py::int_(d)], counts[d], axis_names[d]);
    }
  }
  // The order is begin then end for x, then y, then z, each end exclusive.
  call.window = {axes[0].first, axes[0].second, axes[1].first,
                 axes[1].second, axes[2].first, axes[2].second};
  // The node count is formed only once it is known to fit: counts of up to 9e15 per axis can
  // multiply past any 64-bit integer.
  call.nodes = 1;
  for (std::size_t d = 0; d < n.size(); ++d) {
    const std::int64_t along = axes[d].second - axes[d].first;
    call.shape.push_back(static_cast<py::ssize_t>(along));
    // With integer division, along > max / nodes holds exactly when nodes * along would exceed
    // max. For two axes of 9e15, max / 9e15 is 1024, so the count is pinned at max. The nodes > 0
    // test avoids a division by zero after an empty axis. A pinned count still becomes 0 if a
    // later axis is empty, as max * 0 is 0, and stays pinned for a later axis of 1 or more.
    if (call.nodes > 0 && along > std::numeric_limits<std::int64_t>::max() / call.nodes) {
      call.nodes = std::numeric_limits<std::int64_t>::max();
    } else {
      call.nodes *= along;
    }
  }
  // The argument blamed is the one that set the size: window if given, otherwise shape. A pinned
  // count exceeds the limit too, so it is refused here and does not reach an allocation.
  check_result_size(call.nodes, window.is_none() ? "shape" : "window",
                    window.is_none() ? "the grid" : "the window");
  return call;
}

using GridArray = py::array_t<double, py::array::f_style>;

// What krige_grid and _time_krige_grid both check and convert before the C++ call.
struct GridArguments {
  // Owns a reference to the array that data() points into, so this struct must outlive the C++
  // call that reads the span.
  Array<double> values;
  GridCall call;
  subs::KrigingOptions options;

  std::span<const double> data() const {
    return {values.data(), static_cast<std::size_t>(values.size())};
  }
};

// Everything that touches the Python arguments happens here, before the callers release the
// interpreter lock. The checks run in the order values, grid and window, options, so a call with
// several bad arguments reports the first in that order.
GridArguments grid_arguments(const subs::NeighbourSearch& search, const ArrayLike& values,
                             const ArrayLike& origin, const ArrayLike& spacing,
                             const ArrayLike& shape, const WindowArgument& window,
                             const Text& kind, const Real& mean, const Whole& min_data,
                             const Whole& max_data, const Text& duplicates) {
  // search.size() is passed as the length to expect, because the values are matched to the
  // search's data by position.
  Array<double> v = as_vector<double>(values.object, "values", search.size());
  GridCall call = grid_call(origin.object, spacing.object, shape.object, window.object);
  // Braced initialisers are evaluated left to right, so options_from runs after v and call have
  // been moved from; it must not use either.
  return {std::move(v), std::move(call), options_from(kind, mean, min_data, max_data, duplicates)};
}

// Arguments are converted and the result arrays allocated with the interpreter lock held; the
// kriging then writes straight into the arrays' memory through spans, with no copy afterwards.
py::tuple krige_grid(Instance<subs::Model> model_argument, Instance<subs::NeighbourSearch> search_argument,
                     ArrayLike values, ArrayLike origin, ArrayLike spacing, ArrayLike shape,
                     WindowArgument window, Text kind, Real mean, Whole min_data, Whole max_data,
                     Whole threads_argument, Text duplicates) {
  const subs::Model& model = model_argument.get("model");
  const subs::NeighbourSearch& search = search_argument.get("search");
  const GridArguments a = grid_arguments(search, values, origin, spacing, shape, window, kind,
                                         mean, min_data, max_data, duplicates);
  const int threads = threads_from(threads_argument);
  // x fastest in memory, as the library stores nodes, so estimate[ix, iy, iz] is node (ix, iy, iz).
  GridArray estimate(a.call.shape), variance(a.call.shape);
  // The same count sizes both spans and equals the number of elements in each array, since nodes
  // is the product of the shape they were made with.
  const auto count = static_cast<std::size_t>(a.call.nodes);
  const std::span<double> e(estimate.mutable_data(), count), s(variance.mutable_data(), count);
  subs::KrigingSummary summary;
  {
    // The inner scope ends the release before warn_unestimated, which needs the lock. An exception
    // from the C++ call also passes through this destructor, so the lock is held again before
    // pybind11 translates it.
    py::gil_scoped_release release;
    summary = subs::krige_grid(model, search, a.data(), a.call.grid, a.call.window, a.options, e,
                               s, threads);
  }
  // If the caller's filters turn this warning into an error, the function leaves here and both
  // arrays are dropped, though the kriging has finished.
  warn_unestimated("krige_grid", summary, "nodes");
  return py::make_tuple(estimate, variance);
}

// What the same call costs from C++: the C++ call alone, with output vectors of its own, as a
// C++ caller would have them. Only for measuring what the binding adds.
double time_krige_grid(Instance<subs::Model> model_argument,
                       Instance<subs::NeighbourSearch> search_argument, ArrayLike values,
                       ArrayLike origin, ArrayLike spacing, ArrayLike shape, WindowArgument window,
                       Text kind, Real mean, Whole min_data, Whole max_data,
                       Whole threads_argument, Text duplicates) {
  const subs::Model& model = model_argument.get("model");
  const subs::NeighbourSearch& search = search_argument.get("search");
  const GridArguments a = grid_arguments(search, values, origin, spacing, shape, window, kind,
                                         mean, min_data, max_data, duplicates);
  const int threads = threads_from(threads_argument);
  // Declared after a, so it is destroyed before it: the lock is back when the Python array held in
  // a.values gives up its reference. The two vectors below go first, without the lock, which is
  // fine for plain C++ memory.
  py::gil_scoped_release release;
  // The clock starts after the arguments are converted and the lock is released, so neither is
  // counted. Allocating and zero-filling the two vectors is counted.
  const auto start = std::chrono::steady_clock::now();
  std::vector<double> estimate(static_cast<std::size_t>(a.call.nodes));
  std::vector<double> variance(static_cast<std::size_t>(a.call.nodes));
  // The summary is dropped, so unestimated nodes give no warning from this function.
  subs::krige_grid(model, search, a.data(), a.call.grid, a.call.window, a.options, estimate,
                   variance, threads);
  // The elapsed time is computed before the locals are destroyed, so freeing the vectors and
  // waiting to take the lock back are left out.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Has two paths after the common conversions: without weights it calls the shorter overload and
// returns two arrays, with them it also allocates a pair of n by width tables and returns four.
py::tuple krige_points(Instance<subs::Model> model_argument,
                       Instance<subs::NeighbourSearch> search_argument, ArrayLike values,
                       ArrayLike locations, Text kind, Real mean, Whole min_data, Whole max_data,
                       Whole threads_argument, Flag return_weights_argument, Text duplicates) {
  const subs::Model& model = model_argument.get("model");
  const subs::NeighbourSearch& search = search_argument.get("search");
  const Array<double> v = as_vector<double>(values.object, "values", search.size());
  const Points points = as_points(locations.object, "locations");
  const subs::KrigingOptions options = options_from(kind, mean, min_data, max_data, duplicates);
  const int threads = threads_from(threads_argument);
  const bool return_weights = as_flag(return_weights_argument.object, "return_weights");
  // Signed for pybind11's shapes, while the spans below take the unsigned size directly.
  const auto n = static_cast<py::ssize_t>(points.points.size());
  py::array_t<double> estimate(n), variance(n);
  const std::span<const double> data(v.data(), static_cast<std::size_t>(v.size()));
  const std::span<double> e(estimate.mutable_data(), points.points.size());
  const std::span<double> s(variance.mutable_data(), points.points.size());
  if (!return_weights) {
    subs::KrigingSummary summary;
    {
      py::gil_scoped_release release;
      summary = subs::krige_points(model, search, data, points.points, options, e, s, threads);
    }
    warn_unestimated("krige_points", summary, "locations");
    return py::make_tuple(estimate, variance);
  }

  // A location never has more neighbours than max_data, nor than there are data.
  const std::int64_t width = std::min(options.max_data, search.size());
  // Guards the division below against a width of 0; such tables have no entries, so there is no
  // size to check.
  if (width > 0) {
    // The product is formed only when it fits, the same pinning as in grid_call; int64's largest
    // stands in otherwise and is then refused.
    check_result_size(n > std::numeric_limits<std::int64_t>::max() / width
                          ? std::numeric_limits<std::int64_t>::max()
                          : n * width,
                      "max_data", "return_weights=True with this many locations and data");
  }
  // Unlike the grid results these are row-major, pybind11's default: the entries of location i are
  // contiguous and start at i * width, so a flat span and a width describe the whole table.
  py::array_t<std::int64_t> neighbours({n, static_cast<py::ssize_t>(width)});
  py::array_t<double> weights({n, static_cast<py::ssize_t>(width)});
  // For a positive width this product cannot overflow, as the check above has already bounded it.
  const auto cells = static_cast<std::size_t>(n * width);
  const subs::KrigingWeightRows rows{std::span<std::int64_t>(neighbours.mutable_data(), cells),
                                     std::span<double>(weights.mutable_data(), cells), width};
  subs::KrigingSummary summary;
  {
    py::gil_scoped_release release;
    summary = subs::krige_points(model, search, data, points.points, options, e, s, rows, threads);
  }
  warn_unestimated("krige_points", summary, "locations");
  return py::make_tuple(estimate, variance, neighbours, weights);
}

// Spliced into the docstrings of both krige_grid and krige_points, so its wording has to hold for
// both. The line breaks at its start and end matter: the text before it ends without one, and the
// text after it begins on a fresh line.
constexpr const char* options_doc = R"doc(
  kind      "ordinary" (weights summing to 1, the mean unknown) or "simple" (the mean known).
  mean      the mean of simple kriging; not used by ordinary kriging.
  min_data  a location with fewer data in the search ellipsoid is left unestimated (NaN).
  max_data  the nearest max_data of the data found are used.
  threads   number of threads; 0: every core. The results are the same bits for any number.
            At most 2147483647.
  duplicates
            "refuse" (the default): data at one location, which would leave every node near
            them NaN, raise ValueError naming the first pair; "merge": such data are kriged as
            one datum holding their mean (neighbours then index the merged data, in the order of
            first appearance).
)doc";

}  // namespace

// pybind11 matches py::arg entries to the C++ parameters by position, so each list must follow its
// function's signature; swapping two would bind values to the wrong parameter. The docstrings are
// temporary strings, which is enough because pybind11 copies the text during def.
void bind_kriging(py::module_& m) {
  m.def("krige_grid", &krige_grid, py::arg("model"), py::arg("search"), py::arg("values"),
        py::kw_only(), py::arg("origin"), py::arg("spacing"), py::arg("shape"),
        py::arg("window") = py::none(), py::arg("kind") = "ordinary", py::arg("mean") = 0.0,
        py::arg("min_data") = 1, py::arg("max_data") = 16, py::arg("threads") = 0,
        py::arg("duplicates") = "refuse",
        (std::string(R"doc(
Kriging of every node of a regular grid, or of a window of it.

Arguments:
  model     a subs.Model.
  search    a subs.NeighbourSearch over the data.
  values    the data values, one per datum of the search, in its order.
  origin    (x, y, z) of node (0, 0, 0), or (x, y) for a 2-D grid (z = 0).
  spacing   (dx, dy, dz), or (dx, dy): node (ix, iy, iz) lies at origin + (ix dx, iy dy, iz dz).
  shape     (nx, ny, nz), or (nx, ny): nodes along x (east), y (north) and z (up).
  window    None for the whole grid, or one (begin, end) pair or slice per axis: the nodes with
            begin <= index < end on each axis. Tiles of a grid kriged one by one, in processes or
            on other machines, give the same bits as the whole grid at once.)doc") +
         options_doc + R"doc(
Returns (estimate, variance), arrays of the window's shape (nx, ny[, nz]) indexed
[ix, iy(, iz)], x fastest in memory. Nodes without enough data, or with a singular kriging
system or one too ill-conditioned for the 32-bit model (a Gaussian structure without nugget),
are NaN in both, and a RuntimeWarning says how many and why. Values that are not finite, and an
empty search, raise ValueError. Raises TypeError naming the argument for an argument of the wrong type
and ValueError naming it for a bad value, among them a shape (or window) of more nodes than an
array can hold.

The interpreter lock is released while the nodes are kriged: other Python threads go on.
)doc")
            .c_str());

  // Here locations may be passed by position as well, since kw_only comes after it; the options
  // must be named. return_weights stands before duplicates, as in the C++ signature.
  m.def("krige_points", &krige_points, py::arg("model"), py::arg("search"), py::arg("values"),
        py::arg("locations"), py::kw_only(), py::arg("kind") = "ordinary", py::arg("mean") = 0.0,
        py::arg("min_data") = 1, py::arg("max_data") = 16, py::arg("threads") = 0,
        py::arg("return_weights") = false, py::arg("duplicates") = "refuse",
        (std::string(R"doc(
Kriging at arbitrary locations.

Arguments:
  model      a subs.Model.
  search     a subs.NeighbourSearch over the data.
  values     the data values, one per datum of the search, in its order.
  locations  rows (x, y, z) of an array of shape (n, 3), or (n, 2) with z = 0.)doc") +
         options_doc + R"doc(  return_weights
            True: also return each location's neighbours and kriging weights.

Returns (estimate, variance), arrays of n entries; NaN where a location has too few data, a
singular system or one too ill-conditioned for the 32-bit model, and then a RuntimeWarning says
how many and why. Values that are not finite, and an empty search, raise ValueError.

With return_weights=True it returns (estimate, variance, neighbours, weights), the first two the
same bits as without. neighbours (int64) and weights (float64) have shape (n, m) with
m = min(max_data, number of data): row i holds the data used at location i, nearest first, as
indices into the search's data, and the weight of each, so that estimate[i] is
sum(weights[i, j] * values[neighbours[i, j]]) (for simple kriging mean + the weighted sum of
values - mean); for ordinary kriging each row of weights sums to 1. A row with fewer neighbours
is padded with -1 in neighbours and 0 in weights. A location left unestimated has NaN across its
row of weights, and its row of neighbours holds the data that were found.

Raises TypeError naming the argument for an argument of the wrong type and ValueError naming it
for a bad value. The interpreter lock is released while C++ works.
)doc")
            .c_str());

  // Takes the same argument list and defaults as krige_grid, so one set of arguments can be given
  // to both and the times compared. Change the two registrations together.
  m.def("_time_krige_grid", &time_krige_grid, py::arg("model"), py::arg("search"),
        py::arg("values"), py::kw_only(), py::arg("origin"), py::arg("spacing"), py::arg("shape"),
        py::arg("window") = py::none(), py::arg("kind") = "ordinary", py::arg("mean") = 0.0,
        py::arg("min_data") = 1, py::arg("max_data") = 16, py::arg("threads") = 0,
        py::arg("duplicates") = "refuse",
        "Seconds of the C++ krige_grid call alone, with output vectors of its own; the arguments "
        "of krige_grid. For measuring what the Python call adds.");
}

}  // namespace subs_python
