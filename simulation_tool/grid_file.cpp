// The grid file: one value per line, as short as reads back the same.
#include <charconv>
#include <string>

#include "simulation_tool/simulation_tool.h"

namespace kolbix_simulate {

std::string grid_text(std::span<const float> values) {
  std::string text;
  text.reserve(values.size() * 12);
  char buffer[32];
  for (const float value : values) {
    // Shortest round trip: the same bits on every machine, and no digits the float has not got.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
    text += '\n';
  }
  return text;
}

}  // namespace kolbix_simulate
