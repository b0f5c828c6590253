// Axes, the linear mapping and number texts. SCAL is checked through the records its drawing
// primitives write: a small reader turns them back into strokes and texts on the page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "subs/plot/plot.h"
#include "tests/support/scratch_test.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

constexpr int unit = 31;

// User coordinates -50..150 on both axes go to page 0..20000: one user unit is 100 page units.
double page(double user) { return (user + 50.0) * 100.0; }

struct Point {
  int x = 0, y = 0;
};
struct Stroke {
  double width = 0.0;
  std::vector<Point> points;
};
struct Text {
  Point at;
  std::string text;
  char justification = '?';  // l, c or r
  int size = 0;
};
struct Drawing {
  std::vector<Stroke> strokes;
  std::vector<Text> texts;
  std::vector<std::string> other;  // records SCAL has no business writing (dashes, rotations)
  std::string raw;
};

// Follows the records as an interpreter would: widths and fonts stay set until changed.
Drawing read_drawing(const std::string& raw) {
  Drawing d;
  d.raw = raw;
  std::istringstream in(raw);
  std::string r;
  double width = -1.0;
  int size = -1;
  std::vector<Point> path;
  Point current;
  auto point_of = [](const std::string& record) {
    Point p;
    std::istringstream(record) >> p.x >> p.y;
    return p;
  };
  auto ends_with = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  while (std::getline(in, r)) {
    if (ends_with(r, " setlinewidth")) {
      width = std::stod(r.substr(0, 6));
    } else if (r == "n") {
      path.clear();
    } else if (r.size() == 13 && ends_with(r, " m")) {
      current = point_of(r);
      path = {current};
    } else if (r.size() == 13 && ends_with(r, " l")) {
      path.push_back(point_of(r));
    } else if (r == "s") {
      d.strokes.push_back({width, path});
    } else if (ends_with(r, " scalefont setfont")) {
      size = std::stoi(r.substr(32, 4));
    } else if (!r.empty() && r[0] == '(' && ends_with(r, "text")) {
      const std::string inside = r.substr(1, r.size() - 1 - 7);
      d.texts.push_back({current, inside, r[r.size() - 5], size});
    } else {
      d.other.push_back(r);
    }
  }
  return d;
}

struct Tick {
  int position;  // page x of an x tick, page y of a y tick
  int length;    // page units
};

// Ticks of the x axis hang down from the bottom edge, ticks of the y axis point left from the
// left edge; everything else (axis lines, diagonal) is neither.
std::vector<Tick> ticks_of(const Drawing& d, bool y_axis) {
  std::vector<Tick> ticks;
  for (const Stroke& s : d.strokes) {
    if (s.points.size() != 2) continue;
    const Point a = s.points[0], b = s.points[1];
    if (!y_axis && a.x == b.x && a.y > b.y && a.y == static_cast<int>(page(0.0)))
      ticks.push_back({a.x, a.y - b.y});
    if (y_axis && a.y == b.y && a.x > b.x && a.x == static_cast<int>(page(0.0)))
      ticks.push_back({a.y, a.x - b.x});
  }
  return ticks;
}

std::vector<const Text*> labels_of(const Drawing& d, char justification) {
  std::vector<const Text*> labels;
  for (const Text& t : d.texts)
    if (t.justification == justification) labels.push_back(&t);
  return labels;
}

std::vector<std::string> texts_of(const std::vector<const Text*>& labels) {
  std::vector<std::string> texts;
  for (const Text* t : labels) texts.push_back(t->text);
  return texts;
}

// Tick positions as page coordinates, split by length into major and minor ones.
void split_ticks(const std::vector<Tick>& ticks, std::vector<int>& major, std::vector<int>& minor) {
  for (const Tick& t : ticks) (t.length > 180 ? major : minor).push_back(t.position);
}

// Page positions (within one page unit, the cut toward zero) of data values on an axis of plot
// length 100 or 80 from 0.
void expect_positions(const std::vector<int>& got, const std::vector<double>& values, double lo,
                      double hi, double axis_length, bool logarithmic) {
  ASSERT_EQ(got.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double f =
        logarithmic ? (std::log10(values[i]) - std::log10(lo)) / (std::log10(hi) - std::log10(lo))
                    : (values[i] - lo) / (hi - lo);
    EXPECT_NEAR(got[i], page(f * axis_length), 1.01) << "tick " << i << " at " << values[i];
  }
}

