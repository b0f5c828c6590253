#include "subs/dist/dist.h"
#include "subs/dist/sortem_impl.h"

namespace subs {
namespace {

// Picks the instantiation for the caller's companion count once per call. Companions that are not
// selected never reach the sort, so placeholders (nullptr included) are safe. A count of 8 or more
// sorts the keys alone, and so does a negative count, which no caller passes.
template <typename Real>
void sort_with_companions(const int& first_index, const int& last_index, Real* keys,
                          const int& companion_count, Real* c1, Real* c2, Real* c3, Real* c4,
                          Real* c5, Real* c6, Real* c7) {
  using detail::sortem;
  switch (companion_count) {
    case 1:
      return sortem<Real, 1>(first_index, last_index, keys, {c1});
    case 2:
      return sortem<Real, 2>(first_index, last_index, keys, {c1, c2});
    case 3:
      return sortem<Real, 3>(first_index, last_index, keys, {c1, c2, c3});
    case 4:
      return sortem<Real, 4>(first_index, last_index, keys, {c1, c2, c3, c4});
    case 5:
      return sortem<Real, 5>(first_index, last_index, keys, {c1, c2, c3, c4, c5});
    case 6:
      return sortem<Real, 6>(first_index, last_index, keys, {c1, c2, c3, c4, c5, c6});
    case 7:
      return sortem<Real, 7>(first_index, last_index, keys, {c1, c2, c3, c4, c5, c6, c7});
    default:
      return sortem<Real, 0>(first_index, last_index, keys, {});
  }
}

}  // namespace

void SORTEM(const int& first_index, const int& last_index, float* keys, const int& companion_count,
            float* companion_1, float* companion_2, float* companion_3, float* companion_4,
            float* companion_5, float* companion_6, float* companion_7) {
  sort_with_companions<float>(first_index, last_index, keys, companion_count, companion_1,
                              companion_2, companion_3, companion_4, companion_5, companion_6,
                              companion_7);
}

void DSORTEM(const int& first_index, const int& last_index, double* keys,
             const int& companion_count, double* companion_1, double* companion_2,
             double* companion_3, double* companion_4, double* companion_5, double* companion_6,
             double* companion_7) {
  sort_with_companions<double>(first_index, last_index, keys, companion_count, companion_1,
                               companion_2, companion_3, companion_4, companion_5, companion_6,
                               companion_7);
}

}  // namespace subs
