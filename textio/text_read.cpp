// Aw input: one record as a fixed-length text field.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "textio/textio.h"

namespace textio {

ReadStatus read_text(int unit, char* field, int width) {
  std::string_view line;
  if (!read_record(unit, line)) return ReadStatus::end_of_file;
  if (width <= 0) return ReadStatus::ok;
  // Characters beyond the field are dropped; a short line counts as padded with blanks.
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t taken = std::min(w, line.size());
  std::copy_n(line.data(), taken, field);
  std::fill(field + taken, field + w, ' ');
  return ReadStatus::ok;
}

}  // namespace textio
