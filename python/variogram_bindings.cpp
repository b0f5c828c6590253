// subs.experimental_variogram and subs.experimental_variogram_grid, with the interpreter lock
// released while C++ works.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/variogram.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/experimental_variogram.h"
#include "python/objects.h"

namespace subs_python {
namespace {

// Serves the two Python functions for experimental variograms, one for scattered data and one for
// values on a grid. Each turns its Python arguments into the library's types, refusing a bad one
// under its name, then lets go of the interpreter lock for the computation and takes it back to
// copy the result into NumPy arrays. Everything that touches a Python object therefore comes
// before or after the unlocked block. bind_variogram registers the result's class and both
// functions with the module.
struct MeasureName {
  const char* name;
  subs::VariogramMeasure measure;
};
// The only place that ties a Python name to a measure; measure_of searches it and also builds its
// error message from it, so a new entry shows up in both.
constexpr MeasureName measure_names[] = {
    {"semivariogram", subs::VariogramMeasure::semivariogram},
    {"robust", subs::VariogramMeasure::robust},
    {"covariance", subs::VariogramMeasure::covariance},
    {"correlogram", subs::VariogramMeasure::correlogram},
    {"cross_semivariogram", subs::VariogramMeasure::cross_semivariogram},
};

// Collects the names it has passed while it searches, so the list is complete exactly when none
// matched. The end has no return because refuse does not come back.
subs::VariogramMeasure measure_of(const std::string& name) {
  std::string known;
  for (const MeasureName& m : measure_names) {
    if (name == m.name) return m.measure;
    // The first name gets an opening quote alone, later ones a comma before it: 'semivariogram',
    // 'robust' and so on.
    known += std::string(known.empty() ? "'" : ", '") + m.name + "'";
  }
  refuse("measure", "expected one of " + known + ", got '" + name + "'");
}

// The order is a contract: position f here is field[f] in direction_of, the f-th number of a
// tuple, and the index from which the struct's members are filled.
constexpr const char* direction_fields[] = {"azimuth",           "dip",
                                            "azimuth_tolerance", "dip_tolerance",
                                            "horizontal_bandwidth", "vertical_bandwidth"};

// Takes a Python float, an int or another object that passes Python's number check, such as a
// NumPy scalar, and gives it as a double. NaN and infinity pass, so a caller that needs a finite
// value tests for it, as bins_of does.
double number_of(py::handle item, const std::string& name) {
  // bool comes first because Python's bool is a subclass of int: True would pass PyLong_Check and
  // be read as 1.
  if (py::isinstance<py::bool_>(item) || !(PyFloat_Check(item.ptr()) || PyLong_Check(item.ptr()) ||
                                           PyNumber_Check(item.ptr()))) {
    refuse(name.c_str(), "expected a number, got " + describe(item));
  }
  return py::float_(py::reinterpret_borrow<py::object>(item)).cast<double>();
}

// One direction from a dict of the fields or a tuple of them in order; missing ones take the
// defaults of subs::VariogramDirection (omnidirectional, no bandwidth).
subs::VariogramDirection direction_of(py::handle item, std::size_t index) {
  // Prefix of the error messages, so that a fault in the third direction is reported at
  // directions[2], or directions[2]['dip'] for a single field.
  const std::string at = "directions[" + std::to_string(index) + "]";
  // These have to equal the defaults of subs::VariogramDirection: an empty dict ends up with these
  // numbers, whereas None in directions_of takes the struct's own.
  double field[6] = {0.0, 0.0, 90.0, 90.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::infinity()};
  if (py::isinstance<py::dict>(item)) {
    const py::dict d = py::reinterpret_borrow<py::dict>(item);
    for (const auto& [key, v] : d) {
      // A key that is not a string is turned into its text, so the key 1 is refused as unknown key
      // '1' instead of failing in the conversion.
      const std::string k = py::str(key).cast<std::string>();
      bool known = false;
      for (int f = 0; f < 6; ++f) {
        if (k == direction_fields[f]) {
          field[f] = number_of(v, at + "['" + k + "']");
          known = true;
        }
      }
      // A misspelt key must not pass silently, since the field it was meant for would keep its
      // default and the variogram would cover other pairs than the caller asked for.
      if (!known) {
        refuse(at.c_str(), "unknown key '" + k + "'; the keys are azimuth, dip, azimuth_tolerance, "
                           "dip_tolerance, horizontal_bandwidth and vertical_bandwidth");
      }
    }
  } else if (py::isinstance<py::sequence>(item) && !py::isinstance<py::str>(item)) {
    // Strings are kept out of this branch because Python counts them as sequences too.
    const py::sequence s = py::reinterpret_borrow<py::sequence>(item);
    if (py::len(s) < 1 || py::len(s) > 6) {
      refuse(at.c_str(), "expected 1 to 6 numbers (azimuth, dip, azimuth_tolerance, "
                         "dip_tolerance, horizontal_bandwidth, vertical_bandwidth), got " +
                             std::to_string(py::len(s)));
    }
    // A shorter tuple fills a prefix: (45, 0, 22.5) sets azimuth, dip and azimuth_tolerance, and
    // leaves dip_tolerance at 90 and both bandwidths infinite.
    for (std::size_t f = 0; f < py::len(s); ++f) {
      field[f] = number_of(s[f], at + "[" + std::to_string(f) + "]");
    }
  } else {
    refuse(at.c_str(), "expected a dict or a tuple of numbers, got " + describe(item));
  }
  subs::VariogramDirection d;
  // The four angles are narrowed to float, while the bandwidths below stay double.
  d.azimuth = static_cast<float>(field[0]);
  d.dip = static_cast<float>(field[1]);
  d.azimuth_tolerance = static_cast<float>(field[2]);
  d.dip_tolerance = static_cast<float>(field[3]);
  d.horizontal_bandwidth = field[4];
  d.vertical_bandwidth = field[5];
  return d;
}

}  // namespace

// None: one omnidirectional direction; a dict, or a sequence that starts with a number: one
// direction; otherwise a sequence of directions.
std::vector<subs::VariogramDirection> directions_of(py::handle object) {
  // None skips direction_of and takes the struct's own defaults.
  if (object.is_none()) return {subs::VariogramDirection{}};
  if (py::isinstance<py::dict>(object)) return {direction_of(object, 0)};
  if (!py::isinstance<py::sequence>(object) || py::isinstance<py::str>(object)) {
    refuse("directions", "expected a dict, a tuple or a sequence of them, got " + describe(object));
  }
  const py::sequence s = py::reinterpret_borrow<py::sequence>(object);
  // Has to come before s[0], which would raise an IndexError that does not name the argument.
  if (py::len(s) == 0) refuse("directions", "expected at least one direction, got none");
  // The first entry alone decides how the whole is read: (0, 0, 22.5) is one direction, [(0, 0,
  // 22.5), (90, 0, 22.5)] is two. In a mixed list such as [(0, 0), 5] the loop below refuses the 5
  // as directions[1].
  const py::object first = s[0];
  if (!py::isinstance<py::dict>(first) && !py::isinstance<py::sequence>(first)) {
    return {direction_of(object, 0)};
  }
  std::vector<subs::VariogramDirection> result;
  for (std::size_t k = 0; k < py::len(s); ++k) result.push_back(direction_of(s[k], k));
  return result;
}

namespace {

// Chooses between the two ways to give bins: explicit edges, or nlag and lag with an optional
// tolerance. None means not given, which is why these arguments arrive as plain objects and are
// converted only here.
subs::LagBins bins_of(const py::object& nlag, const py::object& lag, const py::object& tolerance,
                      const py::object& edges) {
  if (!edges.is_none()) {
    // Even lag_tolerance alone clashes with edges, as it would otherwise be ignored without a
    // word.
    if (!nlag.is_none() || !lag.is_none() || !tolerance.is_none()) {
      refuse("edges", "give either edges or nlag, lag (and lag_tolerance), not both");
    }
    const Array<double> e = as_vector<double>(edges, "edges");
    return subs::LagBins::from_edges({e.data(), static_cast<std::size_t>(e.size())});
  }
  if (nlag.is_none() || lag.is_none()) {
    // Names the one that is missing, and nlag when both are. A call with none of the four
    // arguments ends here too.
    refuse(nlag.is_none() ? "nlag" : "lag", "expected nlag and lag, or edges");
  }
  const std::int64_t count = as_index(nlag, "nlag");
  if (count < 1) refuse("nlag", "expected 1 or more, got " + std::to_string(count));
  const double spacing = number_of(lag, "lag");
  // Zero is refused along with negative spacings, since it would put every bin's centre at 0.
  if (!std::isfinite(spacing) || !(spacing > 0.0)) {
    refuse("lag", "expected a positive finite number, got " + py::repr(lag).cast<std::string>());
  }
  // A negative tolerance tells LagBins::regular to take half the lag. It cannot come from the
  // caller, whose negative numbers are refused below, while 0 is let through. With nlag 3 and lag
  // 5 the half lag is 2.5, and the bins reach from 0 to 2.5, 2.5 to 7.5 and 7.5 to 12.5.
  double t = -1.0;
  if (!tolerance.is_none()) {
    t = number_of(tolerance, "lag_tolerance");
    if (!std::isfinite(t) || t < 0.0) {
      refuse("lag_tolerance", "expected a finite number, 0 or more, or None for half the lag, got " +
                                  py::repr(tolerance).cast<std::string>());
    }
  }
  return subs::LagBins::regular(count, spacing, t);
}

// Copies the library's flat vectors into arrays shaped (directions, lags). The arrays are
// row-major, so entry [d, l] is element d * lags + l: with 10 lags, [1, 3] is element 13. It
// creates Python objects and so must be called with the interpreter lock held.
PyExperimentalVariogram to_python(const subs::ExperimentalVariogram& e, const std::string& measure) {
  const std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(e.directions),
                                       static_cast<py::ssize_t>(e.lags)};
  // Generic over the vector so that each array keeps its element type, the integer pair counts
  // among the floating-point columns. The vector must hold exactly directions * lags elements, as
  // std::copy does not check the room in the array.
  const auto copy = [&](const auto& v) {
    using T = typename std::decay_t<decltype(v)>::value_type;
    py::array_t<T> a(shape);
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
  };
  // The values are matched by position, so this order has to follow that of
  // PyExperimentalVariogram.
  return {measure, copy(e.pairs), copy(e.distance), copy(e.value), copy(e.tail_mean),
          copy(e.head_mean)};
}

// The second variable: None, or as many numbers as the first.
Array<double> second_of(const py::object& second, std::int64_t count) {
  // An empty array stands for no second variable; the library then gets an empty span.
  if (second.is_none()) return Array<double>(0);
  return as_vector<double>(second, "second_values", count);
}

// Computes the variogram of scattered data. The coordinates come first because their number of
// rows n sets the length that values and second_values must have.
PyExperimentalVariogram variogram(ArrayLike xyz, ArrayLike values, py::object directions,
                                  py::object nlag, py::object lag, py::object lag_tolerance,
                                  py::object edges, const std::string& measure,
                                  py::object second_values, int threads) {
  const Array<double> points = as_array<double>(xyz.object, "xyz");
  // The number of dimensions is tested before shape(1), which a one-dimensional array does not
  // have.
  if (points.ndim() < 1 || points.ndim() > 2 || (points.ndim() == 2 && (points.shape(1) < 1 || points.shape(1) > 3))) {
    refuse("xyz", "expected an array of shape (n,), (n, 1), (n, 2) or (n, 3)");
  }
  const py::ssize_t n = points.shape(0);
  // An array shaped (n,) is read as a single column, exactly like (n, 1).
  const py::ssize_t columns = points.ndim() == 1 ? 1 : points.shape(1);
  // The library takes one vector per axis. Those without a column stay empty, which is how it
  // learns that the coordinate is missing; for (n, 2) data axis[2] has size 0.
  std::vector<double> axis[3];
  for (py::ssize_t c = 0; c < columns; ++c) axis[c].resize(static_cast<std::size_t>(n));
  const double* p = points.data();
  for (py::ssize_t i = 0; i < n; ++i) {
    for (py::ssize_t c = 0; c < columns; ++c) {
      // Relies on as_array giving a contiguous row-major array: in an (n, 3) array row 2, column 1
      // is element 7.
      const double v = p[i * columns + c];
      if (!std::isfinite(v)) {
        // Names the cell as the caller would index it: xyz[4, 1] for a two-dimensional array,
        // xyz[4] for a one-dimensional one.
        refuse("xyz", "xyz[" + std::to_string(i) + (points.ndim() == 2 ? ", " + std::to_string(c) : "") +
                          "] = " + py::repr(py::float_(v)).cast<std::string>() + " is not finite");
      }
      axis[c][static_cast<std::size_t>(i)] = v;
    }
  }
  const Array<double> v = as_vector<double>(values.object, "values", n);
  const subs::VariogramMeasure m = measure_of(measure);
  const Array<double> w = second_of(second_values, n);
  const std::vector<subs::VariogramDirection> dirs = directions_of(directions);
  const subs::LagBins bins = bins_of(nlag, lag, lag_tolerance, edges);
  subs::ExperimentalVariogram e;
  {
    // No Python object may be created, changed or released in this block. The spans point into v
    // and w, which live until the function returns. The lock comes back at the closing brace, also
    // when the library throws, so that the error can be turned into a Python exception.
    py::gil_scoped_release release;
    e = subs::experimental_variogram(axis[0], axis[1], axis[2],
                                     {v.data(), static_cast<std::size_t>(v.size())}, dirs, bins, m,
                                     {w.data(), static_cast<std::size_t>(w.size())}, threads);
  }
  return to_python(e, measure);
}

// x fastest in memory, as krige_grid returns its grids.
using GridValues = py::array_t<double, py::array::f_style | py::array::forcecast>;

// The library names a node by its index in memory; a Python caller knows it as [ix, iy, iz].
void check_no_infinity(const GridValues& a, const char* name) {
  // Walks the values in memory order, which for GridValues has the first index fastest. An empty
  // array, as for an absent second variable, passes.
  const double* data = a.data();
  for (py::ssize_t k = 0; k < a.size(); ++k) {
    if (!std::isinf(data[k])) continue;
    std::string at;
    // Peels the indices off the memory position, fastest axis first. For shape (4, 3, 2) and k =
    // 17: 17 % 4 = 1 leaves 4, 4 % 3 = 1 leaves 1, 1 % 2 = 1, hence [1, 1, 1], and indeed 1 + 4 *
    // 1 + 12 * 1 = 17.
    py::ssize_t rest = k;
    for (py::ssize_t d = 0; d < a.ndim(); ++d) {
      at += (d > 0 ? ", " : "") + std::to_string(rest % a.shape(d));
      rest /= a.shape(d);
    }
    refuse(name, std::string(name) + "[" + at + "] = " + (data[k] > 0 ? "inf" : "-inf") +
                     " is infinite (NaN marks a node without a value)");
  }
}

// Computes the variogram of gridded values along whole-node steps. The number of dimensions of
// values sets how many entries spacing and each step must have; the axes beyond it take no part.
PyExperimentalVariogram variogram_grid(ArrayLike values, ArrayLike spacing, py::object steps,
                                       std::int64_t nlag, const std::string& measure,
                                       py::object second_values, int threads) {
  // This first conversion reports errors under the argument's name and supplies the shape; the
  // values handed to the library come from the second one below.
  const Array<double> checked = as_array<double>(values.object, "values");
  const auto dims = static_cast<std::size_t>(checked.ndim());
  if (dims < 1 || dims > 3) {
    refuse("values", "expected an array shaped (nx,), (nx, ny) or (nx, ny, nz), got " +
                         std::to_string(dims) + " dimensions");
  }
  // Lays the values out with x fastest, the order of the library's grids. ensure gives an empty
  // handle instead of throwing when it fails, so it comes after as_array has converted the same
  // object.
  const GridValues grid_values = GridValues::ensure(values.object);
  const std::vector<double> s = as_numbers(spacing.object, "spacing", dims, dims);
  subs::Grid grid;
  // Pointers to the members let one loop fill as many axes as values has. For an (nx, ny) array
  // the z members keep the defaults of subs::Grid.
  std::int64_t* counts[3] = {&grid.nx, &grid.ny, &grid.nz};
  double* spacings[3] = {&grid.spacing_x, &grid.spacing_y, &grid.spacing_z};
  for (std::size_t d = 0; d < dims; ++d) {
    *counts[d] = static_cast<std::int64_t>(grid_values.shape(static_cast<py::ssize_t>(d)));
    *spacings[d] = s[d];
    if (!std::isfinite(s[d]) || !(s[d] > 0.0)) {
      refuse("spacing", "expected positive finite numbers, got " + py::repr(spacing.object).cast<std::string>());
    }
  }
  // One axis of length 0 is enough to make the size 0, so this covers shapes such as (5, 0) as
  // well.
  if (grid_values.size() == 0) refuse("values", "expected at least one node, got an empty array");
  std::vector<subs::GridStep> grid_steps;
  if (steps.is_none()) {
    // Builds the unit steps, one per axis that values has: (1, 0, 0) and (0, 1, 0) for a
    // two-dimensional array.
    for (std::size_t d = 0; d < dims; ++d) {
      subs::GridStep g{0, 0, 0};
      std::int64_t* c[3] = {&g.x, &g.y, &g.z};
      *c[d] = 1;
      grid_steps.push_back(g);
    }
  } else {
    // The type is tested before py::len, which raises an unnamed TypeError for an object without a
    // length.
    if (!py::isinstance<py::sequence>(steps) || py::len(steps) == 0) {
      refuse("steps", "expected a sequence of node steps, one entry per axis each, got " + describe(steps));
    }
    const py::sequence seq = py::reinterpret_borrow<py::sequence>(steps);
    for (std::size_t k = 0; k < py::len(seq); ++k) {
      const std::string at = "steps[" + std::to_string(k) + "]";
      const py::object step = seq[k];
      // A step is a sequence even in one dimension, so steps for an (nx,) array are written [(1,),
      // (2,)].
      if (!py::isinstance<py::sequence>(step) || py::len(step) != dims) {
        refuse(at.c_str(), "expected " + std::to_string(dims) + " whole numbers, one per axis of values");
      }
      // Starts at zero so that the axes values does not have add nothing to the step.
      subs::GridStep g{0, 0, 0};
      std::int64_t* c[3] = {&g.x, &g.y, &g.z};
      for (std::size_t d = 0; d < dims; ++d) *c[d] = as_index(step[py::int_(d)], at.c_str());
      grid_steps.push_back(g);
    }
  }
  const subs::VariogramMeasure m = measure_of(measure);
  GridValues second(0);
  if (!second_values.is_none()) {
    const Array<double> w = as_array<double>(second_values, "second_values");
    bool same = w.ndim() == checked.ndim();
    // Compares axis by axis, as equal sizes would not do: (2, 3) and (3, 2) both hold 6 values but
    // put different nodes at the same position. The loop stops at the first difference.
    for (py::ssize_t d = 0; same && d < w.ndim(); ++d) same = w.shape(d) == checked.shape(d);
    if (!same) refuse("second_values", "expected the shape of values");
    // The same layout as grid_values, so that one memory index means the same node in both arrays.
    second = GridValues::ensure(second_values);
  }
  check_no_infinity(grid_values, "values");
  check_no_infinity(second, "second_values");
  subs::ExperimentalVariogram e;
  {
    // The rule of the scattered version holds here too: only plain C++ data inside, with
    // grid_values and second keeping the memory behind the spans alive.
    py::gil_scoped_release release;
    e = subs::experimental_variogram_grid(
        grid, {grid_values.data(), static_cast<std::size_t>(grid_values.size())}, grid_steps, nlag,
        m, {second.data(), static_cast<std::size_t>(second.size())}, threads);
  }
  return to_python(e, measure);
}

}  // namespace

