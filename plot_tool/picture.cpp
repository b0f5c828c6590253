// The picture: where the plot lies on the page, what ranges its axes show, and the records that
// draw it. Everything on the page is drawn by the library's routines except the prologue, the
// grey levels of the curves and the page's own frame, which the routines leave to their caller.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "plot_tool/plot_tool.h"
#include "subs/plot/plot.h"
#include "subs/plot/tick_intervals.h"
#include "subs/version.h"
#include "textio/textio.h"

namespace kolbix_plot {
namespace {

constexpr int unit = 31;

// The plot's user coordinates are page coordinates divided by this. SCAL sizes its ticks, labels
// and pens from the axis rectangle in user coordinates; at 2.5 its labels come out near 9 points
// on an axis of about 350 points, which is what a reader expects of a figure of this size.
constexpr float user_factor = 2.5f;

constexpr int title_size = 115;  // tenths of a point
constexpr std::size_t max_title_lines = 6;  // with the subtitle the plot keeps half the page
constexpr int title_top = 250;   // from the page's top edge to the first title line
constexpr int title_step = 160;  // between title lines, and from the last to the subtitle
constexpr int subtitle_size = 85;
constexpr int caption_size = 95;
constexpr int legend_size = 80;
constexpr int legend_step = 135;    // between legend lines
constexpr int legend_left = 4480;   // start of the line samples
constexpr int legend_sample = 300;  // length of a line sample
constexpr int legend_lowest = 60;   // lowest legend line: its text keeps clear of the page's edge
constexpr float curve_width = 12.0f;
constexpr float sill_width = 5.0f;
constexpr float sill_gray = 0.5f;
constexpr int marker_radius = 24;
constexpr float ring_width = 7.0f;
constexpr int legend_ring = 32;  // radius of the circle on a legend line's sample

// Line styles: dash entry and grey level. The dash entries 0 to 7 (solid and seven patterns) and
// three greys, both stepped with the direction, so that neighbouring directions differ in both and
// 24 directions in a row differ.
constexpr std::size_t dash_entries = 8;
constexpr std::array<float, 3> grays = {0.0f, 0.45f, 0.65f};
static_assert(dash_entries * grays.size() == line_styles);

struct Style {
  int dash;
  float gray;
};
Style style_of(std::size_t direction) {
  return {static_cast<int>(direction % dash_entries), grays[direction % grays.size()]};
}

// Rough width of a Helvetica text in tenths of a point: enough to break a title into lines that
// fit the page (the page is clipped to its box in any case).
int text_width(std::string_view text, int size) {
  double em = 0.0;
  for (char c : text) {
    if (c == ' ' || c == '.' || c == ',' || c == ';' || c == 'i' || c == 'l') {
      em += 0.28;
    } else if (c >= 'A' && c <= 'Z') {
      em += 0.68;
    } else {
      em += 0.56;
    }
  }
  return static_cast<int>(em * size);
}

// The title broken before " + " into lines that fit the page, at most max_title_lines of them:
// a longer title would push the plot off the page. A title cut short ends in " ...".
std::vector<std::string> title_lines(const std::string& title) {
  const int room = page_width - 400;
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < title.size()) {
    std::size_t next = title.find(" + ", at + 1);
    if (next == std::string::npos) next = title.size();
    const std::string piece = title.substr(at, next - at);
    if (!line.empty() && text_width(line + piece, title_size) > room) {
      lines.push_back(line);
      line = piece.starts_with(" + ") ? piece.substr(1) : piece;
    } else {
      line += piece;
    }
    at = next;
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.size() > max_title_lines) {
    lines.resize(max_title_lines);
    std::string& last = lines.back();
    const std::string more = " ...";
    for (std::size_t cut; text_width(last + more, title_size) > room &&
                          (cut = last.rfind(" + ")) != std::string::npos && cut > 0;) {
      last.resize(cut);
    }
    last += more;
  }
  return lines;
}

// The power of ten (a multiple of 3) that brings a range into what SCAL's F8 labels show well.
int display_exponent(double range) {
  int p = 0;
  while (range / std::pow(10.0, p) >= 1.0e5 && p < 36) p += 3;
  while (range / std::pow(10.0, p) < 0.01 && p > -45) p -= 3;
  return p;
}

// Limits widened to ticks of the range they span: the lower one to a major tick, since SCAL's
// labels count from it, the upper one to a minor tick, which leaves the curves little headroom.
void round_out(double& low, double& high) {
  for (int pass = 0; pass < 2; ++pass) {
    // SCAL's choice of intervals, in double.
    const auto t = subs::detail::tick_intervals(high - low);
    low = std::floor(low / t.major + 1e-9) * t.major;
    high = std::ceil(high / t.minor - 1e-9) * t.minor;
  }
}

// ---------------------------------------------------------------------------------------------
// Records

void record(std::string_view text) { textio::write_record(unit, text); }

// Lines of a multi-line text, each a record.
void records(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    record(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

void gray_record(float gray) {
  char text[24];
  std::snprintf(text, sizeof text, "%.2f setgray", static_cast<double>(gray));
  record(text);
}

// TBTEXT at a page point; size in tenths of a point.
void block_text(int x, int y, std::string text, int size, int font, int justification) {
  // TBTEXT divides by 0.24 and cuts: half a unit more keeps the cut on the size meant.
  const float text_size = (static_cast<float>(size) + 0.5f) * 0.24f;
  subs::TBTEXT(x, y, static_cast<int>(text.size()), text.data(), text_size, font, justification,
               unit, 0, 0);
}

// A page coordinate, across or up, in user coordinates.
float user(double page) { return static_cast<float>(page / user_factor); }

void polyline(const std::vector<double>& page_x, const std::vector<double>& page_y, float width,
              Style style) {
  std::vector<float> x, y;
  for (std::size_t i = 0; i < page_x.size(); ++i) {
    x.push_back(user(page_x[i]));
    y.push_back(user(page_y[i]));
  }
  if (style.gray != 0.0f) gray_record(style.gray);
  int dash = style.dash;
  subs::PSLINE(static_cast<int>(x.size()), x.data(), y.data(), width, dash);
  if (style.gray != 0.0f) gray_record(0.0f);
}

// A filled disc (white inside and outlined when open) or square about a page point.
void marker(double cx, double cy, bool open, bool square, float gray = 0.0f) {
  constexpr int sides = 20;
  std::vector<float> x, y;
  if (square) {
    const double r = marker_radius * 0.8;
    for (const auto& [dx, dy] : {std::pair{-r, -r}, {r, -r}, {r, r}, {-r, r}}) {
      x.push_back(user(cx + dx));
      y.push_back(user(cy + dy));
    }
  } else {
    for (int i = 0; i < sides; ++i) {
      const double a = 2.0 * 3.141592653589793 * i / sides;
      x.push_back(user(cx + marker_radius * std::cos(a)));
      y.push_back(user(cy + marker_radius * std::sin(a)));
    }
  }
  subs::PSFILL(static_cast<int>(x.size()), x.data(), y.data(), open ? 6.0f : 0.0f,
               open ? 1.0f : gray);
}

// An unfilled circle about a page point in a direction's style: what lies beneath shows through.
void ring(double cx, double cy, double radius, Style style) {
  constexpr int sides = 28;
  std::vector<double> x, y;
  for (int i = 0; i <= sides; ++i) {
    const double a = 2.0 * 3.141592653589793 * (i % sides) / sides;
    x.push_back(cx + radius * std::cos(a));
    y.push_back(cy + radius * std::sin(a));
  }
  polyline(x, y, ring_width, style);
}

// The page's frame, the procedures the library's records use, and a font the viewer may lack.
// Texts are centred on their point across the line as well as placed along it, so that labels
// sit on their ticks and legend texts on their line samples.
std::string prologue(const std::string& title) {
  std::string escaped;
  for (char c : title) {
    if (c == '(' || c == ')' || c == '\\') escaped += '\\';
    escaped += (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) ? '?' : c;
  }
  const int w = page_width / 10, h = page_height / 10;
  std::string text = "%!PS-Adobe-3.0 EPSF-3.0\n";
  text += "%%BoundingBox: 0 0 " + std::to_string(w) + " " + std::to_string(h) + "\n";
  text += "%%HiResBoundingBox: 0 0 " + std::to_string(w) + ".0 " + std::to_string(h) + ".0\n";
  text += "%%Title: (" + escaped + ")\n";
  text += std::string("%%Creator: kolbix-plot ") + subs::version_text + "\n";
  text += "%%Pages: 1\n%%LanguageLevel: 2\n%%DocumentData: Clean7Bit\n%%EndComments\n";
  text += "%%Page: 1 1\n";
  std::string procedures = R"ps(save
40 dict begin
/m {moveto} bind def
/l {lineto} bind def
/n {newpath} bind def
/c {closepath} bind def
/s {stroke} bind def
/tr {translate} bind def
/across {gsave newpath 0 0 moveto (0) true charpath flattenpath pathbbox grestore
  exch pop add exch pop -2 div 0 exch rmoveto} bind def
/ltext {across dup stringwidth pop currentpoint pop 2 copy add RIGHT gt
  {RIGHT exch sub exch div gsave currentpoint translate 1 scale 0 0 moveto show grestore}
  {pop pop show} ifelse} bind def
/ctext {across dup stringwidth pop -2 div 0 rmoveto show} bind def
/rtext {across dup stringwidth pop neg 0 rmoveto show} bind def
/NimbusSanL-Regu /Font resourcestatus {pop pop}
  {/NimbusSanL-Regu /Helvetica findfont definefont pop} ifelse
0.1 0.1 scale
)ps";
  // A left-justified text that would pass the right edge is narrowed to end there. Only the
  // procedures hold the placeholder: the title above may hold the word itself.
  const std::string right = std::to_string(page_width - 60);
  for (std::size_t at; (at = procedures.find("RIGHT")) != std::string::npos;) {
    procedures.replace(at, 5, right);
  }
  text += procedures;
  text += "0 0 " + std::to_string(page_width) + " " + std::to_string(page_height) + " rectclip\n";
  text += "1 setlinejoin 1 setlinecap 0 setgray";
  return text;
}

// Where a direction's curve starts when its table begins with the value at zero separation and
// the near-origin line: the near-origin value, or the nugget effect of the parameter file when
// that is larger (a near-origin point inside the zero-separation threshold shows no nugget).
// Nothing for a table that does not begin so.
std::optional<float> curve_start(const std::vector<TablePoint>& points,
                                 const Annotation& annotation) {
  if (points.size() < 2 || !points[0].distance || !points[1].distance || !points[0].variogram ||
      !points[1].variogram || *points[0].distance != *points[1].distance) {
    return std::nullopt;
  }
  float start = *points[1].variogram;
  if (annotation.nugget && *annotation.nugget > start) start = *annotation.nugget;
  return start;
}

}  // namespace

double Frame::page_x(float distance) const {
  return left + (static_cast<double>(distance) - distance_min) / (distance_max - distance_min) *
                    (right - left);
}

double Frame::page_y(float variogram) const {
  return bottom + (static_cast<double>(variogram) - variogram_min) /
                      (variogram_max - variogram_min) * (top - bottom);
}

double data_marker_radius(const DataPoint& p, const Frame& f) {
  if (!p.distance || !p.value || (p.pairs && *p.pairs == 0)) return 0.0;
  if (!p.pairs || f.most_pairs == 0) return data_marker_largest;  // more than any count shown
  // Beside a count too wide for its column, the others are weighed against the column's limit.
  const double most = f.pairs_past_column ? 1e12 : static_cast<double>(f.most_pairs);
  const double share = static_cast<double>(*p.pairs) / most;
  return std::max(static_cast<double>(data_marker_smallest),
                  data_marker_largest * std::sqrt(share));
}

Frame frame_for(const Table& table, const Annotation& annotation, const DataTable* data) {
  Frame f;
  const std::size_t lines = title_lines(annotation.title).size() + (annotation.subtitle.empty() ? 0 : 1);
  f.left = 800;
  f.right = 4200;
  f.bottom = 650;
  f.top = page_height - title_top - static_cast<int>(lines) * title_step - 150;

  double min_distance = 0.0, max_distance = 0.0, min_variogram = 0.0, max_variogram = 0.0;
  std::optional<double> sill;
  for (const TableDirection& d : table.directions) {
    for (const TablePoint& p : d.points) {
      if (!p.distance || !p.variogram) {
        ++f.omitted_values;
        continue;
      }
      min_distance = std::min(min_distance, static_cast<double>(*p.distance));
      max_distance = std::max(max_distance, static_cast<double>(*p.distance));
      min_variogram = std::min(min_variogram, static_cast<double>(*p.variogram));
      max_variogram = std::max(max_variogram, static_cast<double>(*p.variogram));
      if (!sill && p.covariance) {
        // A sum beyond float's range is no sill a table could hold; it is taken as not finite.
        const double s = static_cast<double>(*p.variogram) + *p.covariance;
        if (std::fabs(s) <= std::numeric_limits<float>::max()) sill = s;
      }
    }
  }
  // The data's lags with pairs, so that no point of the data lies off the axes. They come before
  // the sill is weighed: a sill near the data's values flattens nothing.
  if (data != nullptr) {
    for (const DataDirection& d : data->directions) {
      for (const DataPoint& p : d.points) {
        if (p.pairs && *p.pairs == 0) continue;  // a lag without pairs has nothing to show
        if (!p.distance || !p.value) {
          ++f.omitted_data;
          continue;
        }
        min_distance = std::min(min_distance, static_cast<double>(*p.distance));
        max_distance = std::max(max_distance, static_cast<double>(*p.distance));
        min_variogram = std::min(min_variogram, static_cast<double>(*p.value));
        max_variogram = std::max(max_variogram, static_cast<double>(*p.value));
        if (p.pairs) {
          f.most_pairs = std::max(f.most_pairs, *p.pairs);
        } else {
          f.pairs_past_column = true;
        }
      }
    }
  }
  if (sill && !annotation.power_model) {
    // A sill far above every value would flatten the curves to the bottom of the plot.
    if (*sill <= 3.0 * max_variogram || max_variogram <= 0.0) {
      f.sill = static_cast<float>(*sill);
      max_variogram = std::max(max_variogram, *sill);
      min_variogram = std::min(min_variogram, *sill);
    } else {
      f.sill_off_plot = static_cast<float>(*sill);
    }
  }
  // A curve raised to the nugget starts above its table values (which alone decide on the sill).
  for (const TableDirection& d : table.directions) {
    if (const std::optional<float> start = curve_start(d.points, annotation)) {
      min_variogram = std::min(min_variogram, static_cast<double>(*start));
      max_variogram = std::max(max_variogram, static_cast<double>(*start));
    }
  }

  // The distance axis starts at 0, or lower for a table with negative distances (which kolbix
  // never writes), so that every point is on the plot.
  double x_low = min_distance, x_high = max_distance > 0.0 ? max_distance : 1.0;
  f.distance_exponent = display_exponent(x_high - x_low);
  const double xs = std::pow(10.0, f.distance_exponent);
  x_low /= xs, x_high /= xs;
  round_out(x_low, x_high);

  double y_low = min_variogram, y_high = max_variogram;
  if (!(y_high - y_low > 0.0)) y_high = y_low + (y_low != 0.0 ? std::fabs(y_low) : 1.0);
  y_high += 0.04 * (y_high - y_low);
  f.variogram_exponent = display_exponent(y_high - y_low);
  const double ys = std::pow(10.0, f.variogram_exponent);
  y_low /= ys, y_high /= ys;
  round_out(y_low, y_high);

  f.distance_min = x_low * xs;
  f.distance_max = x_high * xs;
  f.variogram_min = y_low * ys;
  f.variogram_max = y_high * ys;
  return f;
}

void write_picture(const Table& table, const Annotation& annotation, const Frame& f,
                   const std::string& file_name, const DataTable* data) {
  textio::open_write(unit, file_name);
  records(prologue(annotation.title));

  // User coordinates: page coordinates over user_factor, the same on both axes.
  subs::plot_page = subs::PlotPage{.output_unit = unit,
                                   .page_scale = 1.0f,
                                   .page_xmin = 0.0f,
                                   .page_xmax = static_cast<float>(page_width),
                                   .page_ymin = 0.0f,
                                   .page_ymax = static_cast<float>(page_height),
                                   .user_xmin = 0.0f,
                                   .user_xmax = static_cast<float>(page_width) / user_factor,
                                   .user_ymin = 0.0f,
                                   .user_ymax = static_cast<float>(page_height) / user_factor};

  // The title block.
  const int centre = page_width / 2;
  int y = page_height - title_top;
  for (const std::string& line : title_lines(annotation.title)) {
    block_text(centre, y, line, title_size, 2, 1);
    y -= title_step;
  }
  if (!annotation.subtitle.empty()) block_text(centre, y, annotation.subtitle, subtitle_size, 1, 1);

  // The sill beneath the curves.
  if (f.sill) {
    polyline({static_cast<double>(f.left), static_cast<double>(f.right)},
             {f.page_y(*f.sill), f.page_y(*f.sill)}, sill_width, {0, sill_gray});
  }

  // The curves: each through its points in the order of the table, broken where a value is
  // missing. The table's first point is the value at zero separation; the curve starts where
  // the model starts just beyond it (curve_start).
  struct Jump {
    double from, to;
  };
  std::optional<Jump> jump;
  // A value with no neighbour on its curve, drawn as a square in its curve's grey.
  struct Lone {
    double x, y;
    float gray;
  };
  std::vector<Lone> lone_points;
  for (std::size_t d = 0; d < table.directions.size(); ++d) {
    const Style style = style_of(d);
    std::vector<TablePoint> points = table.directions[d].points;
    if (const std::optional<float> start = curve_start(points, annotation)) {
      const float at_zero = *points[0].variogram;
      if (*start != at_zero) {
        if (!jump) jump = Jump{static_cast<double>(at_zero), static_cast<double>(*start)};
        points[1].variogram = *start;
      }
      points.erase(points.begin());
    }
    std::vector<double> px, py;
    auto flush = [&] {
      if (px.size() == 1) {
        lone_points.push_back({px[0], py[0], style.gray});
      } else if (px.size() > 1) {
        polyline(px, py, curve_width, style);
      }
      px.clear();
      py.clear();
    };
    for (const TablePoint& p : points) {
      if (!p.distance || !p.variogram) {
        flush();
        continue;
      }
      const double x = f.page_x(*p.distance), yy = f.page_y(*p.variogram);
      if (!px.empty() && px.back() == x && py.back() == yy) continue;
      px.push_back(x);
      py.push_back(yy);
    }
    flush();
  }

  // The data over the curves: a circle per lag with pairs, in the style of the model's direction
  // of its number.
  const std::size_t data_directions = data != nullptr ? data->directions.size() : 0;
  for (std::size_t d = 0; d < data_directions; ++d) {
    for (const DataPoint& p : data->directions[d].points) {
      if (const double r = data_marker_radius(p, f); r > 0.0) {
        ring(f.page_x(*p.distance), f.page_y(*p.value), r, style_of(d));
      }
    }
  }

  // The axes over the curves. Labels show the values over the display factor.
  {
    const double xs = std::pow(10.0, f.distance_exponent);
    const double ys = std::pow(10.0, f.variogram_exponent);
    // A tick exactly at the upper limit is drawn only when the float sum of the minor intervals
    // does not pass it: a hair of room keeps the last tick.
    const double x_low = f.distance_min / xs, x_high = f.distance_max / xs;
    const double y_low = f.variogram_min / ys, y_high = f.variogram_max / ys;
    const float x_min = static_cast<float>(x_low);
    const float x_max = static_cast<float>(x_high + 1e-5 * (x_high - x_low));
    const float y_min = static_cast<float>(y_low);
    const float y_max = static_cast<float>(y_high + 1e-5 * (y_high - y_low));
    subs::SCAL(x_min, x_max, y_min, y_max, user(f.left), user(f.right), user(f.bottom), user(f.top),
               0, 0);
  }
  auto factor = [](int exponent) {
    return exponent == 0 ? std::string() : " (x 1e" + std::to_string(exponent) + ")";
  };
  block_text((f.left + f.right) / 2, f.bottom - 400, "Distance" + factor(f.distance_exponent),
             caption_size, 1, 1);
  {
    std::string caption = "Variogram" + factor(f.variogram_exponent);
    const float size = static_cast<float>(caption_size) + 0.5f;
    const float angle = 90.0f;
    subs::PSTEXT(user(220), user((f.bottom + f.top) / 2), static_cast<int>(caption.size()),
                 caption.data(), size, 1, angle, 1);
  }

  // The legend, right of the plot: one entry per direction up to legend_entries, then what is
  // not shown one by one, the sill and the markers. Fewer directions are named when the lines
  // after them would pass legend_lowest; those left are counted with the others.
  const std::size_t model_directions = table.directions.size();
  const std::size_t directions = std::max(model_directions, data_directions);
  const bool data_drawn = f.most_pairs > 0 || f.pairs_past_column;
  const int data_lines = data == nullptr ? 0 : (data_drawn ? 2 : 1) + (f.omitted_data > 0 ? 1 : 0);
  const int closing_lines = (f.sill || annotation.power_model || f.sill_off_plot ? 1 : 0) +
                            (jump ? 2 : 0) + (lone_points.empty() ? 0 : 1) +
                            (f.omitted_values > 0 ? 1 : 0) + data_lines;
  const int legend_top = f.top - 60;
  // Where the legend's last line lies when it names shown directions.
  auto last_line = [&](std::size_t shown) {
    int lines = static_cast<int>(shown);
    if (directions > shown) lines += directions > line_styles ? 2 : 1;
    int at = legend_top - (lines - 1) * legend_step;
    if (closing_lines > 0) at -= legend_step / 3 + closing_lines * legend_step;
    return at;
  };
  std::size_t shown = std::min(directions, legend_entries);
  while (shown > 0 && last_line(shown) < legend_lowest) --shown;

  int ly = legend_top;
  const int text_x = legend_left + legend_sample + 80;
  struct Pending {
    int y;
    bool open;
    bool square;
  };
  std::vector<Pending> legend_markers;
  for (std::size_t d = 0; d < shown; ++d) {
    // A line sample for a model curve, a circle on it for data of the same direction.
    if (d < model_directions) {
      polyline({static_cast<double>(legend_left), static_cast<double>(legend_left + legend_sample)},
               {static_cast<double>(ly), static_cast<double>(ly)}, curve_width, style_of(d));
    }
    if (d < data_directions) ring(legend_left + legend_sample / 2.0, ly, legend_ring, style_of(d));
    std::string text = d < annotation.direction_text.size()
                           ? annotation.direction_text[d]
                           : "Direction " + std::to_string(d + 1);
    if (d >= model_directions) {
      const DataDirection& dd = data->directions[d];
      text = std::to_string(d + 1) + ": data only";
      if (dd.azimuth && dd.dip) {
        text += ", azm " + number_text(*dd.azimuth) + ", dip " + number_text(*dd.dip);
      }
    }
    block_text(text_x, ly, text, legend_size, 1, 0);
    ly -= legend_step;
  }
  if (directions > shown) {
    block_text(text_x, ly, "+ " + std::to_string(directions - shown) + " more directions",
               legend_size, 1, 0);
    ly -= legend_step;
    if (directions > line_styles) {
      block_text(text_x, ly, "styles repeat after " + std::to_string(line_styles),
                 legend_size, 1, 0);
      ly -= legend_step;
    }
  }
  ly -= legend_step / 3;
  if (f.sill) {
    polyline({static_cast<double>(legend_left), static_cast<double>(legend_left + legend_sample)},
             {static_cast<double>(ly), static_cast<double>(ly)}, sill_width, {0, sill_gray});
    block_text(text_x, ly, "sill " + number_text(*f.sill), legend_size, 1, 0);
    ly -= legend_step;
  } else if (annotation.power_model) {
    block_text(text_x, ly, "no sill: power model", legend_size, 1, 0);
    ly -= legend_step;
  } else if (f.sill_off_plot) {
    block_text(text_x, ly, "sill " + number_text(*f.sill_off_plot) + " not shown", legend_size, 1,
               0);
    ly -= legend_step;
  }
  if (jump) {
    legend_markers.push_back({ly, false, false});
    block_text(text_x, ly, "at distance 0", legend_size, 1, 0);
    ly -= legend_step;
    legend_markers.push_back({ly, true, false});
    block_text(text_x, ly, "nugget " + number_text(static_cast<float>(jump->to)), legend_size, 1,
               0);
    ly -= legend_step;
  }
  if (!lone_points.empty()) {
    legend_markers.push_back({ly, false, true});
    block_text(text_x, ly, "isolated value", legend_size, 1, 0);
    ly -= legend_step;
  }
  if (f.omitted_values > 0) {
    block_text(text_x, ly,
               std::to_string(f.omitted_values) +
                   (f.omitted_values == 1 ? " value" : " values") + " left out",
               legend_size, 1, 0);
    ly -= legend_step;
  }
  if (data != nullptr) {
    if (data_drawn) {
      // The largest circle, which the lag with the most pairs has.
      ring(legend_left + legend_sample / 2.0, ly, data_marker_largest, {0, 0.0f});
      block_text(text_x, ly,
                 f.pairs_past_column ? std::string("over 999999999999 pairs")
                                     : std::to_string(f.most_pairs) +
                                           (f.most_pairs == 1 ? " pair" : " pairs"),
                 legend_size, 1, 0);
      ly -= legend_step;
      block_text(text_x, ly, "marker area ~ pairs", legend_size, 1, 0);
    } else {
      block_text(text_x, ly, "no data lag has pairs", legend_size, 1, 0);
    }
    ly -= legend_step;
    if (f.omitted_data > 0) {
      block_text(text_x, ly,
                 std::to_string(f.omitted_data) +
                     (f.omitted_data == 1 ? " data lag" : " data lags") + " left out",
                 legend_size, 1, 0);
    }
  }

  // Fills last: PSFILL sets a pen width that PSLINE would not know of.
  for (const Lone& p : lone_points) marker(p.x, p.y, false, true, p.gray);
  if (jump) {
    marker(f.left, f.page_y(static_cast<float>(jump->from)), false, false);
    marker(f.left, f.page_y(static_cast<float>(jump->to)), true, false);
  }
  for (const Pending& p : legend_markers) {
    marker(legend_left + legend_sample / 2.0, p.y, p.open, p.square);
  }

  records("end\nrestore\nshowpage\n%%Trailer\n%%EOF");
  textio::close(unit);
}

}  // namespace kolbix_plot
