// Fuzz target: any bytes as a parameter file, through the whole run of the tool in process: the
// reader with its free-format values, name trimming and checks, the console echo, the lag table
// and the table file.
//
// The console and the table file are files in memory, so that what the run writes can be checked:
//  - every console line holds at most 80 characters, and a file that reads through has exactly the
//    echo lines its values call for;
//  - a run that ends early leaves the table file's former contents untouched;
//  - a run that reads through replaces them by exactly the table: per direction its header, then
//    (for nlag of 0 or more) nlag + 2 lag lines of 60 characters with the lag number and ndir in
//    their columns.
// The table file named in the input is not used (a fuzzer must not write where its input says),
// and nlag is cut to 20 to keep each run short.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/memory_file.h"
#include "textio/textio.h"
#include "tool/kolbix.h"

namespace {

constexpr int max_nlag = 20;
const std::string former_table = "former contents of the table file\nwithout a last line end";

std::string field(const char* layout, int value) {
  char text[32];
  std::snprintf(text, sizeof text, layout, value);
  return text;
}

void check_console(const std::vector<std::string>& lines, const kolbix::Parameters* read_through) {
  for (const std::string& line : lines) {
    if (line.size() > 80) fuzz::fault();
  }
  if (read_through == nullptr) return;
  // The name takes 8 lines, ndir and nlag 1, each direction 3, nst and c0 1, each structure 4
  // (its first line holds five values and wraps).
  const std::size_t expected = 8 + 1 +
                               3 * static_cast<std::size_t>(std::max(read_through->ndir, 0)) + 1 +
                               4 * static_cast<std::size_t>(read_through->nst);
  if (lines.size() != expected) fuzz::fault();
}

void check_table(const std::string& table, const kolbix::Parameters& p) {
  if (p.ndir <= 0) {
    if (table != former_table) fuzz::fault();
    return;
  }
  if (table.empty() || table.back() != '\n') fuzz::fault();
  const std::vector<std::string> lines = fuzz::lines_of(table);
  std::size_t at = 0;
  auto next = [&]() -> const std::string& {
    if (at == lines.size()) fuzz::fault();
    return lines[at++];
  };
  const std::string ndir_column = p.ndir < 1000000 ? field("%6d", p.ndir) : "******";
  for (int d = 1; d <= p.ndir; ++d) {
    const std::string header =
        "Model Variogram for Direction: " + (d < 100 ? field("%2d", d) : std::string("**"));
    if (next() != header) fuzz::fault();
    if (p.nlag < 0) continue;
    for (int i = 0; i <= p.nlag + 1; ++i) {
      const std::string& line = next();
      const int lag = i == 0 ? 1 : i;  // the near-origin line repeats lag number 1
      if (line.size() != 60 || line.compare(0, 4, field(" %3d", lag)) != 0 ||
          line.compare(28, 6, ndir_column) != 0) {
        fuzz::fault();
      }
    }
  }
  if (at != lines.size()) fuzz::fault();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The echo goes to standard output: into the console in memory.
  if (!fuzz::redirect_stdout_to_console()) return 1;
  textio::set_end_handler(textio::throw_ending);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::MemoryFile parameter_file("parameters");
  static const fuzz::MemoryFile table_file("table");
  static kolbix::Parameters parameters;
  parameters = kolbix::Parameters{};
  parameter_file.fill({data, size});
  table_file.fill(former_table);
  fuzz::clear_console();

  bool read_through = false, tabulated = false;
  try {
    textio::open_read(kolbix::parameter_unit, parameter_file.path());
    kolbix::read_parameters(parameters);
    read_through = true;
    std::memset(parameters.output_file_name, ' ', sizeof parameters.output_file_name);
    std::memcpy(parameters.output_file_name, table_file.path().data(), table_file.path().size());
    parameters.nlag = std::min(parameters.nlag, max_nlag);
    kolbix::tabulate(parameters, parameter_file.path());
    tabulated = true;
  } catch (const textio::Ending&) {
  }
  textio::discard_all();

  // Nothing in memory fails to be written, so a run that read through also tabulated.
  if (read_through != tabulated) fuzz::fault();
  check_console(fuzz::lines_of(fuzz::console_text()), read_through ? &parameters : nullptr);
  if (tabulated) {
    check_table(table_file.contents(), parameters);
  } else if (table_file.contents() != former_table) {
    fuzz::fault();
  }
  return 0;
}
