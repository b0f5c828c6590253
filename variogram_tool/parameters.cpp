// The parameter file: the groups of kolbix-variogram's, read by the tools' rules
// (console/parameter_reader.h), each value checked with a message naming its line.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "api/parameter_file.h"
#include "console/parameter_reader.h"
#include "console/whole_file.h"
#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

using kolbix_console::Item;
using kolbix_console::number;
using kolbix_console::Reader;

// A group of 0/1 flags: whether each named parameter is free.
void read_flags(Reader& reader, std::span<const char* const> names, const std::string& of,
                std::span<subs::ParameterControl* const> controls) {
  // Sized in full before any item is made: each item refers to its element of flags, and growing
  // the vector later would leave the earlier items pointing at freed storage. A flag the line
  // leaves out stays 0, so its parameter is fixed.
  std::vector<int> flags(names.size(), 0);
  std::vector<Item> items;
  for (std::size_t k = 0; k < names.size(); ++k) {
    items.push_back({flags[k], std::string("whether ") + names[k] + of +
                                   " is free (an integer: 0 fixed, 1 free)"});
  }
  const std::int64_t line = reader.read(items);
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (flags[k] != 0 && flags[k] != 1) {
      reader.fail(line, std::string("expected 0 (fixed) or 1 (free) for ") + names[k] + of +
                            ", found " + std::to_string(flags[k]));
    }
    // controls runs parallel to names, so both must list the parameters in the same order and
    // controls must be at least as long; nothing here checks that.
    controls[k]->free = flags[k] == 1;
  }
}

