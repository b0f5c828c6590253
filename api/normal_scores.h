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
  float parameter = 1.0f;  // power: the exponent is 1 / parameter, as in BACKTR; hyperbolic: omega
};

class NormalScores {
 public:
  // values and weights (empty: every weight 1) of the sample; a datum counts in the total weight
  // when trim_min <= value < trim_max. Throws std::invalid_argument naming the argument for weights
  // of another length, a non-finite value or weight, a negative weight, or nothing to transform
  // (no datum, or a total weight below 1e-20).
  //
  // As in NSCORE the limits act on the total weight only: every datum takes its own step of the
  // cumulative distribution in ascending order of value, gets a score and a table entry. Equal
  // values are not merged either; they take their steps in input order (NSCORE's order among
  // them is whatever its quicksort leaves), so on data without ties every number is the bits of
  // NSCORE, and with ties each group gets the same scores as in NSCORE, handed out by input order
  // when the group's weights are equal. Up to 2^24 data the arithmetic is NSCORE's (32-bit total
  // and running sum); beyond, where NSCORE refuses and 32-bit sums would stall, the total and the
  // running sum are 64-bit and each probability is rounded to 32 bits at the end.
  explicit NormalScores(std::span<const float> values, std::span<const float> weights = {},
                        float trim_min = -1.0e21f, float trim_max = 1.0e21f);

  // Per datum, in the input order: the normal score and the cumulative probability NSCORE gives.
  std::span<const float> scores() const { return scores_; }
  std::span<const float> probabilities() const { return probabilities_; }

  // The transformation table, ascending by value: value and normal score (NSCORE's table), one
  // entry per datum.
  std::span<const float> table_values() const { return table_values_; }
  std::span<const float> table_scores() const { return table_scores_; }

  // Value to normal score through the table: linear between table entries; a value equal to
  // table entries gets the mean of the first and last score of its run of equal entries (so a
  // datum without ties gets its own score exactly); below or above the table the first or last
  // score. NaN gives NaN.
  float forward(float value) const;
  // out[i] = forward(values[i]); the spans must have the same length (std::invalid_argument).
  void forward(std::span<const float> values, std::span<float> scores) const;

  // Normal score to value: BACKTR on the table with the tails (the same bits); values outside
  // [value_min, value_max] are not limited, as BACKTR's are not. Throws std::invalid_argument
  // naming the tail for a model outside the enumeration, a hyperbolic lower tail, a power or
  // hyperbolic parameter that is not a finite positive number, or a hyperbolic upper tail on a
  // table whose last value is not positive.
  float back(float score, float value_min, float value_max, Tail lower, Tail upper) const;
  // out[i] = back(scores[i], ...); the spans must have the same length (std::invalid_argument).
  void back(std::span<const float> scores, std::span<float> values, float value_min,
            float value_max, Tail lower, Tail upper) const;

 private:
  struct Tails;  // the checked tails of one back transformation
  Tails check_tails(Tail lower, Tail upper) const;
  float back_checked(float score, float value_min, float value_max, const Tails& tails) const;

  std::vector<float> scores_;
  std::vector<float> probabilities_;
  std::vector<float> table_values_;
  std::vector<float> table_scores_;
  float first_probability_ = 0.0f;  // GCUM of the first and last table score, for the tails
  float last_probability_ = 0.0f;
};

}  // namespace subs
