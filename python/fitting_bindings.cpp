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
  // The text after the dot in a key, compared exactly, upper and lower case included.
  const char* name;
  // A pointer to member, so that one table serves every structure: structures[k].*control picks
  // the field out of the k-th.
  subs::ParameterControl subs::StructureControl::*control;
};
// control_of accepts the field names listed here and no others. key_help spells the same names out
// as text, so a change to one needs the same change to the other.
constexpr FieldControl structure_fields[] = {
    {"contribution", &subs::StructureControl::contribution},
    {"range_major", &subs::StructureControl::range_major},
    {"range_minor", &subs::StructureControl::range_minor},
    {"range_vertical", &subs::StructureControl::range_vertical},
    {"azimuth", &subs::StructureControl::azimuth},
    {"dip", &subs::StructureControl::dip},
    {"rake", &subs::StructureControl::rake},
};

// Ends the message for a key that control_of cannot resolve, so the caller sees the accepted
// forms.
constexpr const char* key_help =
    "the keys are 'nugget' and 'structures[k].<field>' with k from 0 and <field> one of "
    "contribution, range_major, range_minor, range_vertical, azimuth, dip, rake";

// The control a key such as "structures[1].range_major" names in the settings.
subs::ParameterControl& control_of(const std::string& key, subs::FitSettings& settings,
                                   const std::string& argument) {
  // The key as error messages show it: argument "free" and key "nugget" give free['nugget'].
  const std::string at = argument + "['" + key + "']";
  if (key == "nugget") return settings.nugget;
  constexpr std::string_view opening = "structures[";
  // For "structures[1].range_major" the opening takes 11 characters and close is 12, so the index
  // is the one character at 11 and the field starts at 14, past the bracket and the dot.
  const std::size_t close = key.find("].");
  // rfind at position 0 is a test for the start of the key. Asking for close beyond the opening
  // means at least one character between the brackets, so "structures[].dip" goes on to the
  // refusal at the end.
  if (key.rfind(opening, 0) == 0 && close != std::string::npos && close > opening.size()) {
    const std::string index = key.substr(opening.size(), close - opening.size());
    const std::string field = key.substr(close + 2);
    // std::stoul would take a sign or leading blanks and wrap "-1" round to a huge number, so the
    // index must be made of decimal digits alone.
    const bool digits = index.find_first_not_of("0123456789") == std::string::npos;
    for (const FieldControl& f : structure_fields) {
      if (!digits || field != f.name) continue;
      // An index of more than six digits counts as past the end without being converted, so
      // std::stoul cannot overflow and throw an error that names no argument.
      const std::size_t k = index.size() > 6 ? settings.structures.size() : std::stoul(index);
      // A known field with an index too high gets its own message with the number of structures:
      // for a model of one structure, "structures[1].dip" is told that there is 1, numbered from
      // 0.
      if (k >= settings.structures.size()) {
        refuse(at.c_str(), "the starting model has " + std::to_string(settings.structures.size()) +
                               " structure" + (settings.structures.size() == 1 ? "" : "s") +
                               ", numbered from 0");
      }
      // The reference points into the vector, so it holds only until settings.structures is
      // resized. add_controls sizes the vector before its first call.
      return settings.structures[k].*f.control;
    }
  }
  // Keys that match no form end here, such as "Nugget", "structures[x].dip" or
  // "structures[0].sill".
  refuse(at.c_str(), std::string("not a parameter; ") + key_help);
}

// The type is tested before the cast because pybind11's conversion to std::string would accept
// bytes as well.
std::string key_of(py::handle key, const char* argument) {
  if (!py::isinstance<py::str>(key)) {
    refuse_type(argument, "expected str keys such as 'nugget' or 'structures[0].range_major', "
                          "got a key of type " +
                              py::str(py::type::handle_of(key).attr("__name__")).cast<std::string>());
  }
  return key.cast<std::string>();
}

