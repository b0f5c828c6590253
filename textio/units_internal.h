// Internal to textio: the end of a run needs to flush and close every unit without raising a new
// fatal error from inside the ending itself.
#pragma once

#include <string>

namespace textio::detail {

// Flushes and closes every file unit and flushes standard output. Returns false and fills
// condition with the text of the first failure (a write failure, error_write).
bool close_all_quietly(std::string& condition);

// "fatal (<number>): <text>"
std::string fatal_line(int error_number, std::string_view text);

}  // namespace textio::detail
