// The blank parameter files' common layout.
#include "console/blank_file.h"

#include <string>

namespace kolbix_console {

std::string blank_parameter_lines(std::string_view program, std::span<const ValueLine> lines) {
  const std::string title = std::string("Parameters for ") + std::string(program);
  std::string text(18, ' ');
  text += title;
  text += '\n';
  text.append(18, ' ');
  // The rule's length follows the title: a program name of 6 letters gives 15 + 6 = 21 asterisks.
  text.append(title.size(), '*');
  text += "\n\nSTART OF PARAMETERS:\n";
  for (const ValueLine& line : lines) {
    std::string values = line.values;
    // Pads short values with blanks but also cuts anything past 40 characters, so longer values
    // lose their tail.
    values.resize(40, ' ');
    text += values;
    text += line.comment;
    text += '\n';
  }
  return text;
}

}  // namespace kolbix_console