// The returned object holds its own reference, and a range-for over the call keeps that temporary
// for the whole loop, so the dict cannot be freed while it is being walked.
py::dict dict_of(py::handle object, const char* argument) {
  if (!py::isinstance<py::dict>(object)) {
    refuse_type(argument, "expected a dict keyed by parameter name, got " + describe(object));
  }
  return py::reinterpret_borrow<py::dict>(object);
}

// One bound: a number, or None for none on that side.
double bound_of(py::handle object, const std::string& at, double none) {
  // The caller passes minus infinity for the lower side and plus infinity for the upper, so an
  // open side passes the order test in add_controls with no special case.
  if (object.is_none()) return none;
  const double value = as_real(object, at.c_str());
  // NaN would fail that order test too, but the message would then say that one bound exceeds the
  // other, so it is refused here under its own name.
  if (std::isnan(value)) refuse(at.c_str(), "a bound is NaN");
  return value;
}

// The library decides which names exist. Its exception is replaced by one that names the Python
// argument and lists the choices; the list is plain text here and has to follow the library's
// names by hand.
subs::FitWeighting weighting_of(py::handle object) {
  const std::string name = as_text(object, "weighting");
  try {
    return subs::fit_weighting(name);
  } catch (const std::invalid_argument&) {
    refuse("weighting", "expected 'none', 'pairs', 'pairs_over_distance_squared' or "
                        "'pairs_over_model_squared', got '" + name + "'");
  }
}

// The options of fit_model that hold for every parameter; the controls start at their defaults.
subs::FitSettings options_of(py::handle weighting, py::handle max_iterations,
                         py::handle spread_starts) {
  // The structures' controls are not filled here, as their number depends on a starting model;
  // add_controls does that. This is what lets choose parse the options once and use them for every
  // candidate.
  subs::FitSettings settings;
  settings.weighting = weighting_of(weighting);
  const std::int64_t iterations = as_index(max_iterations, "max_iterations");
  // The range is tested on the 64-bit number, before it is narrowed. Cast straight to int,
  // 4294967297 would turn into 1 and be accepted.
  if (iterations < 1 || iterations > std::numeric_limits<int>::max()) {
    refuse("max_iterations", "expected 1 or more, got " + std::to_string(iterations));
  }
  settings.max_iterations = static_cast<int>(iterations);
  settings.spread_starts = as_flag(spread_starts, "spread_starts");
  return settings;
}

// free= and bounds= (each None or a dict keyed by parameter name) of the starting model, into
// the settings's controls.
void add_controls(subs::FitSettings& settings, const subs::Model& start, py::handle free,
                  py::handle bounds) {
  // One default control per structure of the starting model, replacing whatever was there. This
  // has to come first: control_of checks its index against this size and returns references into
  // this vector.
  settings.structures.assign(start.structures().size(), subs::StructureControl{});
  // free is applied in full before bounds is looked at, because a bound on a parameter that is
  // still fixed is refused below. A parameter in neither dict keeps its default control.
  if (!free.is_none()) {
    for (const auto& [key, value] : dict_of(free, "free")) {
      const std::string name = key_of(key, "free");
      const std::string at = "free['" + name + "']";
      // The right side of an assignment is evaluated first, so if both the key and the value of an
      // entry are wrong, the value is the one reported.
      control_of(name, settings, "free").free = as_flag(value, at.c_str());
    }
  }
  if (!bounds.is_none()) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    for (const auto& [key, value] : dict_of(bounds, "bounds")) {
      const std::string name = key_of(key, "bounds");
      const std::string at = "bounds['" + name + "']";
      // A reference, so the assignments at the end of the loop change settings itself. They come
      // after every check, so a refused entry leaves its control as it was.
      subs::ParameterControl& control = control_of(name, settings, "bounds");
      // A str is a sequence too, and one of two characters would pass the length test, so it is
      // excluded by type. The length is asked last, of an object already known to be a sequence.
      if (!py::isinstance<py::sequence>(value) || py::isinstance<py::str>(value) ||
          py::len(value) != 2) {
        refuse_type(at.c_str(), "expected (lower, upper), None for no bound on a side, got " +
                                    describe(value));
      }
      const py::sequence pair = py::reinterpret_borrow<py::sequence>(value);
      const double lower = bound_of(pair[0], at, -infinity);
      const double upper = bound_of(pair[1], at, infinity);
      // Equal bounds such as (5, 5) pass, and so does (None, None), which becomes minus to plus
      // infinity. (10, 5) is refused, with both entries shown as the caller wrote them.
      if (!(lower <= upper)) {
        refuse(at.c_str(), "the lower bound " + py::repr(pair[0]).cast<std::string>() +
                               " exceeds the upper one " + py::repr(pair[1]).cast<std::string>());
      }
      // Reads the flag after free has been applied. By default the angles are fixed, so bounds on
      // "structures[0].dip" also need free={'structures[0].dip': True}, which is what the message
      // tells the caller.
      if (!control.free) {
        refuse(at.c_str(), "the parameter is fixed: free it with free={'" + name + "': True}");
      }
      control.lower = lower;
      control.upper = upper;
    }
  }
}

