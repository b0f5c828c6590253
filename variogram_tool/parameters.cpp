// The parameter file: the tool's reading rules (header up to "STAR", file names as whole lines,
// groups of free-format values through textio's scanner), with messages naming the line.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "api/parameter_file.h"
#include "subs/names/names.h"
#include "textio/textio.h"
#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

// A real as a message shows it.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// The width of a file name field, as the tool reads its table file name.
constexpr int name_field_length = 512;

// The lines of a text as the tool's reader cuts them, numbered from 1.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  bool next(std::string_view& line) {
    if (position_ >= text_.size()) return false;
    const std::size_t end = text_.find('\n', position_);
    const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(position_, stop - position_);
    // A carriage return just before the line end belongs to the line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    position_ = stop == text_.size() ? stop : stop + 1;
    ++number_;
    return true;
  }
  std::int64_t number() const { return number_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::int64_t number_ = 0;
};

// Text as a message shows what was found: quoted, control characters and bytes beyond ASCII
// escaped, long text cut.
std::string quoted(std::string_view text) {
  constexpr std::size_t shown = 60;
  std::string out = "\"";
  for (std::size_t k = 0; k < text.size() && k < shown; ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += "\"";
  if (text.size() > shown) out += " (" + std::to_string(text.size()) + " characters)";
  return out;
}

struct Item {
  textio::Target target;
  std::string what;  // "nlag (an integer: the number of lags)"
};

class Reader {
 public:
  Reader(std::string_view text, std::string_view name) : lines_(text), name_(name) {}

  [[noreturn]] void fail(std::int64_t line, const std::string& message) const {
    throw subs::ParameterFileError(name_ + ": line " + std::to_string(line) + ": " + message, line);
  }
  [[noreturn]] void fail_at_end(const std::string& expected) const {
    fail(lines_.number() + 1, "expected " + expected + ", found the end of the file");
  }

  void skip_header() {
    std::string_view line;
    while (lines_.next(line)) {
      if (line.substr(0, 4) == "STAR") return;
    }
    fail_at_end("a line starting with \"STAR\" (the end of the header)");
  }

  // The whole next line as a field of 512 characters, trimmed as the tool trims its file names.
  std::string file_name(const std::string& what) {
    std::string_view line;
    if (!lines_.next(line)) fail_at_end(what);
    std::array<char, name_field_length> field;
    field.fill(' ');
    std::copy_n(line.data(), std::min(line.size(), field.size()), field.data());
    subs::CHKNAM(field.data(), name_field_length);
    std::string name(textio::trimmed(std::string_view(field.data(), field.size())));
    if (name.empty()) fail(lines_.number(), "expected " + what + ", found " + quoted(line));
    return name;
  }

  // One free-format read of the items; returns the line on which it began.
  std::int64_t read(std::span<const Item> items) {
    std::vector<textio::Target> targets;
    for (const Item& item : items) targets.push_back(item.target);
    std::string_view line;
    if (!lines_.next(line)) fail_at_end(items[0].what);
    const std::int64_t first_line = lines_.number();
    textio::FreeScan scan;
    for (;;) {
      switch (textio::scan_values(line, targets, scan)) {
        case textio::ScanResult::done:
          return first_line;
        case textio::ScanResult::error:
          fail(lines_.number(),
               "expected " + items[scan.next_item].what + ", found " + quoted(scan.token));
        case textio::ScanResult::more:
          if (!lines_.next(line)) fail_at_end(items[scan.next_item].what);
          break;
      }
    }
  }

 private:
  Lines lines_;
  std::string name_;
};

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
