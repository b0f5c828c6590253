// BACKTR and GETZ: every tail option against a double-precision normal reference, the guards
// for degenerate tables and divisors, and back transformation of a table written by NSCORE.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "subs/dist/dist.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

// Going through erfc keeps the relative accuracy of small lower-tail probabilities, which forming
// 1 + erf would lose to cancellation. The expected ratios below divide such values.
double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

enum class Routine { backtr, getz };

// The table rows fill this by position, so the field order matters. The entry count is not stored;
// convert takes it from values. The expected result stays in double so that it is not rounded
// before the comparison.
struct Case {
  const char* name;
  Routine routine;
  float x;  // normal score or probability
  // Parallel and ascending: keys[i] belongs to values[i]. Keys are scores for BACKTR and
  // cumulative probabilities for GETZ.
  std::vector<float> values, keys;
  float value_min, value_max;
  int lower;
  float lower_par;
  int upper;
  float upper_par;
  double want;
};

// Both routines take the same argument list, so one set of cases can serve either. The count comes
// from values alone, so keys must be at least as long; empty vectors give the call n = 0.
float convert(const Case& c) {
  const int n = static_cast<int>(c.values.size());
  if (c.routine == Routine::backtr) {
    return subs::BACKTR(c.x, n, c.values.data(), c.keys.data(), c.value_min, c.value_max, c.lower,
                        c.lower_par, c.upper, c.upper_par);
  }
  return subs::GETZ(c.x, n, c.values.data(), c.keys.data(), c.value_min, c.value_max, c.lower,
                    c.lower_par, c.upper, c.upper_par);
}

const std::vector<float> kValues = {1, 2, 3};
const std::vector<float> kScores = {-1, 0, 1};
// Quarters are exact in binary, so a probability of 0.25 meets the first entry exactly rather than
// falling just beside it.
const std::vector<float> kCdf = {0.25f, 0.5f, 0.75f};
constexpr Routine B = Routine::backtr;
constexpr Routine G = Routine::getz;

