// Order relations correction: the worked continuous and categorical sets with the statistics
// they add to, a property check that any continuous set comes back as a valid distribution, and
// the capacity stop with its console records.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "subs/dist/dist.h"
#include "tests/support/scratch_test.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

struct Statistics {
  std::vector<int> count;
  std::vector<float> sum, max;
};

TEST(Ordrel, WorkedSets) {
  struct Case {
    const char* name;
    int type;
    std::vector<float> in, out;
    std::vector<int> added;    // corrections counted by this call
    std::vector<float> delta;  // their sizes
  };
  const Case cases[] = {
      {"crossing pair averaged",
       1,
       {0.1f, 0.3f, 0.2f, 0.6f},
       {0.1f, 0.25f, 0.25f, 0.6f},
       {0, 1, 1, 0},
       {0, 0.05f, 0.05f, 0}},
      {"clamped ends", 1, {-0.1f, 0.5f, 1.2f}, {0, 0.5f, 1}, {1, 0, 1}, {0.1f, 0, 0.2f}},
      {"valid already", 1, {0, 0.2f, 0.2f, 1}, {0, 0.2f, 0.2f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"reversed pair", 2, {0.9f, 0.1f}, {0.5f, 0.5f}, {1, 1}, {0.4f, 0.4f}},
      {"any non-zero type is continuous",
       -1,
       {0.7f, 0.3f, 0.8f},
       {0.5f, 0.5f, 0.8f},
       {1, 1, 0},
       {0.2f, 0.2f, 0}},
      {"single threshold", 1, {1.3f}, {1}, {1}, {0.3f}},
      {"categories normalised",
       0,
       {0.2f, 0.2f, 0.1f},
       {0.4f, 0.4f, 0.2f},
       {1, 1, 1},
       {0.2f, 0.2f, 0.1f}},
      {"categories clamped first",
       0,
       {1.5f, 0.5f, -0.5f},
       {2.0f / 3, 1.0f / 3, 0},
       {1, 1, 1},
       {1.5f - 2.0f / 3, 0.5f - 1.0f / 3, 0.5f}},
      {"categories no order imposed",
       0,
       {0.5f, 0.1f, 0.4f},
       {0.5f, 0.1f, 0.4f},
       {0, 0, 0},
       {0, 0, 0}},
      {"categories all zero", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"categories all negative", 0, {-0.1f, -0.2f}, {0, 0}, {1, 1}, {0.1f, 0.2f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.in.size());
    // Earlier calls have left statistics behind: the largest correction so far is 0.5 on even
    // thresholds (above every new one) and 0.01 on odd ones (below).
    Statistics s{std::vector<int>(n, 3), std::vector<float>(n, 1.0f), std::vector<float>(n)};
    for (int i = 0; i < n; ++i) s.max[i] = i % 2 == 1 ? 0.5f : 0.01f;
    const std::vector<float> in = c.in;
    std::vector<float> out(n, -9.0f);
    subs::ORDREL(c.type, n, in.data(), out.data(), s.count.data(), s.sum.data(), s.max.data());
    EXPECT_EQ(in, c.in);
    for (int i = 0; i < n; ++i) {
      SCOPED_TRACE(::testing::Message() << "threshold " << i + 1);
      EXPECT_NEAR(out[i], c.out[i], 1e-6f);
      EXPECT_EQ(s.count[i], 3 + c.added[i]);
      EXPECT_NEAR(s.sum[i], 1.0f + c.delta[i], 1e-6f);
      const float previous_max = i % 2 == 1 ? 0.5f : 0.01f;
      if (c.added[i] == 0) {
        EXPECT_EQ(s.max[i], previous_max);
      } else {
        EXPECT_NEAR(s.max[i], std::fmax(previous_max, c.delta[i]), 1e-6f);
      }
    }
  }
}

TEST(Ordrel, NothingToDo) {
  float in[1] = {2.0f}, out[1] = {-9.0f}, sum[1] = {0.0f}, max[1] = {0.0f};
  int count[1] = {0};
  for (const int n : {0, -5}) {
    subs::ORDREL(1, n, in, out, count, sum, max);
    subs::ORDREL(0, n, in, out, count, sum, max);
  }
  EXPECT_EQ(out[0], -9.0f);
  EXPECT_EQ(count[0], 0);
  EXPECT_EQ(sum[0], 0.0f);
}

TEST(Ordrel, AnyContinuousSetBecomesADistribution) {
  // Up to the full capacity, with values outside [0, 1] and many crossings. The result must be
  // non-decreasing inside [0, 1], a valid input must come back unchanged, and exactly the changed
  // thresholds must be counted.
  std::mt19937 rng(424242);
  std::uniform_real_distribution<float> value(-0.2f, 1.2f);
  std::uniform_int_distribution<int> length(1, 100);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = trial == 0 ? 100 : length(rng);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n);
    std::vector<float> in(n), out(n), sum(n, 0.0f), max(n, 0.0f);
    std::vector<int> count(n, 0);
    for (float& v : in) v = value(rng);
    subs::ORDREL(1, n, in.data(), out.data(), count.data(), sum.data(), max.data());
    for (int i = 0; i < n; ++i) {
      ASSERT_GE(out[i], 0.0f);
      ASSERT_LE(out[i], 1.0f);
      if (i > 0) {
        ASSERT_LE(out[i - 1], out[i]) << "threshold " << i + 1;
      }
      ASSERT_EQ(count[i], out[i] != in[i] ? 1 : 0);
      ASSERT_EQ(sum[i], std::fabs(in[i] - out[i]));
      ASSERT_EQ(max[i], sum[i]);
    }
    std::vector<float> again(n);
    subs::ORDREL(1, n, out.data(), again.data(), count.data(), sum.data(), max.data());
    ASSERT_EQ(again, out);
    for (int i = 0; i < n; ++i) ASSERT_EQ(count[i], out[i] != in[i] ? 1 : 0);
  }
}

using OrdrelCapacity = testsupport::ScratchTest;

TEST_F(OrdrelCapacity, MoreThanOneHundredStops) {
  std::vector<float> in(101, 0.5f), out(101, -9.0f), sum(101, 0.0f), max(101, 0.0f);
  std::vector<int> count(101, 0);

  // In process: a stop without a message, and nothing corrected or counted.
  in[0] = 2.0f;
  try {
    subs::ORDREL(1, 101, in.data(), out.data(), count.data(), sum.data(), max.data());
    ADD_FAILURE() << "no stop";
  } catch (const textio::Ending& ending) {
    EXPECT_EQ(ending.exit_status, 0);
    EXPECT_FALSE(ending.has_line);
  }
  EXPECT_EQ(out, std::vector<float>(101, -9.0f));
  EXPECT_EQ(count, std::vector<int>(101, 0));
  EXPECT_EQ(sum, std::vector<float>(101, 0.0f));
  textio::discard_all();

  // As a run sees it: the four records on standard output, then the end.
  const std::string console = path("console.txt");
  auto run = [&] {
    textio::set_end_handler(nullptr);
    std::fflush(stdout);
    const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    subs::ORDREL(0, 101, in.data(), out.data(), count.data(), sum.data(), max.data());
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(contents(console),
            "There is not enough temporary storage allocated\n"
            "in subroutine ordrel: increase and recompile\n"
            "      available = 100\n"
            "      required  = 101\n");
}

}  // namespace
