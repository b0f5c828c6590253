/*
 * Ranks a sample, turns each datum's share of the total weight into a cumulative probability and a
 * normal score, and keeps the sorted pairs as a table for converting in both directions. The
 * constructor does the work in a fixed order: check the input, total the weights, sort, walk the
 * sorted data, then store the probabilities at the two table ends. Afterwards forward interpolates
 * in the table, while back checks the tail models and hands the same table to
 * detail::back_transform. The const methods only read what the constructor stored, and bad
 * arguments leave through refuse as std::invalid_argument.
 */
#include "api/normal_scores.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "api/message_text.h"
#include "subs/dist/backtr_impl.h"
#include "subs/dist/dist.h"
#include "subs/dist/nscore_impl.h"

namespace subs {
namespace {

using detail::text_of;

// Being noreturn, it can end a function that must yield a value, as the code lambda in check_tails
// does.
[[noreturn]] void refuse(const std::string& what) {
  throw std::invalid_argument("subs::NormalScores: " + what);
}

// The index travels with the value through the sort, so the walk can find the datum's weight and
// write its results back at the input position.
struct Datum {
  float value;
  std::int64_t index;  // in the input
};

// The order of the walk: ascending by value, equal values by input position. A strict weak
// order without a quadratic case, unlike the quicksort's scans over runs of equal keys.
bool before(const Datum& a, const Datum& b) {
  // The index breaks ties, so the result is unique although std::sort is not stable. NaN would
  // break the ordering, which is why the constructor refuses non-finite values before it sorts.
  return a.value < b.value || (a.value == b.value && a.index < b.index);
}

// The total weight as NSCORE forms it: 1 per datum within the limits, or the sum of their weights
// in input order. Up to 2^24 data a 32-bit sum of ones is an exact count, so counting gives the
// same bits.
template <typename Real>
Real total_weight(std::span<const float> values, std::span<const float> weights, float trim_min,
                  float trim_max) {
  if (weights.empty()) {
    std::int64_t count = 0;
    for (const float v : values) count += detail::within_trimming_limits(v, trim_min, trim_max);
    return static_cast<Real>(count);
  }
  Real total = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (detail::within_trimming_limits(values[i], trim_min, trim_max)) total = total + weights[i];
  }
  return total;
}

}  // namespace

// Filled by check_tails, so that back_checked can run many times without checking again. The
// options are the TailModel values as plain integers, the form back_transform takes.
struct NormalScores::Tails {
  int lower_option;
  float lower_parameter;
  int upper_option;
  float upper_parameter;
};

NormalScores::NormalScores(std::span<const float> values, std::span<const float> weights,
                           float trim_min, float trim_max) {
  const std::size_t n = values.size();
  if (n == 0) refuse("values is empty: there is nothing to transform");
  if (!weights.empty() && weights.size() != n) {
    refuse("weights has " + std::to_string(weights.size()) + " entries for " +
           std::to_string(n) + " values");
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(values[i])) {
      refuse("values[" + std::to_string(i) + "] is " + text_of(values[i]) +
             ", not a finite number");
    }
  }
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (!std::isfinite(weights[i]) || weights[i] < 0.0f) {
      refuse("weights[" + std::to_string(i) + "] is " + text_of(weights[i]) +
             ", not a finite number of 0 or more");
    }
  }

  // Beyond NSCORE's limit 32-bit sums would stop growing long before the last datum.
  const bool wide = n > static_cast<std::size_t>(max_nscore_data);
  // Only the total of the chosen width is computed; the other stays 0 and is not used.
  const float total32 = wide ? 0.0f : total_weight<float>(values, weights, trim_min, trim_max);
  const double total64 = wide ? total_weight<double>(values, weights, trim_min, trim_max) : 0.0;
  // Trimming can leave no datum at all, or only data of weight 0; the total is then 0 and is
  // refused here, before any walk divides the weights up.
  if (wide ? total64 < static_cast<double>(1.0e-20f) : total32 < 1.0e-20f) {
    refuse("the total weight of the data within [trim_min, trim_max) = [" + text_of(trim_min) +
           ", " + text_of(trim_max) + ") is " +
           text_of(wide ? static_cast<float>(total64) : total32) +
           ", below 1e-20: there is nothing to transform");
  }

  std::vector<Datum> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = {values[i], static_cast<std::int64_t>(i)};
  std::sort(order.begin(), order.end(), before);

  scores_.resize(n);
  probabilities_.resize(n);
  table_values_.resize(n);
  table_scores_.resize(n);
  // The walk carries a running sum, so its steps must follow the sorted order, while the results
  // go to two places. For values {5, 2, 9} the first step handles index 1: it fills scores_[1] and
  // probabilities_[1], but entry 0 of the table.
  auto walk_all = [&](auto walk) {
    for (std::size_t k = 0; k < n; ++k) {
      const auto i = static_cast<std::size_t>(order[k].index);
      const float weight = weights.empty() ? 1.0f : weights[i];
      float score = 0.0f;
      probabilities_[i] = static_cast<float>(walk.step(weight, score));
      scores_[i] = score;
      table_values_[k] = order[k].value;
      table_scores_[k] = score;
    }
  };
  if (wide) {
    walk_all(detail::ScoreWalk<double>(total64));
  } else {
    walk_all(detail::ScoreWalk<float>(total32));
  }
  // The table holds at least one entry here, since an empty sample was refused, and it does not
  // change later, so these two values stay valid for each back call.
  first_probability_ = GCUM(table_scores_.front());
  last_probability_ = GCUM(table_scores_.back());
}

