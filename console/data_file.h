// The data file of the console programs: one header line of column names, then one datum per
// line, in columns separated by commas or by blanks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kolbix_console {

// Which columns of the data file hold what: numbers from 1, 0 for none.
struct DataColumns {
  int x = 0, y = 0, z = 0;
  int variable = 0;
  int second = 0;  // a second variable: kolbix-variogram's for the cross-semivariogram only
};

// What a program reads of a data file: the columns, and the trimming limits that the values of
// both variables must lie within.
struct DataSelection {
  DataColumns columns;
  float tmin = -std::numeric_limits<float>::infinity();  // a value outside [tmin, tmax) leaves
  float tmax = std::numeric_limits<float>::infinity();   // its datum out
};

// The data read: every row with all its columns present and its values within the trimming
// limits. y is empty when neither y nor z has a column, z when z has none; a coordinate without a
// column is 0.
struct DataSet {
  std::vector<std::string> names;  // the header line's column names
  std::vector<double> x, y, z, values, second_values;
  std::int64_t rows = 0;     // data lines read (blank lines not counted)
  std::int64_t missing = 0;  // rows left out for a missing coordinate or value
  std::int64_t trimmed = 0;  // rows left out for a value outside the trimming limits
  std::size_t size() const { return values.size(); }
};

// A data file that is not one: what() names the file, the line and, for a field, its column, as
//   samples.dat: line 7, column 3 (value): expected a number, found "1.2.3"
class DataFileError : public std::runtime_error {
 public:
  DataFileError(const std::string& message, std::int64_t line)
      : std::runtime_error(message), line_(line) {}
  std::int64_t line() const { return line_; }  // from 1; 0 when no line applies

 private:
  std::int64_t line_;
};

// Reads the columns selected. The file: one header line of column names, then one line per
// datum, its fields separated by commas (a line holding a comma) or else by blanks and tabs;
// blank lines are skipped, a carriage return before a line end belongs to the line end. A missing
// value is an empty field, NA, or NaN in any case; its row is left out. Errors: no header line, a
// header of numbers only, a column beyond the header's names, a row without one of the columns
// read, a field that is neither a finite number nor a missing value. A file that cannot be
// opened or read: std::system_error with the system's reason.
DataSet read_data(const std::filesystem::path& path, const DataSelection& selection);
// The same from the text of a file; name is used in messages.
DataSet parse_data(std::string_view text, std::string_view name, const DataSelection& selection);

}  // namespace kolbix_console
