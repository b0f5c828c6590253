#include "subs/plot/plot.h"
#include "subs/plot/postscript_internal.h"

namespace subs {
namespace {

// The caller's width of the last setlinewidth record PSLINE wrote to each file.
struct WidthMemory {
  float width = 0.0f;
};
detail::PerFile<WidthMemory> remembered;

}  // namespace

void PSLINE(const int& point_count, const float* x, const float* y, const float& line_width,
            int& dash_index) {
  const int unit = plot_page.output_unit;

  // 1. A scale too small to be meant is taken as no scaling, for later calls too.
  if (plot_page.page_scale < 0.01f) plot_page.page_scale = 1.0f;

  // 2.
  if (dash_index > 10) dash_index = 10;

  // 3. Only a change of width costs a record.
  float& remembered_width = remembered.at(unit).width;
  if (line_width != remembered_width) {
    detail::write_width_record(unit, line_width / plot_page.page_scale);
    remembered_width = line_width;
  }

  // 4.
  const bool dashed = dash_index >= 1;
  if (dashed) textio::write_record(unit, detail::as_text(detail::dash_table[dash_index - 1]));

  // 5.
  textio::write_record(unit, "n");

  // 6.
  detail::write_path_points(unit, point_count, x, y);

  // 7.
  textio::write_record(unit, "s");

  // 8. Back to solid for whatever is drawn next.
  if (dashed) textio::write_record(unit, "[] 0 setdash");
}

}  // namespace subs
