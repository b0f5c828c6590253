// The parameter reader: header, table file name, directions and model, with the console echo.
#include <cstring>
#include <string>
#include <string_view>

#include "api/direction.h"
#include "api/model.h"
#include "subs/names/names.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace kolbix {
namespace {

constexpr int out = textio::console_output;
constexpr const char* parameter_error = "Error in parameter file somewhere";

// A read of a group: a read error stops the run with the message, and end of file while values
// are still expected is fatal.
void check(textio::ReadStatus status) {
  switch (status) {
    case textio::ReadStatus::ok:
      return;
    case textio::ReadStatus::error:
      textio::stop(parameter_error);
    case textio::ReadStatus::end_of_file:
      textio::fatal_end_of_file(parameter_unit);
  }
}

void read_group(std::initializer_list<textio::Target> items) {
  check(textio::read_values(parameter_unit, items));
}

// Lines up to and including the first whose first four characters are "STAR".
void skip_header() {
  char first4[4];
  while (true) {
    if (textio::read_text(parameter_unit, first4, 4) != textio::ReadStatus::ok) {
      textio::stop(parameter_error);
    }
    if (std::string_view(first4, 4) == "STAR") return;
  }
}

}  // namespace

void read_parameters(Parameters& p) {
  // 1. Header.
  skip_header();

  // 2. Table file name: the whole line, trimmed.
  check(textio::read_text(parameter_unit, p.output_file_name, file_name_length));
  subs::CHKNAM(p.output_file_name, file_name_length);
  textio::write_free(out,
                     {" output file = ", std::string_view(p.output_file_name, file_name_length)});

  // 3. Directions and lags.
  read_group({p.ndir, p.nlag});
  textio::write_free(out, {" ndir,nlag = ", p.ndir, p.nlag});
  if (p.ndir > max_directions) {
    textio::stop(" ndir is " + std::to_string(p.ndir) + ": at most " +
                 std::to_string(max_directions) + " directions can be tabulated");
  }

  // 4. One lag offset vector per direction, in 32-bit reals throughout.
  float azm = 0.0f, dip = 0.0f, lag = 0.0f;
  for (int d = 0; d < p.ndir; ++d) {
    read_group({azm, dip, lag});
    textio::write_free(out, {" azm, dip, lag = ", azm, dip, lag});
    const subs::Direction direction = subs::make_direction(azm, dip, lag);
    p.x_offset[d] = direction.x_offset;
    p.y_offset[d] = direction.y_offset;
    p.z_offset[d] = direction.z_offset;
    textio::write_free(out, {" x,y,z offsets = ", p.x_offset[d], p.y_offset[d], p.z_offset[d]});
    textio::write_free(out, {});
  }

  // 5. and 6. The nested model.
  read_group({p.nst, p.c0});
  textio::write_free(out, {" nst, c0 = ", p.nst, p.c0});
  if (p.nst < 1) {
    static const textio::Layout nst_record(
        R"(" nst must be at least 1, it has been set to ", I4, /, " The c or a values can be set to zero")");
    textio::write(out, nst_record, {p.nst});
    textio::stop();
  }
  if (p.nst > max_structures) {
    textio::stop(" nst is " + std::to_string(p.nst) + ": at most " +
                 std::to_string(max_structures) + " structures can be used");
  }

  // 7. Structures.
  float a_hmin = 0.0f, a_vert = 0.0f;
  for (int k = 0; k < p.nst; ++k) {
    read_group({p.it[k], p.cc[k], p.ang1[k], p.ang2[k], p.ang3[k]});
    read_group({p.a_hmax[k], a_hmin, a_vert});
    p.a_hmin[k] = a_hmin;
    p.a_vert[k] = a_vert;
    p.anis1[k] = subs::detail::range_ratio(a_hmin, p.a_hmax[k]);
    p.anis2[k] = subs::detail::range_ratio(a_vert, p.a_hmax[k]);
    if (p.it[k] == 4) {
      if (p.a_hmax[k] < 0.0f) textio::stop(" INVALID power variogram");
      if (p.a_hmax[k] > 2.0f) textio::stop(" INVALID power variogram");
    }
    textio::write_free(
        out, {" it,cc,ang[1,2,3] =  ", p.it[k], p.cc[k], p.ang1[k], p.ang2[k], p.ang3[k]});
    textio::write_free(out, {" a1 a2 a3 = ", p.a_hmax[k], a_hmin, a_vert});
    textio::write_free(out, {" anis 1 2 = ", p.anis1[k], p.anis2[k]});
  }

  // 8.
  textio::close(parameter_unit);
}

}  // namespace kolbix
