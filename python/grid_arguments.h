// The grid arguments of krige_grid and simulate: origin, spacing and shape, and the window of the
// grid to compute, checked and in the C++ interface's terms.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "api/kriging.h"
#include "python/arrays.h"

namespace subs_python {

// One axis of a window: a pair (begin, end), end None for the grid's count, or a slice without a
// step. Negative positions are refused rather than counted from the end, as numpy would, because
// a tile planned with one grid size must not quietly shift on another.
inline std::pair<std::int64_t, std::int64_t> window_axis(py::handle item, std::int64_t count,
                                                         const char* name) {
  py::object begin, end;
  if (py::isinstance<py::slice>(item)) {
    const py::object step = item.attr("step");
    if (!step.is_none() && as_index(step, name) != 1) {
      refuse(name, "a slice with a step is not a window");
    }
    begin = item.attr("start");
    end = item.attr("stop");
  } else if (py::isinstance<py::sequence>(item) && py::len(item) == 2) {
    begin = item[py::int_(0)];
    end = item[py::int_(1)];
  } else {
    refuse(name, "expected (begin, end) or a slice, got " + describe(item));
  }
  const std::int64_t b = begin.is_none() ? 0 : as_index(begin, name);
  const std::int64_t e = end.is_none() ? count : as_index(end, name);
  if (b < 0 || e < b || e > count) {
    refuse(name, "expected 0 <= begin <= end <= " + std::to_string(count) + ", got (" +
                     std::to_string(b) + ", " + std::to_string(e) + ")");
  }
  return {b, e};
}

// The grid and window of a call, with the window's shape and node count.
struct GridCall {
  subs::Grid grid;
  subs::GridWindow window;
  std::vector<py::ssize_t> shape;  // of the window, one entry per axis of `shape`
  std::int64_t nodes = 1;          // of the window; int64's largest where the count is larger
};

inline GridCall grid_call(py::handle origin, py::handle spacing, py::handle shape,
                          py::handle window) {
  const std::vector<double> o = as_numbers(origin, "origin", 2, 3);
  const std::vector<double> s = as_numbers(spacing, "spacing", 2, 3);
  const std::vector<double> n = as_numbers(shape, "shape", 2, 3);
  if (s.size() != o.size() || n.size() != o.size()) {
    refuse("shape", "origin, spacing and shape must have the same number of axes, 2 or 3");
  }
  std::int64_t counts[3] = {1, 1, 1};
  for (std::size_t d = 0; d < n.size(); ++d) {
    // The range first: a count past 2^63, or NaN, has no int64 to be cast to.
    if (!(n[d] >= 1 && n[d] <= 9.0e15) || n[d] != std::floor(n[d])) {
      refuse("shape", "expected whole node counts of 1 or more");
    }
    counts[d] = static_cast<std::int64_t>(n[d]);
  }
  GridCall call;
  call.grid.origin = {o[0], o[1], o.size() == 3 ? o[2] : 0.0};
  call.grid.spacing_x = s[0];
  call.grid.spacing_y = s[1];
  call.grid.spacing_z = s.size() == 3 ? s[2] : 1.0;
  call.grid.nx = counts[0];
  call.grid.ny = counts[1];
  call.grid.nz = counts[2];

  std::pair<std::int64_t, std::int64_t> axes[3] = {{0, counts[0]}, {0, counts[1]}, {0, counts[2]}};
  if (!window.is_none()) {
    if (!py::isinstance<py::sequence>(window) || py::len(window) != n.size()) {
      refuse("window", "expected one (begin, end) per axis of shape, " + std::to_string(n.size()) +
                           " of them");
    }
    static const char* const axis_names[3] = {"window[0] (x)", "window[1] (y)", "window[2] (z)"};
    for (std::size_t d = 0; d < n.size(); ++d) {
      axes[d] = window_axis(window[py::int_(d)], counts[d], axis_names[d]);
    }
  }
  call.window = {axes[0].first, axes[0].second, axes[1].first,
                 axes[1].second, axes[2].first, axes[2].second};
  // The node count is formed only once it is known to fit: counts of up to 9e15 per axis can
  // multiply past any 64-bit integer.
  for (std::size_t d = 0; d < n.size(); ++d) {
    const std::int64_t along = axes[d].second - axes[d].first;
    call.shape.push_back(static_cast<py::ssize_t>(along));
    if (call.nodes > 0 && along > std::numeric_limits<std::int64_t>::max() / call.nodes) {
      call.nodes = std::numeric_limits<std::int64_t>::max();
    } else {
      call.nodes *= along;
    }
  }
  return call;
}

}  // namespace subs_python
