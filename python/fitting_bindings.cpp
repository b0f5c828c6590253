// subs.fit_model and subs.FitResult: a nested model fitted to an experimental variogram, with the
// interpreter lock released while the solver works.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "api/fitting.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/experimental_variogram.h"
#include "python/objects.h"

namespace subs_python {
namespace {

// A structure's parameters as the keys of free= and bounds= name them, with their controls.
struct FieldControl {
  const char* name;
  subs::ParameterControl subs::StructureControl::*control;
};
constexpr FieldControl structure_fields[] = {
    {"contribution", &subs::StructureControl::contribution},
    {"range_major", &subs::StructureControl::range_major},
    {"range_minor", &subs::StructureControl::range_minor},
    {"range_vertical", &subs::StructureControl::range_vertical},
    {"azimuth", &subs::StructureControl::azimuth},
    {"dip", &subs::StructureControl::dip},
    {"rake", &subs::StructureControl::rake},
};

constexpr const char* key_help =
    "the keys are 'nugget' and 'structures[k].<field>' with k from 0 and <field> one of "
    "contribution, range_major, range_minor, range_vertical, azimuth, dip, rake";

// The control a key such as "structures[1].range_major" names in the spec.
subs::ParameterControl& control_of(const std::string& key, subs::FitSpec& spec,
                                   const std::string& argument) {
  const std::string at = argument + "['" + key + "']";
  if (key == "nugget") return spec.nugget;
  constexpr std::string_view opening = "structures[";
  const std::size_t close = key.find("].");
  if (key.rfind(opening, 0) == 0 && close != std::string::npos && close > opening.size()) {
    const std::string index = key.substr(opening.size(), close - opening.size());
    const std::string field = key.substr(close + 2);
    const bool digits = index.find_first_not_of("0123456789") == std::string::npos;
    for (const FieldControl& f : structure_fields) {
      if (!digits || field != f.name) continue;
      const std::size_t k = index.size() > 6 ? spec.structures.size() : std::stoul(index);
      if (k >= spec.structures.size()) {
        refuse(at.c_str(), "the starting model has " + std::to_string(spec.structures.size()) +
                               " structure" + (spec.structures.size() == 1 ? "" : "s") +
                               ", numbered from 0");
      }
      return spec.structures[k].*f.control;
    }
  }
  refuse(at.c_str(), std::string("not a parameter; ") + key_help);
}

std::string key_of(py::handle key, const char* argument) {
  if (!py::isinstance<py::str>(key)) {
    refuse_type(argument, "expected str keys such as 'nugget' or 'structures[0].range_major', "
                          "got a key of type " +
                              py::str(py::type::handle_of(key).attr("__name__")).cast<std::string>());
  }
  return key.cast<std::string>();
}

py::dict dict_of(py::handle object, const char* argument) {
  if (!py::isinstance<py::dict>(object)) {
    refuse_type(argument, "expected a dict keyed by parameter name, got " + describe(object));
  }
  return py::reinterpret_borrow<py::dict>(object);
}

// One bound: a number, or None for none on that side.
double bound_of(py::handle object, const std::string& at, double none) {
  if (object.is_none()) return none;
  const double value = as_real(object, at.c_str());
  if (std::isnan(value)) refuse(at.c_str(), "a bound is NaN");
  return value;
}

subs::FitWeighting weighting_of(py::handle object) {
  const std::string name = as_text(object, "weighting");
  try {
    return subs::fit_weighting(name);
  } catch (const std::invalid_argument&) {
    refuse("weighting", "expected 'none', 'pairs', 'pairs_over_distance_squared' or "
                        "'pairs_over_model_squared', got '" + name + "'");
  }
}

subs::FitSpec spec_of(const subs::Model& start, py::handle free, py::handle bounds,
                      py::handle weighting, py::handle max_iterations, py::handle spread_starts) {
  subs::FitSpec spec;
  spec.structures.resize(start.structures().size());
  spec.weighting = weighting_of(weighting);
  const std::int64_t iterations = as_index(max_iterations, "max_iterations");
  if (iterations < 1 || iterations > std::numeric_limits<int>::max()) {
    refuse("max_iterations", "expected 1 or more, got " + std::to_string(iterations));
  }
  spec.max_iterations = static_cast<int>(iterations);
  spec.spread_starts = as_flag(spread_starts, "spread_starts");
  if (!free.is_none()) {
    for (const auto& [key, value] : dict_of(free, "free")) {
      const std::string name = key_of(key, "free");
      const std::string at = "free['" + name + "']";
      control_of(name, spec, "free").free = as_flag(value, at.c_str());
    }
  }
  if (!bounds.is_none()) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const auto& [key, value] : dict_of(bounds, "bounds")) {
      const std::string name = key_of(key, "bounds");
      const std::string at = "bounds['" + name + "']";
      subs::ParameterControl& control = control_of(name, spec, "bounds");
      if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) ||
          py::len(value) != 2) {
        refuse_type(at.c_str(), "expected (lower, upper), None for no bound on a side, got " +
                                    describe(value));
      }
      const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
      const double lower = bound_of(pair[0], at, -infinity);
      const double upper = bound_of(pair[1], at, infinity);
      if (!(lower <= upper)) {
        refuse(at.c_str(), "the lower bound " + py::repr(pair[0]).cast<std::string>() +
                               " exceeds the upper one " + py::repr(pair[1]).cast<std::string>());
      }
      if (!control.free) {
        refuse(at.c_str(), "the parameter is fixed: free it with free={'" + name + "': True}");
      }
      control.lower = lower;
      control.upper = upper;
    }
  }
  return spec;
}

