// The lag table: the model evaluated along every direction, lag by lag.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/model.h"
#include "api/model_lag_line.h"
#include "subs/cova/cova.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {
namespace {

// COVA3 on the run's own matrices, for the models subs::Model refuses: types outside 1 to 5,
// ranges of 0 or less, values that are not finite. The tool tabulates those as they come.
struct RoutineModel {
  // One rotation matrix per structure, from the ratios the parameter reader formed.
  explicit RoutineModel(const Parameters& parameters) : p(parameters) {
    for (int k = 1; k <= p.nst; ++k) {
      subs::SETROT(p.ang1[k - 1], p.ang2[k - 1], p.ang3[k - 1], p.anis1[k - 1], p.anis2[k - 1], k,
                   max_matrices, rotation_matrices);
    }
  }

  const Parameters& p;
  double rotation_matrices[max_matrices * 3 * 3] = {};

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

// The run's model as a subs::Model, or nothing when it refuses it. Model forms the ratios with
// range_ratio, as the parameter reader does, so its matrices are the ones SETROT would give the
// routine.
std::optional<subs::Model> model_of(const Parameters& p) {
  std::vector<subs::Structure> structures;
  for (int k = 0; k < p.nst; ++k) {
    structures.push_back({static_cast<subs::StructureType>(p.it[k]), p.cc[k],
                          {p.a_hmax[k], p.a_hmin[k], p.a_vert[k]}, {p.ang1[k], p.ang2[k], p.ang3[k]}});
  }
  try {
    return subs::Model(p.c0, std::move(structures));
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace

void tabulate(const Parameters& p, std::string_view parameter_file_name) {
  // 1. The model, and covariance at zero separation. subs::Model gives COVA3's bits for every
  //    model it accepts, including this one (its sill); the routine, with its rotation matrices,
  //    serves the rest.
  const std::optional<subs::Model> model = model_of(p);
  std::optional<RoutineModel> routine;
  if (!model) routine.emplace(p);
  const float zero_lag_covariance = model ? model->sill() : routine->covariance(0.0f, 0.0f, 0.0f);

  // 2. The table file; never the parameter file itself, nor the file the console goes to.
  const std::string_view output_file_name(p.output_file_name, file_name_length);
  if (textio::same_file(output_file_name, parameter_file_name)) {
    textio::stop(" ERROR - the output file is the parameter file itself: choose another name");
  }
  if (textio::is_console_file(output_file_name)) {
    textio::stop(" ERROR - the output file is where the console output goes: choose another name");
  }
  open_table(output_file_name);

  // 3. Directions and lags. When the sill is 0 the correlation is undefined: written as NaN.
  auto write = [&](const subs::LagValue& v) {
    write_lag_line(v.lag_number, v.distance, v.variogram, p.ndir, v.covariance, v.correlation);
  };
  for (int d = 1; d <= p.ndir; ++d) {
    write_direction_header(d);
    const float x_step = p.x_offset[d - 1], y_step = p.y_offset[d - 1], z_step = p.z_offset[d - 1];
    if (model) {
      subs::detail::walk_lag_line(
          [&](float x, float y, float z) { return model->covariance(x, y, z); },
          zero_lag_covariance, x_step, y_step, z_step, p.nlag, write);
    } else {
      subs::detail::walk_lag_line(
          [&](float x, float y, float z) { return routine->covariance(x, y, z); },
          zero_lag_covariance, x_step, y_step, z_step, p.nlag, write);
    }
  }

  // 4.
  close_table();
}

}  // namespace kolbix
