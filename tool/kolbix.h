// The kolbix tool: tabulates a nested, anisotropic variogram model along directions and lags.
//
// A run: start line, parameter file name (argument, console prompt or the default "kolbix.par"),
// the parameter reader with its echo and checks, the lag table written to the table file, finish
// line. Every ending other than the normal one goes through textio's stops and fatal errors.
#pragma once

#include <string_view>

namespace kolbix {

inline constexpr int max_directions = 100;
inline constexpr int max_structures = 4;
inline constexpr int max_matrices = 5;
inline constexpr int file_name_length = 512;

inline constexpr int parameter_unit = 1;  // the parameter file, and the blank one MAKEPAR writes
inline constexpr int table_unit = 2;      // the variogram table file

// The model and the directions of one run, as read from the parameter file.
struct Parameters {
  char output_file_name[file_name_length];
  int ndir = 0;
  int nlag = 0;
  float x_offset[max_directions] = {};
  float y_offset[max_directions] = {};
  float z_offset[max_directions] = {};
  int nst = 0;
  float c0 = 0.0f;
  int it[max_structures] = {};
  float cc[max_structures] = {};
  float ang1[max_structures] = {};
  float ang2[max_structures] = {};
  float ang3[max_structures] = {};
  float a_hmax[max_structures] = {};
  float a_hmin[max_structures] = {};  // as read, for the model the lag table builds
  float a_vert[max_structures] = {};
  float anis1[max_structures] = {};
  float anis2[max_structures] = {};
};

// The whole run. Ends the process; the return value is never reached in a normal run.
int MAIN(int argc, char** argv);

// Writes the blank parameter file "kolbix.par" with the example model. The file is created anew:
// anything of that name already there, a dangling link included, is a fatal open error and is left
// as it is.
void MAKEPAR();

// The options -h, --help and --version, for a first argument that names no file: writes the usage
// or the version line to the console and stops (status 0). Returns for every other argument, so a
// file really named so is read as the parameter file.
void answer_option(std::string_view first_argument);

// Reads, echoes and checks the parameter file open as parameter_unit, then closes it. Stops the
// run on every error.
void read_parameters(Parameters& parameters);

// Tabulates the model into the table file. parameter_file_name is the file the parameters came
// from: a table file that is that same file, or the file the console output or error output goes
// to, is refused before anything is written.
void tabulate(const Parameters& parameters, std::string_view parameter_file_name);

// The table file.
void open_table(std::string_view output_file_name);
void write_direction_header(int direction);
void write_lag_line(int lag, float distance, float variogram, int ndir, float covariance,
                    float correlation);
void close_table();

}  // namespace kolbix
