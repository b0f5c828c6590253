// What a reader of the picture should know when the data and the model do not belong together:
// a data direction without a model curve, a direction whose angles differ, a measure that is no
// variogram. Each is said in one line and the picture is drawn all the same.
#include <cmath>
#include <numbers>
#include <string>

#include "plot_tool/plot_tool.h"

namespace kolbix_plot {
namespace {

struct Unit {
  double x, y, z;
};

// As kolbix and kolbix-variogram turn azimuth and dip into a vector: x east, y north, z up.
Unit unit_of(double azimuth, double dip) {
  const double a = azimuth * (std::numbers::pi / 180.0), d = dip * (std::numbers::pi / 180.0);
  return {std::sin(a) * std::cos(d), std::cos(a) * std::cos(d), std::sin(d)};
}

// Whether two directions lie along one line (a variogram is the same both ways). The header
// shows its angles to 0.01 degree: directions closer than that are taken as the same.
bool same_line(const Unit& u, const Unit& v) {
  const double cx = u.y * v.z - u.z * v.y, cy = u.z * v.x - u.x * v.z, cz = u.x * v.y - u.y * v.x;
  const double sine = std::sqrt(cx * cx + cy * cy + cz * cz);
  return sine <= std::sin(0.01 * (std::numbers::pi / 180.0));
}

std::string plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

std::vector<std::string> data_warnings(const DataTable& data, const std::string& data_name,
                                       const Table& table, const std::string& table_name,
                                       std::span<const subs::Direction> model_directions,
                                       const std::string& parameter_name) {
  std::vector<std::string> lines;
  const std::size_t data_count = data.directions.size(), model_count = table.directions.size();
  if (data_count > model_count) {
    const std::string first = std::to_string(model_count + 1);
    lines.push_back(
        data_name + " has " + plural(data_count, "direction") + ", " + table_name + " " +
        std::to_string(model_count) + ": " +
        (data_count == model_count + 1
             ? "direction " + first + " of the data has"
             : "directions " + first + " to " + std::to_string(data_count) + " of the data have") +
        " no model curve");
  }

  std::size_t differing = 0, first = 0;
  for (std::size_t d = 0; d < std::min(data_count, model_directions.size()); ++d) {
    const DataDirection& dd = data.directions[d];
    if (!dd.azimuth || !dd.dip) continue;  // angles too wide for the header: nothing to tell
    const subs::Direction& m = model_directions[d];
    if (!same_line(unit_of(*dd.azimuth, *dd.dip), unit_of(m.azimuth, m.dip))) {
      if (differing++ == 0) first = d;
    }
  }
  if (differing > 0) {
    const DataDirection& dd = data.directions[first];
    const subs::Direction& m = model_directions[first];
    lines.push_back(
        data_name + " and " + parameter_name + " differ in " +
        (differing == 1 ? "direction " : plural(differing, "direction") + ", the first ") +
        std::to_string(first + 1) + ": azimuth " + number_text(*dd.azimuth) + ", dip " +
        number_text(*dd.dip) + " in the data, azimuth " + number_text(m.azimuth) + ", dip " +
        number_text(m.dip) + " in the model");
  }

  // The curves are a variogram: a covariance or a correlogram falls where the curves rise.
  for (const DataDirection& dd : data.directions) {
    if (dd.measure == "covariance" || dd.measure == "correlogram") {
      lines.push_back(data_name + " holds a " + dd.measure +
                      ", not a variogram: its points are drawn as they are");
      break;
    }
  }
  return lines;
}

}  // namespace kolbix_plot