// The variogram's arrays as the C++ interface takes them.
subs::ExperimentalVariogram variogram_of(const PyExperimentalVariogram& v) {
  // The bins are compared with gamma(h), which grows with distance, while these two measures of
  // likeness fall with it. Any other measure name passes.
  if (v.measure == "covariance" || v.measure == "correlogram") {
    refuse("variogram", "a " + v.measure + " is not fitted; compute the variogram with "
                        "measure='semivariogram' (or 'robust')");
  }
  subs::ExperimentalVariogram e;
  // The shape of pairs gives the grid for the whole variogram, with directions as rows and lags as
  // columns.
  e.directions = v.pairs.shape(0);
  e.lags = v.pairs.shape(1);
  // Appends row by row, so bin (d, l) lands at d * lags + l: with 12 lags, direction 1 and lag 3
  // go to position 15. unchecked<2> tests the number of dimensions once and then indexes without
  // bounds checks. The lambda is generic because pairs holds integers and the others doubles.
  const auto copy = [](const auto& array, auto& out) {
    const auto view = array.template unchecked<2>();
    for (py::ssize_t d = 0; d < view.shape(0); ++d) {
      for (py::ssize_t l = 0; l < view.shape(1); ++l) out.push_back(view(d, l));
    }
  };
  // All three go through the same copy and so keep the same bin order. The tail and head means are
  // not passed on.
  copy(v.pairs, e.pairs);
  copy(v.distance, e.distance);
  copy(v.value, e.value);
  return e;
}

// A refusal of subs::fit_model as the Python argument at fault and what is wrong with it.
struct FitRefusal {
  // argument is the name the error is raised under, such as bounds['nugget']; detail is the text
  // that follows it.
  std::string argument, detail;
};

// The library's message, "subs::fit_model: settings.structures[0].range_major = [a, b]: why", in
// fit_model's Python arguments.
FitRefusal fit_refusal_of(const std::string& message) {
  // For the message above, the subject becomes settings.structures[0].range_major, the argument
  // bounds['structures[0].range_major'] and the detail "[a, b]: why".
  std::string rest = message;
  constexpr std::string_view prefix = "subs::fit_model: ";
  if (rest.rfind(prefix, 0) == 0) rest.erase(0, prefix.size());
  // The first " = " parts the subject from the detail. Without one, substr(0, npos) takes the
  // whole text, so subject and detail are both the full message and the tests on its beginning
  // still work.
  const std::size_t equals = rest.find(" = ");
  const std::string subject = rest.substr(0, equals);
  const std::string detail = equals == std::string::npos ? rest : rest.substr(equals + 3);
  if (subject.rfind("settings.", 0) == 0) {
    const std::string name = subject.substr(std::string_view("settings.").size());
    // The one setting here that maps to an argument of its own name. Any other name under
    // settings. is taken to be a parameter's control and is reported as its bounds.
    if (name == "max_iterations") return {"max_iterations", detail};
    return {"bounds['" + name + "']", detail};
  }
  // This test and the next look at the beginning only, so a subject that goes on after the word,
  // with an index for instance, still maps to its argument.
  if (subject.rfind("variogram", 0) == 0) return {"variogram", detail};
  if (subject.rfind("directions", 0) == 0) return {"directions", detail};
  // Whatever is left is put down to the starting model. The whole of rest is passed and not just
  // the detail, so the subject remains in the message.
  return {"start", rest};
}

