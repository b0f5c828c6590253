// The Python form of an experimental variogram and of its directions, shared by the files that
// make one (variogram_bindings.cpp) and those that take one (fitting_bindings.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/variogram.h"
#include "python/arrays.h"

namespace subs_python {

// subs.ExperimentalVariogram: arrays shaped (directions, lags).
struct PyExperimentalVariogram {
  std::string measure;
  py::array_t<std::int64_t> pairs;
  py::array_t<double> distance, value, tail_mean, head_mean;
};

// The directions argument of experimental_variogram: None (one omnidirectional direction), one
// direction as a dict or a tuple, or a sequence of them. Errors name "directions" or
// "directions[k]".
std::vector<subs::VariogramDirection> directions_of(py::handle object);

}  // namespace subs_python
