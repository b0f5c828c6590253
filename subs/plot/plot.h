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
// A routine's comment lists its arguments in order, each with its use (in, out, in/out, work), its
// type with the length the caller provides (float[n]) and its meaning on entry and exit.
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
  // page coordinates onto which user_xmin, user_xmax and user_ymin, user_ymax map
  float page_xmin = 0.0f, page_xmax = 0.0f;
  float page_ymin = 0.0f, page_ymax = 0.0f;
  // the caller's x and y ranges; neither may be empty
  float user_xmin = 0.0f, user_xmax = 0.0f;
  float user_ymin = 0.0f, user_ymax = 0.0f;
};
extern PlotPage plot_page;

// PSLINE: strokes the polyline through points 1..point_count, writing to plot_page.output_unit.
//   point_count  in      int  0 or less still writes the width, dash, "n" and "s" records
//   x, y         in      float[point_count]  user coordinates
//   line_width   in      float  pen width; a setlinewidth record (line_width / page_scale, F6.3)
//                        only when it differs from the last one PSLINE wrote (0.0 at start;
//                        PSFILL's width records do not count)
//   dash_index   in/out  int  1..10 selects a dash pattern, reset to solid after the stroke (above
//                        10 is set to 10 and written back); 0 or less draws solid
// A page_scale below 0.01 is first set to 1.0 in plot_page. Records in order: the width when due;
// the dash entry when dashed; "n"; "m" for the first point, "l" for each other; "s"; "[] 0 setdash"
// when dashed. The remembered width belongs to the file the unit has open: after the unit is
// opened anew (another file or the same one again) the first width other than 0.0 is written again.
void PSLINE(const int& point_count, const float* x, const float* y, const float& line_width,
            int& dash_index);

// PSFILL: fills the polygon through points 1..point_count with gray_level, writing to
// plot_page.output_unit, and outlines it when line_width > 0.0001.
//   point_count  in      int  vertices; the path is closed by "c"
//   x, y         in      float[point_count]  user coordinates
//   line_width   in      float  outline pen width; its width record (line_width / page_scale) is
//                        always written; PSLINE's remembered width is not changed
//   gray_level   in      float  0 black .. 1 white, written unchanged (F4.2)
// Corrects page_scale as PSLINE does.
void PSFILL(const int& point_count, const float* x, const float* y, const float& line_width,
            const float& gray_level);

// PSTEXT: writes text(1:char_count), blanks trimmed, at the user point (x, y), to
// plot_page.output_unit.
//   x, y           in      float  user point; a turned text turns about it
//   char_count     in      int  length of text
//   text           in/out  char[char_count]  leading blanks are removed by shifting the text left
//                          in place, one place per blank (the places freed at the end repeat the
//                          last character: "  abcd" becomes "abcddd")
//   text_size      in      float  divided by page_scale as it stands (not corrected here) and cut
//                          toward zero for the font record
//   font_index     in      int  1..10, font table of PSTEXT; a font record only when index or size
//                          differ from the last one PSTEXT wrote. Another index writes no font
//                          record and is not remembered: the text shows in the font last set
//   angle          in      float  degrees, cut toward zero; 0 exactly writes no rotation
//   justification  in      int  1 centred, 2 right end at the point, otherwise left end
// An all-blank text writes nothing, not even a font record. Only the first 124 characters of the
// trimmed text are written; "(", ")" and "\" in it are escaped with a backslash, so the text shows
// as written. A size, angle or point with no integer value that fits its field is asterisks. The
// remembered font and size are kept apart from TBTEXT's and belong to the file the unit has open:
// after it is opened anew, the first text writes its font record again.
void PSTEXT(const float& x, const float& y, const int& char_count, char* text,
            const float& text_size, const int& font_index, const float& angle,
            const int& justification);

// ---------------------------------------------------------------------------------------------
// Colour scale

// The shared colour scale block, filled by the calling program (process-wide; no routine here
// changes it, each call reads it afresh): the scale's ends and four ascending break values.
struct ColourScale {
  // values at the low and the high end of the scale; they must differ
  float scale_min = 0.0f, scale_max = 0.0f;
  // break values, ascending (not checked); RED reads 1, 3, 4, GREEN 1, 2, 4, BLUE 2, 3
  float break_1 = 0.0f, break_2 = 0.0f, break_3 = 0.0f, break_4 = 0.0f;
};
extern ColourScale colour_scale;

