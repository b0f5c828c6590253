#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "subs/plot/plot.h"
#include "subs/plot/tick_intervals.h"
#include "textio/textio.h"

namespace subs {
namespace {

constexpr int label_length = 8;

// The label text, kept for the whole run. It is the very text handed to PSTEXT, so it holds the
// last label as PSTEXT left it (leading blanks shifted out); a logarithmic decade start that is
// no power of ten shows it again.
char held_label[label_length] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// The drawing of one axis: where its ticks start and how its labels sit.
struct Axis {
  bool vertical;         // false: the x axis, ticks hang down; true: the y axis, ticks point left
  float foot;            // axis_ymin for the x axis, axis_xmin for the y axis
  float label_distance;  // from foot to the label point, away from the plot
  int justification;     // 1 centred (x labels), 2 right end at the point (y labels)
  float tick_width;
  float major_length;
  float minor_length;
  float label_size;
};

// A tick at plot position position along the axis.
void draw_tick(const Axis& axis, float position, float length) {
  const float end = axis.foot - length;
  float x[2] = {position, position};
  float y[2] = {axis.foot, end};
  if (axis.vertical) std::swap(x, y);
  int solid = 0;
  PSLINE(2, x, y, axis.tick_width, solid);
}

// The held label at plot position position along the axis.
void draw_label(const Axis& axis, float position) {
  const float away = axis.foot - axis.label_distance;
  const float x = axis.vertical ? away : position;
  const float y = axis.vertical ? position : away;
  constexpr int font = 1;
  constexpr float upright = 0.0f;
  PSTEXT(x, y, label_length, held_label, axis.label_size, font, upright, axis.justification);
}

void arithmetic_axis(float data_min, float data_max, float axis_min, float axis_max,
                     const Axis& axis) {
  const float range = data_max - data_min;
  // Limits at infinity or NaN give no tick position at all: the axis keeps its line only.
  if (!std::isfinite(range)) return;

  // 1. to 4. Since range > 0.0001 the search stops at k = -4 at the latest.
  const detail::TickIntervals<float> ticks = detail::tick_intervals(range);
  const int k = ticks.exponent;
  const int subdivisions = ticks.subdivisions;
  const float minor_interval = ticks.minor;

  // 5.
  const int decimals = k < 2 ? 2 - k : 0;

  // 6. The ticks follow at float sums of the minor interval, each label showing that sum; the
  //    count of major ticks bounds the axis even where the sum stops growing.
  float v = data_min;
  for (int major = 1; major <= 100; ++major) {
    const float position = RESC(data_min, data_max, axis_min, axis_max, v);
    draw_tick(axis, position, axis.major_length);
    textio::render_real(held_label, label_length, decimals, v);
    draw_label(axis, position);
    for (int minor = 1; minor <= subdivisions - 1; ++minor) {
      const float next = v + minor_interval;
      if (next > data_max) return;
      v = next;
      draw_tick(axis, RESC(data_min, data_max, axis_min, axis_max, v), axis.minor_length);
    }
    const float next = v + minor_interval;
    if (next > data_max) return;
    v = next;
  }
}

// The label of a decade start w (log10 of the value), by the nearest power of ten in 10^-9..10^9.
// No match keeps the held label.
void choose_log_label(float w) {
  static constexpr std::string_view texts[19] = {
      "1.0e-9", "1.0e-8", "1.0e-7", "1.0e-6", "0.00001", "0.0001", "0.001",  "0.01",   "0.1",   "1",
      "10",     "100",    "1000",   "10000",  "100000",  "1.0e+6", "1.0e+7", "1.0e+8", "1.0e+9"};
  for (int k = -9; k <= 9; ++k) {
    if (std::fabs(w - static_cast<float>(k)) <= 0.001f) {
      const std::string_view text = texts[k + 9];
      std::memset(held_label, ' ', label_length);
      std::memcpy(held_label, text.data(), text.size());
      return;
    }
  }
}

void logarithmic_axis(float data_min, float data_max, float axis_min, float axis_max,
                      const Axis& axis) {
  const float a = std::log10(data_min);
  const float b = std::log10(data_max);
  // A limit of zero or below has no logarithm (the span is NaN or infinite), and two limits with
  // the same float logarithm would map every tick through a division by zero: such an axis keeps
  // its line only. Any other span is below 84 decades, so the decade count fits an int.
  const float span = b - a;
  if (!(span > 0.0f) || !std::isfinite(span)) return;

  // 1. Cut toward zero.
  const int n = static_cast<int>(span);

  // 2.
  float base = data_min;
  for (int j = 1; j <= n + 1; ++j) {
    if (j > 1) base = base * 10.0f;
    for (int i = 1; i <= 9; ++i) {
      const float value = static_cast<float>(i) * base;
      const float w = std::log10(value);
      const float position = RESC(a, b, axis_min, axis_max, w);
      if (i == 1) {
        draw_tick(axis, position, axis.major_length);
        // 3.
        choose_log_label(w);
        draw_label(axis, position);
      } else if (j <= n) {
        // The last decade gets its major tick and label only.
        draw_tick(axis, position, axis.minor_length);
      }
    }
  }
}

}  // namespace

void SCAL(const float& data_xmin, const float& data_xmax, const float& data_ymin,
          const float& data_ymax, const float& axis_xmin, const float& axis_xmax,
          const float& axis_ymin, const float& axis_ymax, const int& log_scale,
          const int& diagonal) {
  // 1.
  if (data_xmax - data_xmin <= 0.0001f || data_ymax - data_ymin <= 0.0001f) return;

  const float width = axis_xmax - axis_xmin;
  const float height = axis_ymax - axis_ymin;
  const float perimeter_half = width + height;
  const float major_length = 0.013f * perimeter_half;
  const float minor_length = 0.007f * perimeter_half;
  const float label_size = 0.06f * width + 4.0f;
  const float axis_width = 0.005f * width + 0.6f;
  const float tick_width = 0.003f * width + 0.3f;
  int solid = 0;

  // 2. Left and bottom edges only.
  {
    const float x[3] = {axis_xmin, axis_xmin, axis_xmax};
    const float y[3] = {axis_ymax, axis_ymin, axis_ymin};
    PSLINE(3, x, y, axis_width, solid);
  }

  // 3. Only when the two data ranges are the same, so that the line means x = y.
  if (diagonal == 1 && std::fabs(data_xmin - data_ymin) <= 0.0001f &&
      std::fabs(data_xmax - data_ymax) <= 0.0001f) {
    const float x[2] = {axis_xmin, axis_xmax};
    const float y[2] = {axis_ymin, axis_ymax};
    PSLINE(2, x, y, axis_width, solid);
  }

  // 4.
  const bool log_x = log_scale == 1 || log_scale == 3;
  const Axis x_axis{.vertical = false,
                    .foot = axis_ymin,
                    .label_distance = 2.5f * major_length,
                    .justification = 1,
                    .tick_width = tick_width,
                    .major_length = major_length,
                    .minor_length = minor_length,
                    .label_size = label_size};
  if (log_x) {
    logarithmic_axis(data_xmin, data_xmax, axis_xmin, axis_xmax, x_axis);
  } else {
    arithmetic_axis(data_xmin, data_xmax, axis_xmin, axis_xmax, x_axis);
  }

  // 5.
  const bool log_y = log_scale == 2 || log_scale == 3;
  const Axis y_axis{.vertical = true,
                    .foot = axis_xmin,
                    .label_distance = (log_y ? 1.1f : 1.2f) * major_length,
                    .justification = 2,
                    .tick_width = tick_width,
                    .major_length = major_length,
                    .minor_length = minor_length,
                    .label_size = label_size};
  if (log_y) {
    logarithmic_axis(data_ymin, data_ymax, axis_ymin, axis_ymax, y_axis);
  } else {
    arithmetic_axis(data_ymin, data_ymax, axis_ymin, axis_ymax, y_axis);
  }
}

}  // namespace subs
