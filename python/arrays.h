// Conversions between Python objects and the C++ interface's spans and scalars, shared by the
// binding files. Every conversion that can fail raises an error that starts with the name of the
// Python argument, so a caller never sees a crash or pybind11's anonymous "incompatible function
// arguments" (whose message repeats every argument, whole arrays included): TypeError for an
// argument of the wrong type, ValueError for a value out of range or of the wrong shape.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/point.h"

namespace subs_python {

namespace py = pybind11;

// The name the stubs give a type, as a template argument.
template <std::size_t N>
struct StubName {
  // Implicit, so that a literal names it: Argument<"float">.
  constexpr StubName(const char (&text)[N]) {
    for (std::size_t k = 0; k < N; ++k) value[k] = text[k];
  }
  char value[N];
};

// An argument taken as it comes, converted by the functions below so that a failure names the
// argument; its type only gives the signatures in help() the name the stubs use.
template <StubName Name>
struct Argument {
  py::object object;
};

// Numbers in any form numpy converts: an array, a list, a tuple, a number.
using ArrayLike = Argument<"ArrayLike">;
// A structure type's name or number.
using TypeArgument = Argument<"str | int">;
// None or one (begin, end) or slice per axis.
using WindowArgument = Argument<"Window | None">;
// A sequence of subs.Structure.
using StructuresArgument = Argument<"Sequence[Structure]">;
// A str or os.PathLike, kept as given for the messages.
using PathArgument = Argument<"str | os.PathLike">;
// A real number: a float, an int, a numpy number.
using Real = Argument<"float">;
// A whole number: an int or anything with __index__.
using Whole = Argument<"int">;
using Text = Argument<"str">;
using Flag = Argument<"bool">;

}  // namespace subs_python

namespace pybind11::detail {

template <typename T>
struct any_object_caster {
  bool load(handle source, bool) {
    value.object = reinterpret_borrow<object>(source);
    return true;
  }
  static handle cast(const T& source, return_value_policy, handle) {
    return source.object.inc_ref();
  }
  T value;
  operator T&() { return value; }
  operator T*() { return &value; }
  template <typename U>
  using cast_op_type = pybind11::detail::cast_op_type<U>;
};

template <subs_python::StubName Name>
struct type_caster<subs_python::Argument<Name>> : any_object_caster<subs_python::Argument<Name>> {
  static constexpr auto name = const_name(Name.value);
};

}  // namespace pybind11::detail