class AxesTest : public testsupport::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    previous_page_ = subs::plot_page;
    subs::plot_page = {.output_unit = unit,
                       .page_scale = 1.0f,
                       .page_xmin = 0.0f,
                       .page_xmax = 20000.0f,
                       .page_ymin = 0.0f,
                       .page_ymax = 20000.0f,
                       .user_xmin = -50.0f,
                       .user_xmax = 150.0f,
                       .user_ymin = -50.0f,
                       .user_ymax = 150.0f};
  }
  void TearDown() override {
    subs::plot_page = previous_page_;
    ScratchTest::TearDown();
  }

  // The records that draw writes. The remembered pen width and font are first set to values SCAL
  // never uses, on a scratch file, so that every width and font SCAL needs shows in the records.
  Drawing capture(const std::function<void()>& draw) {
    const std::string scratch = (folder_ / "scratch.ps").string();
    textio::open_write(unit, scratch);
    int solid = 0;
    subs::PSLINE(0, nullptr, nullptr, -1.0f, solid);
    char text[] = "x";
    subs::PSTEXT(0.0f, 0.0f, 1, text, 1.0f, 2, 0.0f, 0);
    textio::close(unit);

    // A file that nothing is written to would keep what the last capture left in it.
    const std::string file = (folder_ / "axes.ps").string();
    fs::remove(file);
    textio::open_write(unit, file);
    draw();
    textio::close(unit);
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return read_drawing(s.str());
  }

  // SCAL on the axis rectangle 0..100 by 0..80 (W + H = 180).
  Drawing scal(float xmin, float xmax, float ymin, float ymax, int log_scale, int diagonal = 0) {
    return capture([&] {
      subs::SCAL(xmin, xmax, ymin, ymax, 0.0f, 100.0f, 0.0f, 80.0f, log_scale, diagonal);
    });
  }

  subs::PlotPage previous_page_;
};

