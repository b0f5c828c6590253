// The variogram table file: a header per direction and one 60-character line per lag.
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {
namespace {

const textio::Layout& header_layout() {
  static const textio::Layout layout(R"("Model Variogram for Direction: ", I2)");
  return layout;
}

const textio::Layout& lag_layout() {
  static const textio::Layout layout("1X, I3, 1X, F9.3, 1X, F12.5, 1X, I6, 4(1X, F12.5)");
  return layout;
}

}  // namespace

void open_table(std::string_view output_file_name) {
  textio::open_write(table_unit, output_file_name);
}

void write_direction_header(int direction) {
  textio::write(table_unit, header_layout(), {direction});
}

void write_lag_line(int lag, float distance, float variogram, int ndir, float covariance,
                    float correlation) {
  textio::write(table_unit, lag_layout(),
                {lag, distance, variogram, ndir, covariance, correlation});
}

void close_table() { textio::close(table_unit); }

}  // namespace kolbix
