// The tails of a back transformation by name, as NormalScores.back and simulate take them.
#pragma once

#include <string>

#include "api/normal_scores.h"
#include "python/arrays.h"

namespace subs_python {

// The tail named by the str argument `argument`, with the parameter of `parameter_argument`;
// "hyperbolic" is an upper tail only.
inline subs::Tail tail_from(py::handle name_argument, py::handle parameter, bool upper,
                            const char* argument, const char* parameter_argument) {
  const std::string name = as_text(name_argument, argument);
  subs::Tail tail;
  tail.parameter = static_cast<float>(as_real(parameter, parameter_argument));
  if (name == "constant") {
    tail.model = subs::TailModel::constant;
  } else if (name == "linear") {
    tail.model = subs::TailModel::linear;
  } else if (name == "power") {
    tail.model = subs::TailModel::power;
  } else if (name == "hyperbolic" && upper) {
    tail.model = subs::TailModel::hyperbolic;
  } else {
    refuse(argument, std::string("expected 'constant', 'linear', 'power'") +
                         (upper ? " or 'hyperbolic'" : " (the hyperbolic tail is an upper tail)") +
                         ", got '" + name + "'");
  }
  return tail;
}

}  // namespace subs_python
