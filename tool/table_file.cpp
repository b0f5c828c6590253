// The variogram table file: a header per direction and one 60-character line per lag.
//
// The lag line is the table's whole bulk (ten million lines in a large run), so it is made here
// field by field, at the columns of its layout
//   1X, I3, 1X, F9.3, 1X, F12.5, 1X, I6, 4(1X, F12.5)
// written with six values (the group's last two reals and their blanks are never reached), rather
// than through the general record layout writer; the two give the same characters.
#include "textio/fast_fields.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {
namespace {

const textio::Layout& header_layout() {
  static const textio::Layout layout(R"("Model Variogram for Direction: ", I2)");
  return layout;
}

constexpr int lag_line_length = 60;

}  // namespace

void open_table(std::string_view output_file_name) {
  textio::open_write(table_unit, output_file_name);
}

void write_direction_header(int direction) {
  textio::write(table_unit, header_layout(), {direction});
}

void write_lag_line(int lag, float distance, float variogram, int ndir, float covariance,
                    float correlation) {
  char line[lag_line_length];
  line[0] = ' ';
  textio::render_integer(line + 1, 3, lag);
  line[4] = ' ';
  textio::fast::render_real(line + 5, 9, 3, distance);
  line[14] = ' ';
  textio::fast::render_real(line + 15, 12, 5, variogram);
  line[27] = ' ';
  textio::render_integer(line + 28, 6, ndir);
  line[34] = ' ';
  textio::fast::render_real(line + 35, 12, 5, covariance);
  line[47] = ' ';
  textio::fast::render_real(line + 48, 12, 5, correlation);
  textio::write_record(table_unit, std::string_view(line, sizeof line));
}

void close_table() { textio::close(table_unit); }

}  // namespace kolbix
