#include "subs/cova/cova.h"
#include "subs/dist/dist.h"

namespace subs {

namespace {

// One axis of the super block grid: as many blocks as nodes, up to the caller's maximum, sized
// so that together they cover exactly the model grid's extent.
void super_axis(const int& grid_nodes, const float& grid_origin, const float& grid_spacing,
                const int& max_super_blocks, int& super_blocks, float& super_origin,
                float& super_size) {
  super_blocks = grid_nodes < max_super_blocks ? grid_nodes : max_super_blocks;
  const double spacing = grid_spacing;
  const double size = static_cast<double>(grid_nodes) * spacing / static_cast<double>(super_blocks);
  const double origin = (static_cast<double>(grid_origin) - 0.5 * spacing) + 0.5 * size;
  super_size = static_cast<float>(size);
  super_origin = static_cast<float>(origin);
}

}  // namespace

void SETSUPR(const int& grid_nodes_x, const float& grid_origin_x, const float& grid_spacing_x,
             const int& grid_nodes_y, const float& grid_origin_y, const float& grid_spacing_y,
             const int& grid_nodes_z, const float& grid_origin_z, const float& grid_spacing_z,
             const int& data_count, float* data_x, float* data_y, float* data_z, float* data_values,
             float* sort_keys, const int& extra_count, float* extra_1, float* extra_2,
             float* extra_3, const int& max_super_blocks_x, const int& max_super_blocks_y,
             const int& max_super_blocks_z, int* cumulative_counts, int& super_blocks_x,
             float& super_origin_x, float& super_size_x, int& super_blocks_y, float& super_origin_y,
             float& super_size_y, int& super_blocks_z, float& super_origin_z, float& super_size_z) {
  // 1. The super block grid.
  super_axis(grid_nodes_x, grid_origin_x, grid_spacing_x, max_super_blocks_x, super_blocks_x,
             super_origin_x, super_size_x);
  super_axis(grid_nodes_y, grid_origin_y, grid_spacing_y, max_super_blocks_y, super_blocks_y,
             super_origin_y, super_size_y);
  super_axis(grid_nodes_z, grid_origin_z, grid_spacing_z, max_super_blocks_z, super_blocks_z,
             super_origin_z, super_size_z);

  // 2. Clear the counts.
  const int block_count = super_blocks_x * super_blocks_y * super_blocks_z;
  for (int b = 0; b < block_count; ++b) cumulative_counts[b] = 0;

  // 3. Assign each datum with the returned 32-bit grid, the very values SRCHSUPR will use to
  // place a location, so that both sides agree on every block boundary. Data outside the grid
  // go to the nearest edge block.
  for (int n = 0; n < data_count; ++n) {
    int ix = 0;
    int iy = 0;
    int iz = 0;
    bool inside = false;
    GETINDX(super_blocks_x, super_origin_x, super_size_x, data_x[n], ix, inside);
    GETINDX(super_blocks_y, super_origin_y, super_size_y, data_y[n], iy, inside);
    GETINDX(super_blocks_z, super_origin_z, super_size_z, data_z[n], iz, inside);
    const int b = ix + (iy - 1) * super_blocks_x + (iz - 1) * super_blocks_x * super_blocks_y;
    sort_keys[n] = static_cast<float>(b);
    ++cumulative_counts[b - 1];
  }

  // 4. Bring each block's data together; the secondary arrays ride after the four main ones.
  const int first = 1;
  const int companions = extra_count + 4;
  SORTEM(first, data_count, sort_keys, companions, data_x, data_y, data_z, data_values, extra_1,
         extra_2, extra_3);

  // 5. Counts to cumulative counts.
  for (int b = 1; b < block_count; ++b) cumulative_counts[b] += cumulative_counts[b - 1];
}

}  // namespace subs
