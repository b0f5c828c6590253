// The Python module `subs`.
#include <pybind11/pybind11.h>

#include "python/bindings.h"
#include "subs/version.h"

// Builds the module when Python imports it: sets the documentation and version, then passes the
// same module object to each bind function, which adds its own classes and functions. An exception
// from any of these steps makes the import fail instead of leaving a module half filled. The model
// classes are registered first, because pybind11 writes a signature at the moment a function is
// bound: ParameterFile's model getter, for one, returns a subs::Model and shows its Python name
// only if that class is already known.
PYBIND11_MODULE(subs, m) {
  m.doc() = R"doc(
Variogram models, neighbour search, kriging and normal scores, with numpy arrays.

Conventions, the same everywhere in the module:
- Coordinates x east, y north, z up, in one unit of length (the unit of the ranges and radii).
  Points and separations are rows of (n, 3) arrays, or (n, 2) for 2-D work (z = 0).
- Angles in degrees. An azimuth is clockwise from north (+y): 0 points along +y, 90 along +x. A
  positive dip tilts toward +z. The rake turns about the major axis.
- Model values, search distances, normal scores and probabilities are 32-bit reals, as the
  library computes them, returned exactly as 64-bit floats. Coordinates, the data values of
  kriging and its estimates and variances are 64-bit.
- Arrays of any dtype that converts to real numbers are accepted, in any memory layout.
- A bad argument raises an error that begins with its name: TypeError for an argument of the
  wrong type (a str for a number, a float for a count, an object made by Class.__new__ without
  __init__), ValueError for a bad value or shape. A file that cannot be read raises OSError.
- Long calls (krige_grid, krige_points, the batch methods, experimental_variogram, fit_model)
  release the interpreter lock.

Structures, models and neighbour searches can be pickled (with any protocol; the other classes
raise TypeError), so a grid can be kriged in windows in other
processes (see krige_grid's window argument). docs/conventions.md of the source tree has the
formulas of the structure types, the rotation in full and conversions from other packages.
)doc";
  m.attr("__version__") = subs::version_text;

  subs_python::bind_model(m);
  subs_python::bind_search(m);
  subs_python::bind_kriging(m);
  subs_python::bind_distributions(m);
  subs_python::bind_parameter_file(m);
  subs_python::bind_variogram(m);
  subs_python::bind_fitting(m);
  subs_python::bind_cross_validation(m);
}
