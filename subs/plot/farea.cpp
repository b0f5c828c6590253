#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "subs/plot/plot.h"
#include "textio/textio.h"

namespace subs {
namespace {

// The grid has columns and rows 1 to index_limit; numbers outside are never listed. The limit
// keeps every conversion from a real defined and every count of cells within 64 bits.
constexpr int index_limit = 1 << 30;

// The grid's numbering rule, in float as the caller gives the grid: trunc(cells - 0.00001) + 1,
// where cells is the distance from the corner in cell sizes. A value on a line counts for the
// lower number. Numbers beyond the grid come out as -index_limit or index_limit + 1.
int grid_number(float cells) {
  const float q = cells - 0.00001f;
  if (!(q > -static_cast<float>(index_limit))) return -index_limit;
  if (q >= static_cast<float>(index_limit)) return index_limit + 1;
  return static_cast<int>(q) + 1;
}

bool finite_positive(float size) { return size > 0.0f && std::isfinite(size); }

// While the edges are walked, the running sum of cell k is a double whose 8 bytes sit in the
// cell's two integer slots; the cell's column and row go there only once its sum is complete.
// So the sums keep double precision without any storage beyond the caller's arrays.
static_assert(sizeof(double) == 2 * sizeof(int));
class CellSums {
 public:
  CellSums(int* low, int* high) : low_(low), high_(high) {}
  double get(int k) const {
    int halves[2] = {low_[k], high_[k]};
    double sum;
    std::memcpy(&sum, halves, sizeof sum);
    return sum;
  }
  void set(int k, double sum) const {
    int halves[2];
    std::memcpy(halves, &sum, sizeof sum);
    low_[k] = halves[0];
    high_[k] = halves[1];
  }
  void add(int k, double share) const { set(k, get(k) + share); }

 private:
  int* low_;
  int* high_;
};

}  // namespace

void FAREA(const float& grid_ytop, const float& cell_ysize, const float& grid_xleft,
           const float& cell_xsize, const int& point_count, const float* x, const float* y,
           const int& max_cells, int& cell_count, int* cell_column, int* cell_row,
           float* cell_fraction) {
  cell_count = 0;
  const int n = point_count;
  if (n < 1 || !std::isfinite(grid_ytop) || !std::isfinite(grid_xleft) ||
      !finite_positive(cell_xsize) || !finite_positive(cell_ysize))
    return;

  // 1. Bounding box over every vertex: in a closed polygon the last one repeats the first, so
  //    this is the box of vertices 1..n-1; in an open one the last vertex is a corner of its own.
  float xmin = x[0], xmax = x[0], ymin = y[0], ymax = y[0];
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return;
    xmin = std::min(xmin, x[i]);
    xmax = std::max(xmax, x[i]);
    ymin = std::min(ymin, y[i]);
    ymax = std::max(ymax, y[i]);
  }

  // 2. Cells left of or above the corner, or beyond the last number, are not the grid's.
  const int first_column = std::max(1, grid_number((xmin - grid_xleft) / cell_xsize));
  const int last_column = std::min(index_limit, grid_number((xmax - grid_xleft) / cell_xsize));
  const int first_row = std::max(1, grid_number((grid_ytop - ymax) / cell_ysize));
  const int last_row = std::min(index_limit, grid_number((grid_ytop - ymin) / cell_ysize));

  // 3. A count beyond the integer range is reported as the largest integer.
  const int columns = std::max(0, last_column - first_column + 1);
  const int rows = std::max(0, last_row - first_row + 1);
  const std::int64_t count = static_cast<std::int64_t>(columns) * rows;
  cell_count = static_cast<int>(std::min<std::int64_t>(count, INT_MAX));

  // 4.
  if (count > max_cells) {
    textio::write_free(textio::console_output, {"ERROR: require larger arrays for FAREA"});
    textio::write_free(textio::console_output, {"require: ", cell_count, "available: ", max_cells});
    textio::stop();
  }
  if (cell_count == 0) return;

  // 5. The cells themselves are numbered in step 7; until then their slots hold the sums.
  const CellSums sums(cell_column, cell_row);
  for (int k = 0; k < cell_count; ++k) sums.set(k, 0.0);