TEST_F(AxesTest, ArithmeticTicksFollowTheRangeAndLabelsShowTheirValues) {
  struct Case {
    float xmin, xmax;
    std::vector<double> majors;
    std::vector<std::string> labels;
    std::vector<double> minors;
  };
  const Case cases[] = {
      // k = 1, ratio 1: interval 2, four subdivisions; a tick exactly at the end is drawn.
      {0.0f,
       10.0f,
       {0, 2, 4, 6, 8, 10},
       {"0.0", "2.0", "4.0", "6.0", "8.0", "10.0"},
       {0.5, 1, 1.5, 2.5, 3, 3.5, 4.5, 5, 5.5, 6.5, 7, 7.5, 8.5, 9, 9.5}},
      // ratio 3.5: interval 10, five subdivisions, the axis ends on minor ticks.
      {0.0f,
       35.0f,
       {0, 10, 20, 30},
       {"0.0", "10.0", "20.0", "30.0"},
       {2, 4, 6, 8, 12, 14, 16, 18, 22, 24, 26, 28, 32, 34}},
      // k = -4: six decimals; the float sums still reach the end.
      {0.0002f,
       0.0008f,
       {0.0002, 0.0003, 0.0004, 0.0005, 0.0006, 0.0007, 0.0008},
       {"0.000200", "0.000300", "0.000400", "0.000500", "0.000600", "0.000700", "0.000800"},
       {0.00022, 0.00024, 0.00026, 0.00028, 0.00032, 0.00034, 0.00036, 0.00038,
        0.00042, 0.00044, 0.00046, 0.00048, 0.00052, 0.00054, 0.00056, 0.00058,
        0.00062, 0.00064, 0.00066, 0.00068, 0.00072, 0.00074, 0.00076, 0.00078}},
      // The first tick is the lower limit itself, not a round number.
      {-5.0f,
       5.0f,
       {-5, -3, -1, 1, 3, 5},
       {"-5.0", "-3.0", "-1.0", "1.0", "3.0", "5.0"},
       {-4.5, -4, -3.5, -2.5, -2, -1.5, -0.5, 0, 0.5, 1.5, 2, 2.5, 3.5, 4, 4.5}},
      // ratio 2.5: interval 5, five subdivisions.
      {0.0f,
       25.0f,
       {0, 5, 10, 15, 20, 25},
       {"0.0", "5.0", "10.0", "15.0", "20.0", "25.0"},
       {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24}},
      // ratio 1.5: interval 0.4 * 10^k with four subdivisions; k = 0 gives two decimals. Fifteen
      // float sums of 0.1 overshoot 1.5, so the axis ends at 1.4.
      {0.0f,
       1.5f,
       {0, 0.4, 0.8, 1.2},
       {"0.00", "0.40", "0.80", "1.20"},
       {0.1, 0.2, 0.3, 0.5, 0.6, 0.7, 0.9, 1.0, 1.1, 1.3, 1.4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.xmin << ".." << c.xmax);
    const Drawing d = scal(c.xmin, c.xmax, 0.0f, 10.0f, 0);
    std::vector<int> major, minor;
    split_ticks(ticks_of(d, false), major, minor);
    expect_positions(major, c.majors, c.xmin, c.xmax, 100.0, false);
    const auto labels = labels_of(d, 'c');
    EXPECT_EQ(texts_of(labels), c.labels);
    for (std::size_t i = 0; i < labels.size() && i < major.size(); ++i)
      EXPECT_EQ(labels[i]->at.x, major[i]);
    expect_positions(minor, c.minors, c.xmin, c.xmax, 100.0, false);
    EXPECT_TRUE(d.other.empty()) << (d.other.empty() ? "" : d.other.front());
  }
}

TEST_F(AxesTest, TheRatioToThePowerOfTenPicksTheInterval) {
  // Ratios on the limits belong to the smaller interval; 0.9 itself moves to the next power.
  struct Case {
    float xmax;
    double interval;
    int subdivisions;
    const char* second_label;
  };
  const Case cases[] = {
      {32.0f, 10.0, 5, "10.0"},      {30.0f, 5.0, 5, "5.0"}, {20.0f, 4.0, 4, "4.0"},
      {12.0f, 2.0, 4, "2.0"},        {9.5f, 2.0, 4, "2.0"},  {9.0f, 1.0, 5, "1.00"},
      {1.0e6f, 1.0e5, 5, "100000."},  // k = 5 and ratio 10: no decimals, the point is kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "0.." << c.xmax);
    const Drawing d = scal(0.0f, c.xmax, 0.0f, 10.0f, 0);
    const auto ticks = ticks_of(d, false);
    ASSERT_GT(ticks.size(), static_cast<std::size_t>(c.subdivisions));
    EXPECT_LT(ticks[1].length, 180);
    EXPECT_GT(ticks[c.subdivisions].length, 180);
    EXPECT_NEAR(ticks[c.subdivisions].position, page(100.0 * c.interval / c.xmax), 1.01);
    const auto labels = texts_of(labels_of(d, 'c'));
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[1], c.second_label);
  }
}

TEST_F(AxesTest, SizesAndPlacesFollowTheAxisRectangle) {
  // Rectangle 100 by 80: major tick 2.34, minor 1.26, label size 10, pen widths 1.1 and 0.6.
  const Drawing d = scal(0.0f, 10.0f, 0.0f, 10.0f, 0);
  ASSERT_FALSE(d.strokes.empty());
  const Stroke& edges = d.strokes.front();
  ASSERT_EQ(edges.points.size(), 3u);
  const Point corners[] = {{0, 80}, {0, 0}, {100, 0}};  // no top or right edge
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(edges.points[i].x, page(corners[i].x));
    EXPECT_EQ(edges.points[i].y, page(corners[i].y));
  }
  EXPECT_DOUBLE_EQ(edges.width, 1.1);
  for (std::size_t i = 1; i < d.strokes.size(); ++i) EXPECT_DOUBLE_EQ(d.strokes[i].width, 0.6);

  for (bool y_axis : {false, true}) {
    SCOPED_TRACE(y_axis ? "y axis" : "x axis");
    for (const Tick& t : ticks_of(d, y_axis)) {
      const bool major = t.length > 180;
      EXPECT_NEAR(t.length, major ? 234 : 126, 1);
    }
  }
  ASSERT_EQ(d.texts.size(), 12u);
  for (const Text& t : d.texts) EXPECT_EQ(t.size, 10) << t.text;
  for (const Text* t : labels_of(d, 'c')) EXPECT_NEAR(t->at.y, page(-2.5 * 2.34), 1);
  const auto y_labels = labels_of(d, 'r');
  EXPECT_EQ(texts_of(y_labels),
            (std::vector<std::string>{"0.0", "2.0", "4.0", "6.0", "8.0", "10.0"}));
  for (std::size_t i = 0; i < y_labels.size(); ++i) {
    EXPECT_NEAR(y_labels[i]->at.x, page(-1.2 * 2.34), 1);
    EXPECT_NEAR(y_labels[i]->at.y, page(8.0 * static_cast<double>(i) * 2.0), 1);
  }
}

