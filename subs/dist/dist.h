// subs/dist: sorting with companion arrays, ordered table lookup and interpolation, the standard
// normal distribution, the normal score transform and back transformation, random numbers and
// the order relations correction.
//
// Conventions of the library: scalars by reference, arrays as a pointer to element 1. No routine
// here allocates.
#pragma once

namespace subs {

// SORTEM: sorts keys(first_index..last_index) ascending in place (iterative quicksort, middle
// pivot, not stable) and rearranges the first companion_count companion arrays with them, so
// every companion value stays beside its key. Values move bit for bit; no flag, no allocation.
//   first_index, last_index  in   the stretch; nothing outside it is read or written, and a
//                                 stretch of one entry or none (last <= first) is left as it is
//   keys                     in/out sorted over the stretch; NaN keys are not supported
//   companion_count          in   0: none; 1..7: companion_1 up to companion_<count>;
//                                 8 or more (or negative): none, the keys are sorted alone
//   companion_1..7           in/out rearranged when selected; never read or written otherwise
//                                 (any placeholder, nullptr included, may be passed)
void SORTEM(const int& first_index, const int& last_index, float* keys, const int& companion_count,
            float* companion_1, float* companion_2, float* companion_3, float* companion_4,
            float* companion_5, float* companion_6, float* companion_7);

// DSORTEM: SORTEM for 64-bit keys and companions.
void DSORTEM(const int& first_index, const int& last_index, double* keys,
             const int& companion_count, double* companion_1, double* companion_2,
             double* companion_3, double* companion_4, double* companion_5, double* companion_6,
             double* companion_7);

}  // namespace subs
