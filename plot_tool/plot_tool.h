// kolbix-plot: draws a variogram table file of kolbix as a one-page EPS picture, through the
// library's own PostScript routines (PSLINE, PSFILL, SCAL, TBTEXT) writing to a textio unit.
//
// The pieces are separate so that each can be tested alone: reading the table, the annotation
// that a parameter file adds, the page layout, the drawing, and the command line around them.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/parameter_file.h"

namespace kolbix_plot {

// ---------------------------------------------------------------------------------------------
// The table

// One lag line. A field that holds asterisks (too wide for its column) or that is not a finite
// number is absent (nullopt); the curve has a gap there.
struct TablePoint {
  std::optional<float> distance;
  std::optional<float> variogram;
  std::optional<float> covariance;
};

struct TableDirection {
  std::int64_t header_line = 0;  // line number of its header, from 1
  std::vector<TablePoint> points;  // in the order of the file, the near-origin line second
};

struct Table {
  std::vector<TableDirection> directions;  // in the order of the file
};

// A table that cannot be read or is not a table: what() is one line naming the file and, for a
// line that is not a table line, its number.
class TableError : public std::runtime_error {
 public:
  TableError(const std::string& message, std::int64_t line)
      : std::runtime_error(message), line_(line) {}
  std::int64_t line() const { return line_; }  // 0 when no line applies

 private:
  std::int64_t line_;
};

// Reads a table file: direction headers "Model Variogram for Direction:" with a number (or
// asterisks), each followed by its lag lines of six blank-separated fields (lag number, distance,
// variogram, number of directions, covariance, correlation; any of them may be asterisks; the
// reals may be NaN or infinite). Blank lines are skipped; a carriage return before a line end is
// part of the line end. Throws TableError for a file that is missing, unreadable, empty, holds a
// line that is no table line, a lag line before the first header or a header without lag lines.
Table read_table(const std::filesystem::path& path);
// The same from the text of a file; name is used in messages.
Table parse_table(std::string_view text, const std::string& name);

// ---------------------------------------------------------------------------------------------
// The experimental variogram drawn over the model

// One lag line of kolbix-variogram's table. A real that holds asterisks or is not finite is
// absent, as in the model's table; a pair count of asterisks (too many for its column) is absent
// too, and counts as more pairs than any other lag has.
struct DataPoint {
  std::optional<float> distance;
  std::optional<float> value;
  std::optional<std::int64_t> pairs;
};

struct DataDirection {
  std::int64_t header_line = 0;  // line number of its header, from 1
  std::optional<float> azimuth, dip;  // from the header; absent when they show asterisks
  std::string measure;                // the header's last words: "semivariogram", ...
  std::vector<DataPoint> points;      // in the order of the file
};

struct DataTable {
  std::vector<DataDirection> directions;  // in the order of the file
};

// Reads an experimental variogram table: direction headers
//   Experimental variogram for direction:   1  azimuth    0.00  dip   0.00  semivariogram
// (number, azimuth and dip may be asterisks), each followed by its lag lines of six blank-separated
// fields (lag number, mean distance, value, number of pairs, tail mean, head mean; the count is a
// whole number of at least 0 or asterisks, the reals may be asterisks, NaN or infinite). Blank
// lines and carriage returns as in read_table. Throws TableError, naming the file and the line,
// for what read_table refuses and for a negative number of pairs.
DataTable read_data_table(const std::filesystem::path& path);
// The same from the text of a file; name is used in messages.
DataTable parse_data_table(std::string_view text, const std::string& name);

// The warnings of drawing data over a model, one line each without the program's name: the
// data has directions the model's table has not; the azimuth or dip of a data direction is not
// that of the model's direction of its number (model_directions from the parameter file, empty
// without one; two directions along one line are the same, an angle apart below 0.01 degree
// is rounding); the data's measure is no variogram.
std::vector<std::string> data_warnings(const DataTable& data, const std::string& data_name,
                                       const Table& table, const std::string& table_name,
                                       std::span<const subs::Direction> model_directions,
                                       const std::string& parameter_name);

// ---------------------------------------------------------------------------------------------
// What the picture says

// One legend entry per direction, the title lines, and what is known of the model.
struct Annotation {
  std::string title;                        // first title line
  std::string subtitle;                     // second, smaller line; may be empty
  std::vector<std::string> direction_text;  // by direction; missing ones are "Direction <k>"
  std::optional<float> nugget;              // the model's nugget effect, when known
  bool power_model = false;                 // a power structure: the model has no sill
};

// The annotation of a table alone: title "Variogram table <file name>"; the legend names the
// directions by number.
Annotation table_annotation(const std::filesystem::path& table_path);
// The annotation a parameter file gives: the model in the title, azimuth, dip and lag of each
// direction in the legend.
Annotation model_annotation(const subs::ParameterFile& parameters,
                            const std::filesystem::path& parameter_path,
                            const std::filesystem::path& table_path);
// The model as text: "Nugget 0.2 + 0.4 Spherical (10, 5, 10) + ...", the angles after the ranges
// when any is not 0.
std::string model_text(const subs::Model& model);
// A number as a reader writes it: at most six significant digits, no trailing zeros.
std::string number_text(float value);

// ---------------------------------------------------------------------------------------------
// The page

// Page coordinates are tenths of a point (the prologue scales by 0.1); the EPS bounding box is
// 0 0 page_width/10 page_height/10 points.
inline constexpr int page_width = 5900;
inline constexpr int page_height = 3900;

// Where the plot lies and what it shows, worked out from the table and the annotation.
struct Frame {
  // The axis rectangle in page coordinates.
  int left = 0, bottom = 0, right = 0, top = 0;
  // The data shown along the axes, in the table's units. Double: limits rounded out to ticks can
  // pass the largest float when the values come near it.
  double distance_min = 0.0, distance_max = 1.0;
  double variogram_min = 0.0, variogram_max = 1.0;
  // Axis labels show value / 10^exponent; the caption names the factor when it is not 0.
  int distance_exponent = 0, variogram_exponent = 0;
  std::optional<float> sill;  // drawn as a thin line when set; never one beyond float's range
  std::optional<float> sill_off_plot;  // a sill left out because it would flatten the curves
  std::int64_t omitted_values = 0;  // points left out: asterisks, NaN or infinite values
  // Of the data drawn over the model: lags with pairs left out for a distance or value that is
  // asterisks, NaN or infinite; the most pairs of a drawn lag, and whether a drawn lag has more
  // than its column could show.
  std::int64_t omitted_data = 0;
  std::int64_t most_pairs = 0;
  bool pairs_past_column = false;

