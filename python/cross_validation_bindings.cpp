// subs.cross_validate and its result, subs.CrossValidation, with the interpreter lock released
// while C++ works.
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/cross_validation.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/objects.h"

namespace subs_python {
namespace {

// Turns Python arguments into a cross-validation run and its outcome into a result object of numpy
// arrays and a summary. Arguments are checked and converted while the interpreter lock is held,
// the lock is dropped around the library call alone, and it is held again when warnings are issued
// and arrays are built. The seed and summary helpers sit outside the unnamed namespace because the
// bindings of choose_model use them too. summary_of and summary_from are inverses over the same
// eleven keys, which is what lets a pickled summary be rebuilt.
struct PyCrossValidation {
  // The property getters hand out references to these arrays, not copies, so each read of one
  // property gives Python the same array object.
  py::array_t<double> values, estimate, variance, error, standardised_error;
  py::array_t<std::int64_t> fold;
  subs::CrossValidationSummary summary;
  // Set from folds == 0 when the result is built; __repr__ picks its wording by it.
  bool leave_one_out = true;
};

// Copies into a new numpy array that owns its buffer, since the vector dies with the library's
// result. It creates a Python object, so the interpreter lock must be held. An empty vector gives
// an array of length 0.
template <typename T>
py::array_t<T> to_array(const std::vector<T>& v) {
  py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

PyCrossValidation cross_validate(Instance<subs::Model> model_argument,
                                 Instance<subs::NeighbourSearch> search_argument,
                                 ArrayLike values, Whole folds_argument, Whole seed_argument,
                                 Text kind, Real mean, Whole min_data, Whole max_data,
                                 Whole threads_argument, Text duplicates) {
  const subs::Model& model = model_argument.get("model");
  const subs::NeighbourSearch& search = search_argument.get("search");
  // The search is resolved first because its size is the length required of values. v also has to
  // outlive the library call, which reads its buffer through a span.
  const Array<double> v = as_vector<double>(values.object, "values", search.size());
  subs::CrossValidationSettings settings;
  settings.folds = as_index(folds_argument.object, "folds");
  settings.seed = seed_from(seed_argument);
  const subs::KrigingOptions options = options_from(kind, mean, min_data, max_data, duplicates);
  const int threads = threads_from(threads_argument);
  subs::CrossValidation cv;
  {
    // Until the closing brace other Python threads may run, so nothing here may create or touch a
    // Python object. If the library throws, the destructor of release takes the lock back before
    // pybind11 turns the exception into a Python error.
    py::gil_scoped_release release;
    cv = subs::cross_validate(model, search,
                              std::span<const double>(v.data(), static_cast<std::size_t>(v.size())),
                              options, settings, threads);
  }
  // Comes after the block because issuing a Python warning needs the interpreter lock.
  warn_unestimated("cross_validate", cv.summary.kriging, "data");
  // Aggregate initialisation goes by position and must follow the order of the struct's members.
  // Five of the arrays share one type, so swapping two would still compile and mislabel the
  // results.
  return PyCrossValidation{to_array(cv.values),   to_array(cv.estimate),
                           to_array(cv.variance), to_array(cv.error),
                           to_array(cv.standardised_error), to_array(cv.fold),
                           cv.summary,            settings.folds == 0};
}

}  // namespace

std::uint64_t seed_from(const Whole& seed) {
  const py::handle o = seed.object;
  // bool is a subclass of int and would pass PyIndex_Check, so it is tested first: seed=True is
  // refused, not read as 1.
  if (py::isinstance<py::bool_>(o) || !PyIndex_Check(o.ptr())) {
    refuse_type("seed", "expected a whole number, got " + describe(o));
  }
  // PyNumber_Index returns a new reference, which steal takes over without another increment. Null
  // means that __index__ raised, and that error goes on unchanged.
  const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(o.ptr()));
  if (!number) throw py::error_already_set();
  const unsigned long long value = PyLong_AsUnsignedLongLong(number.ptr());
  // The value returned on failure is also the valid seed 2**64 - 1, so the error indicator has to
  // tell them apart. Both -1 and 2**64 set it. It is cleared before py::str calls into Python
  // again and the error naming seed is raised.
  if (PyErr_Occurred()) {
    PyErr_Clear();
    refuse("seed", "expected a whole number from 0 to 2**64 - 1, got " +
                       py::str(number).cast<std::string>());
  }
  return static_cast<std::uint64_t>(value);
}

// Puts the nested kriging counts on one level with the error statistics. The keys are shared with
// summary_from and stored in pickled ModelChoice objects, so renaming one here alone breaks
// unpickling.
py::dict summary_of(const subs::CrossValidationSummary& s) {
  py::dict d;
  d["data"] = s.data;
  d["estimated"] = s.kriging.estimated;
  d["too_few_data"] = s.kriging.too_few_data;
  d["singular"] = s.kriging.singular;
  d["unusable"] = s.kriging.unusable;
  d["mean_error"] = s.mean_error;
  d["root_mean_squared_error"] = s.root_mean_squared_error;
  d["correlation"] = s.correlation;
  d["standardised"] = s.standardised;
  d["mean_standardised_squared_error"] = s.mean_standardised_squared_error;
  d["median_standardised_squared_error"] = s.median_standardised_squared_error;
  return d;
}

// Every key written by summary_of must be present; extra keys are ignored, and a value of the
// wrong type makes its cast throw.
subs::CrossValidationSummary summary_from(const py::dict& d) {
  const auto entry = [&](const char* key) {
    // Tested before the lookup so that a missing entry is reported by name and not as a bare
    // KeyError.
    if (!d.contains(key)) refuse("summary", std::string("no entry '") + key + "'");
    return d[key];
  };
  subs::CrossValidationSummary s;
  s.data = entry("data").cast<std::int64_t>();
  s.kriging.estimated = entry("estimated").cast<std::int64_t>();
  s.kriging.too_few_data = entry("too_few_data").cast<std::int64_t>();
  s.kriging.singular = entry("singular").cast<std::int64_t>();
  s.kriging.unusable = entry("unusable").cast<std::int64_t>();
  s.mean_error = entry("mean_error").cast<double>();
  s.root_mean_squared_error = entry("root_mean_squared_error").cast<double>();
  s.correlation = entry("correlation").cast<double>();
  s.standardised = entry("standardised").cast<std::int64_t>();
  s.mean_standardised_squared_error = entry("mean_standardised_squared_error").cast<double>();
  s.median_standardised_squared_error = entry("median_standardised_squared_error").cast<double>();
  return s;
}

// The class is registered before the function so that pybind11 can write its Python name in the
// function's generated signature.
void bind_cross_validation(py::module_& m) {
  using Result = Self<PyCrossValidation>;
  py::class_<PyCrossValidation> result(m, "CrossValidation", R"doc(
The result of subs.cross_validate: one entry per datum validated in each array (the data in the
search's order, or the merged data with duplicates="merge"), and the summaries.
)doc");
  result.def_property_readonly("values", [](Result r) { return r->values; },
                               "The data's values (the merged means where merged).")
      .def_property_readonly("estimate", [](Result r) { return r->estimate; },
                             "Each datum kriged without itself (or its fold); NaN if unestimated.")
      .def_property_readonly("variance", [](Result r) { return r->variance; },
                             "The kriging variance of each estimate.")
      .def_property_readonly("error", [](Result r) { return r->error; }, "estimate - values.")
      .def_property_readonly("standardised_error", [](Result r) { return r->standardised_error; },
                             "error / sqrt(variance); NaN where the variance is not above 0.")
      .def_property_readonly("fold", [](Result r) { return r->fold; },
                             "The fold of each datum (int64); for leave-one-out its own index.")
      .def_property_readonly("summary", [](Result r) { return summary_of(r->summary); }, R"doc(
A dict: data (validated), estimated, too_few_data, singular, unusable (the data by status);
over the data estimated mean_error, root_mean_squared_error and correlation (Pearson's, of the
estimates with the values); over the standardised of them with a variance above 0
mean_standardised_squared_error and median_standardised_squared_error (of error**2 / variance).
A summary of no data is NaN.)doc")
      .def("__repr__", [](Result r) {
        return "CrossValidation(" + std::string(r->leave_one_out ? "leave-one-out" : "k-fold") +
               ", data=" + std::to_string(r->summary.data) +
               ", estimated=" + std::to_string(r->summary.kriging.estimated) +
               ", root_mean_squared_error=" + text_of(r->summary.root_mean_squared_error) + ")";
      });
  refuse_pickling(result);

  // pybind11 pairs these names with the C++ parameters by position, so both lists must keep one
  // order. The defaults of the kriging and fold options equal those of choose_model.
  m.def("cross_validate", &cross_validate, py::arg("model"), py::arg("search"), py::arg("values"),
        py::kw_only(), py::arg("folds") = 0, py::arg("seed") = 0, py::arg("kind") = "ordinary",
        py::arg("mean") = 0.0, py::arg("min_data") = 1, py::arg("max_data") = 16,
        py::arg("threads") = 0, py::arg("duplicates") = "refuse", R"doc(
Cross-validation of kriging: every datum estimated from the others.

Arguments:
  model      a subs.Model.
  search     a subs.NeighbourSearch over the data: its ellipsoid and octant limit are used.
  values     the data values, one per datum of the search, in its order.
  folds      0 (the default): leave-one-out, each datum kriged from all the others; k from 2 to
             the number of data: k-fold, the data split into k folds of sizes differing by at most
             one, and each fold kriged from the other folds.
  seed       the folds' seed, 0 to 2**64 - 1 (a SplitMix64 stream shuffling the assignment;
             docs/conventions.md). The same seed gives the same folds everywhere.
  kind, mean, min_data, max_data, threads, duplicates
             as for krige_points. With duplicates="merge" each location is validated once, as
             one datum with the mean of its values.

Each datum's estimate and variance are, bit for bit, what krige_points gives at its location from
the data without it (or without its fold), with a search of the same ellipsoid and octant limit:
the octant rule and max_data apply to the data that remain. The results are the same bits for any
number of threads.

Returns a subs.CrossValidation. Data left unestimated are NaN and a RuntimeWarning says how many
and why. Raises TypeError naming the argument for an argument of the wrong type and ValueError
naming it for a bad value (values that are not finite, data at one location without
duplicates="merge", fewer than two data, folds of 1 or beyond the data). The interpreter lock is
released while C++ works.
)doc");
}

}  // namespace subs_python
