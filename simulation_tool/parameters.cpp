// The parameter file of kolbix-simulate, read by the tools' rules (console/parameter_reader.h),
// each value checked with a message naming its line.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/parameter_file.h"
#include "console/parameter_reader.h"
#include "console/whole_file.h"
#include "simulation_tool/simulation_tool.h"

namespace kolbix_simulate {
namespace {

using kolbix_console::Item;
using kolbix_console::number;
using kolbix_console::Reader;

// A tail's model from its number, or a message naming the line.
subs::Tail tail(const Reader& reader, std::int64_t line, const char* which, int model,
                float parameter, bool upper) {
  // Model 3 is refused for either tail and 4 passes only for the upper one, so a lower tail given
  // as 4 ends here with "0, 1 or 2" in its message.
  const bool known = model == 0 || model == 1 || model == 2 || (upper && model == 4);
  if (!known) {
    reader.fail(line, std::string("expected the ") + which + " tail's model " +
                          (upper ? "0, 1, 2 or 4" : "0, 1 or 2") + ", found " +
                          std::to_string(model));
  }
  // Models 0 and 1 skip this test, so whatever parameter stands beside them is accepted. The
  // comparison is negated rather than written as parameter <= 0 because a NaN compares false
  // either way and would otherwise slip through; isfinite adds the refusal of infinity.
  if (model >= 2 && !(parameter > 0.0f && std::isfinite(parameter))) {
    reader.fail(line, std::string("expected the ") + which +
                          " tail's parameter above 0, found " + number(parameter));
  }
  // The cast relies on fail not coming back: only the numbers let through above may reach the
  // enumeration.
  return {static_cast<subs::TailModel>(model), parameter};
}

// One axis of the grid: nodes, first node and spacing.
void axis(Reader& reader, const char* name, std::int64_t& count, double& first, double& spacing) {
  // The values are read as int and float and only then widened into the grid's 64-bit fields, so a
  // spacing written 0.1 arrives as the 32-bit real nearest 0.1, not as the double nearest it.
  int n = 0;
  float origin = 0.0f, size = 0.0f;
  const std::string a = name;
  const Item items[] = {{n, "n" + a + " (an integer: the nodes along " + a + ")"},
                        {origin, a + "mn (a real: the first node's " + a + ")"},
                        {size, a + "siz (a real: the spacing along " + a + ")"}};
  const std::int64_t line = reader.read(items);
  if (n < 1) reader.fail(line, "expected n" + a + " of at least 1, found " + std::to_string(n));
  // A NaN spacing fails the first test and an infinite one the second. The first node may have any
  // sign, so it only has to be finite.
  if (!(size > 0.0f) || !std::isfinite(size) || !std::isfinite(origin)) {
    reader.fail(line, "expected a finite first node and a spacing above 0 along " + a +
                          ", found " + number(origin) + " and " + number(size));
  }
  count = n;
  first = origin;
  spacing = size;
}

// The structure (from 0) that a refusal of the model names, as "structures[2].range_major ...".
std::int64_t structure_in(const std::string& message) {
  // Yields -1 when the message names no structure, which the caller answers by blaming the nst
  // line instead.
  const std::size_t open = message.find("structures[");
  if (open == std::string::npos) return -1;
  try {
    // The 11 skips the length of "structures[", and stoll stops at the first character that is no
    // digit, so "structures[2].range_major" gives 2. With no digits there, or too many for the
    // type, stoll throws and the result is -1.
    return std::stoll(message.substr(open + 11));
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

// Each read moves the reader forward and nothing goes back, so the order of the blocks below is
// the order of the groups in the file: moving a block changes the format. The first bad value ends
// the parse with an exception, so a caller never receives a partly filled result.
Parameters parse_parameters(std::string_view text, std::string_view name) {
  Reader reader(text, name);
  Parameters p;
  reader.skip_header();
  p.data_file = reader.file_name("the data file name");

  Columns& c = p.columns;
  const std::int64_t columns_line =
      kolbix_console::read_columns(reader, c.x, c.y, c.z, c.variable, &c.weight);
  // One coordinate column is enough, so data along a line or in a plane are accepted; with all
  // three at 0 the data would have no position at all.
  if (c.x == 0 && c.y == 0 && c.z == 0) {
    reader.fail(columns_line, "expected a column for at least one coordinate, found none");
  }
  kolbix_console::read_trimming_limits(reader, p.tmin, p.tmax);

  // The transformation and its tails.
  {
    int transform = 0;
    const Item items[] = {
        {transform, "the transformation (an integer: 1 to normal scores and back, 0 none)"}};
    const std::int64_t line = reader.read(items);
    // The number is read as an int and not straight into the bool, so that a 2 can be refused by
    // name instead of counting as true.
    if (transform != 0 && transform != 1) {
      reader.fail(line, "expected the transformation 0 or 1, found " + std::to_string(transform));
    }
    p.transform.transform = transform == 1;
  }
  {
    const Item items[] = {{p.transform.value_min, "zmin (a real: where the lower tail ends)"},
                          {p.transform.value_max, "zmax (a real: where the upper tail ends)"}};
    const std::int64_t line = reader.read(items);
    // Equal limits are allowed. The negated form also refuses a NaN in either place, since no
    // comparison with it holds.
    if (!(p.transform.value_min <= p.transform.value_max)) {
      reader.fail(line, "expected zmin at most zmax, found " + number(p.transform.value_min) +
                            " and " + number(p.transform.value_max));
    }
  }
  // The lower tail comes first because its line comes first in the file; the conditional
  // expression at the end of the loop picks the member that receives the result.
  for (const bool upper : {false, true}) {
    int model = 0;
    float parameter = 0.0f;
    const std::string which = upper ? "upper" : "lower";
    const Item items[] = {
        {model, "the " + which + " tail (an integer: 0 constant, 1 linear, 2 power" +
                    (upper ? ", 4 hyperbolic)" : ")")},
        {parameter, "the " + which + " tail's parameter (a real)"}};
    const std::int64_t line = reader.read(items);
    (upper ? p.transform.upper : p.transform.lower) =
        tail(reader, line, which.c_str(), model, parameter, upper);
  }

  // The grid.
  axis(reader, "x", p.grid.nx, p.grid.origin.x, p.grid.spacing_x);
  axis(reader, "y", p.grid.ny, p.grid.origin.y, p.grid.spacing_y);
  axis(reader, "z", p.grid.nz, p.grid.origin.z, p.grid.spacing_z);

  {
    int realizations = 0, seed = 0;
    const Item items[] = {{realizations, "nsim (an integer: the number of realizations)"},
                          {seed, "the seed (an integer, 0 or more)"}};
    const std::int64_t line = reader.read(items);
    if (realizations < 1) {
      reader.fail(line, "expected nsim of at least 1, found " + std::to_string(realizations));
    }
    // This must come before the cast to an unsigned type below, where a seed of -1 would turn into
    // 18446744073709551615.
    if (seed < 0) reader.fail(line, "expected a seed of 0 or more, found " + std::to_string(seed));
    p.realizations = realizations;
    p.options.seed = static_cast<std::uint64_t>(seed);
  }

  // The search.
  {
    int max_data = 0, max_previous = 0;
    const Item items[] = {{max_data, "ndmax (an integer: the nearest data used)"},
                          {max_previous, "nodmax (an integer: the nearest simulated nodes used)"}};
    const std::int64_t line = reader.read(items);
    // Zero is a valid count for either, so only negative numbers are turned away.
    if (max_data < 0 || max_previous < 0) {
      reader.fail(line, "expected ndmax and nodmax of 0 or more, found " +
                            std::to_string(max_data) + " and " + std::to_string(max_previous));
    }
    p.options.max_data = max_data;
    p.options.max_previous = max_previous;
  }
  {
    int per_octant = 0;
    const Item items[] = {{per_octant, "noct (an integer: data per octant, 0 for no limit)"}};
    reader.read(items);
    p.per_octant = per_octant;
  }
  {
    float major = 0.0f, minor = 0.0f, vertical = 0.0f;
    const Item items[] = {{major, "radius (a real: the search radius along the major axis)"},
                          {minor, "radius1 (a real: the search radius along the minor axis)"},
                          {vertical, "radius2 (a real: the vertical search radius)"}};
    const std::int64_t line = reader.read(items);
    // A NaN radius fails its comparison with 0, and the isfinite tests catch infinities. Past this
    // point the major radius can be divided by.
    if (!(major > 0.0f && minor > 0.0f && vertical > 0.0f) || !std::isfinite(major) ||
        !std::isfinite(minor) || !std::isfinite(vertical)) {
      reader.fail(line, "expected search radii above 0, found " + number(major) + ", " +
                            number(minor) + " and " + number(vertical));
    }
    // The ellipsoid is kept as one radius and two ratios to it: radii of 200, 100 and 20 become a
    // radius of 200 with ratios 0.5 and 0.1. A minor radius larger than the major one simply gives
    // a ratio above 1.
    p.search.radius = major;
    p.search.ratio_minor = minor / major;  // in 32-bit reals, as the tools divide ranges
    p.search.ratio_vertical = vertical / major;
  }
  {
    const Item items[] = {{p.search.azimuth, "sang1 (a real: the search azimuth in degrees)"},
                          {p.search.dip, "sang2 (a real: the search dip in degrees)"},
                          {p.search.rake, "sang3 (a real: the search rake in degrees)"}};
    reader.read(items);
  }

  // The kind of kriging, the path, the place of the data and the multiple grid.
  {
    int kind = 0, path = 0, assign = 0, levels = 0;
    const Item items[] = {{kind, "ktype (an integer: 0 simple, 1 ordinary kriging)"},
                          {path, "the path (an integer: 0 independent, 1 shared)"},
                          {assign, "the data's place (an integer: 0 their locations, 1 nodes)"},
                          {levels, "the multiple grid's levels (an integer: 1 for none)"}};
    const std::int64_t line = reader.read(items);
    // The three switches share one test, and the message names the first that is neither 0 nor 1.
    // The levels have a range of their own and are checked after them.
    const std::pair<const char*, int> flags[] = {
        {"ktype", kind}, {"the path", path}, {"the data's place", assign}};
    for (const auto& [what, value] : flags) {
      if (value != 0 && value != 1) {
        reader.fail(line, std::string("expected ") + what + " 0 or 1, found " +
                              std::to_string(value));
      }
    }
    if (levels < 1 || levels > 30) {
      reader.fail(line, "expected the multiple grid's levels from 1 to 30, found " +
                            std::to_string(levels));
    }
    // Only 0 and 1 are left by now, so each test against 0 settles both cases.
    p.options.kind = kind == 0 ? subs::KrigingKind::simple : subs::KrigingKind::ordinary;
    p.options.path = path == 0 ? subs::SimulationPath::independent : subs::SimulationPath::shared;
    p.options.placement =
        assign == 0 ? subs::DataPlacement::at_locations : subs::DataPlacement::nearest_nodes;
    p.options.multigrid_levels = levels;
  }

  // The model of the normal scores.
  int nst = 0;
  float c0 = 0.0f;
  const Item model_items[] = {{nst, "nst (an integer: the number of structures)"},
                              {c0, "c0 (a real: the nugget effect)"}};
  const std::int64_t nst_line = reader.read(model_items);
  if (nst < 1) {
    reader.fail(nst_line, "expected nst of at least 1 (the number of structures), found " +
                              std::to_string(nst));
  }
  std::vector<subs::Structure> structures;
  std::vector<std::int64_t> structure_lines;
  // Being declared outside the loop, these two keep the previous structure's value wherever a read
  // leaves them untouched, while a_hmax starts again from 0 for each structure.
  float a_hmin = 0.0f, a_vert = 0.0f;  // kept from one structure to the next, as in the tool
  for (int k = 1; k <= nst; ++k) {
    const std::string of = " of structure " + std::to_string(k);
    int it = 0;
    float cc = 0.0f, ang1 = 0.0f, ang2 = 0.0f, ang3 = 0.0f, a_hmax = 0.0f;
    const Item first[] = {{it, "it" + of + " (an integer: the structure type)"},
                          {cc, "cc" + of + " (a real: the contribution)"},
                          {ang1, "ang1" + of + " (a real: an angle in degrees)"},
                          {ang2, "ang2" + of + " (a real: an angle in degrees)"},
                          {ang3, "ang3" + of + " (a real: an angle in degrees)"}};
    // The line of each structure's first group is kept at index k - 1, so that a refusal coming
    // only after all structures are read can still point to the right place.
    structure_lines.push_back(reader.read(first));
    const Item second[] = {{a_hmax, "a_hmax" + of + " (a real: the major range)"},
                           {a_hmin, "a_hmin" + of + " (a real: the minor range)"},
                           {a_vert, "a_vert" + of + " (a real: the vertical range)"}};
    reader.read(second);
    structures.emplace_back(static_cast<subs::StructureType>(it), cc,
                            subs::Ranges(a_hmax, a_hmin, a_vert),
                            subs::Angles{ang1, ang2, ang3});
  }
  // The model is checked as a whole by its constructor, which knows nothing of the file. Its
  // refusal is translated here: "structures[2]" gives k = 2, the line stored at index 2, and a
  // message about structure 3, since the file's structures are counted from 1.
  try {
    p.model = subs::Model(c0, std::move(structures));
  } catch (const std::invalid_argument& refused) {
    const std::int64_t k = structure_in(refused.what());
    // This check also guards the index below: a k of -1, or one past the last structure, must not
    // reach structure_lines, which again counts on fail not returning.
    if (k < 0 || k >= nst) reader.fail(nst_line, std::string("the model is refused: ") + refused.what());
    reader.fail(structure_lines[static_cast<std::size_t>(k)],
                "structure " + std::to_string(k + 1) + " is refused by the model: " +
                    refused.what());
  }

  p.grid_file = reader.file_name("the grid file name");
  return p;
}

// The whole file is in memory before parsing begins, so a failure to read it surfaces before any
// complaint about its contents. The path serves only as the name in messages.
Parameters read_parameters(const std::filesystem::path& path) {
  return parse_parameters(kolbix_console::file_text(path), path.string());
}

}  // namespace kolbix_simulate
