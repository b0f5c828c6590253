/*
 * Checks which grid cells subs::FAREA lists for a polygon and what share of each cell it reports.
 * The guarded farea() helper makes the call and turns the three output arrays into a vector of
 * Cell. Small cases are compared with literal shares; larger and random ones go through
 * expect_clipped_shares(), which works out each share independently by clipping in double. The
 * last test needs a child process, because with too little room FAREA is expected to print a
 * message and end the process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "subs/plot/plot.h"
#include "textio/textio.h"

namespace fs = std::filesystem;

namespace {

// Columns count from 1 rightward from xleft and rows from 1 downward from ytop. With {2, 1, 0, 1},
// cell (1, 1) spans x 0..1 and y 1..2, and row 2 spans y 0..1.
struct Grid {
  float ytop, ysize, xleft, xsize;
};

struct Cell {
  int column, row;
  float fraction;
  // Compares fraction exactly, without a tolerance, so comparing whole lists suits only shares
  // such as 0.25 or 0.5 that float holds exactly.
  bool operator==(const Cell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Cell& c) {
  return out << "(" << c.column << "," << c.row << ") " << c.fraction;
}

// x and y run in parallel, one entry per vertex. A closed polygon repeats its first vertex at the
// end; some cases leave it open.
struct Polygon {
  std::vector<float> x, y;
};

// Runs FAREA with room for max_cells between two guard zones and checks that nothing beyond the
// listed cells was touched.
std::vector<Cell> farea(const Grid& g, const Polygon& p, int max_cells, int point_count) {
  const int guard = 64, sentinel = -777;
  const float sentinel_fraction = -7.0f;
  std::vector<int> column(max_cells + 2 * guard, sentinel), row(column);
  std::vector<float> fraction(column.size(), sentinel_fraction);
  // Starts at an impossible value, so that a call which leaves count alone fails the first check
  // below.
  int count = -1;
  // The pointers start guard slots into the vectors, so a write up to 64 slots before or after the
  // room lands in memory the test owns and is seen below, instead of damaging the heap.
  subs::FAREA(g.ytop, g.ysize, g.xleft, g.xsize, point_count, p.x.data(), p.y.data(), max_cells,
              count, column.data() + guard, row.data() + guard, fraction.data() + guard);
  EXPECT_GE(count, 0);
  EXPECT_LE(count, max_cells);
  // A wrong count has already failed above; the clamp keeps it from leading the loops below past
  // the vectors.
  count = std::clamp(count, 0, max_cells);
  for (std::size_t i = 0; i < column.size(); ++i) {
    // Only the first count slots may have changed. Room that was offered but not used must still
    // hold the sentinels, just like the guard zones.
    if (i >= static_cast<std::size_t>(guard) && i < static_cast<std::size_t>(guard + count))
      continue;
    if (column[i] != sentinel || row[i] != sentinel || fraction[i] != sentinel_fraction) {
      ADD_FAILURE() << "slot " << static_cast<long>(i) - guard << " written, count " << count;
      break;
    }
  }
  std::vector<Cell> cells;
  for (int k = 0; k < count; ++k)
    cells.push_back({column[guard + k], row[guard + k], fraction[guard + k]});
  return cells;
}

std::vector<Cell> farea(const Grid& g, const Polygon& p) {
  return farea(g, p, 20000, static_cast<int>(p.x.size()));
}

// Reference: the polygon clipped against the cell (Sutherland-Hodgman in double), its signed
// shoelace area as a share of the cell.
double clipped_share(const Grid& g, const Polygon& p, int column, int row) {
  using Point = std::pair<double, double>;
  // Widened before any product is formed, so the cell borders carry double rounding only. For {2,
  // 1, 0, 1}, cell (2, 1) gets x0 = 1, x1 = 2, y0 = 1 and y1 = 2.
  const double xsize = g.xsize, ysize = g.ysize;
  const double x0 = g.xleft + (column - 1) * xsize, x1 = g.xleft + column * xsize;
  const double y1 = g.ytop - (row - 1) * ysize, y0 = g.ytop - row * ysize;
  std::vector<Point> poly;
  for (std::size_t i = 0; i < p.x.size(); ++i) poly.emplace_back(p.x[i], p.y[i]);
  // Each side keeps the points with inside(point) >= 0; inside is linear along an edge.
  auto clip = [&poly](auto inside) {
    std::vector<Point> out;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Point a = poly[i], b = poly[(i + 1) % poly.size()];
      const double fa = inside(a), fb = inside(b);
      if (fa >= 0) out.push_back(a);
      if ((fa >= 0) != (fb >= 0)) {
        // One of fa and fb is negative and the other is not, so the divisor cannot be zero. With
        // fa = 0.5 and fb = -1.5, t is 0.25: the crossing lies a quarter of the way from a to b.
        const double t = fa / (fa - fb);
        out.emplace_back(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
      }
    }
    // Each clip works on the result of the one before. Once nothing is left, the later calls and
    // the area sum loop over no points and the share is 0.
    poly = out;
  };
  clip([&](const Point& q) { return q.first - x0; });
  clip([&](const Point& q) { return x1 - q.first; });
  clip([&](const Point& q) { return q.second - y0; });
  clip([&](const Point& q) { return y1 - q.second; });
  double area = 0.0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Point a = poly[i], b = poly[(i + 1) % poly.size()];
    area += a.first * b.second - b.first * a.second;
  }
  // Positive for counter-clockwise vertices and negative for clockwise ones; the caller drops the
  // sign where it does not matter.
  return 0.5 * area / (xsize * ysize);
}

// Every listed cell against the reference, and the list row by row from the top, left to right,
// without gaps.
void expect_clipped_shares(const Grid& g, const Polygon& p, const std::vector<Cell>& cells) {
  // front() and back() below need at least one cell. A failed ASSERT leaves only this helper; the
  // calling test goes on.
  ASSERT_FALSE(cells.empty());
  const int first_column = cells.front().column, first_row = cells.front().row;
  // Taken from the first and last cell, the corners of the listed block. From (1, 1) to (2, 2)
  // there are two columns, so k = 3 must be column 1 + 3 % 2 = 2 and row 1 + 3 / 2 = 2.
  const int columns = cells.back().column - first_column + 1;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    const Cell& c = cells[k];
    ASSERT_EQ(c.column, first_column + static_cast<int>(k) % columns) << k;
    ASSERT_EQ(c.row, first_row + static_cast<int>(k) / columns) << k;
    const double expected = std::min(1.0, std::fabs(clipped_share(g, p, c.column, c.row)));
    EXPECT_NEAR(c.fraction, expected, 1e-5) << c;
  }
  // The list covers the polygon: the grid cells around it hold none of its area.
  const int last_column = cells.back().column, last_row = cells.back().row;
  for (int row = std::max(1, first_row - 1); row <= last_row + 1; ++row) {
    for (int column = std::max(1, first_column - 1); column <= last_column + 1; ++column) {
      if (row >= first_row && row <= last_row && column >= first_column && column <= last_column)
        continue;
      EXPECT_NEAR(clipped_share(g, p, column, row), 0.0, 1e-5) << column << "," << row;
    }
  }
}

// A star-shaped polygon around (cx, cy), closed by repeating its first vertex; with snap > 0 the
// vertices lie on a lattice of that spacing, so that many edges run through grid corners.
Polygon star(std::mt19937& rng, double cx, double cy, double radius, int vertices, double snap) {
  std::uniform_real_distribution<double> jitter(0.0, 0.5), share(0.3, 1.0);
  std::vector<double> angles(vertices);
  // Angles are a step apart with up to half a step of jitter, so they stay in rising order and
  // neighbours are less than 1.5 steps apart. Even with 3 vertices that is under 180 degrees,
  // which keeps the centre inside before any snapping.
  for (int i = 0; i < vertices; ++i) angles[i] = 2.0 * M_PI * (i + jitter(rng)) / vertices;
  if (rng() % 2) std::reverse(angles.begin(), angles.end());
  Polygon p;
  for (double a : angles) {
    const double r = radius * share(rng);
    double px = cx + r * std::cos(a), py = cy + r * std::sin(a);
    if (snap > 0) {
      px = std::round(px / snap) * snap;
      py = std::round(py / snap) * snap;
    }
    p.x.push_back(static_cast<float>(px));
    p.y.push_back(static_cast<float>(py));
  }
  p.x.push_back(p.x.front());
  p.y.push_back(p.y.front());
  return p;
}

TEST(Farea, SmallPolygonsGiveExactShares) {
  struct Case {
    const char* what;
    Grid grid;
    Polygon polygon;
    std::vector<Cell> expected;
  };
  const Grid unit{2.0f, 1.0f, 0.0f, 1.0f};
  const std::vector<Cell> quarters = {{1, 1, 0.25f}, {2, 1, 0.25f}, {1, 2, 0.25f}, {2, 2, 0.25f}};
  // Cells of the bounding box are listed even when the polygon leaves them empty: hence (2, 1)
  // with 0 for the triangle, and column 1 with 0 for the rectangle whose left edge is at x = 1.
  const Case cases[] = {
      {"square counter-clockwise",
       unit,
       {{0.5f, 1.5f, 1.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.5f, 1.5f, 0.5f}},
       quarters},
      {"square clockwise",
       unit,
       {{0.5f, 0.5f, 1.5f, 1.5f, 0.5f}, {0.5f, 1.5f, 1.5f, 0.5f, 0.5f}},
       quarters},
      {"triangle with edges on the left line and on a row line",
       unit,
       {{0.0f, 2.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 2.0f, 0.0f}},
       {{1, 1, 0.5f}, {2, 1, 0.0f}, {1, 2, 1.0f}, {2, 2, 0.5f}}},
      {"rectangle whose left edge lies between columns 1 and 2",
       unit,
       {{1.0f, 2.5f, 2.5f, 1.0f, 1.0f}, {0.2f, 0.2f, 0.7f, 0.7f, 0.2f}},
       {{1, 2, 0.0f}, {2, 2, 0.5f}, {3, 2, 0.25f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(farea(c.grid, c.polygon), c.expected);
  }
}

TEST(Farea, WalkEndsAndMatchesClippingAnywhereOnTheGrid) {
  // The edge walk stepped with offsets of 0.00001 in float: far from the corner they vanished and
  // a step stood still; beside a column line or a grid corner it saw a crossing and skipped rows.
  struct Case {
    const char* what;
    Grid grid;
    Polygon polygon;
  };
  const Case cases[] = {
      {"diamond with its vertices and edges on grid corners",
       {4.0f, 1.0f, 0.0f, 1.0f},
       {{2.0f, 4.0f, 2.0f, 0.0f, 2.0f}, {0.0f, 2.0f, 4.0f, 2.0f, 0.0f}}},
      {"steep edge leaving a grid corner",
       {4.0f, 1.0f, 0.0f, 1.0f},
       {{2.0f, 3.5f, 3.5f, 2.000004f, 2.0f}, {0.0f, 0.0f, 3.0f, 3.0f, 0.0f}}},
      {"steep edge just left of a column line",
       {4.0f, 1.0f, 0.0f, 1.0f},
       {{1.999997f, 3.5f, 3.5f, 1.999999f, 1.999997f}, {0.5f, 0.5f, 3.5f, 3.5f, 0.5f}}},
      {"hypotenuse through three grid corners",
       {4.0f, 1.0f, 0.0f, 1.0f},
       {{0.5f, 3.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 3.5f, 0.5f}}},
      {"edge ending exactly on a grid corner, then turning back",
       {3.0f, 1.0f, 0.0f, 1.0f},
       {{0.25f, 2.0f, 0.5f, 0.25f}, {0.4f, 2.0f, 2.75f, 0.4f}}},
      {"polygon 1000 rows below and 300 columns right of the corner",
       {0.0f, 1.0f, 0.0f, 1.0f},
       {{300.5f, 303.25f, 302.0f, 300.5f}, {-1000.5f, -1001.0f, -998.25f, -1000.5f}}},
      {"cells of 0.1 with vertices on grid lines",
       {1.0f, 0.1f, 0.0f, 0.1f},
       {{0.1f, 0.7f, 0.7f, 0.3f, 0.1f}, {0.1f, 0.2f, 0.6f, 0.9f, 0.1f}}},
      // Such a low edge used to be dropped with its share, up to 0.0001 of each cell here.
      {"edge lower than 0.00001 across cells of 0.1",
       {1.0f, 0.1f, 0.0f, 0.1f},
       {{0.05f, 0.95f, 0.95f, 0.05f}, {0.5f, 0.500008f, 0.8f, 0.5f}}},
      {"cells of 0.1 far from the corner",
       {50.0f, 0.1f, -20.0f, 0.1f},
       {{13.05f, 13.73f, 13.61f, 13.12f, 13.05f}, {-30.15f, -30.22f, -29.88f, -29.36f, -30.15f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_clipped_shares(c.grid, c.polygon, farea(c.grid, c.polygon));
  }

  struct Setting {
    const char* what;
    Grid grid;
    double cx, cy, radius, snap;
  };
  const Setting settings[] = {
      {"near the corner", {10.0f, 1.0f, 0.0f, 1.0f}, 5.0, 5.0, 4.5, 0.0},
      {"vertices on half cells", {10.0f, 1.0f, 0.0f, 1.0f}, 5.0, 5.0, 4.5, 0.5},
      {"cells of 0.1", {1.0f, 0.1f, 0.0f, 0.1f}, 0.5, 0.5, 0.45, 0.0},
      {"cells of 0.1, vertices on grid points", {1.0f, 0.1f, 0.0f, 0.1f}, 0.5, 0.5, 0.45, 0.1},
      {"1000 rows below the corner", {0.0f, 1.0f, 0.0f, 1.0f}, 500.0, -1003.0, 2.8, 0.0},
      {"1000 rows below, vertices on grid points",
       {0.0f, 1.0f, 0.0f, 1.0f},
       500.0,
       -1003.0,
       2.8,
       1.0},
  };
  // A fixed seed repeats the sequence from run to run. All settings draw from the one generator,
  // so inserting or reordering settings changes the polygons of those after it.
  std::mt19937 rng(20240611);
  for (const Setting& s : settings) {
    for (int trial = 0; trial < 25; ++trial) {
      const Polygon p = star(rng, s.cx, s.cy, s.radius, 3 + trial % 12, s.snap);
      SCOPED_TRACE(std::string(s.what) + ", trial " + std::to_string(trial));
      expect_clipped_shares(s.grid, p, farea(s.grid, p));
    }
  }
}

TEST(Farea, PolygonsBeyondTheCornerOrOpenStayInsideTheList) {
  // With vertices left of or above the grid's corner, or a last vertex that did not repeat the
  // first, the walk reached cells outside the list it had built and wrote past the arrays.
  struct Case {
    const char* what;
    Polygon polygon;
    int point_count;
    Polygon closed;  // the polygon whose shares the listed cells must show
    int first_column, first_row, last_column, last_row;  // of the list; 0 for no cells
  };
  const Grid grid{2.0f, 1.0f, 0.0f, 1.0f};
  const Polygon straddling = {{-1.5f, 1.5f, 1.5f, -1.5f, -1.5f}, {0.5f, 0.5f, 3.5f, 3.5f, 0.5f}};
  const Polygon square = {{0.5f, 1.5f, 1.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.5f, 1.5f, 0.5f}};
  const Polygon open_square = {{0.5f, 1.5f, 1.5f, 0.5f}, {0.5f, 0.5f, 1.5f, 1.5f}};
  // The last vertex (6.5, -3.5) lies in column 7 and row 6, since 2 - (-3.5) = 5.5 rows down falls
  // in the sixth. The block is then 42 cells, within the room of 100.
  const Polygon open_far = {{0.5f, 1.5f, 1.5f, 6.5f}, {0.5f, 0.5f, 1.5f, -3.5f}};
  const Polygon above = {{0.5f, 1.5f, 1.5f, 0.5f}, {3.5f, 3.5f, 4.5f, 3.5f}};
  const Polygon left = {{-2.5f, -1.5f, -1.5f, -2.5f}, {0.5f, 0.5f, 1.5f, 0.5f}};
  const Case cases[] = {
      {"straddling the corner", straddling, 5, straddling, 1, 1, 2, 2},
      {"open square: closed back to its first vertex", open_square, 4, square, 1, 1, 2, 2},
      {"open, last vertex far right and below",
       open_far,
       4,
       {{0.5f, 1.5f, 1.5f, 6.5f, 0.5f}, {0.5f, 0.5f, 1.5f, -3.5f, 0.5f}},
       1,
       1,
       7,
       6},
      {"wholly above the grid", above, 4, above, 0, 0, 0, 0},
      {"wholly left of the grid", left, 4, left, 0, 0, 0, 0},
      {"no vertex", square, 0, {}, 0, 0, 0, 0},
      {"negative vertex count", square, -3, {}, 0, 0, 0, 0},
      {"one vertex: its cell, empty", square, 1, {}, 1, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Cell> cells = farea(grid, c.polygon, 100, c.point_count);
    // Either side being empty ends the case here, so front() and back() are not called on an empty
    // list, and a case where only one side is empty fails.
    if (c.first_column == 0 || cells.empty()) {
      EXPECT_EQ(cells.empty(), c.first_column == 0);
      continue;
    }
    EXPECT_EQ(cells.front().column, c.first_column);
    EXPECT_EQ(cells.front().row, c.first_row);
    EXPECT_EQ(cells.back().column, c.last_column);
    EXPECT_EQ(cells.back().row, c.last_row);
    expect_clipped_shares(grid, c.closed, cells);
  }
}

TEST(Farea, TooManyCellsWritesTwoLinesAndStops) {
  const fs::path folder = fs::temp_directory_path() / ("plot_farea_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string console = (folder / "console.txt").string();
  const Grid grid{2.0f, 1.0f, 0.0f, 1.0f};
  const Polygon square = {{0.5f, 1.5f, 1.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1.5f, 1.5f, 0.5f}};
  // Room for three cells under a box of two by two.
  auto run_short = [&] {
    // Text still buffered from earlier would otherwise be written to the new descriptor 1 and end
    // up in the file.
    std::fflush(stdout);
    const int fd = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    int column[3], row[3], count = 0;
    float fraction[3];
    subs::FAREA(grid.ytop, grid.ysize, grid.xleft, grid.xsize, 5, square.x.data(), square.y.data(),
                3, count, column, row, fraction);
  };
  // EXPECT_EXIT runs the lambda in a child process and waits for it, so this process keeps its own
  // standard output. The pattern is matched against the child's stderr, which must stay empty; the
  // message is read from the file.
  EXPECT_EXIT(run_short(), ::testing::ExitedWithCode(0), "^$");
  std::ifstream in(console, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            " ERROR: require larger arrays for FAREA\n"
            " require:            4 available:            3\n");
  fs::remove_all(folder);
}

}  // namespace
