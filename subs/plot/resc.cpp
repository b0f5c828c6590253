#include "subs/plot/plot.h"

namespace subs {

float RESC(const float& from_min, const float& from_max, const float& to_min, const float& to_max,
           const float& value) {
  // In this order, each step rounded to float: the slope is formed first, so every value mapped
  // between the same two ranges goes through the very same slope.
  const float slope = (to_max - to_min) / (from_max - from_min);
  const float offset = value - from_min;
  const float scaled = slope * offset;
  return scaled + to_min;
}

}  // namespace subs