// RED, GREEN, BLUE: one colour component (0..255) of scale_value, blue at the low end of the scale
// through cyan, green and yellow to red at the high end. The breaks of colour_scale pick 0, 255 or
// a circular arc of the value's position on the scale (worked in float, the root with sqrtf); RED
// reads break_1, 3, 4, GREEN break_1, 2, 4, BLUE break_2, 3.
//   scale_value  in      float  the value to colour
//   hex_text     out     char[2]  the component in hexadecimal, after HEXA's correction
//   fraction     out     float  component / 255, before HEXA's correction (0 gives 0.0 and "01")
// A NaN anywhere in the arc (a NaN value, an empty scale, a point off the circle) gives the arc's
// floor, component 0; a NaN value fails every break test.
void RED(const float& scale_value, char* hex_text, float& fraction);
void GREEN(const float& scale_value, char* hex_text, float& fraction);
void BLUE(const float& scale_value, char* hex_text, float& fraction);

// HEXA: the two hexadecimal digits of component.
//   component  in/out  int  above 255 it is first set to 255, 0 or less to 1, and the new value
//                      written back
// Returns: the digits, high one first, in capitals (255 "FF", 160 "A0").
std::array<char, 2> HEXA(int& component);

// ---------------------------------------------------------------------------------------------
// Plot axes and scaling

// SCAL: draws the left and bottom axes of an x-y plot with ticks and labels, arithmetic or
// logarithmic, through PSLINE (solid) and PSTEXT (font 1, upright); the axis rectangle is in
// plot_page's user coordinates. Draws no grid, title, caption, top or right edge.
//   data_xmin, data_xmax, data_ymin, data_ymax  in  float  the data rectangle (a range of 0.0001 or
//                      less draws nothing at all); on a logarithmic axis the values themselves, not
//                      their logarithms
//   axis_xmin, axis_xmax, axis_ymin, axis_ymax  in  float  where it is drawn; W and H its width and
//                      height
//   log_scale  in      int  1 x logarithmic, 2 y, 3 both, otherwise both arithmetic
//   diagonal   in      int  1 asks for the 45-degree line (drawn when the two data ranges agree
//                      within 0.0001)
// Sizes scale with the rectangle: major tick 0.013 * (W + H), minor 0.007 * (W + H), label size
// 0.06 * W + 4, pen widths 0.005 * W + 0.6 (axes, diagonal) and 0.003 * W + 0.3 (ticks). Arithmetic
// ticks start at the lower limit itself and follow at float sums of the minor interval, at most 100
// major ticks. Logarithmic labels are the powers 10^-9..10^9.
// Limits outside what an axis can show draw that axis's line but none of its ticks or labels: an
// arithmetic axis with an infinite or NaN limit, a logarithmic one with a limit of zero or below
// (no logarithm), NaN or infinite, or with limits so close that their float logarithms are equal.
// Keeps one 8-character label text for the whole run; it is the text handed to PSTEXT, so it holds
// the last label as PSTEXT left it (blanks shifted out), and a logarithmic decade start that is no
// power of ten within 0.001 shows that text again.
void SCAL(const float& data_xmin, const float& data_xmax, const float& data_ymin,
          const float& data_ymax, const float& axis_xmin, const float& axis_xmax,
          const float& axis_ymin, const float& axis_ymax, const int& log_scale,
          const int& diagonal);

// RESC: value mapped linearly from [from_min, from_max] onto [to_min, to_max], in float.
//   from_min, from_max  in      float  the range of value; equal limits give an infinite or NaN
//                               result (no guard)
//   to_min, to_max      in      float  the range it is mapped onto
//   value               in      float  not clamped
// Returns: ((to_max - to_min) / (from_max - from_min)) * (value - from_min) + to_min.
float RESC(const float& from_min, const float& from_max, const float& to_min, const float& to_max,
           const float& value);

// NUMTEXT: number written right-aligned into number_text with F12.d, d chosen from a = |number|: 0
// for a above 999999, 2 for a in (999, 999999], 3 in (0.9, 999], 4 in (0.09, 0.9], and so on to 9
// for a <= 0.000009; 1 for zero. The limits are float values (0.9 is 0.899999976).
//   number       in      float  the number
//   number_text  out     char[12]  all 12 characters set; too wide for F12.d: 12 asterisks; NaN and
//                        infinities as the text layer writes them
void NUMTEXT(const float& number, char* number_text);

