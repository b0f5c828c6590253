// subs/cova: anisotropy rotation and distance, the nested covariance model, kriging system
// solvers and the super block neighbour search.
//
// Conventions of the library: scalars by reference, arrays as a pointer to element 1,
// multi-dimensional arrays flat with the first index fastest. No routine here allocates.
#pragma once

namespace subs {

// SETROT: writes matrix matrix_index of a rotation matrix set. Row 1 is the unit vector of the
// major axis, rows 2 and 3 the unit vectors of the other two axes divided by anis1 and anis2, so
// that SQDIST measures in units of the major range.
//   ang1, ang2, ang3  in   azimuth (degrees clockwise from +y), dip, rotation about the major axis
//   anis1, anis2      in   ratios of the second and third ranges to the major range; a ratio below
//                          1e-20 (zero, negative or not a number included) is taken as 1e-20
//   matrix_index      in   1..max_matrices (not checked)
//   max_matrices      in   declared first extent of the set
//   rotation_matrices in/out (max_matrices,3,3); only the nine entries of matrix_index are written
void SETROT(const float& ang1, const float& ang2, const float& ang3, const float& anis1,
            const float& anis2, const int& matrix_index, const int& max_matrices,
            double* rotation_matrices);

// SQDIST: squared anisotropic distance between two points under matrix matrix_index.
//   x1..z1, x2..z2    in   the two points
//   matrix_index, max_matrices, rotation_matrices  in  as written by SETROT
// Returns ((0 + u1^2) + u2^2) + u3^2 with u = R (p1 - p2), all in 64-bit reals.
double SQDIST(const float& x1, const float& y1, const float& z1, const float& x2, const float& y2,
              const float& z2, const int& matrix_index, const int& max_matrices,
              const double* rotation_matrices);

// COVA3: covariance between two points under the nested model of variable variable_index.
//   x1..z1, x2..z2    in   the two points
//   variable_index    in   which variable's model
//   nst, c0           in   per variable: number of structures, nugget effect
//   max_structures    in   structure slots per variable in it, cc, a_hmax
//   it, cc, a_hmax    in   per structure: type (1 spherical, 2 exponential, 3 Gaussian, 4 power,
//                          5 hole effect, other: none), contribution, range (power: exponent)
//   first_matrix      in   matrix of the variable's first structure; structure s uses
//                          min(first_matrix + s - 1, max_matrices)
//   max_matrices, rotation_matrices  in  the set written by SETROT
//   max_covariance    out  the covariance at zero separation: c0 plus each share (999 for power)
//   covariance        out  the covariance between the two points; the nugget effect is included
//                          only when the squared distance under first_matrix is below 1e-5
void COVA3(const float& x1, const float& y1, const float& z1, const float& x2, const float& y2,
           const float& z2, const int& variable_index, const int* nst, const int& max_structures,
           const float* c0, const int* it, const float* cc, const float* a_hmax,
           const int& first_matrix, const int& max_matrices, const double* rotation_matrices,
           float& max_covariance, float& covariance);

// KSOL: solves nb symmetric systems given as packed upper triangles, by elimination with the
// pivots on the diagonal (no pivot search), multiplying by each pivot's reciprocal.
//   block_count       in   nb, at least 1; block b is solved with copy b
//   equation_count    in   n
//   columns_per_block in   m, right-hand-side columns per block, all sharing their block's copy
//   packed_matrices   in/out nb copies of n(n+1)/2 values, upper triangle column by column
//                          ((1,1),(1,2),(2,2),(1,3),...); triangulated in place
//   right_sides       in/out nb blocks of m*n values, column by column; reduced in place
//   solutions         out  same layout as right_sides; written only when singular_flag is 0
//   singular_flag     out  0 solved; -1 n < 2 (no array touched); k the step at which the pivot
//                          of some block fell below 1e-7f in magnitude (n: the last diagonal
//                          element); step k is then left undone in every block
// Every copy's own pivot is tested, not only copy 1's: no block is ever divided by a tiny pivot.
void KSOL(const int& block_count, const int& equation_count, const int& columns_per_block,
          double* packed_matrices, double* right_sides, double* solutions, int& singular_flag);

// KTSOL: solves nb general systems given as full matrices, by elimination with partial pivoting
// (row interchanges; on equal magnitudes the upper row is kept).
//   equation_count    in   n
//   columns_per_block in   m, right-hand-side columns per block, all sharing their block's copy
//   block_count       in   nb, at least 1; block b is solved with copy b
//   full_matrices     in/out nb copies of n*n values, column by column; factorised in place
//                          (negated multipliers below the diagonal)
//   right_sides       in/out nb blocks of m*n values; hold the solutions on success, partly
//                          reduced otherwise
//   solutions         out  a copy of the nb*m*n solution values; written only on success
//   singular_flag     out  0 solved; -1 n < 2; k the step at which the pivot of some block fell
//                          below 1e-11f in magnitude (n for the last diagonal element)
//   ignored_size      in   accepted and not read
void KTSOL(const int& equation_count, const int& columns_per_block, const int& block_count,
           double* full_matrices, double* right_sides, double* solutions, int& singular_flag,
           const int& ignored_size);

// GETINDX: cell of coordinate along one axis of a regular grid.
//   cell_count, first_centre, cell_size  in  the axis
//   coordinate        in
//   cell_index        out  int((coordinate - first_centre)/cell_size + 1.5), the quotient in 64-bit
//                          reals, truncated toward zero, clamped to 1..cell_count; a NaN quotient
//                          gives 1
//   inside            out  false when the index had to be clamped
void GETINDX(const int& cell_count, const float& first_centre, const float& cell_size,
             const float& coordinate, int& cell_index, bool& inside);

// SETSUPR: defines the super block grid over the model grid, reorders the data by super block and
// returns the cumulative counts of data per super block.
//   grid_nodes_*, grid_origin_*, grid_spacing_*  in  the model grid (first node centre, spacing)
//   data_count, data_x..z, data_values  in/out  reordered in place by super block number
//   sort_keys         out  data_count entries: each reordered datum's super block number
//   extra_count       in   0..3; extra_1..extra_count are reordered too, the others not touched
//   max_super_blocks_* in  at most this many blocks per axis (at least 1)
//   cumulative_counts out  nx*ny*nz entries: data in blocks 1..b (x fastest, then y, then z)
//   super_blocks_*, super_origin_*, super_size_*  out  the grid, min(nodes, max) blocks per axis
//                          covering the model grid; data outside it count in the edge blocks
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
//   super_blocks_*, super_size_*  in  the super block grid from SETSUPR
//   matrix_index, max_matrices, rotation_matrices  in  the search ellipsoid, from SETROT
//   search_radius_squared  in  squared radius along the major axis
//   offset_count, offsets_x..z  out  the offsets (i, j, k), i then j then k ascending; room for
//                          (2nx-1)(2ny-1)(2nz-1). An offset is kept when the smallest squared
//                          distance between the two blocks, taken exactly over the whole box of
//                          difference vectors (edges and faces, not only corner pairs), is within
//                          the radius
void PICKSUP(const int& super_blocks_x, const float& super_size_x, const int& super_blocks_y,
             const float& super_size_y, const int& super_blocks_z, const float& super_size_z,
             const int& matrix_index, const int& max_matrices, const double* rotation_matrices,
             const float& search_radius_squared, int& offset_count, int* offsets_x, int* offsets_y,
             int* offsets_z);

// SRCHSUPR: the data within the search radius of a location, nearest first, optionally at most
// per_octant per octant.
//   location_*        in   searched around; outside the grid the nearest edge block is used
//   search_radius_squared, matrix_index, max_matrices, rotation_matrices  in  as for PICKSUP; a
//                          datum is found when its 32-bit squared distance is <= the radius
//   offset_count, offsets_x..z  in  the template from PICKSUP
//   per_octant        in   at most this many per octant (8*per_octant in all); 0 or less: no limit
//   data_count        in   not read
//   data_x..z, cumulative_counts, super_*  in  as left by SETSUPR
//   distances, found_indices  out  squared distances and 1-based positions (as reals), ascending;
//                          room for every datum that can be found
//   found_count       out  entries found (after the octant limit)
//   octants_filled    out  octants holding a datum examined by the limit; written only when
//                          per_octant > 0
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