TEST_F(AxesTest, ADegenerateRangeDrawsNothing) {
  struct Case {
    float xmin, xmax, ymin, ymax;
  };
  const Case cases[] = {
      {5.0f, 5.00005f, 0.0f, 10.0f},  // not even the axis lines
      {0.0f, 10.0f, 0.0f, 0.0001f},   // a range of exactly 0.0001 is still too little
      {10.0f, 0.0f, 0.0f, 10.0f},     // reversed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.xmin << ".." << c.xmax << " by " << c.ymin << ".." << c.ymax);
    EXPECT_EQ(scal(c.xmin, c.xmax, c.ymin, c.ymax, 0, 1).raw, "");
  }
}

TEST_F(AxesTest, TheDiagonalNeedsMatchingRanges) {
  struct Case {
    float xmin, xmax, ymin, ymax;
    int diagonal;
    bool drawn;
  };
  const Case cases[] = {
      {0.0f, 10.0f, 0.0f, 10.00005f, 1, true}, {0.00005f, 10.0f, 0.0f, 10.0f, 1, true},
      {0.0f, 10.0f, 0.0f, 11.0f, 1, false},    {0.0f, 10.0f, 0.001f, 10.0f, 1, false},
      {0.0f, 10.0f, 0.0f, 10.0f, 0, false},    {0.0f, 10.0f, 0.0f, 10.0f, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "y " << c.ymin << ".." << c.ymax << " diagonal " << c.diagonal);
    const Drawing d = scal(c.xmin, c.xmax, c.ymin, c.ymax, 0, c.diagonal);
    ASSERT_GE(d.strokes.size(), 2u);
    const Stroke& second = d.strokes[1];
    const bool diagonal = second.points.size() == 2 && second.points[0].x == page(0) &&
                          second.points[0].y == page(0) && second.points[1].x == page(100) &&
                          second.points[1].y == page(80);
    EXPECT_EQ(diagonal, c.drawn);
    if (diagonal) {
      EXPECT_DOUBLE_EQ(second.width, 1.1);
    }
  }
}

TEST_F(AxesTest, LogarithmicDecadesTicksAndLabels) {
  // Three decades with minor ticks and a fourth that has its major tick only.
  const Drawing d = scal(1.0f, 1000.0f, 1.0f, 1000.0f, 3);
  std::vector<double> minors;
  for (double decade : {1.0, 10.0, 100.0})
    for (int i = 2; i <= 9; ++i) minors.push_back(i * decade);
  for (bool y_axis : {false, true}) {
    SCOPED_TRACE(y_axis ? "y axis" : "x axis");
    const double length = y_axis ? 80.0 : 100.0;
    std::vector<int> major, minor;
    split_ticks(ticks_of(d, y_axis), major, minor);
    expect_positions(major, {1, 10, 100, 1000}, 1, 1000, length, true);
    expect_positions(minor, minors, 1, 1000, length, true);
    const auto labels = labels_of(d, y_axis ? 'r' : 'c');
    EXPECT_EQ(texts_of(labels), (std::vector<std::string>{"1", "10", "100", "1000"}));
    for (std::size_t i = 0; i < labels.size() && i < major.size(); ++i) {
      EXPECT_EQ(y_axis ? labels[i]->at.y : labels[i]->at.x, major[i]);
      EXPECT_NEAR(y_axis ? labels[i]->at.x : labels[i]->at.y, page(-(y_axis ? 1.1 : 2.5) * 2.34),
                  1);
    }
  }
}

