// subs/plot: PostScript plotting routines: lines, filled polygons and text through a shared page
// block, a colour scale, plot axes, text-block lines, the area of grid cells inside a polygon,
// and two text utilities.
//
// The drawing routines write PostScript records (one line each) to units of the text layer. They
// rely on procedures that the calling program defines in its own prologue before the first record:
//   x y m   start a path        x y l   line to the point     n   new path     c   close path
//   s       stroke              (text) ltext / ctext / rtext  show text left / centred / right
//   dx dy tr  shift used by text blocks
// No routine here writes a prologue, opens or closes a unit.
//
// Conventions of the library: scalars by reference, arrays as a pointer to element 1, text fields
// as blank-padded character buffers with explicit lengths. No routine here allocates.
#pragma once

#include <array>

namespace subs {

// ---------------------------------------------------------------------------------------------
// Drawing primitives

// The shared page block, filled by the calling program before it draws (process-wide; only the
// page_scale correction of PSLINE and PSFILL changes it). A user point (x, y) goes to the page
// point trunc(((x - user_xmin) * ((page_xmax - page_xmin) / (user_xmax - user_xmin)) +
// page_xmin) / page_scale), worked in float and cut toward zero, likewise for y; nothing is
// clipped. A page coordinate that is not finite (an empty user range, a page_scale of 0) or too
// large for its I5 field is written as asterisks.
struct PlotPage {
  int output_unit = 0;      // unit written by PSLINE, PSFILL and PSTEXT
  float page_scale = 0.0f;  // divisor of page coordinates, pen widths and text sizes
  float page_xmin = 0.0f, page_xmax = 0.0f;
  float page_ymin = 0.0f, page_ymax = 0.0f;
  float user_xmin = 0.0f, user_xmax = 0.0f;
  float user_ymin = 0.0f, user_ymax = 0.0f;
};
extern PlotPage plot_page;

// PSLINE: strokes the polyline through points 1..point_count.
//   point_count  in   0 or less still writes the width, dash, "n" and "s" records
//   x, y         in   user coordinates
//   line_width   in   pen width; a setlinewidth record (line_width / page_scale, F6.3) only when
//                     it differs from the last one PSLINE wrote (0.0 at start; PSFILL's width
//                     records do not count)
//   dash_index   in/out 1..10 selects a dash pattern, reset to solid after the stroke (above 10
//                     is set to 10 and written back); 0 or less draws solid
// A page_scale below 0.01 is first set to 1.0 in plot_page.
void PSLINE(const int& point_count, const float* x, const float* y, const float& line_width,
            int& dash_index);

// PSFILL: fills the polygon through points 1..point_count with gray_level (0 black .. 1 white,
// written unchanged); outlines it with line_width when line_width > 0.0001. Always writes its
// width record; PSLINE's remembered width is not changed. Corrects page_scale as PSLINE does.
void PSFILL(const int& point_count, const float* x, const float* y, const float& line_width,
            const float& gray_level);

// PSTEXT: writes text(1:char_count), blanks trimmed, at the user point (x, y).
//   char_count     in    length of text
//   text           in/out leading blanks are removed by shifting the text left in place, one
//                        place per blank (the places freed at the end repeat the last character:
//                        "  abcd" becomes "abcddd")
//   text_size      in    divided by page_scale as it stands (not corrected here) and cut toward
//                        zero for the font record
//   font_index     in    1..10, font table of PSTEXT; a font record only when index or size
//                        differ from the last one PSTEXT wrote. Another index writes no font
//                        record and is not remembered: the text shows in the font last set
//   angle          in    degrees, cut toward zero; 0 exactly writes no rotation
//   justification  in    1 centred, 2 right end at the point, otherwise left end
// An all-blank text writes nothing, not even a font record. Only the first 124 characters of the
// trimmed text are written; "(", ")" and "\" in it are escaped with a backslash, so the text shows
// as written. A size, angle or point with no integer value that fits its field is asterisks.
void PSTEXT(const float& x, const float& y, const int& char_count, char* text,
            const float& text_size, const int& font_index, const float& angle,
            const int& justification);

// ---------------------------------------------------------------------------------------------
// Colour scale

// The shared colour scale block, filled by the calling program (process-wide): the scale's ends
// and four ascending break values.
struct ColourScale {
  float scale_min = 0.0f, scale_max = 0.0f;
  float break_1 = 0.0f, break_2 = 0.0f, break_3 = 0.0f, break_4 = 0.0f;
};
extern ColourScale colour_scale;

// RED, GREEN, BLUE: one colour component (0..255) of scale_value, blue at the low end of the
// scale through cyan, green and yellow to red at the high end. The breaks of colour_scale pick
// 0, 255 or a circular arc of the value's position on the scale (worked in float, the root
// with sqrtf); RED reads break_1, 3, 4, GREEN break_1, 2, 4, BLUE break_2, 3.
//   scale_value  in
//   hex_text     out  2 characters: the component in hexadecimal, after HEXA's correction
//   fraction     out  component / 255, before HEXA's correction (0 gives 0.0 and "01")
// A NaN anywhere in the arc (a NaN value, an empty scale, a point off the circle) gives the
// arc's floor, component 0; a NaN value fails every break test.
void RED(const float& scale_value, char* hex_text, float& fraction);
void GREEN(const float& scale_value, char* hex_text, float& fraction);
void BLUE(const float& scale_value, char* hex_text, float& fraction);

// HEXA: the two hexadecimal digits of component; above 255 it is first set to 255, 0 or less to
// 1, and the new value written back.
std::array<char, 2> HEXA(int& component);

// ---------------------------------------------------------------------------------------------
// Plot axes and scaling

// SCAL: draws the left and bottom axes of an x-y plot with ticks and labels, arithmetic or
// logarithmic, through PSLINE (solid) and PSTEXT (font 1, upright); the axis rectangle is in
// plot_page's user coordinates. Draws no grid, title, caption, top or right edge.
//   data_xmin..data_ymax  in  the data rectangle (a range of 0.0001 or less draws nothing at all);
//                             on a logarithmic axis the values themselves, not their logarithms
//   axis_xmin..axis_ymax  in  where it is drawn
//   log_scale   in   1 x logarithmic, 2 y, 3 both, otherwise both arithmetic
//   diagonal    in   1 asks for the 45-degree line (drawn when the two data ranges agree)
// Sizes scale with the rectangle: major tick 0.013 * (W + H), minor 0.007 * (W + H), label size
// 0.06 * W + 4, pen widths 0.005 * W + 0.6 (axes, diagonal) and 0.003 * W + 0.3 (ticks).
// Arithmetic ticks start at the lower limit itself and follow at float sums of the minor
// interval, at most 100 major ticks. Logarithmic labels are the powers 10^-9..10^9.
// Limits outside what an axis can show draw that axis's line but none of its ticks or labels: an
// arithmetic axis with an infinite or NaN limit, a logarithmic one with a limit of zero or below
// (no logarithm), NaN or infinite, or with limits so close that their float logarithms are equal.
// Keeps one 8-character label text for the whole run; it is the text handed to PSTEXT, so it holds
// the last label as PSTEXT left it (blanks shifted out), and a logarithmic decade start that is
// no power of ten within 0.001 shows that text again.
void SCAL(const float& data_xmin, const float& data_xmax, const float& data_ymin,
          const float& data_ymax, const float& axis_xmin, const float& axis_xmax,
          const float& axis_ymin, const float& axis_ymax, const int& log_scale,
          const int& diagonal);

// RESC: value mapped linearly from [from_min, from_max] onto [to_min, to_max], in float:
// ((to_max - to_min) / (from_max - from_min)) * (value - from_min) + to_min. No clamping and no
// guard: equal from limits give an infinite or NaN result.
float RESC(const float& from_min, const float& from_max, const float& to_min, const float& to_max,
           const float& value);

// NUMTEXT: number written right-aligned into number_text (12 characters, all of them set) with
// F12.d, d chosen from a = |number|: 0 for a above 999999, 2 for a in (999, 999999], 3 in
// (0.9, 999], 4 in (0.09, 0.9], and so on to 9 for a <= 0.000009; 1 for zero. The limits are
// float values (0.9 is 0.899999976). Too wide for F12.d: 12 asterisks; NaN and infinities as
// the text layer writes them.
void NUMTEXT(const float& number, char* number_text);

// ---------------------------------------------------------------------------------------------
// Text blocks and filled areas

// TBTEXT: one line of a text block at the page point (page_x, page_y), taken as it is;
// plot_page is not read.
//   char_count, text   in/out as PSTEXT (leading blanks shifted out in place)
//   text_size      in   font size, divided by 0.24 and cut toward zero for the font record
//   font_index     in   1..10, font table of text blocks; remembered apart from PSTEXT's, and
//                       handled as there (another index writes no font record)
//   justification  in   as PSTEXT
//   unit           in   output unit
//   line_advance   in   > 0: a shift record (0, -line_advance) after the text
//   prefix_flag    in   1: "$ " before the text
// An all-blank text writes nothing. Only the first 124 characters of the trimmed text are
// written, 122 after the prefix; escapes and asterisks as PSTEXT.
void TBTEXT(const int& page_x, const int& page_y, const int& char_count, char* text,
            const float& text_size, const int& font_index, const int& justification,
            const int& unit, const int& line_advance, const int& prefix_flag);

// FAREA: for every cell of a regular grid under the bounding box of a closed polygon, the share
// of the cell's area inside the polygon (an exact clipping of the polygon against the cell, to
// float precision, wherever the grid lines and edges lie).
//   grid_ytop, cell_ysize, grid_xleft, cell_xsize  in  the grid's top-left corner and cell sizes
//                        (columns counted from 1 rightward, rows from 1 downward; a value on a
//                        line counts for the lower number)
//   point_count    in   vertices; the last repeats the first
//   x, y           in   the vertices
//   max_cells      in   room in the three cell arrays
//   cell_count     out  number of cells listed, row by row from the top, left to right
//   cell_column, cell_row, cell_fraction  out  the cells and their fractions (0..1)
// More cells than max_cells: two lines on the console, then a stop (a count beyond the integer
// range shows as 2147483647). Beyond the caller's limits:
//   - an open polygon (last vertex not the first) is closed by an edge back to its first vertex,
//     and its last vertex counts for the bounding box;
//   - columns and rows before 1 (left of or above the corner) or beyond 2^30 are never listed;
//     the polygon's area there is dropped, the listed cells get their own share as usual;
//   - point_count below 1, a grid corner, cell size or vertex that is not finite, or a cell size
//     that is not positive: cell_count 0, nothing else written; a single vertex lists its cell
//     with fraction 0.
// Only the first cell_count entries of the arrays are written.
void FAREA(const float& grid_ytop, const float& cell_ysize, const float& grid_xleft,
           const float& cell_xsize, const int& point_count, const float* x, const float* y,
           const int& max_cells, int& cell_count, int* cell_column, int* cell_row,
           float* cell_fraction);

// ---------------------------------------------------------------------------------------------
// Title line and string length

// CHKTITLE: moves text(1:text_length) to the left margin and blanks an explanation that follows
// it from the first marker "-titl", "-Titl", "-TITL", "-X la" or "-Y la" on (case as written;
// markers starting after position text_length - 5 are not seen). Works in place: any length,
// no working copy. Nothing happens for text_length 1 or less; a text whose first
// text_length - 1 characters are blank does not move.
void CHKTITLE(char* text, const int& text_length);

// STRLEN: length = position of the last non-blank (code 32 only) in text(1:max_length), 0 when
// all blank; max_length 0 or less is returned as it is.
void STRLEN(const char* text, const int& max_length, int& length);

}  // namespace subs
