// The blank parameter file: four realizations of a 50 by 50 grid over the example data, every
// item named in its comment.
#include <string>

#include "console/blank_file.h"
#include "simulation_tool/simulation_tool.h"

namespace kolbix_simulate {

// Builds the text of a parameter file that is ready to edit, from a table of value lines paired
// with their comments and a closing note on the output's layout. The lines have to stay in the
// order the usage text in command.cpp lists, because a value is known by its line and position,
// not by its comment.
std::string blank_parameter_text() {
  // The entries depend on each other: nst is 1, so one pair of structure lines follows, and the
  // nugget effect 0.1 and cc 0.9 add up to 1, the variance of normal scores. Along x, 50 nodes
  // from 1.0 at spacing 2.0 end at 99.0.
  static const kolbix_console::ValueLine value_lines[] = {
      {"kolbix-simulate.dat", "-file with data"},
      {"1   2   0   3   0", "-columns for x, y, z (0: none), the variable, the weight (0: none)"},
      {"-1.0e21   1.0e21", "-trimming limits tmin, tmax"},
      {"1", "-transform: 1 to normal scores and back, 0 the values are scores"},
      {"-3.0   3.0", "-zmin, zmax: where the lower and upper tails end"},
      {"1   1.0", "-lower tail: 0 constant, 1 linear, 2 power; its parameter"},
      {"1   1.0", "-upper tail: 0 constant, 1 linear, 2 power, 4 hyperbolic; its parameter"},
      {"50   1.0   2.0", "-nx, xmn, xsiz: nodes, first node, spacing along x"},
      {"50   1.0   2.0", "-ny, ymn, ysiz"},
      {"1    0.0   1.0", "-nz, zmn, zsiz"},
      {"4   69069", "-number of realizations, seed"},
      {"12   16", "-nearest data, nearest simulated nodes used"},
      {"0", "-data per octant (0: no limit)"},
      {"60.0  60.0  60.0", "-search radii: major, minor, vertical"},
      {" 0.0   0.0   0.0", "-search angles: azimuth, dip, rake"},
      {"0   0   0   3",
       "-kriging (0 simple, 1 ordinary), path (0 independent, 1 shared), data (0 at their "
       "locations, 1 on nodes), multiple grid levels (1: none)"},
      {"1    0.1", "-nst, nugget effect of the normal scores' model"},
      {"1    0.9  0.0   0.0   0.0", "-it, cc, ang1, ang2, ang3"},
      {"         30.0  30.0  30.0", "-a_hmax, a_hmin, a_vert"},
      {"kolbix-simulate.out", "-file for the realizations"},
  };
  std::string text = kolbix_console::blank_parameter_lines("KOLBIX-SIMULATE", value_lines);
  text +=
      "\n"
      "The grid file holds one value per line: the realizations one after the other, within\n"
      "each the nodes with x fastest, then y, then z.\n";
  return text;
}

}  // namespace kolbix_simulate