TEST_F(AxesTest, LogScaleSelectsTheLogarithmicAxes) {
  struct Case {
    int log_scale;
    bool log_x, log_y;
  };
  const Case cases[] = {{1, true, false},  {2, false, true},  {3, true, true},
                        {0, false, false}, {4, false, false}, {-1, false, false}};
  // Arithmetic labels of 1..1000 (k = 3, ratio 0.999: interval 200) start "1." and "201.".
  const std::vector<std::string> log_start = {"1", "10"}, arithmetic_start = {"1.", "201."};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "log_scale " << c.log_scale);
    const Drawing d = scal(1.0f, 1000.0f, 1.0f, 1000.0f, c.log_scale);
    auto x = texts_of(labels_of(d, 'c')), y = texts_of(labels_of(d, 'r'));
    ASSERT_GE(x.size(), 2u);
    ASSERT_GE(y.size(), 2u);
    x.resize(2), y.resize(2);
    EXPECT_EQ(x, c.log_x ? log_start : arithmetic_start);
    EXPECT_EQ(y, c.log_y ? log_start : arithmetic_start);
  }
}

TEST_F(AxesTest, EveryPowerOfTenHasItsLabel) {
  const Drawing d = scal(1.0e-9f, 1.0e9f, 0.0f, 10.0f, 1);
  EXPECT_EQ(texts_of(labels_of(d, 'c')),
            (std::vector<std::string>{"1.0e-9", "1.0e-8", "1.0e-7", "1.0e-6", "0.00001", "0.0001",
                                      "0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000",
                                      "100000", "1.0e+6", "1.0e+7", "1.0e+8", "1.0e+9"}));
}