// The optional fitting block after the table file name.
std::optional<FitBlock> read_fit_block(Reader& reader, const Parameters& p,
                                       std::int64_t measure_line) {
  // The test only peeks, so a following note stays unread. The first character after blanks
  // decides: a line starting "-1" counts as no block, while "2" opens one and is then refused as a
  // bad flag.
  if (!reader.digit_follows()) return std::nullopt;
  int flag = 0;
  const Item flag_item[] = {{flag, "the fit flag (an integer: 0 no fit, 1 fit)"}};
  const std::int64_t flag_line = reader.read(flag_item);
  if (flag != 0 && flag != 1) {
    reader.fail(flag_line, "expected the fit flag 0 (no fit) or 1 (fit), found " +
                               std::to_string(flag));
  }
  // Returning before the checks below lets a file with flag 0 keep any measure and any number of
  // directions. The caller sees the same empty result as for an absent block.
  if (flag == 0) return std::nullopt;
  // The message points at the measure's line, passed in by parse_parameters, because that is the
  // value in conflict with the fit flag.
  if (p.measure != subs::VariogramMeasure::semivariogram &&
      p.measure != subs::VariogramMeasure::robust) {
    reader.fail(measure_line, std::string("a model is fitted to a semivariogram (measure 1 or 2), "
                                          "found the ") + measure_name(p.measure));
  }
  // More directions are valid without a fit, so the limit is applied here and not where ndir is
  // read.
  if (p.directions.size() > static_cast<std::size_t>(kolbix_max_directions)) {
    reader.fail(flag_line, "a fitted model is tabulated by kolbix, which holds at most " +
                               std::to_string(kolbix_max_directions) + " directions, found " +
                               std::to_string(p.directions.size()));
  }

  FitBlock block;
  block.line = flag_line;
  block.parameter_file = reader.file_name("the kolbix parameter file name of the fitted model");
  block.table_file = reader.file_name("the table file name of the fitted model");
  {
    // Starts at a number no weighting has, so an omitted value is refused as -1 instead of quietly
    // choosing 0, no weighting.
    int number = -1;
    const Item items[] = {{number,
                           "the weighting (an integer: 0 none, 1 pairs, 2 pairs over distance "
                           "squared, 3 pairs over model squared)"}};
    const std::int64_t line = reader.read(items);
    const auto known = std::find_if(std::begin(weighting_names), std::end(weighting_names),
                                    [&](const WeightingName& w) { return w.number == number; });
    if (known == std::end(weighting_names)) {
      reader.fail(line, "expected a weighting from 0 to 3, found " + std::to_string(number));
    }
    block.settings.weighting = known->weighting;
  }

  int nst = 0;
  float c0 = 0.0f;
  const Item model_items[] = {{nst, "nst (an integer: the number of structures)"},
                              {c0, "c0 (a real: the nugget effect)"}};
  const std::int64_t nst_line = reader.read(model_items);
  // Must precede the resize below: a negative nst cast to size_t would ask for an enormous vector.
  // An omitted nst is still 0 and is refused here too.
  if (nst < 1 || nst > kolbix_max_structures) {
    reader.fail(nst_line, "expected nst from 1 to " + std::to_string(kolbix_max_structures) +
                              " (what kolbix holds), found " + std::to_string(nst));
  }
  {
    const char* const names[] = {"c0"};
    subs::ParameterControl* const controls[] = {&block.settings.nugget};
    read_flags(reader, names, "", controls);
  }

  std::vector<subs::Structure> structures;
  // Grows in step with structures, so lines[k] belongs to structures[k]. It is kept apart because
  // structures is moved away before the lines are needed for a message.
  std::vector<std::array<std::int64_t, 2>> lines;  // the type line, the ranges' line
  // Resized once, ahead of the loop, since control and the pointers handed to read_flags refer to
  // elements of this vector.
  block.settings.structures.resize(static_cast<std::size_t>(nst));
  for (int k = 1; k <= nst; ++k) {
    const std::string of = " of structure " + std::to_string(k);
    subs::StructureControl& control = block.settings.structures[static_cast<std::size_t>(k - 1)];
    int it = 0;
    // Made afresh for each structure, so an omitted value is not carried over from the structure
    // before, unlike the values of a direction.
    subs::Structure s;
    const Item first[] = {{it, "it" + of + " (an integer: the structure type, 1 to 5)"},
                          {s.contribution, "cc" + of + " (a real: the contribution)"},
                          {s.azimuth, "ang1" + of + " (a real: an angle in degrees)"},
                          {s.dip, "ang2" + of + " (a real: an angle in degrees)"},
                          {s.rake, "ang3" + of + " (a real: an angle in degrees)"}};
    const std::int64_t type_line = reader.read(first);
    if (it < 1 || it > 5) {
      reader.fail(type_line, "expected the structure type it" + of + " from 1 to 5, found " +
                                 std::to_string(it));
    }
    // The file's number is used directly as the enumerator's value, so StructureType must number
    // its types as the file does. The range check above has to come first.
    s.type = static_cast<subs::StructureType>(it);
    {
      const char* const names[] = {"cc", "ang1", "ang2", "ang3"};
      subs::ParameterControl* const controls[] = {&control.contribution, &control.azimuth,
                                                  &control.dip, &control.rake};
      read_flags(reader, names, of, controls);
    }
    const Item second[] = {{s.range_major, "a_hmax" + of + " (a real: the major range)"},
                           {s.range_minor, "a_hmin" + of + " (a real: the minor range)"},
                           {s.range_vertical, "a_vert" + of + " (a real: the vertical range)"}};
    const std::int64_t ranges_line = reader.read(second);
    {
      const char* const names[] = {"a_hmax", "a_hmin", "a_vert"};
      subs::ParameterControl* const controls[] = {&control.range_major, &control.range_minor,
                                                  &control.range_vertical};
      read_flags(reader, names, of, controls);
    }
    structures.push_back(s);
    lines.push_back({type_line, ranges_line});
  }

  // The values of the model are checked by its constructor, not in the loop above. Its refusal is
  // turned into an error of the parameter file, with a line number.
  try {
    block.start = subs::Model(c0, std::move(structures));
  } catch (const std::invalid_argument& refused) {
    // The model names the structure from 0 ("structures[1].range_minor"), or the nugget.
    const std::string message = refused.what();
    const std::size_t at = message.find("structures[");
    // The nugget stands on the line of nst, which therefore serves when the message names no
    // structure or an index beyond those read.
    std::int64_t line = nst_line;
    if (at != std::string::npos) {
      // The 11 skips "structures[", and stoul stops at the bracket. For
      // "structures[1].range_minor" k is 1, and "].range" is found exactly at the first closing
      // bracket, so range is true and the second structure's ranges line is reported. For any
      // other member the positions differ and the type line is reported.
      const std::size_t k = std::stoul(message.substr(at + 11));
      const bool range = message.find("].range", at) == message.find(']', at);
      if (k < lines.size()) line = lines[k][range ? 1 : 0];
    }
    reader.fail(line, "the starting model is refused: " + message);
  }
  return block;
}

}  // namespace

