#include <cmath>
#include <string_view>

#include "subs/dist/dist.h"
#include "textio/textio.h"

namespace subs {
namespace {

constexpr int capacity = 100;

// One record of a label followed by an I3 field, built on the stack.
void write_count_record(std::string_view label, int value) {
  char record[32];
  label.copy(record, label.size());
  textio::render_integer(record + label.size(), 3, value);
  textio::write_record(textio::console_output, std::string_view(record, label.size() + 3));
}

}  // namespace

void ORDREL(const int& variable_type, const int& threshold_count, const float* probabilities,
            float* corrected, int* violation_count, float* violation_sum, float* violation_max) {
  const int n = threshold_count;
  // 1. The scratch is fixed; the caller is told how much it asked for.
  if (n > capacity) {
    textio::write_record(textio::console_output, "There is not enough temporary storage allocated");
    textio::write_record(textio::console_output, "in subroutine ordrel: increase and recompile");
    write_count_record("      available = ", capacity);
    write_count_record("      required  = ", n);
    textio::stop();
  }
  if (n <= 0) return;

  // 2.
  float up[capacity];
  float down[capacity];
  for (int i = 1; i <= n; ++i) {
    float p = probabilities[i - 1];
    if (p < 0.0f) p = 0.0f;
    if (p > 1.0f) p = 1.0f;
    up[i - 1] = p;
    down[i - 1] = p;
  }

  if (variable_type == 0) {
    // 3. An all-zero set stays all zero instead of dividing by zero.
    float s = 0.0f;
    for (int i = 1; i <= n; ++i) s = s + up[i - 1];
    if (s <= 0.0f) s = 1.0f;
    for (int i = 1; i <= n; ++i) corrected[i - 1] = up[i - 1] / s;
  } else {
    // 4.1 Running maximum from the first threshold.
    for (int i = 2; i <= n; ++i) {
      if (up[i - 1] < up[i - 2]) up[i - 1] = up[i - 2];
    }
    // 4.2 Running minimum from the last threshold.
    for (int i = n - 1; i >= 1; --i) {
      if (down[i - 1] > down[i]) down[i - 1] = down[i];
    }
    // 4.3 Averaging splits each violation between the two one-sided fixes.
    for (int i = 1; i <= n; ++i) corrected[i - 1] = (up[i - 1] + down[i - 1]) * 0.5f;
  }

  // 5. Measured against the unclamped input, so clamping alone is a violation.
  for (int i = 1; i <= n; ++i) {
    const float p = probabilities[i - 1];
    const float c = corrected[i - 1];
    if (c != p) {
      const float d = std::fabs(p - c);
      violation_count[i - 1] += 1;
      violation_sum[i - 1] = violation_sum[i - 1] + d;
      if (d > violation_max[i - 1]) violation_max[i - 1] = d;
    }
  }
}

}  // namespace subs
