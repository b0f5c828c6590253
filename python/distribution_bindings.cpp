// subs.NormalScores, subs.gcum and subs.gauinv: arrays of any shape in, the same shape out.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "api/normal_scores.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/objects.h"
#include "python/tails.h"
#include "subs/dist/dist.h"

namespace subs_python {
namespace {

// Runs the normal score transformation and the two standard normal functions over numpy input and
// returns doubles. The calls that work value by value share one helper, which treats the input as
// a flat run of elements, applies a callable with the interpreter lock released and gives the
// output the input's shape; such a callable must therefore not touch Python objects. Building a
// NormalScores takes another path: its arguments are converted under the lock, and the constructor
// then runs without it. Results that the library gives as 32-bit reals are widened on the way out.
std::vector<py::ssize_t> shape_of(const py::array& array) {
  return std::vector<py::ssize_t>(array.shape(), array.shape() + array.ndim());
}

// Each element of `in` through `f` into a new array of doubles of the same shape; a Python float
// for a 0-d input, as numpy's functions give a scalar for a scalar.
template <typename In, typename F>
py::object elementwise(const Array<In>& in, F f) {
  // The new array is contiguous in C order. The loop below pairs elements by flat index, so it
  // relies on Array having that same layout.
  py::array_t<double> out(shape_of(in));
  const In* source = in.data();
  // Both raw pointers are taken while the lock is held, which leaves the loop with no call into
  // Python.
  double* target = out.mutable_data();
  const py::ssize_t n = in.size();
  {
    py::gil_scoped_release release;
    for (py::ssize_t i = 0; i < n; ++i) target[i] = f(source[i]);
  }
  // A 0-d array has one element, the empty product of its shape, so target[0] exists. An empty 1-d
  // input has ndim 1 and comes back as an empty array.
  if (in.ndim() == 0) return py::float_(target[0]);
  return out;
}

// Widening is exact, so a stored 0.1f shows in Python as 0.10000000149011612. Each call fills a
// new array, and changes made to it in Python do not reach the object's own tables.
py::array_t<double> doubles_of(std::span<const float> values) {
  py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
  double* target = out.mutable_data();
  for (std::size_t i = 0; i < values.size(); ++i) target[i] = values[i];
  return out;
}

subs::NormalScores make_scores(py::handle values, py::handle weights, py::handle trim_min_argument,
                               py::handle trim_max_argument) {
  const Array<float> v = as_vector<float>(values, "values");
  // The limits are rounded to float just as the values are, so a value written the same as a limit
  // still equals it afterwards: 0.1 becomes the same float on both sides.
  const auto trim_min = static_cast<float>(as_real(trim_min_argument, "trim_min"));
  const auto trim_max = static_cast<float>(as_real(trim_max_argument, "trim_max"));
  // Declared outside the if because weight_span points into its buffer and is read by the
  // constructor below. With weights=None the span stays empty.
  Array<float> w;
  std::span<const float> weight_span;
  if (!weights.is_none()) {
    // The length passed here makes one weight per value a requirement.
    w = as_vector<float>(weights, "weights", v.shape(0));
    weight_span = std::span<const float>(w.data(), static_cast<std::size_t>(w.size()));
  }
  // The return expression is evaluated before release is destroyed, so the whole constructor runs
  // without the lock. Being declared last, release is destroyed first, which means the lock is
  // back when w and v drop their Python references. Moving it above them would break that.
  py::gil_scoped_release release;
  return subs::NormalScores(std::span<const float>(v.data(), static_cast<std::size_t>(v.size())),
                            weight_span, trim_min, trim_max);
}

}  // namespace

void bind_distributions(py::module_& m) {
  py::class_<subs::NormalScores> scores_class(m, "NormalScores", R"doc(
The normal score transformation of a sample and its back transformation.

Arguments:
  values    the sample (rounded to 32-bit reals).
  weights   one weight per value, or None for weights of 1.
  trim_min, trim_max
            a value counts in the total weight when trim_min <= value < trim_max; values outside
            still get a score (the limits act on the total only).

Each datum takes the middle of its step of the weighted cumulative distribution, p = (cum_prev +
cum) / 2, and its normal score is gauinv(p); equal values are not merged. Raises ValueError for
weights of another length, a value or weight that is not finite, or nothing to transform (no value,
or a total weight below 1e-20).
)doc");
  scores_class
      .def(py::init([](ArrayLike values, ArrayLike weights, Real trim_min, Real trim_max) {
             return make_scores(values.object, weights.object, trim_min.object, trim_max.object);
           }),
           py::arg("values"), py::arg("weights") = py::none(),
           py::kw_only(), py::arg("trim_min") = -1.0e21, py::arg("trim_max") = 1.0e21)
      .def_property_readonly("scores", [](Self<subs::NormalScores> s) { return doubles_of(s->scores()); },
                             "The normal score of each value, in the input order.")
      .def_property_readonly("probabilities",
                             [](Self<subs::NormalScores> s) { return doubles_of(s->probabilities()); },
                             "The cumulative probability of each value, in the input order.")
      .def_property_readonly("table_values",
                             [](Self<subs::NormalScores> s) { return doubles_of(s->table_values()); },
                             "The transformation table's values, ascending.")
      .def_property_readonly("table_scores",
                             [](Self<subs::NormalScores> s) { return doubles_of(s->table_scores()); },
                             "The transformation table's normal scores, beside table_values.")
      .def("forward",
           [](Self<subs::NormalScores> s, ArrayLike values) {
             // The input is rounded to float because forward takes one; its result is widened as
             // elementwise stores doubles.
             return elementwise(as_array<float>(values.object, "values"),
                                [s](float value) { return static_cast<double>(s->forward(value)); });
           },
           py::arg("values"), R"doc(
Values to normal scores through the table: linear between table entries, the first or last score
outside the table. Any shape in, the same shape out (a float for a number).
)doc")
      .def("back",
           [](Self<subs::NormalScores> s, ArrayLike scores, Real value_min, Real value_max,
              Text lower_tail, Real lower_parameter, Text upper_tail, Real upper_parameter) {
             // Limits and tails are converted once, under the lock, so the callable reads plain
             // C++ values. It may capture them by reference because elementwise has finished with
             // it before these locals end.
             const auto low = static_cast<float>(as_real(value_min.object, "value_min"));
             const auto high = static_cast<float>(as_real(value_max.object, "value_max"));
             // The flag is false here and true for the upper tail, the side for which the
             // docstring offers "hyperbolic".
             const subs::Tail lower = tail_from(lower_tail.object, lower_parameter.object, false,
                                                "lower_tail", "lower_parameter");
             const subs::Tail upper = tail_from(upper_tail.object, upper_parameter.object, true,
                                                "upper_tail", "upper_parameter");
             return elementwise(as_array<float>(scores.object, "scores"), [&](float score) {
               return static_cast<double>(s->back(score, low, high, lower, upper));
             });
           },
           py::arg("scores"), py::kw_only(), py::arg("value_min"), py::arg("value_max"),
           py::arg("lower_tail") = "linear", py::arg("lower_parameter") = 1.0,
           py::arg("upper_tail") = "linear", py::arg("upper_parameter") = 1.0, R"doc(
Normal scores back to values: linear interpolation in the table between its scores, tails beyond.

Arguments:
  scores           normal scores, any shape.
  value_min        where the lower tail ends (probability 0).
  value_max        where the upper tail ends (probability 1).
  lower_tail       "constant" (the first table value), "linear" (linear in cumulative probability
                   down to value_min) or "power" (power with lower_parameter as exponent).
  upper_tail       the same up to value_max, or "hyperbolic": 1 - F(z) = lambda / z^upper_parameter
                   through the last table point.
  lower_parameter, upper_parameter
                   the exponents of the power and hyperbolic tails.

Returns values of the same shape (a float for a number). They are not limited to
[value_min, value_max].
)doc");

  refuse_pickling(scores_class);

  m.def("gcum",
        [](ArrayLike z) {
          // Each deviate is rounded to float before GCUM sees it, so two doubles that round to one
          // float give the same probability.
          return elementwise(as_array<float>(z.object, "z"), [](float d) { return static_cast<double>(subs::GCUM(d)); });
        },
        py::arg("z"), R"doc(
The standard normal cumulative probability of each deviate (polynomial approximation 26.2.17 of
Abramowitz and Stegun, in 32-bit reals): absolute error below 3.5e-7, the formula's 7.5e-8 and
the rounding of its 32-bit steps. Exactly 0 below -6 and 1 above
6. Any shape in, the same shape out (a float for a number).
)doc");

  m.def("gauinv",
        [](ArrayLike p) {
          // Unlike the deviates of gcum, p stays a double. Floats just below 1 are about 6e-8
          // apart, so 0.9999999999 would round to exactly 1 and the upper end of the range would
          // be lost.
          return elementwise(as_array<double>(p.object, "p"), [](double probability) {
            // GAUINV writes its result through its reference parameters, so each element gets
            // fresh locals and nothing is shared between calls.
            float deviate = 0.0f;
            int error_flag = 0;
            subs::GAUINV(probability, deviate, error_flag);
            return static_cast<double>(deviate);
          });
        },
        py::arg("p"), R"doc(
The standard normal deviate of each cumulative probability (rational approximation of Odeh and
Evans, rounded to a 32-bit real). Below the 32-bit 1e-10 it gives -1e10 and above 0.9999999999 it
gives 1e10, as the library does; exactly 0 at 0.5. Any shape in, the same shape out.
)doc");
}

}  // namespace subs_python
