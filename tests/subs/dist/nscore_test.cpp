// NSCORE: probabilities and scores of small samples worked by hand, the transformation table
// records, the refusals, and a property check of a shuffled sample against a direct ranking.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "subs/dist/dist.h"
#include "tests/support/scratch_test.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTableUnit = 17;

class NscoreTest : public testsupport::ScratchTest {
 protected:
};

struct Sample {
  std::vector<float> values, weights, positions, scores;
  int flag = -1;
};

Sample run(std::vector<float> values, std::vector<float> weights, float trim_min, float trim_max,
           int use_weights, int table_unit = 0) {
  Sample s{std::move(values), std::move(weights), {}, {}};
  const int n = static_cast<int>(s.values.size());
  s.positions.assign(n, -7.0f);
  s.scores.assign(n, -7.0f);
  subs::NSCORE(n, s.values.data(), trim_min, trim_max, use_weights, s.weights.data(),
               s.positions.data(), table_unit, s.scores.data(), s.flag);
  return s;
}

std::vector<float> one_to(int n) {
  std::vector<float> p(n);
  std::iota(p.begin(), p.end(), 1.0f);
  return p;
}

TEST_F(NscoreTest, ProbabilitiesAndScoresInInputOrder) {
  struct Case {
    const char* name;
    std::vector<float> values, weights;
    float trim_min, trim_max;
    int use_weights;
    std::vector<float> probabilities, scores;  // expected, input order
  };
  const std::vector<Case> cases = {
      {"unit weights",
       {3, 1, 4, 2},
       {1, 1, 1, 1},
       -1e21f,
       1e21f,
       0,
       {0.625f, 0.125f, 0.875f, 0.375f},
       {0.31864f, -1.15035f, 1.15035f, -0.31864f}},
      {"weights summed", {10, 20}, {1, 3}, 0, 100, 1, {0.125f, 0.625f}, {-1.15035f, 0.31864f}},
      {"single datum", {5}, {1}, 0, 10, 0, {0.5f}, {0.0f}},
      // trim_min is inside, trim_max outside: the total is 2, yet 3 still adds its step and
      // its probability 1.25 lies beyond the deviate range.
      {"trim edges",
       {3, 1, 2},
       {1, 1, 1},
       1,
       3,
       0,
       {1.25f, 0.25f, 0.75f},
       {1e10f, -0.67449f, 0.67449f}},
      // Without use_weights the total counts 1 per datum, but the steps still read the weights.
      {"weights read without use", {10, 20}, {1, 3}, 0, 100, 0, {0.25f, 1.25f}, {-0.67449f, 1e10f}},
      // Ties are not merged: each keeps its own step, in the order the sort leaves them (the
      // last input first, as the middle-pivot partition moves it to the front).
      {"ties",
       {7, 7, 7},
       {1, 1, 1},
       0,
       10,
       0,
       {0.5f, 5 / 6.0f, 1 / 6.0f},
       {0, 0.96742f, -0.96742f}},
      {"zero weight outside trim", {1, 2}, {0, 4}, 1.5f, 9, 1, {0, 0.5f}, {-1e10f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sample s = run(c.values, c.weights, c.trim_min, c.trim_max, c.use_weights);
    const int n = static_cast<int>(c.values.size());
    EXPECT_EQ(s.flag, 0);
    EXPECT_EQ(s.values, c.values);
    EXPECT_EQ(s.positions, one_to(n));
    for (int i = 0; i < n; ++i) {
      EXPECT_FLOAT_EQ(s.weights[i], c.probabilities[i]) << "datum " << i + 1;
      EXPECT_NEAR(s.scores[i], c.scores[i], 5e-6f * std::max(1.0f, std::fabs(c.scores[i])))
          << "datum " << i + 1;
    }
  }
}

TEST_F(NscoreTest, WritesTheTableAscendingByValue) {
  const std::string file = path("table.trn");
  textio::open_write(kTableUnit, file);
  const Sample s = run({3, 1, 4, 2}, {1, 1, 1, 1}, -1e21f, 1e21f, 0, kTableUnit);
  textio::close(kTableUnit);
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(contents(file),
            "     1.00000     -1.15035\n"
            "     2.00000     -0.31864\n"
            "     3.00000      0.31864\n"
            "     4.00000      1.15035\n");
}

TEST_F(NscoreTest, RefusesEmptyOrWeightlessSamplesAndWritesNothing) {
  struct Case {
    const char* name;
    std::vector<float> values, weights;
    float trim_min, trim_max;
    int use_weights;
  };
  const std::vector<Case> cases = {
      {"no data", {}, {}, 0, 10, 0},
      {"all outside the limits", {1, 2, 3}, {1, 1, 1}, 5, 10, 0},
      {"datum at trim_max only", {10}, {1}, 5, 10, 0},
      {"weights zero", {1, 2}, {0, 0}, 0, 10, 1},
      {"weights below 1e-20", {1, 2}, {4e-21f, 4e-21f}, 0, 10, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = path("refused.trn");
    textio::open_write(kTableUnit, file);
    const Sample s = run(c.values, c.weights, c.trim_min, c.trim_max, c.use_weights, kTableUnit);
    textio::close(kTableUnit);
    const int n = static_cast<int>(c.values.size());
    EXPECT_EQ(s.flag, 1);
    EXPECT_EQ(s.positions, one_to(n));  // laid down before the refusal
    EXPECT_EQ(s.values, c.values);
    EXPECT_EQ(s.weights, c.weights);
    EXPECT_EQ(s.scores, std::vector<float>(n, -7.0f));
    EXPECT_EQ(contents(file), "");
  }
}

// 32-bit positions are exact up to 2^24. One datum more once came back with flag 0 and some data,
// probabilities and scores out of input order; such a count is refused with nothing touched,
// while exactly 2^24 data still come back in order.
TEST_F(NscoreTest, DataCountLimitOfThePositions) {
  for (const int n : {subs::max_nscore_data + 1, subs::max_nscore_data}) {
    SCOPED_TRACE(n);
    // Descending and distinct: every datum moves in the sort, and the sort stays balanced.
    std::vector<float> values(n), weights(n, 1.0f), positions(n, -7.0f), scores(n, -7.0f);
    for (int i = 0; i < n; ++i) values[i] = static_cast<float>(n - i);
    int flag = -1;
    subs::NSCORE(n, values.data(), -1e21f, 1e21f, 0, weights.data(), positions.data(), 0,
                 scores.data(), flag);
    bool in_order = true, positions_exact = true, scores_descending = true;
    for (int i = 0; i < n; ++i) {
      in_order = in_order && values[i] == static_cast<float>(n - i);
      positions_exact = positions_exact && positions[i] == static_cast<float>(i + 1);
      scores_descending = scores_descending && (i == 0 || scores[i] <= scores[i - 1]);
    }
    EXPECT_TRUE(in_order);
    if (n > subs::max_nscore_data) {
      EXPECT_EQ(flag, 2);
      EXPECT_EQ(std::count(positions.begin(), positions.end(), -7.0f), n);
      EXPECT_EQ(std::count(scores.begin(), scores.end(), -7.0f), n);
      EXPECT_EQ(std::count(weights.begin(), weights.end(), 1.0f), n);
    } else {
      EXPECT_EQ(flag, 0);
      EXPECT_TRUE(positions_exact);
      EXPECT_TRUE(scores_descending);
      EXPECT_GT(scores[0], 5.0f);  // the largest value, probability 1 - 1 / (2n)
      EXPECT_LT(scores[n - 1], -5.0f);
    }
  }
}

// A shuffled sample with distinct values and random weights against a direct ranking: the k-th
// smallest value has probability (W(k-1) + W(k)) / 2 over the partial weight sums W, and the
// scores rise with the values.
TEST_F(NscoreTest, MatchesDirectRankingOnShuffledSample) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> weight(0.1f, 2.0f);
  const int n = 301;
  std::vector<float> values(n), weights(n);
  for (int i = 0; i < n; ++i) {
    values[i] = static_cast<float>(i) * 0.5f - 40.0f;
    weights[i] = weight(rng);
  }
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), rng);
  std::vector<float> in_values(n), in_weights(n);
  for (int i = 0; i < n; ++i) {
    in_values[i] = values[order[i]];
    in_weights[i] = weights[order[i]];
  }
  const Sample s = run(in_values, in_weights, -1e21f, 1e21f, 1);
  ASSERT_EQ(s.flag, 0);
  EXPECT_EQ(s.values, in_values);
  EXPECT_EQ(s.positions, one_to(n));

  double total = 0;
  for (float w : weights) total += w;
  std::vector<double> want(n);
  double below = 0;
  for (int k = 0; k < n; ++k) {
    want[k] = (2 * below + weights[k]) / (2 * total);
    below += weights[k];
  }
  std::vector<float> score_by_rank(n);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(s.weights[i], want[order[i]], 2e-6) << "datum " << i + 1;
    score_by_rank[order[i]] = s.scores[i];
  }
  for (int k = 1; k < n; ++k) EXPECT_LT(score_by_rank[k - 1], score_by_rank[k]) << "rank " << k;
}

}  // namespace
