// The layout of the console programs' blank parameter files: a title over a rule, the header's
// end, and every value line with its values in a 40-character field, its comment after them.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kolbix_console {

// One value line: what it holds and the comment that names it.
struct ValueLine {
  const char* values;
  const char* comment;
};

// "Parameters for <program>" over a rule of asterisks as long, a blank line, the line
// "START OF PARAMETERS:", then the value lines, the comments from column 41 on.
std::string blank_parameter_lines(std::string_view program, std::span<const ValueLine> lines);

}  // namespace kolbix_console
