// The lookup the back transformation routines share.
#pragma once

#include "subs/dist/dist.h"

namespace subs::detail {

// The interval of the whole ascending table that holds value (LOCATE from 1 over all count
// entries): 0 at or below the first entry, count at or above the last.
inline int interval(const float* table, int count, float value) {
  int first = 1;
  int position = 0;
  LOCATE(table, count, first, count, value, position);
  return position;
}

}  // namespace subs::detail
