#include <string_view>

#include "subs/dist/dist.h"
#include "subs/dist/nscore_impl.h"
#include "textio/textio.h"

namespace subs {

void NSCORE(const int& data_count, float* data_values, const float& trim_min, const float& trim_max,
            const int& use_weights, float* weights, float* positions, const int& table_unit,
            float* normal_scores, int& error_flag) {
  // Positions are 32-bit reals, exact only up to 2^24: beyond it two data could share a position
  // and the sort back would mix them up. Such a count is refused before anything is touched.
  if (data_count > max_nscore_data) {
    error_flag = 2;
    return;
  }

  // 1.
  error_flag = 0;
  float total_weight = 0.0f;

  // 2. The positions are laid down before the check below, so they hold 1..n even when the
  // transform is refused. The limits act on the total weight only.
  for (int i = 1; i <= data_count; ++i) {
    positions[i - 1] = static_cast<float>(i);
    const float value = data_values[i - 1];
    if (detail::within_trimming_limits(value, trim_min, trim_max)) {
      total_weight = total_weight + (use_weights == 0 ? 1.0f : weights[i - 1]);
    }
  }

  // 3.
  if (data_count <= 0 || total_weight < 1.0e-20f) {
    error_flag = 1;
    return;
  }

  // 4. Weights and input positions ride along with the values.
  SORTEM(1, data_count, data_values, 2, weights, positions, nullptr, nullptr, nullptr, nullptr,
         nullptr);

  // 5. Every datum, trimmed or not, takes the middle of its own step of the running sum.
  detail::ScoreWalk<float> walk(total_weight);
  for (int i = 1; i <= data_count; ++i) {
    weights[i - 1] = walk.step(weights[i - 1], normal_scores[i - 1]);
    if (table_unit > 0) {
      // F12.5, 1X, F12.5 rendered on the stack: the table costs no allocation per record.
      char record[25];
      textio::render_real(record, 12, 5, data_values[i - 1]);
      record[12] = ' ';
      textio::render_real(record + 13, 12, 5, normal_scores[i - 1]);
      textio::write_record(table_unit, std::string_view(record, sizeof record));
    }
  }

  // 6. Back to the input order, the positions as keys.
  SORTEM(1, data_count, positions, 3, weights, data_values, normal_scores, nullptr, nullptr,
         nullptr, nullptr);
}

}  // namespace subs
