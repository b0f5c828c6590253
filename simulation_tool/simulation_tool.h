// kolbix-simulate: realizations of a grid by sequential Gaussian simulation from a data file,
// written as a plain-text grid file.
//
// The pieces are separate so that each can be tested alone: the parameter file, the grid file,
// the progress line, the blank parameter file, and the command line around them. The data file,
// the reading rules of the parameter file, whole files and the command line's plumbing are the
// console programs' shared parts (console/).
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "api/simulation.h"

namespace kolbix_simulate {

inline constexpr const char* default_parameter_file = "kolbix-simulate.par";
inline constexpr const char* example_data_file = "kolbix-simulate.dat";
inline constexpr const char* example_grid_file = "kolbix-simulate.out";

// ---------------------------------------------------------------------------------------------
// The parameter file

// Which columns of the data file hold what: numbers from 1, 0 for none.
struct Columns {
  int x = 0, y = 0, z = 0;
  int variable = 0;
  int weight = 0;  // the declustering weights
};

struct Parameters {
  std::string data_file;  // trimmed as the tools trim their file names
  Columns columns;
  float tmin = 0.0f, tmax = 0.0f;  // a value outside [tmin, tmax) leaves its datum out
  subs::ScoreTransform transform;  // without weights: those come with the data
  subs::Grid grid;
  std::int64_t realizations = 0;
  subs::SimulationOptions options;
  subs::SearchEllipsoid search;
  std::int32_t per_octant = 0;
  subs::Model model{0.0f, {}};
  std::string grid_file;
};

// Reads the parameter file. A file that cannot be opened or read: std::system_error with the
// system's reason; a malformed one: subs::ParameterFileError, whose message names the file, the
// line, the item expected and the text found.
//
// Read by the tools' rules (lines up to and including the first beginning with "STAR" are the
// header, a file name is a whole line, every other group one free-format read beginning on a
// fresh line, a comment after its values). The groups, in order:
//   data file name
//   x y z variable weight          column numbers (0 = none; the variable's from 1)
//   tmin tmax                      trimming limits
//   transform                      1: to normal scores and back; 0: the values are scores
//   zmin zmax                      where the lower and upper tails end
//   ltail ltpar                    lower tail: 0 constant, 1 linear, 2 power; its parameter
//   utail utpar                    upper tail: 0, 1, 2 or 4 hyperbolic; its parameter
//   nx xmn xsiz                    the grid along x: nodes, first node, spacing
//   ny ymn ysiz
//   nz zmn zsiz
//   nsim seed                      realizations and the seed (0 or more)
//   ndmax nodmax                   nearest data and nearest simulated nodes used
//   noct                           data per octant (0: no limit)
//   radius radius1 radius2         search radii along the major, minor and vertical axes
//   sang1 sang2 sang3              search angles: azimuth, dip, rake
//   ktype path assign multigrid    0 simple 1 ordinary; 0 independent 1 shared path; data 0 at
//                                  their locations 1 on their nearest nodes; grid levels (1: none)
//   nst c0                         the model of the normal scores
//   it cc ang1 ang2 ang3           once per structure
//   a_hmax a_hmin a_vert
//   grid file name
// Whatever follows the grid file name is never read.
Parameters read_parameters(const std::filesystem::path& path);
// The same from the text of a file; name is used in messages.
Parameters parse_parameters(std::string_view text, std::string_view name);

// ---------------------------------------------------------------------------------------------
// The grid file

// One value per line, the shortest decimal text that reads back as the same 32-bit real (a value
// without a fraction shows as such, "2"), the realizations one after the other, within each the
// nodes with x fastest, then y, then z: node (ix, iy, iz) of realization r (from 0) on line
// 1 + ix + nx (iy + ny (iz + nz r)).
std::string grid_text(std::span<const float> values);

// ---------------------------------------------------------------------------------------------
// The progress line

// "2 of 10 realizations done, 4500 of 10000 nodes of the next, about 1 min 20 s left", from the
// counts the simulation reports and the seconds since it began; no time left until a hundredth of
// the work is done.
std::string progress_line(std::int64_t done, std::int64_t nodes_done, std::int64_t nodes,
                          std::int64_t realizations, double seconds);

// ---------------------------------------------------------------------------------------------
// The blank parameter file

// The text of the blank parameter file, which reads the example data file.
std::string blank_parameter_text();

// ---------------------------------------------------------------------------------------------
// The program

// The whole program on its arguments (without the program name); messages go to out and err,
// and with show_progress (the error output is a terminal) the progress line too, redrawn in
// place. Returns the exit status: 0 the grid file or the blank parameter file written (or --help,
// --version), 1 an input that is missing, unreadable or malformed, or a grid file that cannot be
// written, 2 a wrong command line. Never ends the process itself.
int run(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
        bool show_progress);

}  // namespace kolbix_simulate
