/*
 * Turns the text of a parameter file into a ParameterFile, reading its groups in file order
 * through one ParameterReader, which holds the position in the text. The model is built after the
 * last group is read, so the line numbers of each structure are kept beside the structures until
 * then. When the model refuses a value, its message is searched for a structure and a field, and
 * the error is raised again against the line they were read from. Reading from disk gathers the
 * bytes and hands them to the same parser.
 */
#include "api/parameter_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "api/parameter_lines.h"

namespace subs {
namespace {

using detail::ParameterItem;

// Which line of a structure a refusal of the model concerns: the ranges' line for a range, the
// type line for everything else.
struct FieldName {
  const char* model;
  const char* file;
  bool second_line;
};
// The first spelling must match the names in the model's messages; the second is the one the reads
// below use. A field absent from this list is reported as "the structure", on its type line.
constexpr FieldName field_names[] = {
    {"type", "it", false},         {"contribution", "cc", false}, {"azimuth", "ang1", false},
    {"dip", "ang2", false},        {"rake", "ang3", false},       {"range_major", "a_hmax", true},
    {"range_minor", "a_hmin", true}, {"range_vertical", "a_vert", true},
};

// What the model's message names as structures[k].name: the structure (from 0) and the field
// (null for a name not in the list). Nothing for a message that names no structure: the nugget.
struct RefusedField {
  std::size_t structure;
  const FieldName* field;
};

std::optional<RefusedField> field_in(std::string_view message) {
  constexpr std::string_view opening = "structures[";
  const std::size_t open = message.find(opening);
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view rest = message.substr(open + opening.size());
  RefusedField refused{0, nullptr};
  // The index is unsigned, so a minus sign is an error, as is a missing or overflowing number. For
  // "structures[12].dip" the parse yields 12 and leaves "].dip", whose first two characters are
  // checked and dropped next.
  const auto [end, error] =
      std::from_chars(rest.data(), rest.data() + rest.size(), refused.structure);
  rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
  if (error != std::errc() || rest.substr(0, 2) != "].") return std::nullopt;
  rest.remove_prefix(2);
  for (const FieldName& f : field_names) {
    const std::string_view name = f.model;
    // The whole name must match: an underscore or lowercase letter after it means a longer name,
    // so "dip_x" is not taken for dip.
    if (rest.substr(0, name.size()) == name &&
        (rest.size() == name.size() || !(rest[name.size()] == '_' ||
                                         (rest[name.size()] >= 'a' && rest[name.size()] <= 'z')))) {
      refused.field = &f;
      break;
    }
  }
  return refused;
}

}  // namespace

ParameterFile parse_parameter_file(std::string_view text, std::string_view name) {
  detail::ParameterReader reader(text, name);
  ParameterFile result;

  // Header and the table file name.
  reader.skip_header();
  result.table_file = reader.file_name("the table file name");

  // Directions and lags.
  int ndir = 0, nlag = 0;
  {
    std::array<ParameterItem, 2> items{{{ndir, "ndir (an integer: the number of directions)"},
                               {nlag, "nlag (an integer: the number of lags)"}}};
    reader.read(items);
  }
  result.nlag = nlag;

  // Values left alone by a null or a slash keep the previous direction's, as the tool's do.
  float azm = 0.0f, dip = 0.0f, lag = 0.0f;
  for (int d = 1; d <= ndir; ++d) {
    const std::string of = " of direction " + std::to_string(d);
    std::array<ParameterItem, 3> items{{{azm, "azm" + of + " (a real: the azimuth in degrees)"},
                               {dip, "dip" + of + " (a real: the dip in degrees)"},
                               {lag, "lag" + of + " (a real: the lag step)"}}};
    reader.read(items);
    result.directions.push_back(make_direction(azm, dip, lag));
  }

  // The nested model.
  int nst = 0;
  float c0 = 0.0f;
  std::int64_t nst_line = 0;
  {
    std::array<ParameterItem, 2> items{{{nst, "nst (an integer: the number of structures)"},
                               {c0, "c0 (a real: the nugget effect)"}}};
    // This line serves two errors: nst below 1, and a refusal by the model that names no
    // structure.
    nst_line = reader.read(items).first_value;
  }
  if (nst < 1) {
    reader.fail(nst_line, "expected nst of at least 1 (the number of structures), found " +
                              std::to_string(nst));
  }

  std::vector<Structure> structures;
  std::vector<std::array<std::int64_t, 2>> structure_lines;  // the type line, the ranges' line
  float a_hmin = 0.0f, a_vert = 0.0f;  // kept from one structure to the next, as in the tool
  for (int k = 1; k <= nst; ++k) {
    const std::string of = " of structure " + std::to_string(k);
    // These start from 0 for each structure, unlike the two ranges above: a null for a_hmax in
    // structure 2 leaves 0, while one for a_hmin leaves the value of structure 1.
    int it = 0;
    float cc = 0.0f, ang1 = 0.0f, ang2 = 0.0f, ang3 = 0.0f, a_hmax = 0.0f;
    std::array<ParameterItem, 5> first{{{it, "it" + of + " (an integer: the structure type)"},
                               {cc, "cc" + of + " (a real: the contribution)"},
                               {ang1, "ang1" + of + " (a real: an angle in degrees)"},
                               {ang2, "ang2" + of + " (a real: an angle in degrees)"},
                               {ang3, "ang3" + of + " (a real: an angle in degrees)"}}};
    const std::int64_t type_line = reader.read(first).first_value;
    std::array<ParameterItem, 3> second{{{a_hmax, "a_hmax" + of + " (a real: the major range)"},
                                {a_hmin, "a_hmin" + of + " (a real: the minor range)"},
                                {a_vert, "a_vert" + of + " (a real: the vertical range)"}}};
    const std::int64_t ranges_line = reader.read(second).first_value;
    Structure s;
    s.type = static_cast<StructureType>(it);
    s.contribution = cc;
    s.azimuth = ang1;
    s.dip = ang2;
    s.rake = ang3;
    s.range_major = a_hmax;
    s.range_minor = a_hmin;
    s.range_vertical = a_vert;
    structures.push_back(s);
    structure_lines.push_back({type_line, ranges_line});
  }

  try {
    // The vector is moved away here, so the handler below takes its bound from structure_lines,
    // which has one entry per structure.
    result.model = Model(c0, std::move(structures));
  } catch (const std::invalid_argument& refused) {
    // The model's message names the structure at fault and its field, or the nugget.
    const std::string message = refused.what();
    const std::optional<RefusedField> at = field_in(message);
    if (!at || at->structure >= structure_lines.size()) {
      reader.fail(nst_line, "c0 is refused by the model: " + message);
    }
    // Entry 0 is the type line, entry 1 the ranges' line. A message naming
    // structures[1].range_minor gives the ranges' line of the second structure and the text
    // "a_hmin of structure 2", since messages count structures from 1.
    const std::int64_t line =
        structure_lines[at->structure][at->field != nullptr && at->field->second_line ? 1 : 0];
    const std::string item = at->field != nullptr ? at->field->file : "the structure";
    reader.fail(line, item + " of structure " + std::to_string(at->structure + 1) +
                          " is refused by the model: " + message);
  }
  return result;
}

ParameterFile read_parameter_file(const std::filesystem::path& path) {
  const std::string name = path.string();
  errno = 0;
  // Binary mode leaves carriage returns for the line reader to strip. The pointer closes the file
  // on return and on the exceptions below.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) {
    // The C standard does not oblige fopen to set errno, so a 0 left from the reset above is
    // replaced by ENOENT.
    throw std::system_error(errno != 0 ? errno : ENOENT, std::generic_category(),
                            "cannot open the parameter file \"" + name + "\"");
  }
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    text.append(buffer, got);
    // A short count means the end of the file or an error, and ferror tells them apart. A file of
    // exactly 65536 bytes takes a second read, which returns 0.
    if (got < sizeof buffer) {
      if (std::ferror(file.get())) {
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                                "cannot read the parameter file \"" + name + "\"");
      }
      break;
    }
  }
  return parse_parameter_file(text, name);
}

}  // namespace subs