  // 6. The walk is in cell units, in double: u counts columns rightward from the corner and v
  //    rows downward, so column j spans u in [j-1, j] and row r spans v in [r-1, r]. Each edge is
  //    cut into its pieces per row and each piece into its parts per column by integer index,
  //    every crossing computed from the edge's own end points, so that no step can stall however
  //    far the grid lines lie from the corner, and a crossing at a grid corner is exact.
  const double x0 = grid_xleft, y0 = grid_ytop, xsize = cell_xsize, ysize = cell_ysize;
  for (int i = 1; i <= n; ++i) {
    // The edge from the last vertex back to the first has no length in a closed polygon and
    // closes an open one.
    int from = i, to = i < n ? i + 1 : 1;

    // 6.1
    double sign = 1.0;
    if (y[to - 1] < y[from - 1]) {
      sign = -1.0;
      std::swap(from, to);
    }
    const double us = (static_cast<double>(x[from - 1]) - x0) / xsize;
    const double vs = (y0 - static_cast<double>(y[from - 1])) / ysize;
    const double ue = (static_cast<double>(x[to - 1]) - x0) / xsize;
    const double ve = (y0 - static_cast<double>(y[to - 1])) / ysize;

    // 6.2 Only an edge without height adds nothing. A fixed threshold on the height would drop
    //    shares that matter once the cells are small.
    if (!(vs > ve)) continue;

    // 6.3 The walk, over the rows the edge spans; rows outside the list are left out, since a
    //    piece adds only to its own row. The edge ends with its last row.
    const double top = std::max(std::floor(ve) + 1.0, static_cast<double>(first_row));
    const double bottom = std::min(std::ceil(vs), static_cast<double>(last_row));
    if (top > bottom) continue;
    for (int r = static_cast<int>(top); r <= static_cast<int>(bottom); ++r) {
      // 6.3.1 to 6.3.3 The piece in row r, from where the edge enters the row to where it leaves.
      const double v_low = std::min(vs, static_cast<double>(r));
      const double v_high = std::max(ve, static_cast<double>(r - 1));
      const double u_low = v_low == vs ? us : us + (ue - us) * ((v_low - vs) / (ve - vs));
      const double u_high = v_high == ve ? ue : us + (ue - us) * ((v_high - vs) / (ve - vs));
      const double height = v_low - v_high;  // share of the row's height
      const double umin = std::min(u_low, u_high), umax = std::max(u_low, u_high);
      const double width = umax - umin;

      // 6.3.4 to 6.3.6 Each listed cell from the piece's first column on gets the part of it right
      //    of the piece: within the piece's columns the share right of the part crossing it, to
      //    the right of them the whole height. Whatever of the piece lies before the first listed
      //    column only adds its height to the cells right of it.
      const double start = std::max(std::floor(umin) + 1.0, static_cast<double>(first_column));
      if (start > last_column) continue;
      const int j0 = static_cast<int>(start);
      double left;  // height of the piece left of column j
      if (width > 0.0)
        left = height * ((std::clamp(j0 - 1.0, umin, umax) - umin) / width);
      else
        left = umin < j0 - 1.0 ? height : 0.0;
      const int row_start = (r - first_row) * columns - first_column;
      for (int j = j0; j <= last_column; ++j) {
        double share;
        if (width > 0.0) {
          const double lo = std::max(umin, j - 1.0), hi = std::min(umax, static_cast<double>(j));
          if (hi > lo) {
            const double part = height * ((hi - lo) / width);
            share = left + part * (j - 0.5 * (lo + hi));
            left += part;
          } else {
            share = left;
          }
        } else {
          share = height * std::clamp(j - umin, 0.0, 1.0);
        }
        sums.add(row_start + j, sign * share);
      }
    }
  }

  // 7. Each sum is rounded to float once, at the end.
  int k = 0;
  for (int r = first_row; r <= last_row; ++r) {
    for (int j = first_column; j <= last_column; ++j, ++k) {
      const float fraction = std::fabs(static_cast<float>(sums.get(k)));
      cell_fraction[k] = fraction > 1.0f ? 1.0f : fraction;
      cell_column[k] = j;
      cell_row[k] = r;
    }
  }
}

}  // namespace subs
