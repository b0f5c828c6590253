// Whole files for the console programs: an input read at once, an output put in place only when
// complete, and a new file that never takes the place of another.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kolbix_console {

// A whole input file. A file that cannot be opened or read: std::system_error with the system's
// reason, its what() beginning with the name.
std::string file_text(const std::filesystem::path& path);

// Writes text to file_name through a temporary file beside it, renamed when complete, so that no
// half-written output is ever left under that name (a device or a pipe is written as it is).
// Throws std::runtime_error "cannot write <file>: <reason>".
void write_file_whole(const std::string& file_name, std::string_view text);

// Writes text as a new file: anything of that name already there, a link included, is left as it
// is and makes it fail (std::system_error).
void write_new_file(const std::string& file_name, std::string_view text);

}  // namespace kolbix_console
