// Fuzz target: any bytes as a parameter file, read by the C++ interface's reader and by the tool's
// own reader in process, which must agree:
//  - the interface throws nothing but ParameterFileError;
//  - a file the tool reads through gives the interface the same table file name, nlag,
//    directions (offsets bit for bit), nugget and structures, or a refusal by the model (the
//    tool passes types and ranges to the covariance model unchecked);
//  - a file the tool stops on is refused by the interface too, except when the tool stops only
//    because it holds no more than 100 directions or 4 structures.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "api/parameter_file.h"
#include "fuzz/memory_file.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace {

bool same(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

void compare(const kolbix::Parameters& tool, const subs::ParameterFile& api) {
  const std::string_view name(tool.output_file_name, kolbix::file_name_length);
  if (textio::trimmed(name) != api.table_file) fuzz::fault();
  if (tool.nlag != api.nlag) fuzz::fault();
  if (static_cast<std::size_t>(std::max(tool.ndir, 0)) != api.directions.size()) fuzz::fault();
  for (std::size_t d = 0; d < api.directions.size(); ++d) {
    if (!same(tool.x_offset[d], api.directions[d].x_offset) ||
        !same(tool.y_offset[d], api.directions[d].y_offset) ||
        !same(tool.z_offset[d], api.directions[d].z_offset)) {
      fuzz::fault();
    }
  }
  if (!same(tool.c0, api.model.nugget())) fuzz::fault();
  const auto structures = api.model.structures();
  if (static_cast<std::size_t>(tool.nst) != structures.size()) fuzz::fault();
  for (std::size_t k = 0; k < structures.size(); ++k) {
    const subs::Structure& s = structures[k];
    if (tool.it[k] != static_cast<int>(s.type) || !same(tool.cc[k], s.contribution) ||
        !same(tool.ang1[k], s.azimuth) || !same(tool.ang2[k], s.dip) ||
        !same(tool.ang3[k], s.rake) || !same(tool.a_hmax[k], s.range_major) ||
        !same(tool.a_hmin[k], s.range_minor) || !same(tool.a_vert[k], s.range_vertical)) {
      fuzz::fault();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tool's echo goes to standard output: into the console in memory.
  if (!fuzz::redirect_stdout_to_console()) return 1;
  textio::set_end_handler(textio::throw_ending);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemoryFile parameter_file("parameters");
  static kolbix::Parameters tool;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  tool = kolbix::Parameters{};
  parameter_file.fill({data, size});
  fuzz::clear_console();
  bool read_through = false, capacity = false;
  try {
    textio::open_read(kolbix::parameter_unit, parameter_file.path());
    kolbix::read_parameters(tool);
    read_through = true;
  } catch (const textio::Ending& ending) {
    capacity = ending.line.find("at most") != std::string::npos;
  }
  textio::discard_all();

  try {
    const subs::ParameterFile api = subs::parse_parameter_file(text, "fuzz.par");
    if (read_through) {
      compare(tool, api);
    } else if (!capacity) {
      fuzz::fault();
    }
  } catch (const subs::ParameterFileError& e) {
    const std::string what = e.what();
    if (what.rfind("fuzz.par: line ", 0) != 0) fuzz::fault();
    if (read_through && what.find("refused by the model") == std::string::npos) fuzz::fault();
  } catch (...) {
    fuzz::fault();
  }
  return 0;
}
