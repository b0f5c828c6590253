// subs::NormalScores against NSCORE and BACKTR bit for bit, its order among ties, the forward
// lookup, its refusals, and a sample past NSCORE's limit of 2^24 data.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/normal_scores.h"
#include "subs/dist/dist.h"

namespace {

using subs::NormalScores;
using subs::Tail;
using subs::TailModel;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// NSCORE on copies: per datum, in input order.
struct Nscore {
  std::vector<float> scores, probabilities;
};
Nscore nscore(std::vector<float> values, const std::vector<float>& weights, float trim_min,
              float trim_max) {
  const int n = static_cast<int>(values.size());
  std::vector<float> w = weights.empty() ? std::vector<float>(n, 1.0f) : weights;
  std::vector<float> positions(n), scores(n);
  int flag = -1;
  subs::NSCORE(n, values.data(), trim_min, trim_max, weights.empty() ? 0 : 1, w.data(),
               positions.data(), 0, scores.data(), flag);
  EXPECT_EQ(flag, 0);
  return {scores, w};
}

// Distinct values in a shuffled order, spread over a few decades.
std::vector<float> distinct_values(int n, std::mt19937& rng) {
  std::vector<float> v(n);
  for (int i = 0; i < n; ++i) v[i] = 0.5f + static_cast<float>(i) * 0.37f;
  std::shuffle(v.begin(), v.end(), rng);
  return v;
}

TEST(NormalScoresTest, SameBitsAsNscoreOnDataWithoutTies) {
  struct Case {
    const char* name;
    int n;
    bool weighted;
    float trim_min, trim_max;
  };
  const Case cases[] = {
      {"one datum", 1, false, -1e21f, 1e21f},
      {"unit weights", 257, false, -1e21f, 1e21f},
      {"weights", 500, true, -1e21f, 1e21f},
      // Trimmed data still take their steps: the sum passes 1 and the top scores are 1e10.
      {"trimmed, weights", 300, true, 10.0f, 80.0f},
      {"trimmed, unit weights", 300, false, 0.0f, 50.0f},
  };
  std::mt19937 rng(1406);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> values = distinct_values(c.n, rng);
    std::vector<float> weights;
    std::uniform_real_distribution<float> weight(0.05f, 3.0f);
    if (c.weighted) {
      for (int i = 0; i < c.n; ++i) weights.push_back(weight(rng));
    }
    const NormalScores ns(values, weights, c.trim_min, c.trim_max);
    const Nscore want = nscore(values, weights, c.trim_min, c.trim_max);
    ASSERT_EQ(ns.scores().size(), values.size());
    for (int i = 0; i < c.n; ++i) {
      EXPECT_EQ(bits(ns.scores()[i]), bits(want.scores[i])) << "datum " << i;
      EXPECT_EQ(bits(ns.probabilities()[i]), bits(want.probabilities[i])) << "datum " << i;
    }
    // The table is NSCORE's: the sorted values with their scores.
    std::vector<int> rank(c.n);
    std::iota(rank.begin(), rank.end(), 0);
    std::sort(rank.begin(), rank.end(), [&](int a, int b) { return values[a] < values[b]; });
    for (int k = 0; k < c.n; ++k) {
      EXPECT_EQ(bits(ns.table_values()[k]), bits(values[rank[k]])) << "entry " << k;
      EXPECT_EQ(bits(ns.table_scores()[k]), bits(want.scores[rank[k]])) << "entry " << k;
    }
  }
}

// With ties NSCORE's order within a run of equal values is whatever its quicksort leaves; here it
// is the input order. When the run's weights are equal the run gets the same scores either way,
// so the tables agree bit for bit and only the hand-out within a run differs.
TEST(NormalScoresTest, TiesGetNscoresScoresInInputOrder) {
  std::mt19937 rng(77);
  for (const bool weighted : {false, true}) {
    SCOPED_TRACE(weighted ? "weights equal within each run" : "unit weights");
    const int n = 2000;
    std::vector<float> values(n), weights;
    for (float& v : values) v = static_cast<float>(rng() % 13) - 4.0f;  // -4 .. 8
    values[5] = -0.0f;  // equal to 0.0 and tied with it
    if (weighted) {
      for (const float v : values) weights.push_back(1.0f + std::fabs(v) * 0.25f);
    }
    const NormalScores ns(values, weights, -2.0f, 7.0f);
    const Nscore want = nscore(values, weights, -2.0f, 7.0f);

    std::vector<std::pair<float, float>> nscore_table;
    for (int i = 0; i < n; ++i) nscore_table.emplace_back(values[i], want.scores[i]);
    std::sort(nscore_table.begin(), nscore_table.end());
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(bits(ns.table_values()[k] + 0.0f), bits(nscore_table[k].first + 0.0f));
      EXPECT_EQ(bits(ns.table_scores()[k]), bits(nscore_table[k].second)) << "entry " << k;
    }
    // Within a run the scores rise with the input position (the trimmed top data share 1e10).
    for (int i = 0; i < n; ++i) {
      for (int j = i + 1; j < n && j < i + 40; ++j) {
        if (values[i] == values[j] && ns.scores()[i] < 1e10f) {
          EXPECT_LT(ns.scores()[i], ns.scores()[j]) << i << " " << j;
        }
      }
    }
  }
  // One run of a million equal values (a quadratic sort would take hours) in input order.
  const NormalScores flat(std::vector<float>(1000000, 2.5f));
  EXPECT_TRUE(std::is_sorted(flat.scores().begin(), flat.scores().end()));
  EXPECT_LT(flat.scores().front(), -4.0f);
  EXPECT_GT(flat.scores().back(), 4.0f);
}

