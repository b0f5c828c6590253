// The two uniform generators: their first numbers from known seeds, the seeding rules of the
// lagged-Fibonacci generator (first call, positive seeds, seeds whose sequence turns negative,
// batches split across calls), and both checked against independent formulations over long runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "subs/dist/dist.h"

namespace {

// 0.8013000, 0.9055481, 0.5898743, 0.6511536, 0.0112610 to seven decimals; every number is a
// whole count of 1/32768, so they are compared exactly.
constexpr float kFirstFive[] = {26257.0f / 32768, 29673.0f / 32768, 19329.0f / 32768,
                                21337.0f / 32768, 369.0f / 32768};

std::vector<float> draw(int& seed, int count) {
  std::vector<float> numbers(std::max(count, 1), -1.0f);
  subs::RAND(seed, count, numbers.data());
  numbers.resize(std::max(count, 0));
  return numbers;
}

void expect_first_five(const std::vector<float>& numbers) {
  ASSERT_EQ(numbers.size(), 5u);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(numbers[k], kFirstFive[k]) << "number " << k + 1;
}

// The generator written as its recurrence: the seeding sequence m -> m * 9069 (wrapped to 32
// bits) rem 32768, made odd, gives x(55), ..., x(1); then x(n) = x(n-55) * x(n-31) rem 32768.
struct Reference {
  std::vector<std::int64_t> x;
  std::int64_t last = 0;
  explicit Reference(std::int64_t m) {
    std::vector<std::int64_t> seeded;
    for (int k = 0; k < 55; ++k) {
      std::int64_t product = (m * 9069) % 4294967296LL;
      if (product < 0) product += 4294967296LL;
      if (product >= 2147483648LL) product -= 4294967296LL;
      m = product % 32768;
      if (m % 2 == 0) m -= 1;
      seeded.push_back(m);
    }
    last = m;
    x.assign(seeded.rbegin(), seeded.rend());
  }
  float next() {
    const std::size_t n = x.size();
    x.push_back(x[n - 55] * x[n - 31] % 32768);
    return static_cast<float>(std::llabs(x.back())) / 32768.0f;
  }
};

TEST(Rand, FirstCallOfTheProcessSeedsFrom7931) {
  // Run in a freshly started process, so no earlier test has seeded the generator.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int seed = 0;
        float numbers[5];
        subs::RAND(seed, 5, numbers);
        bool same = seed == 0;
        for (int k = 0; k < 5; ++k) same = same && numbers[k] == kFirstFive[k];
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Rand, SeedingRules) {
  int seed = 7931;
  expect_first_five(draw(seed, 5));
  EXPECT_EQ(seed, 3111);

  // One sequence across calls: 3 then 2 continue where the last call stopped.
  seed = 7931;
  std::vector<float> joined = draw(seed, 3);
  seed = 0;
  const std::vector<float> rest = draw(seed, 2);
  EXPECT_EQ(seed, 0);
  joined.insert(joined.end(), rest.begin(), rest.end());
  expect_first_five(joined);

  // Count 0 draws nothing but still seeds and resets both positions.
  seed = 12345;
  draw(seed, 17);
  seed = 7931;
  EXPECT_TRUE(draw(seed, 0).empty());
  EXPECT_EQ(seed, 3111);
  seed = -4;
  expect_first_five(draw(seed, 5));
  EXPECT_EQ(seed, -4);  // only a positive seed is written back

  // A multiple of 32768 starts the sequence at 0, made -1, and it stays negative: the generator
  // counts as unseeded, so the next non-positive seed starts over from 7931.
  seed = 32768;
  draw(seed, 3);
  EXPECT_LT(seed, 0);
  seed = 0;
  expect_first_five(draw(seed, 5));
}

TEST(Rand, MatchesTheRecurrence) {
  // Seeds whose first product wraps to 32 bits included; 300000 wraps to a negative value, and
  // a sequence that turns negative leaves the generator unseeded, so it restarts from 7931.
  const int seeds[] = {1, 7931, 69069, 1000000, 2147483647, 300000};
  const int batches[] = {1, 54, 55, 56, 7, 300, 0, 111};
  for (const int start : seeds) {
    SCOPED_TRACE(::testing::Message() << "seed " << start);
    Reference reference(start);
    int seed = start;
    bool first = true;
    int drawn = 0;
    for (const int count : batches) {
      const std::vector<float> numbers = draw(seed, count);
      for (const float number : numbers) {
        ASSERT_EQ(number, reference.next()) << "number " << ++drawn;
        ASSERT_GE(number, 1.0f / 32768.0f);
        ASSERT_LE(number, 32767.0f / 32768.0f);
      }
      if (first) {
        EXPECT_EQ(seed, reference.last);
        if (reference.last <= 0) reference = Reference(7931);
        seed = 0;
        first = false;
      }
    }
  }
}

TEST(Acorni, FirstValues) {
  const int s = 1234567;
  subs::acorni_state[0] = s;
  std::fill(subs::acorni_state + 1, subs::acorni_state + 13, 0);
  const double scale = 1.0 / 1073741824.0;
  EXPECT_EQ(subs::ACORNI(0), s * scale);
  EXPECT_EQ(subs::ACORNI(0), 13.0 * s * scale);
  EXPECT_EQ(subs::ACORNI(0), 91.0 * s * scale);
  EXPECT_EQ(subs::acorni_state[0], s);

  // A sum of exactly 2^30 wraps to 0, and the zero carries through every later element.
  subs::acorni_state[0] = 1;
  subs::acorni_state[1] = (1 << 30) - 1;
  std::fill(subs::acorni_state + 2, subs::acorni_state + 13, 0);
  EXPECT_EQ(subs::ACORNI(0), 0.0);
  EXPECT_EQ(subs::acorni_state[1], 0);
}

TEST(Acorni, MatchesModularSums) {
  // Random states up to 2^30 - 1 make the reduction happen in most steps.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> element(0, (1 << 30) - 1);
  std::int64_t reference[13];
  for (int k = 0; k < 13; ++k) {
    subs::acorni_state[k] = element(rng);
    reference[k] = subs::acorni_state[k];
  }
  for (int step = 1; step <= 2000; ++step) {
    for (int k = 1; k <= 12; ++k) reference[k] = (reference[k] + reference[k - 1]) % (1 << 30);
    const double x = subs::ACORNI(step);
    ASSERT_EQ(x, std::ldexp(static_cast<double>(reference[12]), -30)) << "step " << step;
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
  }
}

}  // namespace
