#include <cstring>

#include "subs/plot/plot.h"

namespace subs {
namespace {

// The explanation markers, five characters each.
constexpr const char* markers[] = {"-Y la", "-X la", "-TITL", "-Titl", "-titl"};
constexpr int marker_length = 5;

bool marker_at(const char* p) {
  for (const char* m : markers) {
    if (std::memcmp(p, m, marker_length) == 0) return true;
  }
  return false;
}

}  // namespace

void CHKTITLE(char* text, const int& text_length) {
  const int n = text_length;
  if (n <= 1) return;

  // 1. The move goes left over the text itself (memmove allows the overlap), so the line is
  //    cleaned in place at any length.
  int p = 1;
  while (p <= n - 1 && text[p - 1] == ' ') ++p;
  if (p <= n - 1 && p > 1) {
    std::memmove(text, text + (p - 1), static_cast<std::size_t>(n - p + 1));
    std::memset(text + (n - p + 1), ' ', static_cast<std::size_t>(p - 1));
  }

  // 2. Start positions run to n - 5 only, so a marker that ends on the last character stays.
  for (int k = 1; k <= n - marker_length; ++k) {
    if (marker_at(text + (k - 1))) {
      std::memset(text + (k - 1), ' ', static_cast<std::size_t>(n - k + 1));
      return;
    }
  }
}

}  // namespace subs
