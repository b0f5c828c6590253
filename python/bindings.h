// The parts of the module, one function per binding file; module.cpp calls them in order.
#pragma once

#include <pybind11/pybind11.h>

#include "api/kriging.h"
#include "python/arrays.h"

namespace subs_python {

// Shared by the calls that krige (kriging_bindings.cpp): the options from the keyword arguments,
// the RuntimeWarning for data left unestimated, and the thread count.
subs::KrigingOptions options_from(const Text& kind, const Real& mean, const Whole& min_data,
                                  const Whole& max_data, const Text& duplicates);
void warn_unestimated(const char* function, const subs::KrigingSummary& summary, const char* what);
int threads_from(const Whole& threads);

void bind_model(pybind11::module_& m);
void bind_search(pybind11::module_& m);
void bind_kriging(pybind11::module_& m);
void bind_distributions(pybind11::module_& m);
void bind_parameter_file(pybind11::module_& m);
void bind_variogram(pybind11::module_& m);
void bind_fitting(pybind11::module_& m);
void bind_cross_validation(pybind11::module_& m);

}  // namespace subs_python
