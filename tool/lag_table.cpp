// The lag table: the model evaluated along every direction, lag by lag.
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "subs/cova/cova.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {
namespace {

constexpr float near_origin_factor = 0.0001f;

struct Model {
  const Parameters& p;
  const double* rotation_matrices;
  float covariance(float x, float y, float z) const {
    static constexpr float origin = 0.0f;
    static constexpr int variable = 1, first_matrix = 1;
    float max_covariance = 0.0f, result = 0.0f;
    subs::COVA3(origin, origin, origin, x, y, z, variable, &p.nst, max_structures, &p.c0, p.it,
                p.cc, p.a_hmax, first_matrix, max_matrices, rotation_matrices, max_covariance,
                result);
    return result;
  }
};

}  // namespace

void tabulate(const Parameters& p, std::string_view parameter_file_name) {
  // 1. One rotation matrix per structure.
  double rotation_matrices[max_matrices * 3 * 3] = {};
  for (int k = 1; k <= p.nst; ++k) {
    subs::SETROT(p.ang1[k - 1], p.ang2[k - 1], p.ang3[k - 1], p.anis1[k - 1], p.anis2[k - 1], k,
                 max_matrices, rotation_matrices);
  }

  // 2. Covariance at zero separation. When it is 0 the correlation is undefined: written as NaN.
  const Model model{p, rotation_matrices};
  const float zero_lag_covariance = model.covariance(0.0f, 0.0f, 0.0f);
  // One table line from a covariance: the variogram and the correlation follow from it.
  auto write_result = [&](int lag, float distance, float covariance) {
    const float variogram = zero_lag_covariance - covariance;
    const float correlation = zero_lag_covariance == 0.0f ? std::numeric_limits<float>::quiet_NaN()
                                                          : covariance / zero_lag_covariance;
    write_lag_line(lag, distance, variogram, p.ndir, covariance, correlation);
  };

  // 3. The table file; never the parameter file itself, nor the file the console goes to.
  const std::string_view output_file_name(p.output_file_name, file_name_length);
  if (textio::same_file(output_file_name, parameter_file_name)) {
    textio::stop(" ERROR - the output file is the parameter file itself: choose another name");
  }
  if (textio::is_console_file(output_file_name)) {
    textio::stop(" ERROR - the output file is where the console output goes: choose another name");
  }
  open_table(output_file_name);

  // 4. Directions and lags. The lag counter is 64-bit so that nlag + 1 never overflows.
  for (int d = 1; d <= p.ndir; ++d) {
    const float x_step = p.x_offset[d - 1], y_step = p.y_offset[d - 1], z_step = p.z_offset[d - 1];
    float x = -x_step, y = -y_step, z = -z_step;
    write_direction_header(d);
    const std::int64_t last_lag = static_cast<std::int64_t>(p.nlag) + 1;
    for (std::int64_t i = 1; i <= last_lag; ++i) {
      x = x + x_step;
      y = y + y_step;
      z = z + z_step;
      const float squared = (y * y + x * x) + z * z;
      const float distance = std::sqrt(squared < 0.0f ? 0.0f : squared);
      // Lag numbers beyond the largest integer only ever show as asterisks.
      const int lag = i > INT_MAX ? INT_MAX : static_cast<int>(i);
      write_result(lag, distance, model.covariance(x, y, z));

      if (i == 1) {
        const float near_x = near_origin_factor * x_step + x;
        const float near_y = near_origin_factor * y_step + y;
        const float near_z = near_origin_factor * z_step + z;
        write_result(1, distance, model.covariance(near_x, near_y, near_z));
      }
    }
  }

  // 5.
  close_table();
}

}  // namespace kolbix
