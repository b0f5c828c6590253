// subs/cova: anisotropy rotation and distance, the nested covariance model, kriging system
// solvers and the super block neighbour search.
//
// Conventions of the library: scalars by reference, arrays as a pointer to element 1,
// multi-dimensional arrays flat with the first index fastest. No routine here allocates, writes
// anything or keeps anything between calls.
// A routine's comment lists its arguments in order, each with its use (in, out, in/out, work), its
// type with the length the caller provides (float[n]) and its meaning on entry and exit.
#pragma once

namespace subs {

// SETROT: writes matrix matrix_index of a rotation matrix set. Row 1 is the unit vector of the
// major axis, rows 2 and 3 the unit vectors of the other two axes divided by anis1 and anis2, so
// that SQDIST measures in units of the major range.
//   ang1, ang2, ang3   in      float  azimuth (degrees clockwise from +y), dip (positive: the major
//                              axis toward +z), rotation about the major axis; degrees, any size
//   anis1, anis2       in      float  ratios of the second and third ranges to the major range; a
//                              ratio below 1e-20 (zero, negative or not a number included) is taken
//                              as 1e-20, so its row is 1e20 times the unit vector
//   matrix_index       in      int  1..max_matrices (not checked)
//   max_matrices       in      int  declared first extent of the set
//   rotation_matrices  in/out  double[9*max_matrices]  (max_matrices,3,3), matrix number fastest;
//                              only the nine entries of matrix_index are written
void SETROT(const float& ang1, const float& ang2, const float& ang3, const float& anis1,
            const float& anis2, const int& matrix_index, const int& max_matrices,
            double* rotation_matrices);

// SQDIST: squared anisotropic distance between two points under one matrix of the set (no root).
//   x1, y1, z1         in      float  first point
//   x2, y2, z2         in      float  second point
//   matrix_index       in      int  the matrix to apply, written by SETROT before (not checked)
//   max_matrices       in      int  declared first extent of the set
//   rotation_matrices  in      double[9*max_matrices]  the set, as written by SETROT
// Returns: ((0 + u1^2) + u2^2) + u3^2 with u = R (p1 - p2), all in 64-bit reals.
double SQDIST(const float& x1, const float& y1, const float& z1, const float& x2, const float& y2,
              const float& z2, const int& matrix_index, const int& max_matrices,
              const double* rotation_matrices);

// COVA3: covariance between two points under the nested model of variable variable_index (a nugget
// effect plus nst structures, each under its own rotation matrix), and the covariance at zero
// separation.
//   x1, y1, z1         in      float  first point
//   x2, y2, z2         in      float  second point
//   variable_index     in      int  v, which variable's model, from 1
//   nst                in      int[variable_index]  per variable: number of structures; 0 or less
//                              leaves the nugget effect alone
//   max_structures     in      int  structure slots per variable in it, cc and a_hmax: the
//                              structures of v sit at (v-1)*max_structures + 1 onward
//   c0                 in      float[variable_index]  per variable: nugget effect
//   it                 in      int[variable_index*max_structures]  per structure: type (1
//                              spherical, 2 exponential, 3 Gaussian, 4 power, 5 hole effect; any
//                              other counts its cc in max_covariance and adds nothing else)
//   cc                 in      float[variable_index*max_structures]  per structure: contribution
//   a_hmax             in      float[variable_index*max_structures]  per structure: range along the
//                              major axis (power: the exponent); neither is checked
//   first_matrix       in      int  matrix of the variable's first structure, whatever
//                              variable_index is; structure s uses min(first_matrix + s - 1,
//                              max_matrices)
//   max_matrices       in      int  declared first extent of the set
//   rotation_matrices  in      double[9*max_matrices]  the set written by SETROT
//   max_covariance     out     float  the covariance at zero separation: c0 plus each structure's
//                              share (cc; 999 for power)
//   covariance         out     float  the covariance between the two points; the nugget effect is
//                              included only when the squared distance under first_matrix is below
//                              1e-5, and then covariance = max_covariance
// Terms at distance h for range a, with r = h / a: spherical cc (1 - r (1.5 - 0.5 r^2)) for r < 1,
// else 0; exponential cc exp(-3h / a); Gaussian cc exp(-3 r^2); power 999 - cc h^a; hole effect cc
// cos(pi r). Each is formed in double and the running sum kept in float.
void COVA3(const float& x1, const float& y1, const float& z1, const float& x2, const float& y2,
           const float& z2, const int& variable_index, const int* nst, const int& max_structures,
           const float* c0, const int* it, const float* cc, const float* a_hmax,
           const int& first_matrix, const int& max_matrices, const double* rotation_matrices,
           float& max_covariance, float& covariance);

// KSOL: solves nb symmetric systems given as packed upper triangles, by elimination with the pivots
// on the diagonal (no pivot search), multiplying by each pivot's reciprocal.
//   block_count        in      int  nb, at least 1; block b is solved with copy b
//   equation_count     in      int  n
//   columns_per_block  in      int  m, right-hand-side columns per block, all sharing their block's
//                              copy
//   packed_matrices    in/out  double[nb*n*(n+1)/2]  nb copies of n(n+1)/2 values, upper triangle
//                              column by column ((1,1),(1,2),(2,2),(1,3),...); triangulated in
//                              place
//   right_sides        in/out  double[nb*m*n]  nb blocks of m*n values, column by column; reduced
//                              in place
//   solutions          out     double[nb*m*n]  same layout as right_sides; written only when
//                              singular_flag is 0
//   singular_flag      out     int  0 solved; -1 n < 2 (no array touched); k the step at which the
//                              pivot of some block fell below 1e-7f in magnitude (n: the last
//                              diagonal element); step k is then left undone in every block
// Every copy's own pivot is tested, not only copy 1's: no block is ever divided by a tiny pivot.
void KSOL(const int& block_count, const int& equation_count, const int& columns_per_block,
          double* packed_matrices, double* right_sides, double* solutions, int& singular_flag);

namespace detail {
// One more right-hand side of a system KSOL has triangulated (singular_flag 0), reduced and
// back-substituted exactly as KSOL would have done it as one of its columns: the same bits.
//   n            the equation count, at least 2
//   triangulated the copy KSOL left in packed_matrices
//   right_side   double[n], reduced in place
//   solution     double[n], the solution
void ksol_solve_triangulated(int n, const double* triangulated, double* right_side,
                             double* solution);
}  // namespace detail

// KTSOL: solves nb general systems given as full matrices, by elimination with partial pivoting
// (row interchanges; on equal magnitudes the upper row is kept).
//   equation_count     in      int  n
//   columns_per_block  in      int  m, right-hand-side columns per block, all sharing their block's
//                              copy
//   block_count        in      int  nb, at least 1; block b is solved with copy b
//   full_matrices      in/out  double[nb*n*n]  nb copies of n*n values, column by column;
//                              factorised in place (negated multipliers below the diagonal)
//   right_sides        in/out  double[nb*m*n]  nb blocks of m*n values, column by column; hold the
//                              solutions on success, partly reduced otherwise
//   solutions          out     double[nb*m*n]  a copy of the nb*m*n solution values; written only
//                              on success
//   singular_flag      out     int  0 solved; -1 n < 2 (no array touched); k the step at which the
//                              pivot of some block fell below 1e-11f in magnitude (n for the last
//                              diagonal element). The blocks are factorised in turn and the first
//                              failure returns at once
//   ignored_size       in      int  accepted and not read
void KTSOL(const int& equation_count, const int& columns_per_block, const int& block_count,
           double* full_matrices, double* right_sides, double* solutions, int& singular_flag,
           const int& ignored_size);

// GETINDX: cell of a coordinate along one axis of a regular grid. With c = first_centre and s =
// cell_size, cell i covers c + (i-1.5)s up to, not including, c + (i-0.5)s.
//   cell_count    in      int  cells on the axis
//   first_centre  in      float  centre of cell 1
//   cell_size     in      float  width of a cell
//   coordinate    in      float  the coordinate to place
//   cell_index    out     int  int((coordinate - first_centre)/cell_size + 1.5), the quotient in
//                         64-bit reals, truncated toward zero, clamped to 1..cell_count; a NaN
//                         quotient gives 1
//   inside        out     bool  false when the index had to be clamped
void GETINDX(const int& cell_count, const float& first_centre, const float& cell_size,
             const float& coordinate, int& cell_index, bool& inside);

// SETSUPR: defines the super block grid over the model grid, reorders the data by super block (with
// SORTEM) and returns the cumulative counts of data per super block.
//   grid_nodes_x, grid_origin_x, grid_spacing_x  in  int, float, float  the model grid along x:
//                              nodes (at least 1), first node centre, spacing
//   grid_nodes_y, grid_origin_y, grid_spacing_y  in  int, float, float  the same along y
//   grid_nodes_z, grid_origin_z, grid_spacing_z  in  int, float, float  the same along z
//   data_count         in      int  number of data
//   data_x, data_y, data_z, data_values  in/out  float[data_count]  reordered in place by super
//                              block number; the order within a block is whatever SORTEM leaves
//   sort_keys          out     float[data_count]  each reordered datum's super block number
//   extra_count        in      int  0..3; extra_1..extra_count are reordered too, the others not
//                              touched
//   extra_1, extra_2, extra_3  in/out  float[data_count]  secondary arrays
//   max_super_blocks_x, max_super_blocks_y, max_super_blocks_z  in  int  at most this many blocks
//                              per axis (at least 1)
//   cumulative_counts  out     int[nx*ny*nz]  data in blocks 1..b (x fastest, then y, then z); nx,
//                              ny, nz the super blocks per axis
//   super_blocks_x, super_origin_x, super_size_x  out  int, float, float  the grid along x:
//                              min(nodes, max) blocks, first block centre, block size
//   super_blocks_y, super_origin_y, super_size_y  out  int, float, float  the same along y
//   super_blocks_z, super_origin_z, super_size_z  out  int, float, float  the same along z
// The super block grid covers the model grid exactly; data outside it count in the edge blocks.
// Data are placed with the returned 32-bit grid, as SRCHSUPR places a location, so both agree on
// every block boundary.
void SETSUPR(const int& grid_nodes_x, const float& grid_origin_x, const float& grid_spacing_x,
             const int& grid_nodes_y, const float& grid_origin_y, const float& grid_spacing_y,
             const int& grid_nodes_z, const float& grid_origin_z, const float& grid_spacing_z,
             const int& data_count, float* data_x, float* data_y, float* data_z, float* data_values,
             float* sort_keys, const int& extra_count, float* extra_1, float* extra_2,
             float* extra_3, const int& max_super_blocks_x, const int& max_super_blocks_y,
             const int& max_super_blocks_z, int* cumulative_counts, int& super_blocks_x,
             float& super_origin_x, float& super_size_x, int& super_blocks_y, float& super_origin_y,
             float& super_size_y, int& super_blocks_z, float& super_origin_z, float& super_size_z);

// PICKSUP: the search template, every super block offset that may hold data within the search
// radius of some point of the central super block.
//   super_blocks_x, super_size_x  in  int, float  the super block grid along x, from SETSUPR
//   super_blocks_y, super_size_y  in  int, float  the same along y
//   super_blocks_z, super_size_z  in  int, float  the same along z
//   matrix_index           in      int  the search ellipsoid's matrix, from SETROT
//   max_matrices           in      int  declared first extent of the set
//   rotation_matrices      in      double[9*max_matrices]  the rotation matrix set
//   search_radius_squared  in      float  squared radius along the major axis
//   offset_count           out     int  number of offsets in the template
//   offsets_x, offsets_y, offsets_z  out  int[(2nx-1)(2ny-1)(2nz-1)]  the offsets (i, j, k), i then
//                                  j then k ascending; nx, ny, nz the super blocks per axis
// An offset is kept when the smallest squared distance between the two blocks, taken exactly over
// the whole box of difference vectors (edges and faces, not only corner pairs), is within the
// radius as a float; (0, 0, 0) is kept for any radius of 0 or more. A template holds for the block
// sizes, matrix and radius it was built with.
void PICKSUP(const int& super_blocks_x, const float& super_size_x, const int& super_blocks_y,
             const float& super_size_y, const int& super_blocks_z, const float& super_size_z,
             const int& matrix_index, const int& max_matrices, const double* rotation_matrices,
             const float& search_radius_squared, int& offset_count, int* offsets_x, int* offsets_y,
             int* offsets_z);

// SRCHSUPR: the data within the search radius of a location, nearest first, optionally at most
// per_octant per octant.
//   location_x, location_y, location_z  in  float  searched around; outside the grid the nearest
//                                   edge block is used
//   search_radius_squared   in      float  as for PICKSUP; a datum is found when its 32-bit squared
//                                   distance is <= it
//   matrix_index            in      int  the search ellipsoid's matrix, as for PICKSUP
//   max_matrices            in      int  declared first extent of the set
//   rotation_matrices       in      double[9*max_matrices]  the rotation matrix set
//   offset_count            in      int  template size, from PICKSUP
//   offsets_x, offsets_y, offsets_z  in  int[offset_count]  the template from PICKSUP
//   per_octant              in      int  at most this many per octant (8*per_octant in all); 0 or
//                                   less: no limit
//   data_count              in      int  not read
//   data_x, data_y, data_z  in      float[data_count]  coordinates as left by SETSUPR
//   distances               out     float[data_count]  squared distances of the found data,
//                                   ascending; room for every datum that can be found
//   cumulative_counts       in      int[nx*ny*nz]  as left by SETSUPR
//   super_blocks_x, super_origin_x, super_size_x  in  int, float, float  the super block grid along
//                                   x, as left by SETSUPR
//   super_blocks_y, super_origin_y, super_size_y  in  int, float, float  the same along y
//   super_blocks_z, super_origin_z, super_size_z  in  int, float, float  the same along z
//   found_count             out     int  entries found (after the octant limit)
//   found_indices           out     float[data_count]  1-based positions of the found data (as
//                                   reals), beside their distances; exact up to 2^24 (16,777,216),
//                                   beyond it rounded to the nearest real. The search itself
//                                   works with the exact positions, whatever the data count.
//                                   The octant limit rewrites the sorted list in place: past the
//                                   kept entries, up to the number found before the limit, the
//                                   rest of the sorted positions remain (also as reals)
//   octants_filled          out     int  octants holding a datum examined by the limit; written
//                                   only when per_octant > 0
// Equal distances come out in no defined order. Octant of a datum, from (dx, dy, dz) = datum -
// location: quadrant 1 when dx <= 0 < dy, 2 when dx > 0 and dy >= 0, 3 when dx < 0 and dy <= 0, 4
// otherwise (the location itself included); 4 more when dz < 0. The limit keeps the nearest
// per_octant of each octant and stops once 8*per_octant are kept.
void SRCHSUPR(const float& location_x, const float& location_y, const float& location_z,
              const float& search_radius_squared, const int& matrix_index, const int& max_matrices,
              const double* rotation_matrices, const int& offset_count, const int* offsets_x,
              const int* offsets_y, const int* offsets_z, const int& per_octant,
              const int& data_count, const float* data_x, const float* data_y, const float* data_z,
              float* distances, const int* cumulative_counts, const int& super_blocks_x,
              const float& super_origin_x, const float& super_size_x, const int& super_blocks_y,
              const float& super_origin_y, const float& super_size_y, const int& super_blocks_z,
              const float& super_origin_z, const float& super_size_z, int& found_count,
              float* found_indices, int& octants_filled);

}  // namespace subs
