// The words of the picture: title lines and legend entries, from the table alone or from the
// parameter file it was made from.
#include <cstdio>
#include <string>

#include "plot_tool/plot_tool.h"

namespace kolbix_plot {

// Turns model, file names and directions into the strings and flags of an Annotation.
// table_annotation knows only the table's name and sets a title; model_annotation takes its title
// from model_text and adds subtitle, nugget, power flag and direction lines. Numbers pass through
// number_text, which keeps six significant digits: 0.25 stays "0.25", 1234567 becomes
// "1.23457e+06".
std::string number_text(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
  return text;
}

namespace {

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

// A nugget of 0.2 and one spherical structure of 0.8 with ranges 100, 50 and 10 give "Nugget 0.2 +
// 0.8 Spherical (100, 50, 10)".
std::string model_text(const subs::Model& model) {
  std::string text = "Nugget " + number_text(model.nugget());
  for (const subs::Structure& s : model.structures()) {
    text += " + " + number_text(s.contribution) + " " + type_name(s.type) + " (";
    // A power structure keeps its exponent in range_major, so the other two ranges are not shown
    // for it.
    if (s.type == subs::StructureType::power) {
      text += "exponent " + number_text(s.range_major);
    } else {
      text += number_text(s.range_major) + ", " + number_text(s.range_minor) + ", " +
              number_text(s.range_vertical);
    }
    // Three zero angles are left out to keep the title short; one that differs from 0 brings in
    // all three.
    if (s.azimuth != 0.0f || s.dip != 0.0f || s.rake != 0.0f) {
      text += "; angles " + number_text(s.azimuth) + ", " + number_text(s.dip) + ", " +
              number_text(s.rake);
    }
    text += ")";
  }
  return text;
}

Annotation table_annotation(const std::filesystem::path& table_path) {
  Annotation a;
  a.title = "Variogram table " + table_path.filename().string();
  return a;
}

Annotation model_annotation(const subs::ParameterFile& parameters,
                            const std::filesystem::path& parameter_path,
                            const std::filesystem::path& table_path) {
  Annotation a;
  a.title = model_text(parameters.model);
  a.subtitle = "Parameters " + parameter_path.filename().string() + ", table " +
               table_path.filename().string();
  a.nugget = parameters.model.nugget();
  for (const subs::Structure& s : parameters.model.structures()) {
    // One power structure among several is enough to set the flag.
    if (s.type == subs::StructureType::power) a.power_model = true;
  }
  for (std::size_t d = 0; d < parameters.directions.size(); ++d) {
    const subs::Direction& dir = parameters.directions[d];
    // The index d counts from 0, the label from 1.
    a.direction_text.push_back(std::to_string(d + 1) + ": azm " + number_text(dir.azimuth) +
                               ", dip " + number_text(dir.dip) + ", lag " + number_text(dir.lag));
  }
  return a;
}

}  // namespace kolbix_plot
