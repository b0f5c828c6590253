// subs.simulate: sequential Gaussian simulation on a grid, the realizations as one array, with the
// interpreter lock released while C++ works and taken again only for the progress callback.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "api/simulation.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/grid_arguments.h"
#include "python/objects.h"
#include "python/tails.h"

namespace subs_python {
namespace {

// The data search: the one given as xyz, or one built over the coordinates with the search
// arguments (by default unlimited: the nearest max_data at any distance). Returned as the Python
// object that owns it, so that a given search is not copied.
py::object data_search(py::handle xyz, py::handle radius, py::handle angles,
                                  py::handle ratios, py::handle per_octant) {
  if (py::isinstance<subs::NeighbourSearch>(xyz)) {
    // None stands for "not given" in these four arguments, which is why simulate's defaults for
    // them are None and not the values NeighbourSearch would use.
    const std::pair<const char*, py::handle> given[] = {
        {"radius", radius}, {"angles", angles}, {"ratios", ratios}, {"per_octant", per_octant}};
    for (const auto& [name, value] : given) {
      // A setting that came with a ready search would otherwise be ignored without a word, so even
      // one equal to the search's own is refused.
      if (!value.is_none()) {
        refuse(name, "the search is given as a subs.NeighbourSearch, which has its own; leave "
                     "it out");
      }
    }
    instance_of<subs::NeighbourSearch>(xyz, "xyz");
    // Borrowing adds a reference, so the returned object keeps the caller's search alive on its
    // own account.
    return py::reinterpret_borrow<py::object>(xyz);
  }
  // Only the arguments that were given are passed on, which leaves the class's own defaults in
  // force for the rest: angles (0, 0, 0), ratios (1, 1) and no octant limit.
  py::dict arguments;
  if (!radius.is_none()) {
    const double r = as_real(radius, "radius");
    // Written as a negation so that NaN is refused too: every comparison with NaN is false, and r
    // <= 0.0 would let it through. Infinity passes.
    if (!(r > 0.0)) {
      refuse("radius", "expected a radius above 0 (inf: unlimited), got " +
                           py::str(radius).cast<std::string>());
    }
  }
  // The radius is the one search argument without a default in the class, so it is set in either
  // case.
  arguments["radius"] = radius.is_none() ? py::float_(INFINITY) : radius;
  if (!angles.is_none()) arguments["angles"] = angles;
  if (!ratios.is_none()) arguments["ratios"] = ratios;
  if (!per_octant.is_none()) arguments["per_octant"] = per_octant;
  // Through the class itself, so that a bad argument is named as NeighbourSearch names it.
  try {
    return py::type::of<subs::NeighbourSearch>()(xyz, **arguments);
  } catch (py::error_already_set& e) {
    // The search's own messages name its C++ fields: here they are simulate's arguments.
    if (!e.matches(PyExc_ValueError)) throw;
    const std::string message = py::str(e.value()).cast<std::string>();
    // With a start position of 0, rfind can match only at the very beginning, so this asks whether
    // the message starts with "subs::". Other messages are raised again unchanged.
    if (message.rfind("subs::", 0) != 0) throw;  // named already, as in "xyz: expected ..."
    // The ratio test has to come first, since "ellipsoid.ratio" also contains "ellipsoid.". A
    // message with ellipsoid.ratio_minor is reported under ratios and one with ellipsoid.dip under
    // angles. A radius that is not above 0 was already refused before the call, so the second test
    // is left to the angles.
    const char* name = message.find("ellipsoid.ratio") != std::string::npos ? "ratios"
                       : message.find("ellipsoid.") != std::string::npos    ? "angles"
                                                                            : "xyz";
    // This has to leave by an exception, as refuse does elsewhere in the function, because no
    // return value follows it.
    refuse(name, message);
  }
}

// The progress callback of the C++ call: a Python callable, or a tqdm bar. It runs on the calling
// thread with the interpreter lock released around it, so it takes the lock for its own time. A
// Python exception stops the run and is raised again once the C++ call has ended.
class Progress {
 public:
  // At most one of callable_ and bar_ is set here. Both stay empty for None and False, and also
  // for True when tqdm cannot be imported, and the rest of the class takes two empty members as no
  // progress at all.
  Progress(py::handle argument, std::int64_t realizations, std::int64_t nodes)
      : realizations_(realizations) {
    // The bool type is checked first, so that only the object False itself means "off"; other
    // false values such as 0 go on to the callable test and are refused there.
    if (argument.is_none() || (py::isinstance<py::bool_>(argument) && argument.ptr() == Py_False)) {
      return;
    }
    if (py::isinstance<py::bool_>(argument)) {
      bar_ = tqdm_bar(realizations, nodes);
      return;
    }
    if (!PyCallable_Check(argument.ptr())) {
      refuse_type("progress", "expected a callable, True, False or None, got " +
                                  describe(argument));
    }
    // A reference of its own keeps the callable alive while the lock is released and other Python
    // threads may drop theirs.
    callable_ = py::reinterpret_borrow<py::object>(argument);
  }
  // Closes the bar on every way out of simulate, an exception included. An error from close() is
  // reported as unraisable, because an exception leaving a destructor would end the process.
  ~Progress() {
    if (bar_) {
      try {
        bar_.attr("close")();
      } catch (py::error_already_set& e) {
        e.discard_as_unraisable("subs.simulate's progress bar");
      }
    }
  }

