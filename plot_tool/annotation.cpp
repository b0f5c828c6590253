// The words of the picture: title lines and legend entries, from the table alone or from the
// parameter file it was made from.
#include <cstdio>
#include <string>

#include "plot_tool/plot_tool.h"

namespace kolbix_plot {
namespace {

// A number as a reader writes it: at most six significant digits, no trailing zeros.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  return text;
}

const char* type_name(subs::StructureType type) {
  switch (type) {
    case subs::StructureType::spherical:
      return "Spherical";
    case subs::StructureType::exponential:
      return "Exponential";
    case subs::StructureType::gaussian:
      return "Gaussian";
    case subs::StructureType::power:
      return "Power";
    case subs::StructureType::hole_effect:
      return "Hole effect";
  }
  return "Unknown type";
}

}  // namespace

std::string model_text(const subs::Model& model) {
  std::string text = "Nugget " + number(model.nugget());
  for (const subs::Structure& s : model.structures()) {
    text += " + " + number(s.contribution) + " " + type_name(s.type) + " (";
    if (s.type == subs::StructureType::power) {
      text += "exponent " + number(s.range_major);
    } else {
      text += number(s.range_major) + ", " + number(s.range_minor) + ", " +
              number(s.range_vertical);
    }
    if (s.azimuth != 0.0f || s.dip != 0.0f || s.rake != 0.0f) {
      text += "; angles " + number(s.azimuth) + ", " + number(s.dip) + ", " + number(s.rake);
    }
    text += ")";
  }
  return text;
}

Annotation table_annotation(const Table& table, const std::filesystem::path& table_path) {
  Annotation a;
  a.title = "Variogram table " + table_path.filename().string();
  for (std::size_t d = 0; d < table.directions.size(); ++d) {
    a.direction_text.push_back("Direction " + std::to_string(d + 1));
  }
  return a;
}

Annotation model_annotation(const subs::ParameterFile& parameters,
                            const std::filesystem::path& parameter_path,
                            const std::filesystem::path& table_path) {
  Annotation a;
  a.model_known = true;
  a.title = model_text(parameters.model);
  a.subtitle = "Parameters " + parameter_path.filename().string() + ", table " +
               table_path.filename().string();
  a.nugget = parameters.model.nugget();
  for (const subs::Structure& s : parameters.model.structures()) {
    if (s.type == subs::StructureType::power) a.power_model = true;
  }
  for (std::size_t d = 0; d < parameters.directions.size(); ++d) {
    const subs::Direction& dir = parameters.directions[d];
    a.direction_text.push_back(std::to_string(d + 1) + ": azm " + number(dir.azimuth) + ", dip " +
                               number(dir.dip) + ", lag " + number(dir.lag));
  }
  return a;
}

}  // namespace kolbix_plot