float NormalScores::forward(float value) const {
  // NaN would pass both range tests below and make lower_bound return entry 0, so the
  // interpolation would read v[-1].
  if (std::isnan(value)) return value;
  const float* v = table_values_.data();
  const float* s = table_scores_.data();
  const std::size_t n = table_values_.size();
  // The comparisons are strict so that a value equal to an end entry goes on to the tie handling.
  // Past both tests the value lies within the table, so lower_bound finds an entry.
  if (value < v[0]) return s[0];
  if (value > v[n - 1]) return s[n - 1];
  const std::size_t first = static_cast<std::size_t>(std::lower_bound(v, v + n, value) - v);
  // With table values {1, 2, 2, 2, 5} and value 2, first is 1 and last is 3, so the result is the
  // mean of s[1] and s[3]; s[2] plays no part.
  if (v[first] == value) {
    const std::size_t last = static_cast<std::size_t>(std::upper_bound(v, v + n, value) - v) - 1;
    return first == last ? s[first] : (s[first] + s[last]) * 0.5f;
  }
  // v[first - 1] < value < v[first]: a non-empty interval, so the division is safe.
  const float r = (value - v[first - 1]) / (v[first] - v[first - 1]);
  // For value 3 between entries 2 and 5 with scores 0 and 0.6, r is 1/3 and the result is about
  // 0.2.
  return s[first - 1] + (s[first] - s[first - 1]) * r;
}

void NormalScores::forward(std::span<const float> values, std::span<float> scores) const {
  if (scores.size() != values.size()) {
    refuse("forward: scores has " + std::to_string(scores.size()) + " entries for " +
           std::to_string(values.size()) + " values");
  }
  // Each input is read before its output is written, so both spans may cover the same storage.
  for (std::size_t i = 0; i < values.size(); ++i) scores[i] = forward(values[i]);
}

NormalScores::Tails NormalScores::check_tails(Tail lower, Tail upper) const {
  auto positive = [](const char* name, Tail tail) {
    if (!(std::isfinite(tail.parameter) && tail.parameter > 0.0f)) {
      refuse(std::string(name) + ".parameter is " + text_of(tail.parameter) +
             ": the power and hyperbolic tails need a finite positive parameter");
    }
  };
  auto code = [&](const char* name, Tail tail, bool lower_tail) {
    switch (tail.model) {
      case TailModel::constant:
      case TailModel::linear:
        return static_cast<int>(tail.model);
      case TailModel::power:
        positive(name, tail);
        return static_cast<int>(tail.model);
      case TailModel::hyperbolic:
        if (lower_tail) refuse("lower.model is hyperbolic, a model of the upper tail only");
        positive(name, tail);
        // The table ascends, so its last entry is its largest value, and the hyperbolic model
        // raises values to a power.
        if (!(table_values_.back() > 0.0f)) {
          refuse("upper.model is hyperbolic, which needs a positive last table value, not " +
                 text_of(table_values_.back()));
        }
        return static_cast<int>(tail.model);
    }
    // Reached when the model holds a number outside the enumeration, such as 3 made by a cast.
    refuse(std::string(name) + ".model is " + std::to_string(static_cast<int>(tail.model)) +
           ", not one of the tail models");
  };
  // Braced initialisers are evaluated left to right, so when both tails are bad the message names
  // the lower one.
  return {code("lower", lower, true), lower.parameter, code("upper", upper, false),
          upper.parameter};
}

// BACKTR's three steps, on a table of any length, with the probabilities of the first and last
// score worked out once.
float NormalScores::back_checked(float score, float value_min, float value_max,
                                 const Tails& tails) const {
  return detail::back_transform(
      score, static_cast<std::int64_t>(table_values_.size()), table_values_.data(),
      table_scores_.data(), [this] { return first_probability_; },
      [this] { return last_probability_; }, value_min, value_max, tails.lower_option,
      tails.lower_parameter, tails.upper_option, tails.upper_parameter);
}

float NormalScores::back(float score, float value_min, float value_max, Tail lower,
                         Tail upper) const {
  return back_checked(score, value_min, value_max, check_tails(lower, upper));
}

void NormalScores::back(std::span<const float> scores, std::span<float> values, float value_min,
                        float value_max, Tail lower, Tail upper) const {
  if (values.size() != scores.size()) {
    refuse("back: values has " + std::to_string(values.size()) + " entries for " +
           std::to_string(scores.size()) + " scores");
  }
  // One check serves the whole span, and a bad tail throws before any value is written, even when
  // scores is empty.
  const Tails tails = check_tails(lower, upper);
  for (std::size_t i = 0; i < scores.size(); ++i) {
    values[i] = back_checked(scores[i], value_min, value_max, tails);
  }
}

}  // namespace subs
