#include "subs/dist/dist.h"

namespace subs {
namespace {

// The bisection shared by both lookups. Only entries first..last-1 are compared with the value;
// the last entry of the stretch serves for the direction test alone.
template <typename Real>
int bisect(const Real* table, int first_index, int last_index, Real value) {
  // 1.
  int lower = first_index - 1;
  int upper = last_index;
  // 2. A stretch of one entry or none has no interval to search, and reading its end entries
  // could fall outside the caller's table.
  if (upper - lower <= 1) return lower;
  // 3. Equal end entries count as descending.
  const bool ascending = table[last_index - 1] > table[first_index - 1];
  // 4.
  while (upper - lower > 1) {
    const int middle = (upper + lower) / 2;
    if ((value > table[middle - 1]) == ascending) {
      lower = middle;
    } else {
      upper = middle;
    }
  }
  // 5.
  return lower;
}

}  // namespace

void LOCATE(const float* table, const int& table_length, int& first_index, const int& last_index,
            const float& value, int& position) {
  // 1. Callers rely on the corrected start coming back.
  if (first_index <= 0) first_index = 1;
  // 2. The shortcut looks at the end of the whole table, not of the stretch, and is written as
  // "not greater" so that a NaN value also takes it.
  if (!(table[table_length - 1] > value)) {
    position = last_index;
    return;
  }
  // 3.
  position = bisect(table, first_index, last_index, value);
}

void DLOCATE(const double* table, const int& /*table_length*/, const int& first_index,
             const int& last_index, const double& value, int& position) {
  position = bisect(table, first_index, last_index, value);
}

}  // namespace subs
