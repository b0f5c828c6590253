// The parts of the module, one function per binding file; module.cpp calls them in order.
#pragma once

#include <pybind11/pybind11.h>

namespace subs_python {

void bind_model(pybind11::module_& m);
void bind_search(pybind11::module_& m);
void bind_kriging(pybind11::module_& m);
void bind_distributions(pybind11::module_& m);
void bind_parameter_file(pybind11::module_& m);
void bind_variogram(pybind11::module_& m);
void bind_simulation(pybind11::module_& m);

}  // namespace subs_python