  // Page coordinates of a table point (not clipped).
  double page_x(float distance) const;
  double page_y(float variogram) const;
};

// The axes cover the table's values, and the data's lags with pairs when data is given.
Frame frame_for(const Table& table, const Annotation& annotation, const DataTable* data = nullptr);

// A data lag is an unfilled circle whose area grows with its pair count: the lag with the most
// pairs has the largest radius (tenths of a point), and none is drawn smaller than the smallest,
// so that a lag of few pairs still shows.
inline constexpr int data_marker_largest = 55;
inline constexpr int data_marker_smallest = 12;
// The radius of a lag's circle; 0 for a lag that is not drawn (no pairs, or no distance or value).
double data_marker_radius(const DataPoint& point, const Frame& frame);

// Number of directions the legend names one by one at most (fewer when the lines after them would
// run off the page); the rest are summed up in one line.
inline constexpr std::size_t legend_entries = 16;
// Distinct line styles (dash pattern and grey level); later directions repeat them.
inline constexpr std::size_t line_styles = 24;

// Writes the picture as EPS to file_name through the textio unit; any write failure is a fatal
// textio error (the caller decides what an ending does).
// With data, its lags are drawn over the curves: direction d in the grey and dash of the
// model's direction d.
void write_picture(const Table& table, const Annotation& annotation, const Frame& frame,
                   const std::string& file_name, const DataTable* data = nullptr);

// ---------------------------------------------------------------------------------------------
// Ending by a signal

// Installs the handlers that, on SIGINT, SIGTERM or SIGHUP, stop the held child, remove the held
// temporary files and end the process by that signal. A signal the process ignores stays ignored.
// For main: a library caller keeps its own handlers.
void remove_temporaries_on_signals();
// A temporary file to remove on a signal, until released; the slot, or -1 when none is free or
// the name is too long to keep (then it is not removed on a signal).
int hold_temporary(const std::string& name);
void release_temporary(int slot);
// A child process to stop on a signal, until released.
void hold_child(pid_t pid);
void release_child();

// SIGINT, SIGTERM and SIGHUP wait for the span of a scope, so that a file made or a child started
// in it is held before a signal can end the run. previous() is the mask outside the scope.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

// ---------------------------------------------------------------------------------------------
// The program

// The whole program on its arguments (without the program name); messages go to out and err.
// Returns the exit status: 0 written, 1 an input, output or Ghostscript failure, 2 a wrong
// command line. Never ends the process itself.
int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace kolbix_plot