// The directions argument, which must be as many as the variogram was computed along.
std::vector<subs::VariogramDirection> directions_for(const PyExperimentalVariogram& v,
                                                     py::handle directions) {
  std::vector<subs::VariogramDirection> dirs = directions_of(directions);
  // The variogram object holds no directions of its own, so the number of rows is what they can be
  // checked against. None stands for one direction and so fits a variogram of a single row.
  if (static_cast<py::ssize_t>(dirs.size()) != v.pairs.shape(0)) {
    refuse("directions", "expected the " + std::to_string(v.pairs.shape(0)) +
                             " direction(s) the variogram was computed along, got " +
                             std::to_string(dirs.size()));
  }
  return dirs;
}

// Everything that reads Python objects is done before the lock is released: directions against the
// variogram, then the options, then the controls, which need both settings and model.
subs::FitResult fit(Instance<PyExperimentalVariogram> variogram, py::object directions,
                    Instance<subs::Model> start, py::object free, py::object bounds,
                    Text weighting, Whole max_iterations, Flag spread_starts) {
  const PyExperimentalVariogram& v = variogram.get("variogram");
  const subs::Model& model = start.get("start");
  const std::vector<subs::VariogramDirection> dirs = directions_for(v, directions);
  subs::FitSettings settings = options_of(weighting.object, max_iterations.object, spread_starts.object);
  add_controls(settings, model, free, bounds);
  const subs::ExperimentalVariogram e = variogram_of(v);
  // Still empty after the block below if the library refused; failure then holds the reason.
  std::optional<subs::FitResult> result;
  std::string failure;
  {
    py::gil_scoped_release release;
    // The refusal is caught inside the block and kept as plain text, since turning it into a
    // Python error has to wait until the lock is back. Exceptions of other types pass through, and
    // release takes the lock back as they do.
    try {
      result = subs::fit_model(e, dirs, model, settings);
    } catch (const std::invalid_argument& refused) {
      failure = refused.what();
    }
  }
  if (!result) {
    const FitRefusal r = fit_refusal_of(failure);
    refuse(r.argument.c_str(), r.detail);
  }
  // Dereferencing the moved optional gives an rvalue, so the result is moved out and not copied.
  return *std::move(result);
}

// Runs f; an error it raises naming an argument gets `prefix` in front of its message.
template <typename F>
decltype(auto) naming(const std::string& prefix, F&& f) {
  // The two types are caught apart so that a TypeError stays a TypeError and a ValueError a
  // ValueError. Other exceptions pass without the prefix.
  try {
    return f();
  } catch (const py::type_error& e) {
    throw py::type_error(prefix + e.what());
  } catch (const py::value_error& e) {
    throw py::value_error(prefix + e.what());
  }
}

