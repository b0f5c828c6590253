#include <string_view>

#include "subs/plot/plot.h"
#include "subs/plot/postscript_internal.h"

namespace subs {
namespace {

// The font index and size of the last font record TBTEXT wrote to each file, apart from PSTEXT's.
detail::PerFile<detail::FontMemory> remembered;

}  // namespace

void TBTEXT(const int& page_x, const int& page_y, const int& char_count, char* text,
            const float& text_size, const int& font_index, const int& justification,
            const int& unit, const int& line_advance, const int& prefix_flag) {
  // 1.
  const int n = detail::trim_blanks(text, char_count);

  // 2.
  if (n <= 0) return;

  // 3. Text blocks have a fixed scale of their own; plot_page is not read. An index with no
  //    table entry changes nothing, so the line shows in the font last set.
  const bool known_font = font_index >= 1 && font_index <= 10;
  detail::FontMemory& last = remembered.at(unit);
  if (known_font && (font_index != last.font || text_size != last.size)) {
    const float points = text_size / 0.24f;
    detail::write_font_record(unit, detail::block_fonts[font_index - 1], detail::truncated(points));
    last.font = font_index;
    last.size = text_size;
  }

  // 4.
  const std::string_view prefix = prefix_flag == 1 ? detail::block_prefix : std::string_view();
  char record[detail::max_text_record];
  const int length = detail::build_text_record(record, prefix, text, n, justification);

  // 5. The page point is used as given.
  detail::write_point_record(unit, page_x, page_y, "m");

  // 6.
  textio::write_record(unit, std::string_view(record, static_cast<std::size_t>(length)));

  // 7. Leaves the origin one line lower for the block's next line.
  if (line_advance > 0) detail::write_point_record(unit, 0, -line_advance, "tr");
}

}  // namespace subs
