#include "subs/dist/dist.h"
#include "subs/dist/interval_internal.h"

namespace subs {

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
  position = detail::bisect(table, first_index, last_index, value);
}

void DLOCATE(const double* table, const int& /*table_length*/, const int& first_index,
             const int& last_index, const double& value, int& position) {
  position = detail::bisect(table, first_index, last_index, value);
}

}  // namespace subs