// Candidate `name` of choose_model: a subs.Model, or a pair of one and a dict of the free= and
// bounds= fit_model would take for it. `options` holds the options common to every candidate.
subs::ModelCandidate candidate_of(py::handle item, const std::string& name,
                                  const subs::FitSettings& options) {
  constexpr const char* expected =
      "expected a subs.Model or a pair (subs.Model, {'free': ..., 'bounds': ...}), got ";
  py::object model = py::reinterpret_borrow<py::object>(item);
  py::object controls = py::none();
  // A bare model skips this block and leaves controls as None, which leads to the default controls
  // further down.
  if (!py::isinstance<subs::Model>(item)) {
    // As with bounds, a str of two characters would pass for a pair and is excluded by type.
    if (!py::isinstance<py::sequence>(item) || py::isinstance<py::str>(item) ||
        py::len(item) != 2) {
      refuse_type(name.c_str(), expected + describe(item));
    }
    const py::sequence pair = py::reinterpret_borrow<py::sequence>(item);
    // Assigning to a py::object fetches the item and keeps a reference to it, so both entries stay
    // alive whatever kind of sequence item is.
    model = pair[0];
    controls = pair[1];
  }
  // options is copied into the candidate, and add_controls changes that copy. The common options
  // stay as they were for the next candidate.
  subs::ModelCandidate candidate{instance_of<subs::Model>(model, name.c_str()), options};
  py::object free = py::none(), bounds = py::none();
  if (!controls.is_none()) {
    if (!py::isinstance<py::dict>(controls)) {
      refuse_type(name.c_str(), "expected the pair's second entry to be a dict with 'free' "
                                "and/or 'bounds', got " + describe(controls));
    }
    for (const auto& [key, value] : py::reinterpret_borrow<py::dict>(controls)) {
      // A key that is not a str is never cast. It goes to the refusal below, which prints its repr
      // and so works for a key of any type.
      const std::string k = py::isinstance<py::str>(key) ? key.cast<std::string>() : "";
      if (k == "free") {
        free = py::reinterpret_borrow<py::object>(value);
      } else if (k == "bounds") {
        bounds = py::reinterpret_borrow<py::object>(value);
      } else {
        refuse(name.c_str(), "a candidate's dict takes 'free' and 'bounds', got the key " +
                                 py::repr(key).cast<std::string>());
      }
    }
  }
  // add_controls names only the parameter. The prefix adds which candidate it belongs to, as in
  // candidates[1]: free['structures[2].range_major'].
  naming(name + ": ", [&] { add_controls(candidate.settings, candidate.start, free, bounds); });
  return candidate;
}

// The library's message for a candidate, "subs::choose_model: candidates[2]: subs::fit_model:
// ...", in choose_model's Python arguments: the variogram and the directions are every
// candidate's, the rest are the candidate's own. Other messages (cross_validate's) are passed on.
[[noreturn]] void refuse_choice(const std::string& message) {
  constexpr std::string_view prefix = "subs::choose_model: ";
  // The first "]: " closes the candidate's index. In the example the prefix takes 20 characters
  // and close is 32, so the 13 characters from 20 on are "candidates[2]", and the library's own
  // message for the fit starts at 35.
  const std::size_t close = message.find("]: ");
  // A message of any other shape is raised whole as a ValueError, with no argument picked out of
  // it.
  if (message.rfind(prefix, 0) != 0 || close == std::string::npos) throw py::value_error(message);
  const std::string candidate = message.substr(prefix.size(), close + 1 - prefix.size());
  const FitRefusal r = fit_refusal_of(message.substr(close + 3));
  if (r.argument == "variogram" || r.argument == "directions") {
    refuse(r.argument.c_str(), r.detail);
  }
  // choose_model has no argument called start: the candidate itself is the starting model, so its
  // name takes that place.
  if (r.argument == "start") refuse(candidate.c_str(), r.detail);
  // Joins both names, giving for instance candidates[2]: bounds['nugget'].
  refuse((candidate + ": " + r.argument).c_str(), r.detail);
}