  // Empty when there is nothing to call: the C++ call then costs no lock at all.
  subs::SimulationProgress callback() {
    if (!callable_ && !bar_) return {};
    // The lambda holds a bare pointer to this object, so the Progress must outlive the returned
    // callback and must not be moved while it is in use.
    return [this](std::int64_t done, std::int64_t nodes_done, std::int64_t nodes) {
      py::gil_scoped_acquire acquire;
      try {
        // Ctrl-C stops a long run here, as it would a Python loop.
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        if (callable_) {
          callable_(done, nodes_done, nodes);
        } else {
          // The bar counts nodes over the whole run. With 1000 nodes per realization, done = 2 and
          // nodes_done = 300 give 2300, labelled realization 3. The minimum keeps the label in
          // range once everything is done: of 3 realizations, done = 3 gives 3 and not 4.
          show(done * nodes + nodes_done, std::min(done + 1, realizations_));
        }
      } catch (py::error_already_set& e) {
        // The Python error is stored while the lock is still held, and the exception thrown in its
        // place carries no Python object through C++ code that runs without the lock.
        failure_.emplace(std::move(e));
        throw Stopped{};
      }
    };
  }

  // After the C++ call, with the lock held: the Python error that stopped it, if any.
  void raise_failure() {
    // Moves the stored error out, so this is meant to be called once. It returns normally when no
    // error was stored, and the caller then has to deal with the exception itself.
    if (failure_) throw std::move(*failure_);
  }
  // After a run that ended well: the bar full, and a callable's last call.
  void finish(std::int64_t nodes) {
    // The last report during the run may fall short of the total, so the bar is set to the full
    // count here: 3 realizations of 1000 nodes give 3000.
    if (bar_) show(realizations_ * nodes, realizations_);
    // No C++ run is under way at this point, so an exception from the callable goes straight to
    // the caller of simulate, which then gets no array.
    if (callable_) callable_(realizations_, 0, nodes);
  }

  // Thrown by the callback only to unwind the C++ call; the reason for the stop is kept in
  // failure_.
  struct Stopped {};

 private:
  // Sets the bar's position to an absolute count, so skipped or irregular reports do no harm. The
  // postfix is set without a redraw, and the one refresh at the end draws both changes together.
  // The lock must be held.
  void show(std::int64_t nodes_done, std::int64_t realization) {
    bar_.attr("n") = nodes_done;
    bar_.attr("set_postfix_str")(
        "realization " + std::to_string(realization) + " of " + std::to_string(realizations_),
        py::arg("refresh") = false);
    bar_.attr("refresh")();
  }

