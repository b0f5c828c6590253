// A location in 64-bit coordinates, shared by the model, the neighbour search and kriging.
#pragma once

namespace subs {

// Coordinates in the units of the ranges: x east, y north, z up. A 2-D location has z = 0.
struct Point {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

}  // namespace subs
