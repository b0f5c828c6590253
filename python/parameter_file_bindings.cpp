// subs.read_parameter_file, subs.parse_parameter_file and what they return.
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "api/parameter_file.h"
#include "python/arrays.h"
#include "python/bindings.h"
#include "python/objects.h"

namespace subs_python {
namespace {

// subs.ParameterFileError, a ValueError with the line number: created once with the module and
// kept for the life of the process, as the interpreter keeps the module's types.
PyObject* parameter_file_error = nullptr;

// Builds the exception object itself instead of setting just a message, so that the line attribute
// can be added before Python sees it. PyErr_SetObject must come before the throw, since
// error_already_set picks up the pending Python error when it is constructed. The caller must hold
// the interpreter lock.
[[noreturn]] void raise_parameter_file_error(const subs::ParameterFileError& error) {
  py::object instance = py::reinterpret_borrow<py::object>(parameter_file_error)(error.what());
  instance.attr("line") = error.line();
  PyErr_SetObject(parameter_file_error, instance.ptr());
  throw py::error_already_set();
}

// OSError(errno, reason, path), path as the caller gave it, as open() does: the reason is the
// system's text for the code alone, so str() names the path once. Python picks the subclass
// (FileNotFoundError, PermissionError, ...).
[[noreturn]] void raise_os_error(const std::system_error& error, py::handle path) {
  py::object type = py::reinterpret_borrow<py::object>(PyExc_OSError);
  // Calling OSError with an error number may return one of its subclasses: on POSIX systems code 2
  // gives a FileNotFoundError.
  py::object instance = type(error.code().value(), error.code().message(), path);
  // The type is taken from the instance, not from PyExc_OSError, so that it matches the subclass
  // chosen above.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(instance.ptr())), instance.ptr());
  throw py::error_already_set();
}

// Works in two steps: the path is converted with the lock held, then the file is read without it.
// Format errors and system errors become their Python counterparts; other exceptions pass on to
// pybind11.
subs::ParameterFile read(const PathArgument& argument) {
  const py::object& path = argument.object;
  std::filesystem::path file;
  try {
    // A failed conversion is caught here so that the TypeError names the argument and describes
    // what was passed.
    file = path.cast<std::filesystem::path>();
  } catch (const py::cast_error&) {
    refuse_type("path", "expected a str or os.PathLike, got " + describe(path));
  }
  try {
    // Declared inside the try block on purpose: when the reader throws, unwinding destroys this
    // object and takes the lock back before a handler runs, and both handlers create Python
    // objects.
    py::gil_scoped_release release;
    return subs::read_parameter_file(file);
  } catch (const subs::ParameterFileError& error) {
    raise_parameter_file_error(error);
  } catch (const std::system_error& error) {
    // Passes the caller's own path object, not the converted one, so the exception's filename is
    // what the caller gave. filesystem_error derives from system_error and is caught here too.
    raise_os_error(error, path);
  }
}

// Both texts are converted before the try block, so a wrong argument type is reported by as_text
// under its own name. Unlike read, this keeps the interpreter lock while parsing.
subs::ParameterFile parse(const Text& text, const Text& name) {
  const std::string contents = as_text(text.object, "text");
  const std::string file_name = as_text(name.object, "name");
  try {
    return subs::parse_parameter_file(contents, file_name);
  } catch (const subs::ParameterFileError& error) {
    raise_parameter_file_error(error);
  }
}

// Each direction is copied into the list, so changing the list does not alter the file object.
py::list directions_of(const subs::ParameterFile& file) {
  py::list list;
  for (const subs::Direction& d : file.directions) list.append(py::cast(d));
  return list;
}

}  // namespace

void bind_parameter_file(py::module_& m) {
  // The new reference returned here stays in the global for raise_parameter_file_error, so this
  // must run before read or parse can report an error. With ValueError as the base, callers that
  // catch ValueError catch this as well.
  parameter_file_error = PyErr_NewExceptionWithDoc(
      "subs.ParameterFileError",
      "A malformed parameter file (a ValueError). str() names the file, the line, the value "
      "expected and the text found; the attribute line is the 1-based line number (0 when no "
      "line applies).",
      PyExc_ValueError, nullptr);
  // A null result means Python has already set an error; throwing it on makes the import fail.
  if (parameter_file_error == nullptr) throw py::error_already_set();
  // The module takes a reference of its own, so deleting the attribute from Python does not
  // invalidate the global.
  m.add_object("ParameterFileError", py::reinterpret_borrow<py::object>(parameter_file_error));

  // No constructor is bound for Direction or ParameterFile; their contents come from reading or
  // parsing a file.
  py::class_<subs::Direction> direction(m, "Direction", "One direction of the lag table.");
  direction
      .def_property_readonly("azimuth", [](Self<subs::Direction> d) { return d->azimuth; },
                             "Degrees clockwise from north (+y).")
      .def_property_readonly("dip", [](Self<subs::Direction> d) { return d->dip; },
                             "Degrees; positive toward +z.")
      .def_property_readonly("lag", [](Self<subs::Direction> d) { return d->lag; },
                             "The lag step, in the units of the ranges.")
      .def_property_readonly("offset",
                             [](Self<subs::Direction> d) {
                               return py::make_tuple(d->x_offset, d->y_offset, d->z_offset);
                             },
                             "One lag step as the vector (x, y, z) the tool forms, in 32-bit reals.")
      .def("__repr__", [](Self<subs::Direction> d) {
        return "Direction(azimuth=" + text_of(d->azimuth) + ", dip=" + text_of(d->dip) +
               ", lag=" + text_of(d->lag) + ")";
      });
  refuse_pickling(direction);

  py::class_<subs::ParameterFile> file_class(m, "ParameterFile", R"doc(
A parameter file of the kolbix tool as read: the table file name, the directions, the number of
lags and the model.
)doc");
  file_class
      .def_property_readonly("table_file", [](Self<subs::ParameterFile> f) { return f->table_file; },
                             "The table file name, trimmed as the tool trims it.")
      .def_property_readonly("nlag", [](Self<subs::ParameterFile> f) { return f->nlag; },
                             "Lags per direction.")
      .def_property_readonly("directions", [](Self<subs::ParameterFile> f) { return directions_of(*f); },
                             "The directions, as a new list.")
      // The file's own model, kept alive by the file (pybind11's reference_internal for getters).
      .def_property_readonly("model", [](Self<subs::ParameterFile> f) -> const subs::Model& { return f->model; },
                             "The model (a subs.Model).")
      .def("__repr__", [](Self<subs::ParameterFile> f) {
        // Python's own format does the work, so !r quotes and escapes the file name as Python
        // would. The list and the model have no separate str() and show their __repr__ text.
        return py::str("ParameterFile(table_file={!r}, nlag={}, directions={}, model={})")
            .format(f->table_file, f->nlag, directions_of(*f), py::cast(f->model));
      });
  refuse_pickling(file_class);

  m.def("read_parameter_file", &read, py::arg("path"), R"doc(
Reads a parameter file of the kolbix tool by the tool's rules: the header up to a line beginning
with "STAR", the table file name, then free-format values (blanks or commas between them, r*v
repeats, anything after a line's values a comment).

Arguments:
  path  a str or os.PathLike.

Returns a subs.ParameterFile. Raises subs.ParameterFileError (a ValueError) naming the line for a
malformed file, and OSError (FileNotFoundError, PermissionError, ...) for a file that cannot be
opened or read.
)doc");

  // The default name stands where a file name would in messages, as text alone has none.
  m.def("parse_parameter_file", &parse, py::arg("text"), py::arg("name") = "parameter file", R"doc(
The same as read_parameter_file from the text of a file; name is used in the messages.
)doc");
}

}  // namespace subs_python
