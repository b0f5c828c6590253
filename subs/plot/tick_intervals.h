// The tick intervals of an arithmetic axis, as SCAL chooses them: shared with the plot program,
// which puts its axis limits on these ticks. Templated on the real type so that SCAL keeps its
// float arithmetic step for step while a caller in double gets the same choice in double.
#pragma once

#include <type_traits>

namespace subs::detail {

// 10^k for k = 5 down to -14, each the real nearest to the power.
template <class Real>
inline constexpr Real powers_of_ten[20] = {
    1.0e5,  1.0e4,  1.0e3,  1.0e2,  1.0e1,  1.0e0,   1.0e-1,  1.0e-2,  1.0e-3,  1.0e-4,
    1.0e-5, 1.0e-6, 1.0e-7, 1.0e-8, 1.0e-9, 1.0e-10, 1.0e-11, 1.0e-12, 1.0e-13, 1.0e-14};
// Literals rounded straight to float, so that no double rounding can move a power.
template <>
inline constexpr float powers_of_ten<float>[20] = {
    1.0e5f,  1.0e4f,  1.0e3f,  1.0e2f,  1.0e1f,  1.0e0f,   1.0e-1f,  1.0e-2f,  1.0e-3f,  1.0e-4f,
    1.0e-5f, 1.0e-6f, 1.0e-7f, 1.0e-8f, 1.0e-9f, 1.0e-10f, 1.0e-11f, 1.0e-12f, 1.0e-13f, 1.0e-14f};

template <class Real>
struct TickIntervals {
  int exponent;      // k: the range over 10^k is the first ratio above 0.9 (k from 5 down to -14)
  Real major;        // between labelled ticks
  Real minor;        // major over subdivisions
  int subdivisions;  // minor intervals in a major one
};

// Steps 1 to 4 of an arithmetic axis for a range: the power of ten that brings the range just
// above 0.9 (10^-14 when none does), a base interval of 1, 0.5, 0.4 or 0.2 of that power by the
// ratio, and 5 or 4 minor intervals to it.
template <class Real>
constexpr TickIntervals<Real> tick_intervals(Real range) {
  static_assert(std::is_floating_point_v<Real>);
  int k = 5;
  Real ratio = 0;
  for (int tried = 0; tried < 20; ++tried) {
    k = 5 - tried;
    ratio = range / powers_of_ten<Real>[tried];
    if (ratio > Real(0.9)) break;
  }
  const Real power = powers_of_ten<Real>[5 - k];

  Real base_interval;
  int subdivisions;
  if (ratio > Real(3.0)) {
    base_interval = Real(1.0);
    subdivisions = 5;
  } else if (ratio > Real(2.0)) {
    base_interval = Real(0.5);
    subdivisions = 5;
  } else if (ratio > Real(1.2)) {
    base_interval = Real(0.4);
    subdivisions = 4;
  } else {
    base_interval = Real(0.2);
    subdivisions = 4;
  }
  const Real major = base_interval * power;
  return {k, major, major / static_cast<Real>(subdivisions), subdivisions};
}

// The float constants above are the ones SCAL has always compared and multiplied with.
static_assert(static_cast<float>(0.9) == 0.9f && static_cast<float>(1.2) == 1.2f &&
              static_cast<float>(0.4) == 0.4f && static_cast<float>(0.2) == 0.2f);

}  // namespace subs::detail