TEST(NormalScoresTest, BackIsBacktr) {
  std::mt19937 rng(5);
  std::vector<float> values = distinct_values(60, rng);
  const NormalScores ns(values);
  const NormalScores single(std::vector<float>{4.0f});
  struct Tails {
    Tail lower, upper;
  };
  const Tails tails[] = {
      {{TailModel::linear, 1.0f}, {TailModel::linear, 1.0f}},
      {{TailModel::power, 2.5f}, {TailModel::power, 0.4f}},
      {{TailModel::constant, 1.0f}, {TailModel::hyperbolic, 1.5f}},
      {{TailModel::power, 0.5f}, {TailModel::constant, 3.0f}},
  };
  for (const NormalScores* table : {&ns, &single}) {
    const auto v = table->table_values();
    const auto s = table->table_scores();
    const int n = static_cast<int>(v.size());
    std::vector<float> scores = {s.front(), s.back(), -6.0f, 6.0f, 6.5f, -7.0f, 0.0f};
    for (int k = 0; k < n; ++k) scores.push_back(s[k]);
    for (float y = -8.0f; y <= 8.0f; y += 0.0371f) scores.push_back(y);
    for (const Tails& t : tails) {
      SCOPED_TRACE(::testing::Message() << "n " << n << ", options " << int(t.lower.model) << " "
                                        << int(t.upper.model));
      std::vector<float> batch(scores.size());
      table->back(scores, batch, 0.0f, 250.0f, t.lower, t.upper);
      for (std::size_t k = 0; k < scores.size(); ++k) {
        const float want =
            subs::BACKTR(scores[k], n, v.data(), s.data(), 0.0f, 250.0f,
                         static_cast<int>(t.lower.model), t.lower.parameter,
                         static_cast<int>(t.upper.model), t.upper.parameter);
        const float got = table->back(scores[k], 0.0f, 250.0f, t.lower, t.upper);
        EXPECT_EQ(bits(got), bits(want)) << "score " << scores[k];
        EXPECT_EQ(bits(batch[k]), bits(want)) << "score " << scores[k];
      }
    }
  }
}

TEST(NormalScoresTest, ForwardThroughTheTable) {
  const NormalScores ns(std::vector<float>{3, 1, 4, 1, 5, 9, 2, 6});
  const auto v = ns.table_values();
  const auto s = ns.table_scores();
  struct Case {
    float value, score;
  };
  const Case cases[] = {
      {0.5f, s[0]},                       // below the table
      {1.0f, (s[0] + s[1]) * 0.5f},       // a run of two equal entries
      {2.0f, s[2]},                       // a datum without ties: its own score
      {9.0f, s[7]},                       // the last entry
      {12.0f, s[7]},                      // above the table
      {2.5f, s[2] + (s[3] - s[2]) * 0.5f}, // halfway between 2 and 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(bits(ns.forward(c.value)), bits(c.score));
  }
  EXPECT_TRUE(std::isnan(ns.forward(std::nanf(""))));
  // Linear both ways between entries: back undoes forward.
  std::vector<float> inside, scores(50), again(50);
  for (int k = 0; k < 50; ++k) inside.push_back(2.0f + 0.13f * static_cast<float>(k));
  ns.forward(inside, scores);
  ns.back(scores, again, 0.0f, 10.0f, {}, {});
  for (int k = 0; k < 50; ++k) {
    EXPECT_TRUE(k == 0 || scores[k] > scores[k - 1]) << k;
    EXPECT_NEAR(again[k], inside[k], 2e-6f) << k;
  }
  EXPECT_EQ(v.front(), 1.0f);
}