const char* weighting_name(subs::FitWeighting weighting) {
  for (const WeightingName& w : weighting_names) {
    if (w.weighting == weighting) return w.name;
  }
  // A value missing from the table yields a general word, never a null pointer, so the result can
  // always be printed or joined to a string.
  return "weighting";
}

const char* measure_name(subs::VariogramMeasure measure) {
  for (const MeasureName& m : measure_names) {
    if (m.measure == measure) return m.name;
  }
  // As in weighting_name, the fallback keeps the result usable in a message or a table header.
  return "measure";
}

// The reader only moves forward, so the order of the calls is the file format: moving one changes
// which line it consumes. The fitting block comes last and also depends on p, whose measure and
// directions it checks.
Parameters parse_parameters(std::string_view text, std::string_view name) {
  Reader reader(text, name);
  Parameters p;
  reader.skip_header();
  p.data_file = reader.file_name("the data file name");

  // Columns. A bad column is named with the line its group began on.
  Columns& c = p.columns;
  kolbix_console::read_columns(reader, c.x, c.y, c.z, c.variable);
  kolbix_console::read_trimming_limits(reader, p.tmin, p.tmax);

  // Lags.
  {
    const Item items[] = {{p.nlag, "nlag (an integer: the number of lags)"},
                          {p.lag, "lag (a real: the lag spacing)"},
                          {p.lag_tolerance, "the lag tolerance (a real; below 0: half the lag)"}};
    const std::int64_t line = reader.read(items);
    if (p.nlag < 1) {
      reader.fail(line, "expected nlag of at least 1, found " + std::to_string(p.nlag));
    }
    // Written as a negation so that NaN is refused as well; a test for lag <= 0 would let it
    // through.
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
  // Declared outside the loop so that values carry over; the first direction falls back to 0.
  // After "0 22.5 0 10 5 5", a line "90 /" gives azimuth 90 with tolerance 22.5, dip 0, dip
  // tolerance 10 and both bandwidths 5.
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
    // The dip comes before the azimuth tolerance here, while the file has them the other way
    // round. All six are floats, so a swap would compile without complaint.
    p.directions.push_back({azm, dip, atol, dtol, bandh, bandv});
  }

  // The measure, and the second variable's column for the cross-semivariogram.
  std::int64_t measure_line = 0;
  {
    // No measure has number 0, so an omitted one is refused. Within this block the name hides the
    // number function that formats reals elsewhere.
    int number = 0;
    const Item items[] = {
        {number,
         "the measure (an integer: 1 semivariogram, 2 robust, 3 covariance, "
         "4 correlogram, 5 cross-semivariogram)"},
        {c.second, "the second variable's column (an integer; read for measure 5)"}};
    const std::int64_t line = reader.read(items);
    // Kept beyond this block for read_fit_block, which may still refuse the measure.
    measure_line = line;
    const auto known = std::find_if(std::begin(measure_names), std::end(measure_names),
                                    [&](const MeasureName& m) { return m.number == number; });
    if (known == std::end(measure_names)) {
      reader.fail(line, "expected a measure from 1 to 5, found " + std::to_string(number));
    }
    p.measure = known->measure;
    // The column is cleared for the other measures whatever the file gave: "1 7" leaves second at
    // 0, so later code does not take 7 for a column in use. For measure 5 an omitted or zero
    // column is an error.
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
  p.fit = read_fit_block(reader, p, measure_line);
  return p;
}

Parameters read_parameters(const std::filesystem::path& path) {
  // The text is loaded whole before parsing starts, and the path is passed again as a string
  // because the messages name the file.
  return parse_parameters(kolbix_console::file_text(path), path.string());
}

}  // namespace kolbix_variogram