// The variogram's arrays as the C++ interface takes them.
subs::ExperimentalVariogram variogram_of(const PyExperimentalVariogram& v) {
  if (v.measure == "covariance" || v.measure == "correlogram") {
    refuse("variogram", "a " + v.measure + " is not fitted; compute the variogram with "
                        "measure='semivariogram' (or 'robust')");
  }
  subs::ExperimentalVariogram e;
  e.directions = v.pairs.shape(0);
  e.lags = v.pairs.shape(1);
  const auto copy = [](const auto& array, auto& out) {
    const auto view = array.template unchecked<2>();
    for (py::ssize_t d = 0; d < view.shape(0); ++d) {
      for (py::ssize_t l = 0; l < view.shape(1); ++l) out.push_back(view(d, l));
    }
  };
  copy(v.pairs, e.pairs);
  copy(v.distance, e.distance);
  copy(v.value, e.value);
  return e;
}

// The library's message, "subs::fit_model: spec.structures[0].range_major = [a, b]: why", with
// the Python argument at fault in front.
[[noreturn]] void refuse_fit(const std::string& message) {
  std::string rest = message;
  constexpr std::string_view prefix = "subs::fit_model: ";
  if (rest.rfind(prefix, 0) == 0) rest.erase(0, prefix.size());
  const std::size_t equals = rest.find(" = ");
  const std::string subject = rest.substr(0, equals);
  const std::string detail = equals == std::string::npos ? rest : rest.substr(equals + 3);
  if (subject.rfind("spec.", 0) == 0) {
    const std::string name = subject.substr(5);
    if (name == "max_iterations") refuse("max_iterations", detail);
    refuse(("bounds['" + name + "']").c_str(), detail);
  }
  if (subject.rfind("variogram", 0) == 0) refuse("variogram", detail);
  if (subject.rfind("directions", 0) == 0) refuse("directions", detail);
  refuse("start", rest);
}

subs::FitResult fit(Instance<PyExperimentalVariogram> variogram, py::object directions,
                    Instance<subs::Model> start, py::object free, py::object bounds,
                    Text weighting, Whole max_iterations, Flag spread_starts) {
  const PyExperimentalVariogram& v = variogram.get("variogram");
  const subs::Model& model = start.get("start");
  const std::vector<subs::VariogramDirection> dirs = directions_of(directions);
  if (static_cast<py::ssize_t>(dirs.size()) != v.pairs.shape(0)) {
    refuse("directions", "expected the " + std::to_string(v.pairs.shape(0)) +
                             " direction(s) the variogram was computed along, got " +
                             std::to_string(dirs.size()));
  }
  const subs::FitSpec spec = spec_of(model, free, bounds, weighting.object, max_iterations.object,
                                     spread_starts.object);
  const subs::ExperimentalVariogram e = variogram_of(v);
  std::optional<subs::FitResult> result;
  std::string failure;
  {
    py::gil_scoped_release release;
    try {
      result = subs::fit_model(e, dirs, model, spec);
    } catch (const std::invalid_argument& refused) {
      failure = refused.what();
    }
  }
  if (!result) refuse_fit(failure);
  return *std::move(result);
}

py::list at_bounds_of(const subs::FitResult& r) {
  py::list list;
  for (const std::string& name : r.at_bounds) list.append(name);
  return list;
}

}  // namespace

