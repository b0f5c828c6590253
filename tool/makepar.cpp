// MAKEPAR: the blank parameter file with the example model.
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {

void MAKEPAR() {
  static const textio::Layout heading(
      R"("                  Parameters for KOLBIX", /, )"
      R"("                  *********************", /, /, "START OF PARAMETERS:")");
  // Each value line: the values in a 29-character literal, the comment from column 30 on.
  static const char* const value_lines[][2] = {
      {"kolbix.var                   ", "-file for variogram output"},
      {"2   40                       ", "-number of directions and lags"},
      {" 0.0   0.0    0.5            ", "-azm, dip, lag distance"},
      {"90.0   0.0    0.5            ", "-azm, dip, lag distance"},
      {"2    0.2                     ", "-nst, nugget effect"},
      {"1    0.4  0.0   0.0   0.0    ", "-it,cc,ang1,ang2,ang3"},
      {"         10.0   5.0  10.0    ", "-a_hmax, a_hmin, a_vert"},
      {"1    0.4  0.0   0.0   0.0    ", "-it,cc,ang1,ang2,ang3"},
      {"         10.0   5.0  10.0    ", "-a_hmax, a_hmin, a_vert"},
  };
  static const textio::Layout value_line("A, A");

  // Never through a link nor over a file that appeared since the run found none: a fatal open
  // error then, and nothing written anywhere.
  textio::open_write_new(parameter_unit, "kolbix.par");
  textio::write(parameter_unit, heading);
  for (const auto& line : value_lines) {
    textio::write(parameter_unit, value_line, {line[0], line[1]});
  }
  textio::close(parameter_unit);
}

}  // namespace kolbix
