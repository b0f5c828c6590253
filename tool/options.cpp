// The usage and version answers of kolbix -h, --help and --version.
#include <string>
#include <string_view>

#include "subs/version.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {
namespace {

// Every line fits a console of 80 columns.
constexpr std::string_view usage_lines[] = {
    "Usage: kolbix [PARAMETER_FILE]",
    "",
    "Tabulates a nested, anisotropic variogram model (a nugget effect and one to four",
    "spherical, exponential, Gaussian, power or hole-effect structures, each with its",
    "own angles and ranges) along a list of directions and lags, and writes the",
    "variogram, covariance and correlation of every lag to a plain-text table file.",
    "",
    "Without PARAMETER_FILE kolbix asks for its name; an empty answer means",
    "kolbix.par. When kolbix.par does not exist, kolbix writes it with an example",
    "model to edit, and stops.",
    "",
    "The parameter file: free text up to a line that begins with START, then",
    "  the table file name",
    "  ndir nlag                    number of directions, lags per direction",
    "  azm dip lag                  one line per direction: azimuth and dip in",
    "                               degrees, lag step in the unit of the ranges",
    "  nst c0                       number of structures (1 to 4), nugget effect",
    "  it cc ang1 ang2 ang3         per structure: type 1 to 5, contribution and",
    "  a_hmax a_hmin a_vert         three angles, then its three ranges",
    "Values are separated by blanks or commas; whatever follows the last value of",
    "a line is a comment.",
    "",
    "The structure types and their formulas, the sense of the angles, the ranges,",
    "the power model, the table's columns and how to convert models from other",
    "packages are documented in docs/conventions.md of the kolbix sources.",
    "",
    "  -h, --help     this text",
    "      --version  the version",
    "These are options only when no file of that name exists.",
    "",
    "Exit status: 0 for every end the tool foresees, a mistake in the parameter",
    "file included (its message is on the error output or the console); 2 after",
    "a fatal input/output error.",
};

}  // namespace

// Only the first argument is looked at, and MAIN calls this before its start line, so an answer
// stands alone on the console. For anything that is not an option the function returns without
// output, and MAIN goes on to use the argument as the parameter file name.
void answer_option(std::string_view first_argument) {
  // The match is exact and case-sensitive: "-help" or "--HELP" sets neither flag and is later
  // looked up as a file.
  const bool help = first_argument == "-h" || first_argument == "--help";
  const bool version = first_argument == "--version";
  // A file of that name is the parameter file, as any other name would be.
  if ((!help && !version) || textio::file_exists(first_argument)) return;
  // Past the guard exactly one flag is true, so the else branch can only be the version.
  if (help) {
    for (std::string_view line : usage_lines) textio::write_record(textio::console_output, line);
  } else {
    // The temporary string lives until the end of this statement, so it outlasts the write.
    textio::write_record(textio::console_output, std::string("kolbix ") + subs::version_text);
  }
  // The run must end here: on a return, MAIN would print its start line, take "--help" as a file
  // name, not find it and report a missing parameter file.
  textio::stop();
}

}  // namespace kolbix
