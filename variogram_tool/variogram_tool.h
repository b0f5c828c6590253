// kolbix-variogram: the experimental variogram of a data file, along directions and lags, written
// as a plain-text table.
//
// The pieces are separate so that each can be tested alone: the parameter file, the table, the fit,
// the blank parameter file, and the command line around them. The data file, whole files and the
// command line's plumbing are the console programs' shared parts (console/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "api/fitting.h"
#include "api/variogram.h"
#include "console/data_file.h"

namespace kolbix_variogram {

inline constexpr const char* default_parameter_file = "kolbix-variogram.par";
inline constexpr const char* example_data_file = "kolbix-variogram.dat";
inline constexpr const char* example_table_file = "kolbix-variogram.var";

// ---------------------------------------------------------------------------------------------
// The parameter file

// The measure's number in the parameter file (1 to 5) and its name in the table.
struct MeasureName {
  int number;
  subs::VariogramMeasure measure;
  const char* name;
};
inline constexpr MeasureName measure_names[] = {
    {1, subs::VariogramMeasure::semivariogram, "semivariogram"},
    {2, subs::VariogramMeasure::robust, "robust semivariogram"},
    {3, subs::VariogramMeasure::covariance, "covariance"},
    {4, subs::VariogramMeasure::correlogram, "correlogram"},
    {5, subs::VariogramMeasure::cross_semivariogram, "cross-semivariogram"},
};
const char* measure_name(subs::VariogramMeasure measure);

// Which columns of the data file hold what: numbers from 1, 0 for none; the second variable's for
// the cross-semivariogram only.
using Columns = kolbix_console::DataColumns;

// The weighting's number in the parameter file (0 to 3) and its name.
struct WeightingName {
  int number;
  subs::FitWeighting weighting;
  const char* name;
};
inline constexpr WeightingName weighting_names[] = {
    {0, subs::FitWeighting::none, "none"},
    {1, subs::FitWeighting::pairs, "pairs"},
    {2, subs::FitWeighting::pairs_over_distance_squared, "pairs over distance squared"},
    {3, subs::FitWeighting::pairs_over_model_squared, "pairs over model squared"},
};
const char* weighting_name(subs::FitWeighting weighting);

// The capacities of kolbix, which tabulates the fitted model.
inline constexpr int kolbix_max_directions = 100;
inline constexpr int kolbix_max_structures = 4;

// A model to fit to the variogram, and the kolbix parameter file to write of it.
struct FitBlock {
  std::string parameter_file;  // the kolbix parameter file written
  std::string table_file;      // the table file that parameter file names, for kolbix to write
  subs::Model start{0.0f, {}};
  subs::FitSettings settings;          // the weighting and which parameters are free; no bounds
  std::int64_t line = 0;       // of the fit flag, for messages about the block as a whole
};

struct Parameters {
  std::string data_file;  // trimmed as the tool trims its table file name
  Columns columns;
  float tmin = 0.0f, tmax = 0.0f;  // a value outside [tmin, tmax) leaves its datum out
  int nlag = 0;
  float lag = 0.0f;
  float lag_tolerance = 0.0f;  // below 0: half the lag
  std::vector<subs::VariogramDirection> directions;
  subs::VariogramMeasure measure = subs::VariogramMeasure::semivariogram;
  std::string table_file;
  std::optional<FitBlock> fit;  // only when the fitting block asks for a fit
};

// Reads the parameter file. A file that cannot be opened or read: std::system_error with the
// system's reason; a malformed one: subs::ParameterFileError, whose message names the file, the
// line, the item expected and the text found, as read_parameter_file's do.
//
// The lines and values follow the tool's reading rules: lines up to and including the first whose
// first four characters are "STAR" are the header; a file name is the whole next line (its first
// 512 characters, cut at the first double blank, "-fi" or "\fi"); every other group is one
// free-format read (blanks or commas between values, r*v repeats, a comment after the values),
// which begins on a fresh line. The groups, in order:
//   data file name
//   x y z variable                 column numbers (0 = none; the variable's column from 1)
//   tmin tmax                      trimming limits
//   nlag lag lag_tolerance         lag bins (tolerance below 0: half the lag)
//   ndir                           number of directions, at least 1
//   azm atol dip dtol bandh bandv  once per direction
//   measure second                 measure 1 to 5, the second variable's column (read for 5 only)
//   table file name
// then, optionally, the fitting block. It is there when the line after the table file name
// begins (after blanks) with a digit; otherwise (no line, a blank line, a note) nothing more is
// read, so that files written before the block existed read as they did:
//   fit                            0 no fit (nothing more is read), 1 fit
//   kolbix parameter file name     written with the fitted model
//   kolbix table file name         the table that parameter file names
//   weighting                      0 none, 1 pairs, 2 pairs / h^2, 3 pairs / model^2
//   nst c0                         the starting model, in kolbix's layout: 1 to 4 structures
//   c0 free                        0 fixed, 1 free
//   per structure:
//     it cc ang1 ang2 ang3
//     cc ang1 ang2 ang3 free       0 or 1 each
//     a_hmax a_hmin a_vert
//     a_hmax a_hmin a_vert free    0 or 1 each
// A fit needs measure 1 or 2 and at most 100 directions (what kolbix holds).
Parameters read_parameters(const std::filesystem::path& path);
// The same from the text of a file; name is used in messages.
Parameters parse_parameters(std::string_view text, std::string_view name);

// ---------------------------------------------------------------------------------------------
// The table

// The header of a direction's block: its number, azimuth, dip and the measure, as
//   Experimental variogram for direction:   1  azimuth   0.00  dip   0.00  semivariogram
std::string direction_header(int direction, const subs::VariogramDirection& d,
                             subs::VariogramMeasure measure);
// One lag's line of 79 characters, the fields
//   1X, I4, 1X, F12.4, 1X, F15.6, 1X, I12, 1X, F15.6, 1X, F15.6
// lag number (from 1), mean distance, value, number of pairs, tail mean, head mean. A value too
// wide for its field shows as asterisks; one the bin has not (no pairs) as NaN.
std::string lag_line(int lag_number, double distance, double value, std::int64_t pairs,
                     double tail_mean, double head_mean);

// The whole table: for every direction its header and one line per lag; a lag without pairs
// shows NaN for its distance, value and means.
std::string table_text(const Parameters& parameters, const subs::ExperimentalVariogram& result);

// ---------------------------------------------------------------------------------------------
// The fit

// Fits the block's starting model to the variogram along the parameters' directions. Throws
// std::invalid_argument from the fit (no bin to fit), or std::runtime_error in a build without
// model fitting.
subs::FitResult fit_variogram(const Parameters& parameters,
                              const subs::ExperimentalVariogram& variogram);

// The kolbix parameter file of the fitted model: the block's table file name, the parameters'
// directions (azimuth, dip and the lag spacing) and nlag, and the model, its reals written so
// that they read back as the same 32-bit values. The header says where it came from.
std::string kolbix_parameter_text(const Parameters& parameters, const subs::FitResult& fit);

// ---------------------------------------------------------------------------------------------
// The blank parameter file

// The text of the blank parameter file, which reads the example data file.
std::string blank_parameter_text();

// ---------------------------------------------------------------------------------------------
// The program

// The whole program on its arguments (without the program name); messages go to out and err.
// Returns the exit status: 0 the table or the blank parameter file written (or --help,
// --version), 1 an input that is missing, unreadable or malformed, or a table that cannot be
// written, 2 a wrong command line. Never ends the process itself.
int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace kolbix_variogram
