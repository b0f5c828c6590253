// The tool's parameter file read into a model and its directions, for programs, the plotting tool
// and the Python module. Same reading rules as the tool (header up to "STAR", free-format values,
// r*v repeats, comments after the values, CRLF line ends); an error is an exception naming the line.
//
// Thread safety: no shared state; any number of reads may run at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "api/direction.h"
#include "api/model.h"

namespace subs {

// A malformed parameter file: what() names the file, the line number, the value expected and the
// text found.
class ParameterFileError : public std::runtime_error {
 public:
  ParameterFileError(const std::string& message, std::int64_t line)
      : std::runtime_error(message), line_(line) {}
  std::int64_t line() const { return line_; }  // 1-based; 0 when no line applies

 private:
  std::int64_t line_;
};

struct ParameterFile {
  std::string table_file;              // the table file name, trimmed as the tool trims it
  std::int64_t nlag = 0;               // lags per direction
  std::vector<Direction> directions;   // ndir of them
  Model model{0.0f, {}};
};

// Reads a parameter file. A file that cannot be opened or read: std::system_error with the
// system's reason; a malformed one: ParameterFileError.
ParameterFile read_parameter_file(const std::filesystem::path& path);
// The same from the text of a file; name is used in messages.
ParameterFile parse_parameter_file(std::string_view text, std::string_view name = "parameter file");

}  // namespace subs
