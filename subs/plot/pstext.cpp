#include <cstring>
#include <optional>
#include <string_view>

#include "subs/plot/plot.h"
#include "subs/plot/postscript_internal.h"

namespace subs {
namespace {

// The font index and size of the last font record PSTEXT wrote to each file, apart from TBTEXT's.
detail::PerFile<detail::FontMemory> remembered;

// "I5, 1X, \"rotate\"".
void write_rotate_record(int unit, std::optional<int> degrees) {
  char record[5 + 7];
  detail::render_whole(record, 5, degrees);
  std::memcpy(record + 5, " rotate", 7);
  textio::write_record(unit, std::string_view(record, sizeof record));
}

}  // namespace

void PSTEXT(const float& x, const float& y, const int& char_count, char* text,
            const float& text_size, const int& font_index, const float& angle,
            const int& justification) {
  const int unit = plot_page.output_unit;

  // 1. and 2.
  const int n = detail::trim_blanks(text, char_count);

  // 3. Nothing to show, so no font change is worth writing either.
  if (n <= 0) return;

  // 4. The size is divided by whatever page_scale holds: PSTEXT does not correct it. An index
  //    with no table entry changes nothing, so the text shows in the font last set.
  const bool known_font = font_index >= 1 && font_index <= 10;
  detail::FontMemory& last = remembered.at(unit);
  if (known_font && (font_index != last.font || text_size != last.size)) {
    detail::write_font_record(unit, detail::text_fonts[font_index - 1],
                              detail::truncated(text_size / plot_page.page_scale));
    last.font = font_index;
    last.size = text_size;
  }

  // 5.
  const auto ix = detail::page_x(x);
  const auto iy = detail::page_y(y);

  // 6.
  char record[detail::max_text_record];
  const int length = detail::build_text_record(record, {}, text, n, justification);
  const std::string_view text_record(record, static_cast<std::size_t>(length));

  if (angle == 0.0f) {
    // 7.
    detail::write_point_record(unit, ix, iy, "m");
    textio::write_record(unit, text_record);
  } else {
    // 8. Rotate about the point itself: move the origin there, turn, write at the origin, and
    //    undo both so later records keep the page's frame.
    const auto r = detail::truncated(angle);
    detail::write_point_record(unit, ix, iy, "translate");
    write_rotate_record(unit, r);
    detail::write_point_record(unit, 0, 0, "m");
    textio::write_record(unit, text_record);
    write_rotate_record(unit, detail::negated(r));
    detail::write_point_record(unit, detail::negated(ix), detail::negated(iy), "translate");
  }
}

}  // namespace subs
