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
// page_xmin) / page_scale), likewise for y.
struct PlotPage {
  int output_unit = 0;     // unit written by PSLINE, PSFILL and PSTEXT
  float page_scale = 0.0f;  // divisor of page coordinates, pen widths and text sizes
  float page_xmin = 0.0f, page_xmax = 0.0f;
  float page_ymin = 0.0f, page_ymax = 0.0f;
  float user_xmin = 0.0f, user_xmax = 0.0f;
  float user_ymin = 0.0f, user_ymax = 0.0f;
};
extern PlotPage plot_page;

// PSLINE: strokes the polyline through points 1..point_count.
//   point_count  in
//   x, y         in   user coordinates
//   line_width   in   pen width; a setlinewidth record only when it differs from the last one
//                     PSLINE wrote
//   dash_index   in/out 1..10 selects a dash pattern (above 10 is set to 10 and written back);
//                     0 or less draws solid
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
//   text           in/out leading blanks are removed by shifting the text left in place (the
//                        characters at the end keep their old values)
//   text_size      in    divided by page_scale (not corrected here) for the font record
//   font_index     in    1..10, font table of PSTEXT
//   angle          in    degrees; 0 exactly writes no rotation
//   justification  in    1 centred, 2 right end at the point, otherwise left end
// An all-blank text writes nothing.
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
// scale through cyan, green and yellow to red at the high end.
//   scale_value  in
//   hex_text     out  2 characters: the component in hexadecimal, after HEXA's correction
//   fraction     out  component / 255, before HEXA's correction
void RED(const float& scale_value, char* hex_text, float& fraction);
void GREEN(const float& scale_value, char* hex_text, float& fraction);
void BLUE(const float& scale_value, char* hex_text, float& fraction);

// HEXA: the two hexadecimal digits of component; above 255 it is first set to 255, 0 or less to
// 1, and the new value written back.
std::array<char, 2> HEXA(int& component);

// ---------------------------------------------------------------------------------------------
// Plot axes and scaling

// SCAL: draws the left and bottom axes of an x-y plot with ticks and labels, arithmetic or
// logarithmic, through PSLINE and PSTEXT; the axis rectangle is in plot_page's user coordinates.
//   data_xmin..data_ymax  in  the data rectangle (a range of 0.0001 or less draws nothing)
//   axis_xmin..axis_ymax  in  where it is drawn
//   log_scale   in   1 x logarithmic, 2 y, 3 both, otherwise both arithmetic
//   diagonal    in   1 asks for the 45-degree line (drawn when the two data ranges agree)
void SCAL(const float& data_xmin, const float& data_xmax, const float& data_ymin,
          const float& data_ymax, const float& axis_xmin, const float& axis_xmax,
          const float& axis_ymin, const float& axis_ymax, const int& log_scale,
          const int& diagonal);

// RESC: value mapped linearly from [from_min, from_max] onto [to_min, to_max]; no clamping.
float RESC(const float& from_min, const float& from_max, const float& to_min, const float& to_max,
           const float& value);

// NUMTEXT: number written right-aligned into number_text (12 characters) with F12.d, d chosen
// from the number's size.
void NUMTEXT(const float& number, char* number_text);

// ---------------------------------------------------------------------------------------------
// Text blocks and filled areas

// TBTEXT: one line of a text block at the page point (page_x, page_y), taken as it is.
//   char_count, text   in/out as PSTEXT (leading blanks shifted out in place)
//   text_size      in   font size, divided by 0.24 for the font record
//   font_index     in   1..10, font table of text blocks
//   justification  in   as PSTEXT
//   unit           in   output unit
//   line_advance   in   > 0: a shift record (0, -line_advance) after the text
//   prefix_flag    in   1: "$ " before the text
void TBTEXT(const int& page_x, const int& page_y, const int& char_count, char* text,
            const float& text_size, const int& font_index, const int& justification,
            const int& unit, const int& line_advance, const int& prefix_flag);

// FAREA: for every cell of a regular grid under the bounding box of a closed polygon, the share
// of the cell's area inside the polygon.
//   grid_ytop, cell_ysize, grid_xleft, cell_xsize  in  the grid's top-left corner and cell sizes
//                        (columns counted from 1 rightward, rows from 1 downward)
//   point_count    in   vertices; the last repeats the first
//   x, y           in   the vertices
//   max_cells      in   room in the three cell arrays
//   cell_count     out  number of cells listed, row by row from the top, left to right
//   cell_column, cell_row, cell_fraction  out  the cells and their fractions (0..1)
// More cells than max_cells: two lines on the console, then a stop.
void FAREA(const float& grid_ytop, const float& cell_ysize, const float& grid_xleft,
           const float& cell_xsize, const int& point_count, const float* x, const float* y,
           const int& max_cells, int& cell_count, int* cell_column, int* cell_row,
           float* cell_fraction);

// ---------------------------------------------------------------------------------------------
// Title line and string length

// CHKTITLE: moves text(1:text_length) to the left margin and blanks an explanation that follows
// it from the first marker "-titl", "-Titl", "-TITL", "-X la" or "-Y la" on.
void CHKTITLE(char* text, const int& text_length);

// STRLEN: length = position of the last non-blank (code 32 only) in text(1:max_length), 0 when
// all blank; max_length 0 or less is returned as it is.
void STRLEN(const char* text, const int& max_length, int& length);

}  // namespace subs
