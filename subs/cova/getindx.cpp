#include "subs/cova/cova.h"

namespace subs {

void GETINDX(const int& cell_count, const float& first_centre, const float& cell_size,
             const float& coordinate, int& cell_index, bool& inside) {
  const double position = (static_cast<double>(coordinate) - static_cast<double>(first_centre)) /
                              static_cast<double>(cell_size) +
                          1.5;

  // Truncation toward zero gives 0 or less exactly when position < 1 and more than cell_count
  // exactly when position >= cell_count + 1. Deciding both in double before converting keeps a
  // huge, infinite or NaN position away from the int conversion; NaN lands in the first cell.
  if (!(position >= 1.0)) {
    cell_index = 1;
    inside = false;
    return;
  }
  if (position >= static_cast<double>(cell_count) + 1.0) {
    cell_index = cell_count;
    inside = false;
    return;
  }
  cell_index = static_cast<int>(position);
  inside = true;
}

}  // namespace subs
