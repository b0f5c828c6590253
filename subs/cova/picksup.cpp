#include <cmath>
#include <initializer_list>

#include "subs/cova/cova.h"

namespace subs {

namespace {

// The search ellipsoid's matrix, copied out of the set once per template.
struct Matrix {
  double r[3][3];  // r[row][column]
};

// Squared anisotropic length of v under m, in SQDIST's operation order. SQDIST forms the
// difference (0 - v), and negation is exact, so for a 32-bit corner vector this is bit for bit
// SQDIST's value.
double length_squared(const Matrix& m, const double v[3]) {
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double u = (m.r[i][0] * v[0] + m.r[i][1] * v[1]) + m.r[i][2] * v[2];
    sum = sum + u * u;
  }
  return sum;
}

double dot(const double a[3], const double b[3]) {
  return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

void cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool within(const double value, const double low, const double high) {
  return value >= low && value <= high;  // false for NaN
}

// Smallest squared length over the box low..high of difference vectors, by the points where a
// convex quadratic can reach its minimum over a box: the origin when the box holds it, the
// minimum over each face's plane when it falls inside the face, and the minimum along each
// edge clamped to the edge (which covers the corners). A face whose plane minimum cannot be
// formed (singular or overflowing solve) is skipped: on a singular face the minimum is reached on
// its edges too, and the edges and corners stay candidates in every case. Every candidate is a
// point of the box, so the result never falls below the true minimum beyond rounding.
double box_minimum(const Matrix& m, const double column[3][3], const double low[3],
                   const double high[3]) {
  if (within(0.0, low[0], high[0]) && within(0.0, low[1], high[1]) &&
      within(0.0, low[2], high[2])) {
    return 0.0;
  }
  double best = HUGE_VAL;

  // Faces: coordinate a fixed at a bound, coordinates p and q free. With b = c * column a, the
  // plane minimum leaves a residual along n = column p x column q, and the free coordinates
  // follow from Cramer's rule written with cross products, which avoids the cancellation of
  // the Gram determinant.
  for (int a = 0; a < 3; ++a) {
    const int p = (a + 1) % 3;
    const int q = (a + 2) % 3;
    double n[3];
    cross(column[p], column[q], n);
    const double nn = dot(n, n);
    if (!(nn > 0.0) || !std::isfinite(nn)) continue;
    for (const double c : {low[a], high[a]}) {
      const double b[3] = {c * column[a][0], c * column[a][1], c * column[a][2]};
      double bq[3];
      double pb[3];
      cross(b, column[q], bq);
      cross(column[p], b, pb);
      double v[3];
      v[a] = c;
      v[p] = -dot(n, bq) / nn;
      v[q] = -dot(n, pb) / nn;
      if (!within(v[p], low[p], high[p]) || !within(v[q], low[q], high[q])) continue;
      const double value = length_squared(m, v);
      if (value < best) best = value;
    }
  }

  // Edges: coordinate a free, the other two at bounds.
  for (int a = 0; a < 3; ++a) {
    const int p = (a + 1) % 3;
    const int q = (a + 2) % 3;
    const double aa = dot(column[a], column[a]);
    if (!(aa > 0.0) || !std::isfinite(aa)) continue;
    for (const double cp : {low[p], high[p]}) {
      for (const double cq : {low[q], high[q]}) {
        const double w[3] = {cp * column[p][0] + cq * column[q][0],
                             cp * column[p][1] + cq * column[q][1],
                             cp * column[p][2] + cq * column[q][2]};
        double t = -dot(column[a], w) / aa;
        if (!(t >= low[a])) t = low[a];  // NaN included
        if (t > high[a]) t = high[a];
        double v[3];
        v[a] = t;
        v[p] = cp;
        v[q] = cq;
        const double value = length_squared(m, v);
        if (value < best) best = value;
      }
    }
  }
  return best;
}

}  // namespace

void PICKSUP(const int& super_blocks_x, const float& super_size_x, const int& super_blocks_y,
             const float& super_size_y, const int& super_blocks_z, const float& super_size_z,
             const int& matrix_index, const int& max_matrices, const double* rotation_matrices,
             const float& search_radius_squared, int& offset_count, int* offsets_x, int* offsets_y,
             int* offsets_z) {
  Matrix m{};
  double column[3][3];  // column[j] = column j of the matrix
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      m.r[i][j] = rotation_matrices[(matrix_index - 1) + i * max_matrices + j * 3 * max_matrices];
      column[j][i] = m.r[i][j];
    }
  }
  const float zero = 0.0f;

  // 1.
  offset_count = 0;

  // 2. Offsets in order of i, then j, then k.
  for (int i = -(super_blocks_x - 1); i <= super_blocks_x - 1; ++i) {
    for (int j = -(super_blocks_y - 1); j <= super_blocks_y - 1; ++j) {
      for (int k = -(super_blocks_z - 1); k <= super_blocks_z - 1; ++k) {
        // 2.1
        double smallest = 1.0e21;

        // 2.2 Corner pairs: a corner of the central block at -1/2 or +1/2 of a block, one
        // of the offset block at i - 1/2 or i + 1/2, so their difference is (i + e) blocks.
        for (int cx = 0; cx < 2; ++cx) {
          for (int cy = 0; cy < 2; ++cy) {
            for (int cz = 0; cz < 2; ++cz) {
              for (int ox = 0; ox < 2; ++ox) {
                for (int oy = 0; oy < 2; ++oy) {
                  for (int oz = 0; oz < 2; ++oz) {
                    const float vx = static_cast<float>(i + ox - cx) * super_size_x;
                    const float vy = static_cast<float>(j + oy - cy) * super_size_y;
                    const float vz = static_cast<float>(k + oz - cz) * super_size_z;
                    const double d = SQDIST(zero, zero, zero, vx, vy, vz, matrix_index,
                                            max_matrices, rotation_matrices);
                    if (d < smallest) smallest = d;
                  }
                }
              }
            }
          }
        }

        // Under a rotated anisotropic ellipsoid the two blocks can come nearest along an
        // edge or a face, not at a corner pair; the exact minimum over the whole box the
        // corner vectors span keeps every block that may hold data within the radius. It
        // can only lower the corner value, and equals it when the minimum sits at a corner.
        const float bx1 = static_cast<float>(i - 1) * super_size_x;
        const float bx2 = static_cast<float>(i + 1) * super_size_x;
        const float by1 = static_cast<float>(j - 1) * super_size_y;
        const float by2 = static_cast<float>(j + 1) * super_size_y;
        const float bz1 = static_cast<float>(k - 1) * super_size_z;
        const float bz2 = static_cast<float>(k + 1) * super_size_z;
        const double low[3] = {bx1 < bx2 ? bx1 : bx2, by1 < by2 ? by1 : by2, bz1 < bz2 ? bz1 : bz2};
        const double high[3] = {bx1 < bx2 ? bx2 : bx1, by1 < by2 ? by2 : by1,
                                bz1 < bz2 ? bz2 : bz1};
        const double inner = box_minimum(m, column, low, high);
        if (inner < smallest) smallest = inner;

        // 2.3
        const float nearest = static_cast<float>(smallest);
        if (nearest <= search_radius_squared) {
          offsets_x[offset_count] = i;
          offsets_y[offset_count] = j;
          offsets_z[offset_count] = k;
          ++offset_count;
        }
      }
    }
  }
}

}  // namespace subs
