// The module's own objects as arguments and as the self of their methods, checked for what
// pybind11 lets through: an object made by Class.__new__ without __init__ holds no C++ object, and
// pybind11 would hand a method storage it allocates on the spot and never constructs (garbage, or a
// crash). Every method takes its self as Self<T> and every function its model or search as
// Instance<T>, so such an object raises TypeError instead.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "python/arrays.h"

namespace subs_python {

// "subs.Model", from the class pybind11 registered for T.
template <typename T>
std::string class_name() {
  return "subs." + py::str(py::type::handle_of<T>().attr("__name__")).cast<std::string>();
}

// Whether the object has a C++ object of class T: one built by __init__ (or by unpickling), which
// has its holder, or one it only refers to (a ParameterFile's model), which it does not own.
// Class.__new__ alone leaves an owning object without a holder.
template <typename T>
bool constructed(py::handle object) {
  auto* const instance = reinterpret_cast<py::detail::instance*>(object.ptr());
  const py::detail::value_and_holder part =
      instance->get_value_and_holder(py::detail::get_type_info(typeid(T)), false);
  if (!part) return false;
  return part.holder_constructed() || (!instance->owned && part.value_ptr() != nullptr);
}

[[noreturn]] inline void refuse_unconstructed(const char* name, const std::string& class_text) {
  refuse_type(name, "this " + class_text + " was made by __new__ without __init__ and holds "
                    "nothing; make one with " + class_text + "(...)");
}

// The C++ object of the argument `name`, which must be a constructed T.
template <typename T>
const T& instance_of(py::handle object, const char* name) {
  if (!py::isinstance<T>(object)) {
    refuse_type(name, "expected a " + class_name<T>() + ", got " + describe(object));
  }
  if (!constructed<T>(object)) refuse_unconstructed(name, class_name<T>());
  return *object.cast<const T*>();
}

// The self of a method.
template <typename T>
struct Self {
  const T* object = nullptr;
  const T& operator*() const { return *object; }
  const T* operator->() const { return object; }
};

// A function's argument of one of the module's classes, checked by name when used.
template <typename T>
struct Instance {
  py::object object;
  const T& get(const char* name) const { return instance_of<T>(object, name); }
};

// Pickling at every protocol. Protocols 0 and 1 would otherwise copy the object through
// copyreg._reduce_ex, which calls the class's base with it and aborts the interpreter on a pybind11
// object; every protocol now takes protocol 2's way: the class's __new__, then __setstate__ with
// the state of __getstate__ (both from py::pickle).
template <typename Class>
void add_reduce(Class& cls) {
  cls.def("__reduce__", [](py::handle self) {
    const py::object new_object = py::module_::import("copyreg").attr("__newobj__");
    return py::make_tuple(new_object, py::make_tuple(py::type::handle_of(self)),
                          self.attr("__getstate__")());
  });
}

// A class that cannot be pickled says so at every protocol, as Python does at protocol 2.
template <typename Class>
void refuse_pickling(Class& cls) {
  using T = typename Class::type;
  cls.def("__reduce__", [](Self<T>) -> py::object {
    throw py::type_error("cannot pickle '" + class_name<T>() + "' object");
  });
}

}  // namespace subs_python

namespace pybind11::detail {

template <typename T>
struct type_caster<subs_python::Self<T>> {
  bool load(handle source, bool convert) {
    // Another type: not this overload (for an operator, NotImplemented).
    if (!isinstance<T>(source)) return false;
    if (!subs_python::constructed<T>(source)) {
      subs_python::refuse_unconstructed("self", subs_python::class_name<T>());
    }
    type_caster_base<T> base;
    if (!base.load(source, convert)) return false;
    value.object = static_cast<const T*>(base.value);
    return true;
  }
  static handle cast(const subs_python::Self<T>& source, return_value_policy policy, handle parent) {
    return type_caster_base<T>::cast(source.object, policy, parent);
  }
  static constexpr auto name = type_caster_base<T>::name;
  subs_python::Self<T> value;
  operator subs_python::Self<T>&() { return value; }
  template <typename U>
  using cast_op_type = pybind11::detail::cast_op_type<U>;
};

template <typename T>
struct type_caster<subs_python::Instance<T>> : any_object_caster<subs_python::Instance<T>> {
  static constexpr auto name = type_caster_base<T>::name;
};

}  // namespace pybind11::detail
