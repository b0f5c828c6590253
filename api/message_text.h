// A value as the interface's messages show it: the shortest text that reads back as the same
// value ("0.1", "1e+21", "-inf", "nan"). Used inside the library only.
#pragma once

#include <charconv>
#include <string>

namespace subs::detail {

inline std::string text_of(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

inline std::string text_of(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace subs::detail
