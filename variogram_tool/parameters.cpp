// The parameter file: the groups of kolbix-variogram's, read by the tools' rules
// (parameter_reader.h), each value checked with a message naming its line.
#include <algorithm>
#include <cstdio>
#include <string>

#include "api/parameter_file.h"
#include "variogram_tool/parameter_reader.h"
#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

// A real as a message shows it.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

const char* measure_name(subs::VariogramMeasure measure) {
  for (const MeasureName& m : measure_names) {
    if (m.measure == measure) return m.name;
  }
  return "measure";
}

Parameters parse_parameters(std::string_view text, std::string_view name) {
  Reader reader(text, name);
  Parameters p;
  reader.skip_header();
  p.data_file = reader.file_name("the data file name");

  // Columns. A bad column is named with the line its group began on.
  Columns& c = p.columns;
  {
    const Item items[] = {{c.x, "the x column (an integer: 0 for none)"},
                          {c.y, "the y column (an integer: 0 for none)"},
                          {c.z, "the z column (an integer: 0 for none)"},
                          {c.variable, "the variable's column (an integer from 1)"}};
    const std::int64_t line = reader.read(items);
    const std::pair<const char*, int> named[] = {{"x", c.x}, {"y", c.y}, {"z", c.z}};
    for (const auto& [axis, column] : named) {
      if (column < 0) {
        reader.fail(line, "expected the " + std::string(axis) +
                              " column of 0 (none) or more, found " + std::to_string(column));
      }
    }
    if (c.variable < 1) {
      reader.fail(line, "expected the variable's column of at least 1, found " +
                            std::to_string(c.variable));
    }
  }

  // Trimming limits.
  {
    const Item items[] = {{p.tmin, "tmin (a real: the lowest value taken)"},
                          {p.tmax, "tmax (a real: values from it on are left out)"}};
    const std::int64_t line = reader.read(items);
    if (!(p.tmin < p.tmax)) {
      reader.fail(line,
                  "expected tmin below tmax, found " + number(p.tmin) + " and " + number(p.tmax));
    }
  }

  // Lags.
  {
    const Item items[] = {{p.nlag, "nlag (an integer: the number of lags)"},
                          {p.lag, "lag (a real: the lag spacing)"},
                          {p.lag_tolerance, "the lag tolerance (a real; below 0: half the lag)"}};
    const std::int64_t line = reader.read(items);
    if (p.nlag < 1) {
      reader.fail(line, "expected nlag of at least 1, found " + std::to_string(p.nlag));
    }
    if (!(p.lag > 0.0f)) {
      reader.fail(line, "expected a lag spacing above 0, found " + number(p.lag));
    }
  }

  // Directions. Values a null or a slash leaves keep the previous direction's.
  int ndir = 0;
  {
    const Item items[] = {{ndir, "ndir (an integer: the number of directions)"}};
    const std::int64_t line = reader.read(items);
    if (ndir < 1) {
      reader.fail(line, "expected ndir of at least 1, found " + std::to_string(ndir));
    }
  }
  float azm = 0.0f, atol = 0.0f, dip = 0.0f, dtol = 0.0f, bandh = 0.0f, bandv = 0.0f;
  for (int d = 1; d <= ndir; ++d) {
    const std::string of = " of direction " + std::to_string(d);
    const Item items[] = {{azm, "azm" + of + " (a real: the azimuth in degrees)"},
                          {atol, "atol" + of + " (a real: the azimuth tolerance in degrees)"},
                          {dip, "dip" + of + " (a real: the dip in degrees)"},
                          {dtol, "dtol" + of + " (a real: the dip tolerance in degrees)"},
                          {bandh, "bandh" + of + " (a real: the horizontal bandwidth)"},
                          {bandv, "bandv" + of + " (a real: the vertical bandwidth)"}};
    const std::int64_t line = reader.read(items);
    if (atol < 0.0f || dtol < 0.0f) {
      reader.fail(line, "expected tolerances of 0 or more" + of + ", found " + number(atol) +
                            " and " + number(dtol));
    }
    if (bandh < 0.0f || bandv < 0.0f) {
      reader.fail(line, "expected bandwidths of 0 or more" + of + ", found " + number(bandh) +
                            " and " + number(bandv));
    }
    p.directions.push_back({azm, dip, atol, dtol, bandh, bandv});
  }

  // The measure, and the second variable's column for the cross-semivariogram.
  {
    int number = 0;
    const Item items[] = {
        {number,
         "the measure (an integer: 1 semivariogram, 2 robust, 3 covariance, "
         "4 correlogram, 5 cross-semivariogram)"},
        {c.second, "the second variable's column (an integer; read for measure 5)"}};
    const std::int64_t line = reader.read(items);
    const auto known = std::find_if(std::begin(measure_names), std::end(measure_names),
                                    [&](const MeasureName& m) { return m.number == number; });
    if (known == std::end(measure_names)) {
      reader.fail(line, "expected a measure from 1 to 5, found " + std::to_string(number));
    }
    p.measure = known->measure;
    if (p.measure != subs::VariogramMeasure::cross_semivariogram) {
      c.second = 0;
    } else if (c.second < 1) {
      reader.fail(line,
                  "expected the second variable's column of at least 1 for the "
                  "cross-semivariogram, found " +
                      std::to_string(c.second));
    }
  }

  p.table_file = reader.file_name("the table file name");
  return p;
}

Parameters read_parameters(const std::filesystem::path& path) {
  return parse_parameters(file_text(path), path.string());
}

}  // namespace kolbix_variogram