TEST_F(AxesTest, ADecadeStartOffThePowersShowsTheHeldLabel) {
  // Each call ends with the y label "    10.0" of an arithmetic y axis 0..10. PSTEXT shifts its
  // blanks out in place, repeating the last character, so the text held after it is "10.00000".
  struct Case {
    float xmin, xmax;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {2.0f, 2000.0f, {"10.00000", "10.00000", "10.00000", "10.00000"}},
      // Within 0.001 of a power (log10 1.002 = 0.00087) counts as the power; beyond it not.
      {1.002f, 2000.0f, {"1", "10", "100", "1000"}},
      {1.003f, 2000.0f, {"10.00000", "10.00000", "10.00000", "10.00000"}},
      // 10^-10 is beyond the powers that have a label; the later decades have theirs.
      {1.0e-10f,
       1.0e-3f,
       {"10.00000", "1.0e-9", "1.0e-8", "1.0e-7", "1.0e-6", "0.00001", "0.0001", "0.001"}},
      // Decades count from the lower limit; the upper one need not be a power.
      {10.0f, 2000.0f, {"10", "100", "1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.xmin << ".." << c.xmax);
    scal(0.0f, 10.0f, 0.0f, 10.0f, 0);
    const Drawing d = scal(c.xmin, c.xmax, 0.0f, 10.0f, 1);
    EXPECT_EQ(texts_of(labels_of(d, 'c')), c.labels);
  }
}

// A decade count taken from an infinite or NaN span is undefined behaviour that the sanitizer
// build reports; here it must simply leave the axis without ticks and never write asterisks.
TEST_F(AxesTest, LimitsWithoutTicksKeepTheAxisLineOnly) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float xmin, xmax;
    int log_scale;
  };
  const Case cases[] = {
      {"log of zero", 0.0f, 1000.0f, 1},
      {"log of a negative lower limit", -10.0f, 1000.0f, 1},
      {"log of two negative limits", -1000.0f, -10.0f, 1},
      {"log of NaN", nan, 1000.0f, 1},
      {"log of infinity", 1.0f, inf, 1},
      {"logs that are the same float", 1.0e6f, 1000000.125f, 1},
      {"arithmetic from minus infinity", -inf, 0.0f, 0},
      {"arithmetic to infinity", 0.0f, inf, 0},
      {"arithmetic from NaN", nan, 1.0f, 0},
      {"arithmetic range beyond the largest real", -3.0e38f, 3.0e38f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Drawing d = scal(c.xmin, c.xmax, 0.0f, 10.0f, c.log_scale);
    EXPECT_EQ(d.raw.find('*'), std::string::npos) << d.raw;
    ASSERT_FALSE(d.strokes.empty());
    EXPECT_EQ(d.strokes.front().points.size(), 3u);
    EXPECT_TRUE(ticks_of(d, false).empty());
    EXPECT_TRUE(labels_of(d, 'c').empty());
    // The other axis is drawn in full.
    EXPECT_EQ(ticks_of(d, true).size(), 21u);
    EXPECT_EQ(labels_of(d, 'r').size(), 6u);
  }
}

TEST_F(AxesTest, OneHundredMajorTicksEndTheAxis) {
  // Interval 10^5 over a range of 2 * 10^7: the axis stops after 9.9 * 10^6 and its minor ticks.
  const Drawing d = scal(0.0f, 2.0e7f, 0.0f, 10.0f, 0);
  std::vector<int> major, minor;
  split_ticks(ticks_of(d, false), major, minor);
  EXPECT_EQ(major.size(), 100u);
  EXPECT_EQ(minor.size(), 400u);
  ASSERT_FALSE(minor.empty());
  EXPECT_NEAR(minor.back(), page(100.0 * 9.98e6 / 2.0e7), 1);
  const auto labels = texts_of(labels_of(d, 'c'));
  ASSERT_EQ(labels.size(), 100u);
  EXPECT_EQ(labels.back(), "9900000.");
}

TEST(Resc, MapsLinearlyWithoutClamping) {
  struct Case {
    float from_min, from_max, to_min, to_max, value, expected;
  };
  const Case cases[] = {
      {0.0f, 10.0f, 0.0f, 100.0f, 2.5f, 25.0f},
      {0.0f, 10.0f, 0.0f, 100.0f, -5.0f, -50.0f},  // below the range
      {0.0f, 10.0f, 0.0f, 100.0f, 20.0f, 200.0f},  // above it
      {10.0f, 0.0f, 0.0f, 100.0f, 2.0f, 80.0f},    // reversed source
      {-1.0f, 1.0f, 50.0f, -50.0f, 0.5f, -25.0f},  // reversed target
      {0.0f, 3.0f, 0.0f, 1.0f, 3.0f, 1.0f},        // slope 1/3 rounded first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value);
    EXPECT_FLOAT_EQ(subs::RESC(c.from_min, c.from_max, c.to_min, c.to_max, c.value), c.expected);
  }
}

TEST(Numtext, DecimalsFollowTheSizeOfTheNumber) {
  struct Case {
    float number;
    const char* text;  // 12 characters
  };
  const Case cases[] = {
      {-999.0f, "    -999.000"},    {999.5f, "      999.50"},    {0.9f, "      0.9000"},
      {1234567.0f, "    1234567."}, {5000.0f, "     5000.00"},   {12.5f, "      12.500"},
      {0.5f, "      0.5000"},       {0.000001f, " 0.000001000"}, {0.0f, "         0.0"},
      {-0.0f, "         0.0"},      {999999.0f, "   999999.00"}, {1000000.0f, "    1000000."},
      {999.0f, "     999.000"},     {0.09f, "     0.09000"},     {0.009f, "    0.009000"},
      {0.0009f, "   0.0009000"},    {0.00009f, "  0.00009000"},  {0.000009f, " 0.000009000"},
      {-12.5f, "     -12.500"},     {1.0e-10f, " 0.000000000"},  {1.0e20f, "************"},
      {-0.5f, "     -0.5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.number);
    char text[14];
    std::memset(text, 'x', sizeof text);
    subs::NUMTEXT(c.number, text + 1);
    EXPECT_EQ(std::string(text + 1, 12), c.text);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(text[13], 'x');
  }
}

}  // namespace