void bind_fitting(py::module_& m) {
  using Result = Self<subs::FitResult>;
  py::class_<subs::FitResult> result(m, "FitResult", R"doc(
The outcome of subs.fit_model: the fitted model and how the solver got there.
)doc");
  result
      .def_property_readonly("model", [](Result r) { return r->model; },
                             "The fitted subs.Model, its parameters as 32-bit reals.")
      .def_property_readonly("weighted_sum_of_squares",
                             [](Result r) { return r->weighted_sum_of_squares; },
                             "sum of w_i (gamma(h_i) - value_i)^2 over the bins fitted, in the "
                             "units of the variogram's values.")
      .def_property_readonly("bins", [](Result r) { return r->bins; },
                             "The bins fitted: those with pairs, a finite value and a distance "
                             "above 0.")
      .def_property_readonly("starts", [](Result r) { return r->starts; },
                             "The starts the solver ran from.")
      .def_property_readonly("best_start", [](Result r) { return r->best_start; },
                             "The start kept, from 0; 0 is the starting model.")
      .def_property_readonly("iterations", [](Result r) { return r->iterations; },
                             "The solver's iterations from the start kept.")
      .def_property_readonly("evaluations", [](Result r) { return r->evaluations; },
                             "Model evaluations (values and derivatives) over every start.")
      .def_property_readonly("converged", [](Result r) { return r->converged; },
                             "Whether the start kept met a convergence test.")
      .def_property_readonly("reason", [](Result r) { return r->reason; },
                             "Why the start kept stopped, in the solver's words.")
      .def_property_readonly("at_bounds", [](Result r) { return at_bounds_of(*r); }, R"doc(
The free parameters that ended at a bound, as a new list of texts such as
"structures[0].range_major (upper bound)".
)doc")
      .def("__repr__",
           [](Result r) {
             return "FitResult(converged=" + std::string(r->converged ? "True" : "False") +
                    ", weighted_sum_of_squares=" +
                    py::repr(py::float_(r->weighted_sum_of_squares)).cast<std::string>() +
                    ", model=" + py::repr(py::cast(r->model)).cast<std::string>() + ")";
           })
      .def(py::pickle(
          [](Result r) {
            return py::make_tuple(r->model, r->weighted_sum_of_squares, r->bins, r->starts,
                                  r->best_start, r->iterations, r->evaluations, r->converged,
                                  r->reason, at_bounds_of(*r));
          },
          [](const py::tuple& state) {
            if (state.size() != 10) {
              throw py::value_error("FitResult: a pickled state of 10 entries expected");
            }
            subs::FitResult r;
            r.model = instance_of<subs::Model>(state[0], "model");
            r.weighted_sum_of_squares = state[1].cast<double>();
            r.bins = state[2].cast<std::int64_t>();
            r.starts = state[3].cast<std::int64_t>();
            r.best_start = state[4].cast<std::int64_t>();
            r.iterations = state[5].cast<std::int64_t>();
            r.evaluations = state[6].cast<std::int64_t>();
            r.converged = state[7].cast<bool>();
            r.reason = state[8].cast<std::string>();
            for (const py::handle name : state[9]) r.at_bounds.push_back(name.cast<std::string>());
            return r;
          }));
  add_reduce(result);

  m.def("fit_model", &fit, py::arg("variogram"), py::arg("directions"), py::arg("start"),
        py::kw_only(), py::arg("free") = py::none(), py::arg("bounds") = py::none(),
        py::arg("weighting") = "pairs", py::arg("max_iterations") = 200,
        py::arg("spread_starts") = true, R"doc(
Fits a nested model to an experimental variogram by weighted least squares, in every direction
at once.

Arguments:
  variogram       a subs.ExperimentalVariogram (semivariogram, robust or cross-semivariogram):
                  each bin with pairs, a finite value and a distance above 0 is fitted at its
                  mean distance.
  directions      the directions the variogram was computed along, as given to
                  experimental_variogram (None for one omnidirectional direction, a dict or tuple,
                  or a list of them); only their azimuth and dip are used here.
  start           a subs.Model: the types and number of structures, and the starting values.
  free            a dict of which parameters the fit moves (True) or keeps at the starting value
                  (False), keyed 'nugget' and 'structures[k].<field>' (k from 0; field
                  contribution, range_major, range_minor, range_vertical, azimuth, dip or rake).
                  Parameters left out keep the default: the nugget, the contributions and the
                  ranges free, the three angles fixed.
  bounds          a dict of (lower, upper) per free parameter, keyed as free; None on a side for
                  no bound. Bounds are in the model's units (degrees, the power exponent), and
                  are narrowed further by what the parameter can be: the nugget and
                  contributions not below 0, ranges above 0, a power exponent inside (0, 2), and
                  ranges (other than a power's) up to 10 times the largest bin distance or the
                  starting value, whichever is larger, unless the upper bound says more.
  weighting       the weight of a bin with n pairs at mean distance h: "none" (1), "pairs" (n),
                  "pairs_over_distance_squared" (n / h^2) or "pairs_over_model_squared"
                  (n / gamma(h)^2, the model's value).
  max_iterations  per start, the solver's limit.
  spread_starts   also start from a fixed list of spread guesses and keep the best; False: from
                  the starting model only.

Returns a subs.FitResult. The same inputs give the same bits on any machine. Raises TypeError or
ValueError naming the argument (free['structures[0].dip'], bounds['nugget'], directions, ...)
for a key that names no parameter of the starting model, a bound on a fixed parameter, bounds
that leave no value, directions that do not match the variogram's, or no bin to fit.

Example, two directions and a start that fits its anisotropy:

  >>> directions = [(0, 0, 22.5), (90, 0, 22.5)]
  >>> e = subs.experimental_variogram(xy, values, directions=directions, nlag=12, lag=10.0)
  >>> start = subs.Model(nugget=0.1, structures=[
  ...     subs.Structure(type="spherical", contribution=1.0, ranges=(50, 50, 50))])
  >>> fit = subs.fit_model(e, directions, start, free={"structures[0].range_vertical": False},
  ...                      bounds={"structures[0].range_major": (10, 300)})
  >>> fit.model, fit.converged, fit.at_bounds
)doc");
}

}  // namespace subs_python