TEST(BacktrGetzTest, TailsAndInterior) {
  // About 0.02275 / 0.15866 = 0.143. With value_min 0 and first value 1 the linear tail gives
  // 0.143 itself, and power 2 gives its square root, 0.379.
  const double lo = phi(-2) / phi(-1);                 // lower-tail ratio at score -2
  // About 0.1359 / 0.1587 = 0.857. The linear tail gives 3 + (5 - 3) * 0.857 = 4.71; power 0.5
  // means exponent 1 / 0.5 = 2, hence up * up.
  const double up = (phi(2) - phi(1)) / (1 - phi(1));  // upper-tail ratio at score 2
  // Chosen so that the hyperbolic tail passes through the last entry: (lambda / (1 -
  // phi(1)))^(1/1.5) = 3. At score 2 it gives about 10.95, which BACKTR returns although value_max
  // is 5.
  const double lambda = std::pow(3.0, 1.5) * (1 - phi(1));
  // GETZ tails work on the probabilities directly. Its hyperbolic rows have lambda = 3 * (1 -
  // 0.75) = 0.75, so 0.9 gives 0.75 / 0.1 = 7.5, cut to 4 where value_max is 4.
  const std::vector<Case> cases = {
      {"between", B, 0.5f, kValues, kScores, 0, 5, 1, 1, 1, 1, 2.5},
      {"at an entry", B, 0.0f, kValues, kScores, 0, 5, 1, 1, 1, 1, 2.0},
      {"first score, linear lower", B, -1.0f, kValues, kScores, 0, 5, 1, 1, 1, 1, 1.0},
      {"lower linear", B, -2.0f, kValues, kScores, 0, 5, 1, 1, 1, 1, lo},
      {"lower linear from value_min", B, -2.0f, kValues, kScores, 0.5f, 5, 1, 1, 1, 1,
       0.5 + 0.5 * lo},
      {"lower power", B, -2.0f, kValues, kScores, 0, 5, 2, 2, 1, 1, std::sqrt(lo)},
      {"lower other option", B, -3.0f, kValues, kScores, 0, 5, 3, 1, 1, 1, 1.0},
      {"upper linear", B, 2.0f, kValues, kScores, 0, 5, 1, 1, 1, 1, 3 + 2 * up},
      {"upper power", B, 2.0f, kValues, kScores, 0, 5, 1, 1, 2, 0.5f, 3 + 2 * up * up},
      {"upper hyperbolic, beyond value_max", B, 2.0f, kValues, kScores, 0, 5, 1, 1, 4, 1.5f,
       std::pow(lambda / (1 - phi(2)), 1 / 1.5)},
      {"upper hyperbolic at last score", B, 1.0f, kValues, kScores, 0, 5, 1, 1, 4, 1.5f, 3.0},
      // Past a score of about 5.4 GCUM is 1: the tail is held at 2^-24 rather than reaching
      // infinity.
      {"upper hyperbolic where the cdf is 1", B, 6.5f, kValues, kScores, 0, 5, 1, 1, 4, 1.5f,
       std::pow(lambda / std::ldexp(1.0, -24), 1 / 1.5)},
      {"upper other option", B, 2.0f, kValues, kScores, 0, 5, 1, 1, 3, 1, 3.0},
      {"single entry, lower", B, -1.0f, {2}, {0}, 0, 4, 1, 1, 1, 1, 4 * phi(-1)},
      {"single entry, upper", B, 1.0f, {2}, {0}, 0, 4, 1, 1, 1, 1, 2 + 4 * (phi(1) - 0.5)},
      {"no table", B, 0.3f, {}, {}, -2, 4, 1, 1, 1, 1, -2.0},

      {"between", G, 0.375f, kValues, kCdf, 0, 4, 1, 1, 1, 1, 1.5},
      {"first probability", G, 0.25f, kValues, kCdf, 0, 4, 1, 1, 1, 1, 1.0},
      {"lower linear", G, 0.125f, kValues, kCdf, 0, 4, 1, 1, 1, 1, 0.5},
      {"lower power", G, 0.0625f, kValues, kCdf, 0, 4, 2, 2, 1, 1, 0.5},
      {"lower linear below 0 is limited", G, -0.5f, kValues, kCdf, 0, 4, 1, 1, 1, 1, 0.0},
      {"lower power below 0", G, -0.5f, kValues, kCdf, 0, 4, 2, 2.5f, 1, 1, 0.0},
      {"lower other option", G, 0.1f, kValues, kCdf, 0, 4, 0, 1, 1, 1, 1.0},
      {"upper linear", G, 0.875f, kValues, kCdf, 0, 4, 1, 1, 1, 1, 3.5},
      {"upper power", G, 0.8125f, kValues, kCdf, 0, 4, 1, 1, 2, 2, 3.5},
      {"upper hyperbolic", G, 0.9f, kValues, kCdf, 0, 10, 1, 1, 4, 1, 7.5},
      {"upper hyperbolic limited", G, 0.9f, kValues, kCdf, 0, 4, 1, 1, 4, 1, 4.0},
      {"upper hyperbolic at 1", G, 1.0f, kValues, kCdf, 0, 10, 1, 1, 4, 1, 10.0},
      {"upper hyperbolic above 1", G, 1.5f, kValues, kCdf, 0, 10, 1, 1, 4, 1, 10.0},
      {"upper other option limited", G, 0.9f, kValues, kCdf, 0, 2.5f, 1, 1, 7, 1, 2.5},
      {"interior limited", G, 0.375f, kValues, kCdf, 1.75f, 4, 1, 1, 1, 1, 1.75},
      {"no table", G, 0.5f, {}, {}, -2, 4, 1, 1, 1, 1, -2.0},
  };
  for (const auto& c : cases) {
    // The routine is part of the trace because names such as "between" and "no table" occur for
    // both.
    SCOPED_TRACE(std::string(c.routine == B ? "BACKTR " : "GETZ ") + c.name);
    const float got = convert(c);
    // The tolerance is absolute up to 1 and relative above it. The row where the cdf is 1 expects
    // about 57,600, so it is allowed an error of about 1.2.
    EXPECT_NEAR(got, c.want, 2e-5 * std::max(1.0, std::fabs(c.want)));
  }
}

