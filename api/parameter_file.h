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

#include "direction.h"
#include "model.h"

namespace subs {

// A malformed parameter file: what() names the file, the line number, the value expected and the
// text found, as in
//   kolbix.par: line 9: expected c0 (a real: the nugget effect), found "0.2x"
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
//
// The lines are those of the tool: each ends at a line feed, a carriage return just before it
// (or at the end of the file) belongs to the line end, and a last line needs no line end. Lines up
// to and including the first whose first four characters are "STAR" are the header; the next line
// is the table file name (its first 512 characters, cut at the first double blank, "-fi" or
// "\fi"); then ndir and nlag, azm dip lag per direction, nst and c0, and per structure it cc ang1
// ang2 ang3 and a_hmax a_hmin a_vert, each group a free-format read that begins on a fresh line,
// takes the lines it needs and ignores the rest of its last line. A value a null or a slash leaves
// keeps what it held: 0, or for azm, dip, lag, a_hmin and a_vert the previous direction's or
// structure's value, as in the tool.
//
// Errors, each with the line it concerns: the end of the file before the "STAR" line or before a
// value; a token that is not a value of its item's type (or no valid repeat count); nst below 1;
// a structure that subs::Model refuses (its message follows; the line is that of the ranges when
// a range is at fault, otherwise that of the type). Unlike the tool the reader holds any number of
// directions and structures (the tool tabulates at most 100 and 4), and refuses what the tool
// passes on unchecked to the covariance model: a type outside 1..5 and ranges of 0 or less.
// An ndir of 0 or less gives no directions, and nlag is taken as it is, as in the tool.
ParameterFile read_parameter_file(const std::filesystem::path& path);
// The same from the text of a file; name is used in messages.
ParameterFile parse_parameter_file(std::string_view text, std::string_view name = "parameter file");

}  // namespace subs
