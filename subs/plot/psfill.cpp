#include <cstring>
#include <string_view>

#include "subs/plot/plot.h"
#include "subs/plot/postscript_internal.h"

namespace subs {
namespace {

void write_gray_record(int unit, float gray_level) {
  char record[4 + 8];
  textio::render_real(record, 4, 2, gray_level);
  std::memcpy(record + 4, " setgray", 8);
  textio::write_record(unit, std::string_view(record, sizeof record));
}

}  // namespace

void PSFILL(const int& point_count, const float* x, const float* y, const float& line_width,
            const float& gray_level) {
  const int unit = plot_page.output_unit;

  // 1. As in PSLINE.
  if (plot_page.page_scale < 0.01f) plot_page.page_scale = 1.0f;

  // 2. Written every time and kept apart from PSLINE's memory, which therefore may not match the
  //    width in force on the page after a fill.
  detail::write_width_record(unit, line_width / plot_page.page_scale);

  // 3.
  textio::write_record(unit, "n");

  // 4.
  detail::write_path_points(unit, point_count, x, y);

  if (line_width <= 0.0001f) {
    // 5. Fill only.
    textio::write_record(unit, "c");
    write_gray_record(unit, gray_level);
    textio::write_record(unit, "fill");
    textio::write_record(unit, "0.0 setgray");
  } else {
    // 6. The fill runs inside gsave/grestore so the closed path is still there to stroke.
    textio::write_record(unit, "c gsave ");
    write_gray_record(unit, gray_level);
    textio::write_record(unit, "fill");
    textio::write_record(unit, "grestore s");
    textio::write_record(unit, "0.00 setgray");
  }
}

}  // namespace subs