py::list choose(Instance<PyExperimentalVariogram> variogram, py::object directions,
                py::object candidates, Instance<subs::NeighbourSearch> search_argument,
                ArrayLike values, Text kind, Real mean, Whole min_data, Whole max_data,
                Text duplicates, Whole folds, Whole seed, Whole threads_argument, Text weighting,
                Whole max_iterations, Flag spread_starts) {
  const PyExperimentalVariogram& v = variogram.get("variogram");
  const std::vector<subs::VariogramDirection> dirs = directions_for(v, directions);
  // A str is refused here as a whole, before its characters could be taken for candidates. A
  // generator is no sequence either, so the length asked for below exists.
  if (!py::isinstance<py::sequence>(candidates) || py::isinstance<py::str>(candidates)) {
    refuse_type("candidates", "expected a list of subs.Model or of (subs.Model, dict) pairs, got " +
                                  describe(candidates));
  }
  if (py::len(candidates) == 0) {
    refuse("candidates", "the list is empty: there is no model to choose");
  }
  const subs::NeighbourSearch& search = search_argument.get("search");
  // The search comes first for the same reason as in cross_validate: its size is the length that
  // values must have.
  const Array<double> data = as_vector<double>(values.object, "values", search.size());
  const subs::KrigingOptions kriging = options_from(kind, mean, min_data, max_data, duplicates);
  subs::CrossValidationSettings validation;
  validation.folds = as_index(folds.object, "folds");
  validation.seed = seed_from(seed);
  const int threads = threads_from(threads_argument);
  // Parsed once, before the candidates; candidate_of gives each of them a copy to add its own
  // controls to.
  const subs::FitSettings options =
      options_of(weighting.object, max_iterations.object, spread_starts.object);
  std::vector<subs::ModelCandidate> list;
  std::size_t k = 0;
  for (const py::handle item : candidates) {
    // The name carries the position in the caller's list, from 0, so an error or a warning points
    // at the entry as it was passed.
    std::string name = "candidates[";
    name += std::to_string(k++);
    name += "]";
    list.push_back(candidate_of(item, name, options));
  }
  // Converted once and shared by the fits of all candidates.
  const subs::ExperimentalVariogram e = variogram_of(v);
  std::vector<subs::ModelChoice> ranked;
  std::string failure;
  {
    // The work below reads C++ values alone: e, dirs and list are owned by this function, while
    // search and the buffer of data are kept alive by objects it holds. The refusal is kept as
    // text, as in fit.
    py::gil_scoped_release release;
    try {
      ranked = subs::choose_model(
          e, dirs, list, search,
          std::span<const double>(data.data(), static_cast<std::size_t>(data.size())), kriging,
          validation, threads);
    } catch (const std::invalid_argument& refused) {
      failure = refused.what();
    }
  }
  // Here the text marks a refusal, where fit looks at its empty optional. It is handled outside
  // the block because it raises a Python error.
  if (!failure.empty()) refuse_choice(failure);
  py::list out;
  // The list keeps the library's ranking, so the position in it and choice.candidate can differ:
  // the best model may well be candidates[2]. The warnings come out in ranked order.
  for (subs::ModelChoice& choice : ranked) {
    std::string function = "choose_model: candidates[";
    function += std::to_string(choice.candidate);
    function += "]";
    warn_unestimated(function.c_str(), choice.validation.kriging, "data");
    // Moves the choice into a Python object, so it must not be read afterwards; the warning above
    // takes what it needs first.
    out.append(std::move(choice));
  }
  return out;
}

// Builds a new list on each call, so editing it in Python leaves the result as it was. It serves
// both the property and the pickled state.
py::list at_bounds_of(const subs::FitResult& r) {
  py::list list;
  for (const std::string& name : r.at_bounds) list.append(name);
  return list;
}

}  // namespace