namespace subs_python {

// Any dtype numpy can turn into numbers, in any memory layout: the array is copied only when it is
// not already C-contiguous of the right type.
template <typename T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

[[noreturn]] inline void refuse(const char* name, const std::string& what) {
  throw py::value_error(std::string(name) + ": " + what);
}

// The argument is of a type that cannot stand for what it should be.
[[noreturn]] inline void refuse_type(const char* name, const std::string& what) {
  throw py::type_error(std::string(name) + ": " + what);
}

inline std::string describe(py::handle object) {
  if (py::isinstance<py::array>(object)) {
    return "an array of dtype " + py::str(py::reinterpret_borrow<py::array>(object).dtype()).cast<std::string>();
  }
  return "an object of type " + py::str(py::type::handle_of(object).attr("__name__")).cast<std::string>();
}

// The object as an array of T. Complex numbers and dates would convert only by dropping part of
// what they say, so they are refused rather than cast.
template <typename T>
Array<T> as_array(py::handle object, const char* name) {
  // numpy would read None as NaN; here it is far more likely an argument left out.
  if (object.is_none()) refuse(name, "expected an array of numbers, got None");
  py::array any = py::array::ensure(object);
  if (!any) refuse(name, "expected an array of numbers, got " + describe(object));
  const char kind = any.dtype().kind();
  if (kind == 'c' || kind == 'M' || kind == 'm') {
    refuse(name, "expected real numbers, got " + describe(any));
  }
  Array<T> converted = Array<T>::ensure(any);
  if (!converted) refuse(name, "expected an array of numbers, got " + describe(any));
  return converted;
}

// A 1-D array of T with `count` entries (count < 0: any length).
template <typename T>
Array<T> as_vector(py::handle object, const char* name, std::int64_t count = -1) {
  Array<T> array = as_array<T>(object, name);
  if (array.ndim() != 1) {
    refuse(name, "expected a 1-D array, got " + std::to_string(array.ndim()) + " dimensions");
  }
  if (count >= 0 && array.shape(0) != count) {
    refuse(name, "expected " + std::to_string(count) + " entries, got " +
                     std::to_string(array.shape(0)));
  }
  return array;
}

// Points from an (n, 3) or (n, 2) array of x, y (and z) columns; 2-D points have z = 0.
struct Points {
  std::vector<subs::Point> points;
  int columns = 3;
};

inline Points as_points(py::handle object, const char* name) {
  const Array<double> array = as_array<double>(object, name);
  if (array.ndim() != 2 || (array.shape(1) != 2 && array.shape(1) != 3)) {
    std::string shape;
    for (py::ssize_t d = 0; d < array.ndim(); ++d) {
      shape += (d > 0 ? ", " : "") + std::to_string(array.shape(d));
    }
    refuse(name, "expected an array of shape (n, 3) or (n, 2), got shape (" + shape + ")");
  }
  Points result;
  result.columns = static_cast<int>(array.shape(1));
  const py::ssize_t n = array.shape(0);
  result.points.resize(static_cast<std::size_t>(n));
  const double* data = array.data();
  for (py::ssize_t i = 0; i < n; ++i) {
    const double* row = data + i * result.columns;
    result.points[static_cast<std::size_t>(i)] = {row[0], row[1], result.columns == 3 ? row[2] : 0.0};
  }
  return result;
}

// A sequence of exactly `count` numbers (a tuple, a list, a 1-D array).
inline std::vector<double> as_numbers(py::handle object, const char* name, std::size_t count_min,
                                      std::size_t count_max) {
  const Array<double> array = as_array<double>(object, name);
  const auto n = static_cast<std::size_t>(array.size());
  // A lone number counts as a sequence of one where one is enough.
  const bool shape_ok = array.ndim() == 1 || (array.ndim() == 0 && count_min == 1);
  if (!shape_ok || n < count_min || n > count_max) {
    refuse(name, (count_min == count_max
                      ? "expected " + std::to_string(count_min) + " numbers"
                      : "expected " + std::to_string(count_min) + " to " +
                            std::to_string(count_max) + " numbers") +
                     ", got " + (array.ndim() == 1 ? std::to_string(n) : describe(object)));
  }
  return std::vector<double>(array.data(), array.data() + n);
}

// A whole number: a Python int or anything with __index__ (a numpy integer, say), but neither a
// bool, a float nor a string, and within the range of a 64-bit integer.
inline std::int64_t as_index(py::handle object, const char* name) {
  if (py::isinstance<py::bool_>(object) || !PyIndex_Check(object.ptr())) {
    refuse_type(name, "expected a whole number, got " + describe(object));
  }
  const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(object.ptr()));
  if (!number) {
    // __index__ itself failed; report that as the argument's fault rather than pass it on.
    const py::error_already_set error;
    refuse_type(name, "expected a whole number, got " + describe(object) + " whose __index__ failed: " +
                     py::str(error.value()).cast<std::string>());
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (overflow != 0) {
    refuse(name, "expected a whole number within the range of a 64-bit integer, got " +
                     py::str(number).cast<std::string>());
  }
  if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
  return static_cast<std::int64_t>(value);
}

// A whole number from `low` to `high`.
inline std::int64_t as_index(py::handle object, const char* name, std::int64_t low,
                             std::int64_t high, const char* meaning) {
  const std::int64_t value = as_index(object, name);
  if (value < low || value > high) {
    refuse(name, std::string("expected ") + meaning + ", from " + std::to_string(low) + " to " +
                     std::to_string(high) + ", got " + std::to_string(value));
  }
  return value;
}

// A real number: a float, a whole number as an int or through __index__, or anything with
// __float__ (a numpy float, say). Neither a bool nor a string, nor None; a number is not checked
// for being finite here, the C++ interface does that where it matters.
inline double as_real(py::handle object, const char* name) {
  PyObject* const o = object.ptr();
  if (PyFloat_Check(o)) return PyFloat_AS_DOUBLE(o);
  const PyNumberMethods* const number = Py_TYPE(o)->tp_as_number;
  const bool numeric = PyIndex_Check(o) || (number != nullptr && number->nb_float != nullptr);
  if (py::isinstance<py::bool_>(object) || !numeric) {
    refuse_type(name, "expected a real number, got " + describe(object));
  }
  const double value = PyFloat_AsDouble(o);
  if (value == -1.0 && PyErr_Occurred()) {
    // An int beyond the range of a double, or a __float__ that failed.
    const py::error_already_set error;
    refuse(name, "expected a real number, got " + describe(object) + ": " +
                     py::str(error.value()).cast<std::string>());
  }
  return value;
}

inline std::string as_text(py::handle object, const char* name) {
  if (!py::isinstance<py::str>(object)) refuse_type(name, "expected a str, got " + describe(object));
  return object.cast<std::string>();
}

// The value of the name a str argument gives, one of `names`; the message of a refusal lists them
// in their order.
template <typename T, std::size_t N>
T choice(py::handle object, const char* name, const std::pair<const char*, T> (&names)[N]) {
  std::string expected;
  for (std::size_t k = 0; k < N; ++k) {
    expected += k == 0 ? "'" : k + 1 == N ? " or '" : ", '";
    expected += names[k].first;
    expected += "'";
  }
  if (!py::isinstance<py::str>(object)) {
    refuse_type(name, "expected " + expected + ", got " + describe(object));
  }
  const std::string given = object.cast<std::string>();
  for (const auto& [text, value] : names) {
    if (given == text) return value;
  }
  refuse(name, "expected " + expected + ", got '" + given + "'");
}

// True or False, or a numpy bool; a number is not taken for a truth value.
inline bool as_flag(py::handle object, const char* name) {
  if (py::isinstance<py::bool_>(object)) return object.ptr() == Py_True;
  const py::object numpy_bool = py::module_::import("numpy").attr("bool_");
  if (py::isinstance(object, numpy_bool)) return PyObject_IsTrue(object.ptr()) == 1;
  refuse_type(name, "expected True or False, got " + describe(object));
}

// The shortest text that reads back as the same 32-bit real: 0.1, not 0.10000000149011612.
inline std::string text_of(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // As Python writes a float: 5.0, not 5.
  if (text.find_first_of(".ein") == std::string::npos) text += ".0";
  return text;
}

}  // namespace subs_python
