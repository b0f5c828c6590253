// The progress line of a long run.
#include <cmath>
#include <string>

#include "simulation_tool/simulation_tool.h"

namespace kolbix_simulate {
namespace {

// Rounding comes before the choice of units, so 59.6 becomes 60 and prints "1 min 0 s", never "60
// s". From an hour on the seconds are dropped: 3725 gives "1 h 2 min".
std::string duration(double seconds) {
  const auto s = static_cast<long long>(std::llround(seconds));
  if (s < 60) return std::to_string(s) + " s";
  if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
  return std::to_string(s / 3600) + " h " + std::to_string(s / 60 % 60) + " min";
}

}  // namespace

std::string progress_line(std::int64_t done, std::int64_t nodes_done, std::int64_t nodes,
                          std::int64_t realizations, double seconds) {
  std::string line = std::to_string(done) + " of " + std::to_string(realizations) +
                     " realizations done";
  if (done < realizations) {
    line += ", " + std::to_string(nodes_done) + " of " + std::to_string(nodes) +
            " nodes of the next";
  }
  // Multiplied as doubles, since the product of two large counts could overflow a 64-bit integer.
  // With no work at all the fraction is 1, which avoids dividing by zero.
  const double all = static_cast<double>(realizations) * static_cast<double>(nodes);
  const double fraction =
      all > 0.0 ? (static_cast<double>(done) * static_cast<double>(nodes) +
                   static_cast<double>(nodes_done)) / all
                : 1.0;
  // Too early a guess swings widely: none until a hundredth of the work is done.
  if (fraction >= 0.01 && fraction < 1.0) {
    // Assumes a steady pace: 26 s at a fraction of 0.245 gives 26 / 0.245 * 0.755, about 80 s.
    line += ", about " + duration(seconds / fraction * (1.0 - fraction)) + " left";
  }
  return line;
}

}  // namespace kolbix_simulate