  // Returns an empty object when tqdm cannot be imported, which switches the progress off without
  // failing the run.
  static py::object tqdm_bar(std::int64_t realizations, std::int64_t nodes) {
    py::object tqdm;
    try {
      tqdm = py::module_::import("tqdm").attr("tqdm");
    } catch (py::error_already_set& e) {
      // Only a failed import is tolerated; any other error raised while tqdm loads is passed on.
      if (!e.matches(PyExc_ImportError)) throw;
      static bool told = false;  // once per process: the module does not appear later
      if (!told) {
        // Set before the warning is issued, so that it is not repeated even if the warning itself
        // is turned into an exception.
        told = true;
        // A nonzero result means the warning filters made an exception of it. That exception is
        // pending and has to be thrown, or Python would find an error set behind a normal return.
        if (PyErr_WarnEx(PyExc_UserWarning,
                         "simulate: progress=True draws its bar with tqdm, which is not installed "
                         "(Debian: python3-tqdm); going on without a bar",
                         2) != 0) {
          throw py::error_already_set();
        }
      }
      return {};
    }
    // The product cannot overflow, because simulate has refused larger arrays before it creates
    // the Progress.
    return tqdm(py::arg("total") = realizations * nodes, py::arg("unit") = "node",
                py::arg("unit_scale") = true, py::arg("desc") = "simulate",
                py::arg("leave") = true);
  }