// ---------------------------------------------------------------------------------------------
// Text blocks and filled areas

// TBTEXT: one line of a text block at the page point (page_x, page_y), taken as it is; plot_page is
// not read.
//   page_x, page_y  in      int  page point of the move record
//   char_count      in      int  length of text
//   text            in/out  char[char_count]  as PSTEXT (leading blanks shifted out in place)
//   text_size       in      float  font size, divided by 0.24 and cut toward zero for the font
//                           record
//   font_index      in      int  1..10, font table of text blocks; remembered apart from PSTEXT's,
//                           and handled as there (another index writes no font record)
//   justification   in      int  as PSTEXT
//   unit            in      int  output unit
//   line_advance    in      int  > 0: a shift record (0, -line_advance) after the text
//   prefix_flag     in      int  1: "$ " before the text
// An all-blank text writes nothing. Only the first 124 characters of the trimmed text are written,
// 122 after the prefix; escapes and asterisks as PSTEXT. The remembered font and size belong to
// the file unit has open, as PSTEXT's do.
void TBTEXT(const int& page_x, const int& page_y, const int& char_count, char* text,
            const float& text_size, const int& font_index, const int& justification,
            const int& unit, const int& line_advance, const int& prefix_flag);

// FAREA: for every cell of a regular grid under the bounding box of a closed polygon, the share of
// the cell's area inside the polygon (an exact clipping of the polygon against the cell, to float
// precision, wherever the grid lines and edges lie).
//   grid_ytop, cell_ysize   in      float  the grid's top edge and row height; rows are counted
//                                   from 1 downward
//   grid_xleft, cell_xsize  in      float  the grid's left edge and column width; columns are
//                                   counted from 1 rightward (a value on a line counts for the
//                                   lower number)
//   point_count             in      int  vertices; the last repeats the first
//   x, y                    in      float[point_count]  the vertices
//   max_cells               in      int  room in the three cell arrays
//   cell_count              out     int  number of cells listed, row by row from the top, left to
//                                   right
//   cell_column, cell_row   out     int[max_cells]  the cells
//   cell_fraction           out     float[max_cells]  their fractions (0..1)
// More cells than max_cells: two lines on the console ("ERROR: require larger arrays for FAREA",
// then the required and available counts), then a stop without a message (a count beyond the
// integer range shows as 2147483647). Beyond the caller's limits:
//   - an open polygon (last vertex not the first) is closed by an edge back to its first vertex,
//     and its last vertex counts for the bounding box;
//   - columns and rows before 1 (left of or above the corner) or beyond 2^30 are never listed; the
//     polygon's area there is dropped, the listed cells get their own share as usual;
//   - point_count below 1, a grid corner, cell size or vertex that is not finite, or a cell size
//     that is not positive: cell_count 0, nothing else written; a single vertex lists its cell with
//     fraction 0.
// Only the first cell_count entries of the arrays are written.
void FAREA(const float& grid_ytop, const float& cell_ysize, const float& grid_xleft,
           const float& cell_xsize, const int& point_count, const float* x, const float* y,
           const int& max_cells, int& cell_count, int* cell_column, int* cell_row,
           float* cell_fraction);

// ---------------------------------------------------------------------------------------------
// Title line and string length

// CHKTITLE: moves text(1:text_length) to the left margin and blanks an explanation that follows it
// from the first marker "-titl", "-Titl", "-TITL", "-X la" or "-Y la" on (case as written).
//   text         in/out  char[text_length]  cleaned in place: any length, no working copy
//   text_length  in      int  n; 1 or less: nothing happens
// Markers starting after position n - 5 are not seen; a text whose first n - 1 characters are blank
// does not move.
void CHKTITLE(char* text, const int& text_length);

// STRLEN: the length of text up to its last non-blank character (only code 32 is a blank).
//   text        in      char[max_length]  the text
//   max_length  in      int  characters examined
//   length      out     int  position of the last non-blank in text(1:max_length), 0 when all
//                       blank; max_length 0 or less is returned as it is
void STRLEN(const char* text, const int& max_length, int& length);

}  // namespace subs
