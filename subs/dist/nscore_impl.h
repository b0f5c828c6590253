// The walk of the normal score transform, shared by NSCORE and the C++ interface's NormalScores,
// so both give every datum the same probability and score.
#pragma once

#include "subs/dist/dist.h"

namespace subs::detail {

// Whether a datum counts in the total weight: the lower limit is included, the upper one not.
inline bool within_trimming_limits(float value, float trim_min, float trim_max) {
  return value >= trim_min && value < trim_max;
}

// The data in ascending order of value, one step each: the running sum of weight / total weight
// and the middle of the datum's own step. Real is float for NSCORE's arithmetic; double keeps the
// steps distinct where 32-bit sums would stall (far more than 2^24 data).
template <typename Real>
class ScoreWalk {
 public:
  explicit ScoreWalk(Real total_weight) : total_weight_(total_weight) {}

  // The next datum's probability; its score (GAUINV of it) goes to score. GAUINV's flag is not
  // looked at: a probability outside its range keeps the extreme deviate.
  Real step(Real weight, float& score) {
    cum_ = cum_ + weight / total_weight_;
    const Real p = (cum_ + cum_prev_) * Real{0.5};
    cum_prev_ = cum_;
    int ignored_flag = 0;
    GAUINV(static_cast<double>(p), score, ignored_flag);
    return p;
  }

 private:
  Real total_weight_;
  Real cum_ = 0;
  Real cum_prev_ = 0;
};

}  // namespace subs::detail
