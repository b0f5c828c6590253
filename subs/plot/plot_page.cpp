#include "subs/plot/plot.h"
#include "subs/plot/postscript_internal.h"

namespace subs {

PlotPage plot_page;

namespace detail {
namespace {

// Every step is a float operation stored in a float, so the cut toward zero sees the value the
// formula gives in single precision.
std::optional<int> to_page(float v, float user_min, float user_max, float page_min,
                           float page_max) {
  const float factor = (page_max - page_min) / (user_max - user_min);
  const float page = (v - user_min) * factor + page_min;
  const float scaled = page / plot_page.page_scale;
  return truncated(scaled);
}

}  // namespace

std::optional<int> page_x(float x) {
  return to_page(x, plot_page.user_xmin, plot_page.user_xmax, plot_page.page_xmin,
                 plot_page.page_xmax);
}

std::optional<int> page_y(float y) {
  return to_page(y, plot_page.user_ymin, plot_page.user_ymax, plot_page.page_ymin,
                 plot_page.page_ymax);
}

}  // namespace detail
}  // namespace subs
