// subs::NormalScores: the normal score transformation of a sample and its back transformation, the
// same numbers as NSCORE and BACKTR, with no limit at 2^24 data, no units and no process-wide state.
//
// Thread safety: immutable after construction; const methods may run in any number of threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace subs {

// Tail models of the back transformation (the option codes of BACKTR).
enum class TailModel : int {
  constant = 0,    // the first (lower) or last (upper) table value
  linear = 1,      // linear in cumulative probability up to value_min / value_max
  power = 2,       // power with the tail's parameter as exponent
  hyperbolic = 4,  // upper tail only: 1 - F(z) = lambda / z^parameter
};

struct Tail {
  TailModel model = TailModel::linear;
  float parameter = 1.0f;
};

class NormalScores {
 public:
  // values and weights (empty: every weight 1) of the sample; a datum counts in the total weight
  // when trim_min <= value < trim_max. Throws std::invalid_argument naming the argument for weights
  // of another length, a non-finite value or weight, or nothing to transform (no datum, or a total
  // weight below 1e-20).
  explicit NormalScores(std::span<const float> values, std::span<const float> weights = {},
                        float trim_min = -1.0e21f, float trim_max = 1.0e21f);

  // Per datum, in the input order: the normal score and the cumulative probability NSCORE gives.
  std::span<const float> scores() const;
  std::span<const float> probabilities() const;

  // The transformation table, ascending by value: value and normal score (NSCORE's table).
  std::span<const float> table_values() const;
  std::span<const float> table_scores() const;

  // Value to normal score through the table (linear between table entries; outside the table the
  // first or last score).
  float forward(float value) const;
  void forward(std::span<const float> values, std::span<float> scores) const;

  // Normal score to value: BACKTR on the table with the tails; values outside [value_min,
  // value_max] are not limited, as BACKTR's are not.
  float back(float score, float value_min, float value_max, Tail lower, Tail upper) const;
  void back(std::span<const float> scores, std::span<float> values, float value_min,
            float value_max, Tail lower, Tail upper) const;
};

}  // namespace subs