  std::int64_t realizations_ = 0;
  py::object callable_;
  py::object bar_;
  // Filled by the callback and emptied by raise_failure; it carries the Python error across the
  // C++ call.
  std::optional<py::error_already_set> failure_;
};

// Nodes simulated from the nearest value alone are never silent.
void warn_fallback(const subs::SimulationSummary& summary) {
  if (summary.fallback == 0) return;
  const std::string text =
      "simulate: " + std::to_string(summary.fallback) + " of " + std::to_string(summary.nodes) +
      " nodes had a singular or ill-conditioned kriging system and were drawn from their "
      "neighbour of largest covariance alone (a small nugget avoids it)";
  // Under a filter that turns warnings into errors this throws, and the finished realizations are
  // not returned.
  if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
}

// Nor are data left out with placement="nodes" because a nearer datum holds their node.
void warn_left_out(const subs::SimulationSummary& summary) {
  if (summary.data_left_out == 0) return;
  const std::string text =
      "simulate: " + std::to_string(summary.data_left_out) +
      " data were left out: with placement='nodes' a nearer datum holds their nearest node";
  if (PyErr_WarnEx(PyExc_RuntimeWarning, text.c_str(), 1) != 0) throw py::error_already_set();
}

// Converts and checks the arguments, allocates the result, runs the simulation without the lock,
// then reports. The checks come first, so a bad argument is refused before the large array is
// allocated or a bar is drawn.
py::array simulate(Instance<subs::Model> model_argument, py::object xyz, ArrayLike values_argument,
                   ArrayLike origin, ArrayLike spacing, ArrayLike shape, Whole realizations_argument,
                   Whole seed_argument, Whole first_argument, WindowArgument window,
                   py::object radius, py::object angles, py::object ratios, py::object per_octant,
                   Text kind, Whole max_data, Whole max_previous, Text path, Text placement,
                   Whole multigrid, Flag transform_argument, py::object weights,
                   py::object value_min, py::object value_max, Text lower_tail,
                   Real lower_parameter, Text upper_tail, Real upper_parameter,
                   Whole threads_argument, py::object progress_argument) {
  const subs::Model& model = model_argument.get("model");
  // This object owns the search that the reference below points into, so it has to live until the
  // C++ call is over, above all when data_search has just built it.
  const py::object search_object = data_search(xyz, radius, angles, ratios, per_octant);
  const subs::NeighbourSearch& search = instance_of<subs::NeighbourSearch>(search_object, "xyz");
  // The length must equal the number of data in the search, since values are matched to
  // coordinates by position. The span on the next line only points into this array.
  const Array<double> values = as_vector<double>(values_argument.object, "values", search.size());
  const std::span<const double> data(values.data(), static_cast<std::size_t>(values.size()));
  const GridCall call = grid_call(origin.object, spacing.object, shape.object, window.object);

  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  const std::int64_t count = as_index(realizations_argument.object, "realizations", 0, most,
                                      "a number of realizations");
  // The upper bound depends on count, so count is read first: for 10 realizations the first may be
  // at most 2^63 - 11, and first + count still fits in 64 bits.
  const std::int64_t first = as_index(first_argument.object, "first_realization", 0, most - count,
                                      "the number of the first realization, counted from 0");
  // The value is known to be 0 or more, so the conversion to unsigned keeps it unchanged.
  const auto seed = static_cast<std::uint64_t>(
      as_index(seed_argument.object, "seed", 0, most, "a seed"));
  const int threads = static_cast<int>(as_index(threads_argument.object, "threads", 0, INT_MAX,
                                                "a number of threads (0: every core)"));

  subs::SimulationOptions options;
  options.kind = choice<subs::KrigingKind>(
      kind.object, "kind", {{"simple", subs::KrigingKind::simple},
                            {"ordinary", subs::KrigingKind::ordinary}});
  options.max_data = as_index(max_data.object, "max_data", 0, most, "a number of data");
  options.max_previous =
      as_index(max_previous.object, "max_previous", 0, most, "a number of simulated nodes");
  options.path = choice<subs::SimulationPath>(
      path.object, "path", {{"independent", subs::SimulationPath::independent},
                            {"shared", subs::SimulationPath::shared}});
  options.placement = choice<subs::DataPlacement>(
      placement.object, "placement", {{"locations", subs::DataPlacement::at_locations},
                                      {"nodes", subs::DataPlacement::nearest_nodes}});
  // With the upper limit of 62 levels the coarsest spacing is 2^61 nodes, which a signed 64-bit
  // integer still holds.
  options.multigrid_levels = static_cast<int>(
      as_index(multigrid.object, "multigrid", 1, 62, "a number of grid levels (1: none)"));
  options.seed = seed;

  subs::ScoreTransform transform;
  transform.transform = as_flag(transform_argument.object, "transform");
  if (!weights.is_none()) {
    // One weight per datum, in the order of the values. They are copied, so the transform does not
    // depend on this array, which goes away at the end of the block.
    const Array<double> w = as_vector<double>(weights, "weights", search.size());
    transform.weights.assign(w.data(), w.data() + w.size());
  }
  // The tails end, unless told otherwise, at the data's extremes.
  const auto lowest = values.size() > 0 ? *std::min_element(data.begin(), data.end()) : 0.0;
  const auto highest = values.size() > 0 ? *std::max_element(data.begin(), data.end()) : 0.0;
  // A limit given by the caller replaces the data's extreme; either one is rounded to a 32-bit
  // real here.
  transform.value_min = static_cast<float>(
      value_min.is_none() ? lowest : as_real(value_min, "value_min"));
  transform.value_max = static_cast<float>(
      value_max.is_none() ? highest : as_real(value_max, "value_max"));
  transform.lower = tail_from(lower_tail.object, lower_parameter.object, false, "lower_tail",
                              "lower_parameter");
  transform.upper = tail_from(upper_tail.object, upper_parameter.object, true, "upper_tail",
                              "upper_parameter");

  // (realizations, nx, ny[, nz]), x fastest within each realization as krige_grid lays out a
  // grid, the realizations one after the other.
  const std::int64_t cells_most = std::numeric_limits<py::ssize_t>::max() /
                                  static_cast<py::ssize_t>(sizeof(float));
  // Compares by division because count * call.nodes could itself overflow, and tests for zero
  // nodes first to avoid dividing by zero. With 64-bit sizes cells_most is 2^61 - 1, so for 2^60
  // nodes the quotient is 1 and 2 realizations are refused.
  if (call.nodes > 0 && count > cells_most / call.nodes) {
    refuse("realizations", std::to_string(count) + " realizations of " +
                               std::to_string(call.nodes) +
                               " nodes are more than an array of 32-bit floats can hold");
  }
  std::vector<py::ssize_t> dimensions = {static_cast<py::ssize_t>(count)};
  // Strides are in bytes. For a window of shape (4, 3, 2), 24 nodes, the realizations lie 96 bytes
  // apart and the loop below adds 4, 16 and 48, so a step in x moves by one float.
  std::vector<py::ssize_t> strides = {static_cast<py::ssize_t>(call.nodes * sizeof(float))};
  py::ssize_t stride = sizeof(float);
  for (const std::int64_t along : call.shape) {
    dimensions.push_back(static_cast<py::ssize_t>(along));
    strides.push_back(stride);
    stride *= static_cast<py::ssize_t>(along);
  }
  // The strides are given explicitly because NumPy's default order would make the last axis the
  // fastest. The memory is not initialised, so the values come from the simulation alone.
  py::array_t<float> result(dimensions, strides);
  // The strides leave no gaps, so the whole array can be written as one flat run, realization r
  // starting at element r * call.nodes.
  const std::span<float> out(result.mutable_data(), static_cast<std::size_t>(count * call.nodes));

  Progress progress(progress_argument, count, call.nodes);
  // Declared after progress, so it is destroyed first and its pointer to progress stays valid for
  // as long as it exists.
  const subs::SimulationProgress callback = progress.callback();
  subs::SimulationSummary summary;
  try {
    // Placed inside the try block on purpose: when an exception leaves the block, this object is
    // destroyed and the lock taken again before the handler runs, and raise_failure needs the
    // lock. The arrays behind the spans are held by local variables meanwhile.
    py::gil_scoped_release release;
    summary = subs::simulate(model, search, data, transform, call.grid, call.window, options,
                             first, count, out, threads, callback);
  } catch (const Progress::Stopped&) {
    // Normally throws the stored Python error. The bare throw after it is reached only if none was
    // stored, so a stopped run cannot go on to return a partly filled array.
    progress.raise_failure();
    throw;
  }
  // Comes before the warnings, so the bar is complete before either of them is issued, and is not
  // reached after a run that failed.
  progress.finish(call.nodes);
  warn_fallback(summary);
  warn_left_out(summary);
  return result;
}

}  // namespace

void bind_simulation(py::module_& m) {
  // The names are matched to simulate's parameters by position, so both lists must keep the same
  // order. All arguments after values can be given by keyword only.
  m.def("simulate", &simulate, py::arg("model"), py::arg("xyz"), py::arg("values"),
        py::kw_only(), py::arg("origin"), py::arg("spacing"), py::arg("shape"),
        py::arg("realizations") = 1, py::arg("seed") = 69069, py::arg("first_realization") = 0,
        py::arg("window") = py::none(), py::arg("radius") = py::none(),
        py::arg("angles") = py::none(), py::arg("ratios") = py::none(),
        py::arg("per_octant") = py::none(), py::arg("kind") = "simple", py::arg("max_data") = 16,
        py::arg("max_previous") = 16, py::arg("path") = "independent",
        py::arg("placement") = "locations", py::arg("multigrid") = 1,
        py::arg("transform") = true, py::arg("weights") = py::none(),
        py::arg("value_min") = py::none(), py::arg("value_max") = py::none(),
        py::arg("lower_tail") = "linear", py::arg("lower_parameter") = 1.0,
        py::arg("upper_tail") = "linear", py::arg("upper_parameter") = 1.0,
        py::arg("threads") = 0, py::arg("progress") = py::none(), R"doc(
Sequential Gaussian simulation of a regular grid: equally likely realizations that honour the
data, their histogram and the variogram model of their normal scores.

Arguments:
  model     a subs.Model of the normal scores (sill 1).
  xyz       the data coordinates, an (n, 3) or (n, 2) array (an (0, 2) array, with values [],
            for unconditional simulation), or a subs.NeighbourSearch over them.
  values    the data values, one per datum, in the order of xyz.
  origin, spacing, shape, window
            the grid and the window of it to simulate, as krige_grid takes them. A window is
            simulated as a grid of its own (its own random path), so it is not the same as those
            nodes of the whole grid.
  realizations
            how many realizations; 0 gives an empty array.
  seed      the seed, a whole number from 0 to 2^63 - 1.
  first_realization
            the number of the first realization, from 0. A realization is a function of the
            inputs, the seed and its number alone: realizations 0..9 in one call are the same bits
            as 0..4 in one and 5..9 (first_realization=5) in another, in any process, with any
            number of threads.
  radius, angles, ratios, per_octant
            the data search, as subs.NeighbourSearch takes them; the default radius is unlimited
            (the nearest max_data data at any distance). Left out when xyz is a NeighbourSearch.
            The previously simulated nodes are searched within the same ellipsoid, ranked by
            the anisotropic distance of the model's first structure.
  kind      "simple" (mean 0, the normal scores' own) or "ordinary".
  max_data  the nearest data used at a node, 0 or more.
  max_previous
            the nearest nodes simulated before used at a node, 0 or more.
  path      "independent": a random path of its own for each realization; "shared": one random
            path for all, so that each node's kriging weights are found once and serve every
            realization (faster, the realizations less independent).
  placement "locations": the data take part at their own locations; "nodes": each datum is moved
            to its nearest node, which then holds its score and is not simulated.
  multigrid the levels of the multiple grid: 1 none; L > 1 visits the nodes of spacing 2^(L-1)
            first, then 2^(L-2), down to every node, which reproduces long ranges better.
  transform True: the values are transformed to normal scores (with weights, the declustering
            weights, one per datum) and every simulated score is taken back through the
            transformation table and its tails. False: the values are normal scores already and
            the results are the simulated scores.
  value_min, value_max
            where the lower and upper tails end; by default the data's smallest and largest value.
  lower_tail, lower_parameter, upper_tail, upper_parameter
            the tails beyond the table, as NormalScores.back takes them: "constant", "linear" or
            "power" (with its parameter), and for the upper tail also "hyperbolic".
  threads   number of threads; 0: every core. The results are the same bits for any number.
  progress  None or False: nothing; a callable: called as progress(realizations_done,
            nodes_done, nodes_per_realization) from the calling thread at most some ten times a
            second, and once more at the end as progress(realizations, 0, nodes_per_realization);
            an exception it raises stops the run and is raised by simulate. True: a tqdm bar on
            the error output, or, without tqdm (Debian: python3-tqdm), a warning once and no bar.

Returns a float32 array of shape (realizations, nx, ny[, nz]) of the window, the precision the
values are simulated in: result[r, ix, iy(, iz)] is node (ix, iy, iz) of realization
first_realization + r, and each result[r] is laid out as krige_grid's arrays, x fastest in memory.

A node on which a datum lies holds its value in every realization. Nodes whose kriging system was
singular or too ill-conditioned for the 32-bit model are drawn from their neighbour of largest
covariance alone, and a RuntimeWarning says how many; so does one for data left out with
placement="nodes" because a nearer datum holds their nearest node. Raises TypeError naming
the argument for an argument of the wrong type and ValueError naming it for a bad value. The
interpreter lock is released while the nodes are simulated; Ctrl-C stops a run with a progress
callback or bar.
)doc");
}

}  // namespace subs_python