// Over a fine sweep both routines rise with their argument and pass through every table entry,
// for every tail option; GETZ stays within [value_min, value_max].
TEST(BacktrGetzTest, MonotoneThroughTheTable) {
  const std::vector<float> values = {0.5f, 1.2f, 1.3f, 2.8f, 4.0f};
  const std::vector<float> scores = {-1.4f, -0.6f, 0.1f, 0.5f, 1.6f};
  const std::vector<float> cdf = {0.1f, 0.3f, 0.45f, 0.7f, 0.9f};
  // The limits lie outside the first and last values, which leaves both tails room to vary.
  const float vmin = 0.0f, vmax = 6.0f;
  struct Tails {
    int lower;
    float lower_par;
    int upper;
    float upper_par;
  };
  // The last row selects option 0 at both ends, for which the tails stay at the outer table
  // values.
  const std::vector<Tails> tails = {
      {1, 1, 1, 1}, {2, 2.5f, 2, 0.4f}, {2, 0.5f, 4, 1.5f}, {0, 1, 0, 1}};
  for (const auto& t : tails) {
    SCOPED_TRACE(::testing::Message() << "lower " << t.lower << " upper " << t.upper);
    for (Routine r : {B, G}) {
      SCOPED_TRACE(r == B ? "BACKTR" : "GETZ");
      const std::vector<float>& keys = r == B ? scores : cdf;
      // The sweeps run past the useful range on purpose: scores beyond six, where GCUM is exactly
      // 0 or 1, and probabilities below 0 and above 1.
      const float from = r == B ? -7.0f : -0.2f;
      const float to = r == B ? 7.0f : 1.2f;
      float previous = -1e30f;
      for (int i = 0; i <= 2000; ++i) {
        // The empty name and the zero expected value are placeholders; convert reads neither.
        const Case c{"",      r,           from + (to - from) * static_cast<float>(i) / 2000,
                     values,  keys,        vmin,
                     vmax,    t.lower,     t.lower_par,
                     t.upper, t.upper_par, 0};
        const float got = convert(c);
        // An infinite result would still pass the rising check below, so it has to be caught
        // separately.
        ASSERT_TRUE(std::isfinite(got)) << "at " << c.x;
        // Equality is allowed because constant tails and limited stretches repeat the same value.
        ASSERT_GE(got, previous) << "at " << c.x;
        // BACKTR is left out because its hyperbolic tail may exceed value_max.
        if (r == G) {
          ASSERT_TRUE(got >= vmin && got <= vmax) << "at " << c.x;
        }
        previous = got;
      }
      for (std::size_t k = 0; k < values.size(); ++k) {
        const Case c{"",   r,       keys[k],     values,  keys,        vmin,
                     vmax, t.lower, t.lower_par, t.upper, t.upper_par, 0};
        EXPECT_NEAR(convert(c), values[k], 1e-5f) << "entry " << k + 1;
      }
    }
  }
}

// The table NSCORE writes, read back as two reals per record, takes BACKTR from each score to
// its datum, within the five decimals of the records.
TEST(BacktrGetzTest, UndoesTheNormalScoreTable) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder =
      fs::temp_directory_path() / ("backtr_table_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string file = (folder / "table.trn").string();
  // The earlier handler is kept so that it can be put back after the last textio call.
  const textio::EndHandler previous = textio::set_end_handler(textio::throw_ending);

  // The fixed seed repeats the same data on every run with a given standard library.
  std::mt19937 rng(77);
  std::uniform_real_distribution<float> draw(1.0f, 9.0f);
  const int n = 60;
  std::vector<float> data(n), weights(n, 1.0f), positions(n), scores(n);
  for (float& v : data) v = draw(rng);
  // Copied before NSCORE is handed the data, so the final comparison does not depend on what that
  // call does to the array.
  const std::vector<float> original = data;
  // Starts at a value other than 0, so the check after the call shows that NSCORE set it.
  int flag = -1;
  constexpr int unit = 21;
  textio::open_write(unit, file);
  subs::NSCORE(n, data.data(), 0.0f, 10.0f, 0, weights.data(), positions.data(), unit,
               scores.data(), flag);
  // The same unit is opened again for reading below, so the written file is closed first.
  textio::close(unit);
  ASSERT_EQ(flag, 0);

  std::vector<float> table_values, table_scores;
  textio::open_read(unit, file);
  // Any status other than ok ends the loop, whether end of file or a bad record. The count check
  // after it is what exposes a table that was cut short.
  for (;;) {
    float v = 0, s = 0;
    if (textio::read_values(unit, {v, s}) != textio::ReadStatus::ok) break;
    table_values.push_back(v);
    table_scores.push_back(s);
  }
  textio::close(unit);
  textio::set_end_handler(previous);
  fs::remove_all(folder);
  ASSERT_EQ(static_cast<int>(table_values.size()), n);

  for (int i = 0; i < n; ++i) {
    // The records are ascending by value, so the datum of score i is the i-th smallest.
    const float got = subs::BACKTR(table_scores[i], n, table_values.data(), table_scores.data(),
                                   0.0f, 10.0f, 1, 1.0f, 1, 1.0f);
    // Each score is itself a key of the table, so only single-precision rounding is allowed for:
    // floats between 8 and 9 are about 9.5e-7 apart.
    EXPECT_NEAR(got, table_values[i], 1e-6f) << "record " << i + 1;
    int matches = 0;
    // Five decimals can move a datum by 5e-6, and the rest covers single-precision rounding.
    // Exactly one match also shows that no other datum lies that close.
    for (float v : original) matches += std::fabs(v - got) <= 6e-6f;
    EXPECT_EQ(matches, 1) << "record " << i + 1 << " gives " << got;
  }
}

}  // namespace