// Each class is registered before the function that returns it, so that pybind11 writes Python
// names in the generated signatures. FitResult also comes before ModelChoice, whose fit property
// returns one.
void bind_fitting(py::module_& m) {
  using Result = Self<subs::FitResult>;
  py::class_<subs::FitResult> result(m, "FitResult", R"doc(
The outcome of subs.fit_model: the fitted model and how the solver got there.
)doc");
  // These lambdas have deduced return types, which drop references, so Python receives a copy of
  // the model and not a view into the result.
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
             // The repr of a Python float is the shortest text that reads back as the same double,
             // where std::to_string would stop at six decimals and show a small sum as 0.000000.
             return "FitResult(converged=" + std::string(r->converged ? "True" : "False") +
                    ", weighted_sum_of_squares=" +
                    py::repr(py::float_(r->weighted_sum_of_squares)).cast<std::string>() +
                    ", model=" + py::repr(py::cast(r->model)).cast<std::string>() + ")";
           })
      .def(py::pickle(
          [](Result r) {
            // The state goes by position: its order and its count of ten are repeated in the
            // function below, and a field added here must be added there and to the count.
            return py::make_tuple(r->model, r->weighted_sum_of_squares, r->bins, r->starts,
                                  r->best_start, r->iterations, r->evaluations, r->converged,
                                  r->reason, at_bounds_of(*r));
          },
          [](const py::tuple& state) {
            // Checked before any entry is read, so a state of another length gives this message
            // and not an index error.
            if (state.size() != 10) {
              throw py::value_error("FitResult: a pickled state of 10 entries expected");
            }
            subs::FitResult r;
            // Goes through instance_of with a name, so a wrong object in this place is reported as
            // "model"; the plain entries after it rely on their casts to throw.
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

  // The names follow the order of fit's parameters, as pybind11 pairs them by position. weighting,
  // max_iterations and spread_starts have the same defaults in choose_model, so by default both
  // functions fit a model alike.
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

  using Choice = Self<subs::ModelChoice>;
  py::class_<subs::ModelChoice> choice(m, "ModelChoice", R"doc(
One candidate of subs.choose_model, fitted and cross-validated: its index in the candidates, the
fit and the cross-validation of the fitted model.
)doc");
  // fit comes back as a copy, and validation as a dict that summary_of builds anew on each read,
  // so changes made in Python do not reach the choice.
  choice
      .def_property_readonly("candidate", [](Choice c) { return c->candidate; },
                             "The candidate's index in the list given, from 0.")
      .def_property_readonly("fit", [](Choice c) { return c->fit; },
                             "The subs.FitResult of the candidate; fit.model is the model "
                             "cross-validated.")
      .def_property_readonly("validation", [](Choice c) { return summary_of(c->validation); },
                             R"doc(
The cross-validation of fit.model, as a new dict keyed as subs.CrossValidation.summary: data,
estimated, too_few_data, singular, unusable, mean_error, root_mean_squared_error, correlation,
standardised, mean_standardised_squared_error, median_standardised_squared_error.
)doc")
      .def("__repr__",
           [](Choice c) {
             // The numbers go through a Python float's repr, as for FitResult; an error that is
             // NaN prints as nan.
             return "ModelChoice(candidate=" + std::to_string(c->candidate) +
                    ", root_mean_squared_error=" +
                    py::repr(py::float_(c->validation.root_mean_squared_error))
                        .cast<std::string>() +
                    ", mean_standardised_squared_error=" +
                    py::repr(py::float_(c->validation.mean_standardised_squared_error))
                        .cast<std::string>() +
                    ", model=" + py::repr(py::cast(c->fit.model)).cast<std::string>() + ")";
           })
      .def(py::pickle(
          [](Choice c) {
            // The fit is pickled through FitResult's own state and the validation as the named
            // dict of summary_of, so only these three entries depend on position.
            return py::make_tuple(c->candidate, c->fit, summary_of(c->validation));
          },
          [](const py::tuple& state) {
            if (state.size() != 3) {
              throw py::value_error("ModelChoice: a pickled state of 3 entries expected");
            }
            subs::ModelChoice c;
            c.candidate = state[0].cast<std::int64_t>();
            c.fit = instance_of<subs::FitResult>(state[1], "fit");
            // The cast requires a dict, and summary_from then requires each of its keys, so an
            // incomplete summary fails under the name of the entry it lacks.
            c.validation = summary_from(state[2].cast<py::dict>());
            return c;
          }));
  add_reduce(choice);

  // The names have to follow the order of choose's parameters. As the defaults agree with those of
  // fit_model and cross_validate, running those two by hand with theirs uses the same settings.
  m.def("choose_model", &choose, py::arg("variogram"), py::arg("directions"),
        py::arg("candidates"), py::arg("search"), py::arg("values"), py::kw_only(),
        py::arg("kind") = "ordinary", py::arg("mean") = 0.0, py::arg("min_data") = 1,
        py::arg("max_data") = 16, py::arg("duplicates") = "refuse", py::arg("folds") = 0,
        py::arg("seed") = 0, py::arg("threads") = 0, py::arg("weighting") = "pairs",
        py::arg("max_iterations") = 200, py::arg("spread_starts") = true, R"doc(
Fits every candidate model to an experimental variogram, cross-validates each fitted model on
the data, and ranks them by the cross-validation: how well a model kriges, not how closely it
follows the bins.

Arguments:
  variogram, directions
              as for fit_model: the experimental variogram and the directions it was computed
              along.
  candidates  a list of starting models, each a subs.Model or a pair (subs.Model, options) with
              options a dict of fit_model's free= and bounds= for that model, e.g.
              (start, {"free": {"nugget": False}, "bounds": {"structures[0].range_major":
              (10, 500)}}). Each keeps its types and number of structures.
  search, values
              as for cross_validate: a subs.NeighbourSearch over the data and their values.
  kind, mean, min_data, max_data, duplicates, folds, seed, threads
              as for cross_validate (leave-one-out by default), the same for every candidate.
  weighting, max_iterations, spread_starts
              as for fit_model, the same for every candidate.

Returns a list of subs.ModelChoice, one per candidate, best first: its index in candidates (the
.candidate), its fit_model result (.fit) and the summary of cross_validate with fit.model and the
arguments above (.validation, a dict as CrossValidation.summary gives). They are ranked by
  1. fewer data left unestimated (too_few_data + singular + unusable);
  2. the smaller root_mean_squared_error, errors within a relative 1e-6 counting as tied: sorted
     by that error, the candidates fall into groups, each of the smallest error left and those
     within 1e-6 of it; within a group by
  3. mean_standardised_squared_error nearer 1 (NaN last);
  4. the earlier candidate.
The fit's weighted_sum_of_squares is reported but never ranked by: each candidate's weights are
its own, and a closer fit to the bins need not krige better.

A candidate whose cross-validation leaves data unestimated gives a RuntimeWarning naming it.
Raises TypeError or ValueError naming the argument: for a candidate, "candidates[k]: " and then
what fit_model would say (candidates[1]: free['structures[2].range_major']: ...); an empty list
of candidates; and what fit_model (variogram, directions, weighting, max_iterations) or
cross_validate (values, folds, seed, the kriging options) refuse. The interpreter lock is
released while C++ works.

Example, a spherical and an exponential start, validated leave-one-out:

  >>> e = subs.experimental_variogram(xy, values, directions=None, nlag=12, lag=10.0)
  >>> starts = [subs.Model(nugget=0.1, structures=[subs.Structure(
  ...     type=t, contribution=1.0, ranges=50.0)]) for t in ("spherical", "exponential")]
  >>> search = subs.NeighbourSearch(xy, radius=100.0)
  >>> ranked = subs.choose_model(e, None, starts, search, values, max_data=16)
  >>> best = ranked[0]
  >>> best.candidate, best.fit.model, best.validation["root_mean_squared_error"]
)doc");
}

}  // namespace subs_python
