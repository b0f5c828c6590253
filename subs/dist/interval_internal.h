// The lookups the back transformation routines share: LOCATE's bisection, and LOCATE over a whole
// table. The positions are of any integer type, so that the C++ interface's tables may hold more
// entries than a 32-bit count.
#pragma once

namespace subs::detail {

// The bisection of LOCATE and DLOCATE over the stretch first_index..last_index (from 1): the last
// k in first_index..last_index-1 with table(k) < value on an ascending stretch (table(k) >= value
// on a descending one), or first_index - 1. Only entries first..last-1 are compared with the
// value; the last entry of the stretch serves for the direction test alone.
template <typename Index, typename Real>
Index bisect(const Real* table, Index first_index, Index last_index, Real value) {
  // 1.
  Index lower = first_index - 1;
  Index upper = last_index;
  // 2. A stretch of one entry or none has no interval to search, and reading its end entries
  // could fall outside the caller's table.
  if (upper - lower <= 1) return lower;
  // 3. Equal end entries count as descending.
  const bool ascending = table[last_index - 1] > table[first_index - 1];
  // 4.
  while (upper - lower > 1) {
    const Index middle = (upper + lower) / 2;
    if ((value > table[middle - 1]) == ascending) {
      lower = middle;
    } else {
      upper = middle;
    }
  }
  // 5.
  return lower;
}

// The interval of the whole ascending table that holds value (LOCATE from 1 over all count
// entries): 0 at or below the first entry, count at or above the last (a NaN value too).
template <typename Index>
Index interval(const float* table, Index count, float value) {
  // LOCATE's shortcut, written as "not greater" so that a NaN value also takes it.
  if (!(table[count - 1] > value)) return count;
  return bisect(table, Index{1}, count, value);
}

}  // namespace subs::detail