TEST(NormalScoresTest, RefusalsNameTheArgument) {
  const float nan = std::nanf("");
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<float> values, weights;
    float trim_min, trim_max;
    const char* message;  // a part of what()
  };
  const std::vector<Case> cases = {
      {"no datum", {}, {}, -1e21f, 1e21f, "values is empty"},
      {"weights short", {1, 2, 3}, {1, 1}, -1e21f, 1e21f, "weights has 2 entries for 3 values"},
      {"NaN value", {1, nan}, {}, -1e21f, 1e21f, "values[1] is nan"},
      {"infinite value", {-inf}, {}, -1e21f, 1e21f, "values[0] is -inf"},
      {"infinite weight", {1, 2}, {1, inf}, -1e21f, 1e21f, "weights[1] is inf"},
      {"negative weight", {1, 2}, {-1, 3}, -1e21f, 1e21f, "weights[0] is -1"},
      {"all trimmed", {1, 2}, {}, 2.0f, 2.0f, "total weight"},
      {"weights below 1e-20", {1, 2}, {4e-21f, 4e-21f}, -1e21f, 1e21f, "below 1e-20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const NormalScores ns(c.values, c.weights, c.trim_min, c.trim_max);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }

  const NormalScores ns(std::vector<float>{-1, 2, 3});
  struct TailCase {
    Tail lower, upper;
    const char* message;
  };
  const TailCase tails[] = {
      {{TailModel::hyperbolic, 1.0f}, {}, "lower.model is hyperbolic"},
      {{}, {TailModel::power, 0.0f}, "upper.parameter is 0"},
      {{TailModel::power, nan}, {}, "lower.parameter is nan"},
      {{}, {static_cast<TailModel>(3), 1.0f}, "upper.model is 3"},
  };
  for (const TailCase& t : tails) {
    SCOPED_TRACE(t.message);
    try {
      ns.back(0.0f, -5.0f, 5.0f, t.lower, t.upper);
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(t.message), std::string::npos) << e.what();
    }
  }
  // The hyperbolic tail needs a positive last value.
  const NormalScores negative(std::vector<float>{-3, -2});
  EXPECT_THROW(negative.back(0.0f, -5.0f, 5.0f, {}, {TailModel::hyperbolic, 1.0f}),
               std::invalid_argument);
  std::vector<float> two(2), three(3);
  EXPECT_THROW(ns.forward(two, three), std::invalid_argument);
  EXPECT_THROW(ns.back(three, two, 0.0f, 1.0f, {}, {}), std::invalid_argument);
}

// NSCORE stops at 2^24 data; past it the total and the running sum are 64-bit, so every
// probability is still the middle of its step. The smallest value carries a weight of 10^8: each
// later step is then below half a 32-bit unit of the sum, and a 32-bit sum would stall there.
TEST(NormalScoresTest, PastTheLimitOfNscore) {
  const std::int64_t n = std::int64_t{subs::max_nscore_data} + 3;
  const auto size = static_cast<std::size_t>(n);
  std::vector<float> values(size), weights(size, 1.0f);
  // Distinct values, descending: consecutive floats from 1.0 up, written in reverse.
  const std::uint32_t one = bits(1.0f);
  for (std::size_t i = 0; i < size; ++i) {
    values[i] = std::bit_cast<float>(one + static_cast<std::uint32_t>(size - 1 - i));
  }
  const double heavy = 1e8;
  weights[size - 1] = static_cast<float>(heavy);
  const NormalScores ns(values, weights);
  const double total = heavy + static_cast<double>(n - 1);
  bool probabilities_right = true, scores_ordered = true;
  for (std::size_t i = 0; i < size; ++i) {
    const double k = static_cast<double>(size - i);  // rank from 1
    const double want = (k == 1 ? heavy / 2 : heavy + k - 1.5) / total;
    const float p = ns.probabilities()[i];
    // One rounding to 32 bits; the 64-bit sums are far closer than that.
    probabilities_right = probabilities_right && std::fabs(p - want) <= 1.2e-7 * want;
    scores_ordered = scores_ordered && (i == 0 || ns.scores()[i] <= ns.scores()[i - 1]);
  }
  EXPECT_TRUE(probabilities_right);
  EXPECT_TRUE(scores_ordered);
  EXPECT_EQ(ns.table_values().front(), 1.0f);
  EXPECT_TRUE(std::is_sorted(ns.table_scores().begin(), ns.table_scores().end()));
}

}  // namespace
