// The fit of the parameter file's starting model to the variogram, and the kolbix parameter file
// that tabulates the fitted model along the variogram's own directions and lags.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

// The shortest text that reads back as the same 32-bit real (nine significant digits always do;
// fewer are tried first so that 0.5 stays 0.5).
std::string real_text(float value) {
  char text[32];
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    float back = 0.0f;
    if (std::sscanf(text, "%g", &back) == 1 && back == value) break;
  }
  return text;
}

// A value line as kolbix's blank parameter file has them: the values in 29 characters (more
// when they need it, then one blank), the comment after.
std::string value_line(const std::string& values, const char* comment) {
  std::string line = values;
  line.resize(std::max<std::size_t>(line.size() + 1, 29), ' ');
  return line + comment + "\n";
}

}  // namespace

subs::FitResult fit_variogram(const Parameters& parameters,
                              const subs::ExperimentalVariogram& variogram) {
#if KOLBIX_VARIOGRAM_FITTING
  return subs::fit_model(variogram, parameters.directions, parameters.fit->start,
                         parameters.fit->settings);
#else
  (void)parameters;
  (void)variogram;
  throw std::runtime_error(
      "this kolbix-variogram was built without model fitting (it needs Ceres Solver, Debian's "
      "libceres-dev): set the fit flag to 0");
#endif
}

std::string kolbix_parameter_text(const Parameters& parameters, const subs::FitResult& fit) {
  const FitBlock& block = *parameters.fit;
  std::string text =
      "                  Parameters for KOLBIX\n"
      "                  *********************\n"
      "The model kolbix-variogram fitted to " + parameters.table_file + " (weighting " +
      weighting_name(block.settings.weighting) + ", " + (fit.converged ? "converged" : "not converged") +
      ", weighted sum of squares " + real_text(static_cast<float>(fit.weighted_sum_of_squares)) +
      ")\n\n"
      "START OF PARAMETERS:\n";
  text += value_line(block.table_file, "-file for variogram output");
  text += value_line(std::to_string(parameters.directions.size()) + "   " +
                         std::to_string(parameters.nlag),
                     "-number of directions and lags");
  for (const subs::VariogramDirection& d : parameters.directions) {
    text += value_line(real_text(d.azimuth) + "   " + real_text(d.dip) + "   " +
                           real_text(parameters.lag),
                       "-azm, dip, lag distance");
  }
  const subs::Model& model = fit.model;
  text += value_line(std::to_string(model.structures().size()) + "   " + real_text(model.nugget()),
                     "-nst, nugget effect");
  for (const subs::Structure& s : model.structures()) {
    text += value_line(std::to_string(static_cast<int>(s.type)) + "   " +
                           real_text(s.contribution) + "   " + real_text(s.azimuth) + "   " +
                           real_text(s.dip) + "   " + real_text(s.rake),
                       "-it,cc,ang1,ang2,ang3");
    text += value_line(real_text(s.range_major) + "   " + real_text(s.range_minor) + "   " +
                           real_text(s.range_vertical),
                       "-a_hmax, a_hmin, a_vert");
  }
  return text;
}

}  // namespace kolbix_variogram