void bind_variogram(py::module_& m) {
  using Result = Self<PyExperimentalVariogram>;
  // Registered before the functions that return it: pybind11 needs the type to convert their
  // results, and with it known their signatures show its Python name.
  py::class_<PyExperimentalVariogram> result(m, "ExperimentalVariogram", R"doc(
An experimental variogram: for every direction d and lag l, entry [d, l] of each array.
)doc");
  // The getters hand out the stored arrays themselves, without copying their data.
  result.def_property_readonly("measure", [](Result e) { return e->measure; }, "The measure's name.")
      .def_property_readonly("pairs", [](Result e) { return e->pairs; }, "Number of pairs (int64).")
      .def_property_readonly("distance", [](Result e) { return e->distance; },
                             "Mean separation of the pairs; NaN without pairs.")
      .def_property_readonly("value", [](Result e) { return e->value; },
                             "The measure; NaN without pairs or where it is undefined.")
      .def_property_readonly("tail_mean", [](Result e) { return e->tail_mean; },
                             "Mean of the pairs' tail values (the first variable).")
      .def_property_readonly("head_mean", [](Result e) { return e->head_mean; },
                             "Mean of the pairs' head values (the first variable).")
      .def_property_readonly("shape",
                             [](Result e) {
                               // The pair counts stand for all five arrays, which to_python gives
                               // one common shape.
                               return py::make_tuple(e->pairs.shape(0), e->pairs.shape(1));
                             },
                             "(directions, lags).")
      .def("__repr__", [](Result e) {
        return "ExperimentalVariogram(measure='" + e->measure + "', directions=" +
               std::to_string(e->pairs.shape(0)) + ", lags=" + std::to_string(e->pairs.shape(1)) + ")";
      });
  refuse_pickling(result);

  // The py::arg entries are matched to the parameters of variogram by position, so both lists must
  // keep the same order. The None defaults let bins_of tell an argument left out from one given.
  m.def("experimental_variogram", &variogram, py::arg("xyz"), py::arg("values"), py::kw_only(),
        py::arg("directions") = py::none(), py::arg("nlag") = py::none(),
        py::arg("lag") = py::none(), py::arg("lag_tolerance") = py::none(),
        py::arg("edges") = py::none(), py::arg("measure") = "semivariogram",
        py::arg("second_values") = py::none(), py::arg("threads") = 0, R"doc(
The experimental variogram of scattered data along one or more directions.

Arguments:
  xyz            coordinates: rows (x, y, z) of an (n, 3) array, (n, 2) for 2-D data, (n,) or
                 (n, 1) for 1-D data (the missing coordinates are 0).
  values         the variable, one finite value per datum.
  directions     None for one omnidirectional direction, or a direction or a list of them. A
                 direction is a dict with any of the keys azimuth, dip, azimuth_tolerance,
                 dip_tolerance, horizontal_bandwidth, vertical_bandwidth, or a tuple of them in
                 that order (a prefix will do). Defaults: azimuth 0, dip 0, tolerances 90 (every
                 pair), bandwidths inf. Angles in degrees, azimuth clockwise from north (+y), dip
                 positive up. The tolerances are the largest angles off the direction's line in
                 plan and out of it; the bandwidths the largest distances off the line across it
                 in plan and in the vertical (docs/conventions.md has the exact rules).
  nlag, lag      nlag bins centred at 0, lag, 2 lag, ... (bin 0 starts at 0), each reaching
                 lag_tolerance either side.
  lag_tolerance  None for half the lag; a larger value makes bins overlap, and a pair then
                 counts in each of them.
  edges          instead of nlag and lag: the bin edges, increasing from 0 or more; bin l holds
                 edges[l] <= distance < edges[l + 1], the last edge included.
  measure        "semivariogram", "robust" (Cressie and Hawkins), "covariance", "correlogram"
                 or "cross_semivariogram" (with second_values, the second variable at the same
                 data).
  threads        number of threads; 0: every core. The results are the same bits for any number.

Returns a subs.ExperimentalVariogram with arrays pairs, distance, value, tail_mean and head_mean
shaped (directions, lags). A pair is counted once: its tail is the datum behind the other along
the direction. Only pairs within the last bin's upper edge are visited. Raises ValueError naming
the argument for a bad argument, a value that is not finite among them.

Example, an experimental variogram beside a model's curve:

  >>> e = subs.experimental_variogram(xyz, values, directions=[(0, 0, 22.5), (90, 0, 22.5)],
  ...                                 nlag=10, lag=5.0)
  >>> line = model.variogram_line(azimuth=0, dip=0, lag=5.0, nlag=10)
  >>> e.distance[0], e.value[0]              # the experimental points along north
  >>> line.distance, line.variogram          # the model's curve along the same direction
)doc");

  // nlag has no default though it follows an argument that has one; this works because everything
  // after kw_only is passed by name. spacing is required in the same way.
  m.def("experimental_variogram_grid", &variogram_grid, py::arg("values"), py::kw_only(),
        py::arg("spacing"), py::arg("steps") = py::none(), py::arg("nlag"),
        py::arg("measure") = "semivariogram", py::arg("second_values") = py::none(),
        py::arg("threads") = 0, R"doc(
The experimental variogram of values on a regular grid along node steps.

Arguments:
  values         an array shaped (nx, ny, nz), (nx, ny) or (nx,), indexed [ix, iy(, iz)] as
                 krige_grid returns its grids; NaN marks a node without a value.
  spacing        (dx, dy, dz), (dx, dy) or (dx,): the node spacing along each axis.
  steps          the directions as node steps, one whole number per axis each: lag l pairs node
                 i with node i + l * step. None: one step along each axis ((1, 0, 0), (0, 1, 0),
                 (0, 0, 1) in 3-D).
  nlag           lags 1 to nlag of each step; entry [d, l - 1] holds lag l.
  measure        as for experimental_variogram; "cross_semivariogram" with second_values, an
                 array of the shape of values (NaN in either variable drops the node).
  threads        number of threads; 0: every core. The results are the same bits for any number.

Returns a subs.ExperimentalVariogram shaped (steps, nlag); its distance is the lag's length.
The same nodes as scattered data along a thin direction give the same pairs and values.
)doc");
}

}  // namespace subs_python
