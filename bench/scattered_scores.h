// Scattered normal scores over a square, the data of the simulation benchmarks: the same draws
// for the same seed, so that the benchmark against krige_grid and the one against the peer
// simulate from the same data.
#pragma once

#include <random>
#include <vector>

namespace bench {

struct ScatteredScores {
  std::vector<double> x, y, values;
};

inline ScatteredScores scattered_scores(int count, double extent, unsigned seed = 2024) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, extent);
  std::normal_distribution<double> score;
  ScatteredScores s;
  for (int i = 0; i < count; ++i) {
    s.x.push_back(u(gen));
    s.y.push_back(u(gen));
    s.values.push_back(score(gen));
  }
  return s;
}

}  // namespace bench
