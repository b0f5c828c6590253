// What the end-to-end tests of kolbix-plot share: a parameter file in kolbix's layout, and a
// scratch folder in which kolbix and kolbix-plot run as a user runs them.
#pragma once

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/plot_tool/picture_support.h"
#include "tests/support/scratch_test.h"

namespace plot_tool_test {

namespace fs = std::filesystem;
using picture::Result;

struct Structure {
  int type;
  float cc, a_hmax, a_hmin, a_vert;
};

// A parameter file in the tool's layout.
inline std::string parameter_text(const std::string& table, int nlag,
                                  const std::vector<std::array<float, 3>>& directions, float nugget,
                                  const std::vector<Structure>& structures) {
  std::string text = "Parameters for KOLBIX\n*********************\n\nSTART OF PARAMETERS:\n";
  text += table + "\n" + std::to_string(directions.size()) + " " + std::to_string(nlag) + "\n";
  for (const auto& d : directions) {
    text += std::to_string(d[0]) + " " + std::to_string(d[1]) + " " + std::to_string(d[2]) + "\n";
  }
  text += std::to_string(structures.size()) + " " + std::to_string(nugget) + "\n";
  for (const Structure& s : structures) {
    text += std::to_string(s.type) + " " + std::to_string(s.cc) + " 0.0 0.0 0.0\n";
    text += std::to_string(s.a_hmax) + " " + std::to_string(s.a_hmin) + " " +
            std::to_string(s.a_vert) + "\n";
  }
  return text;
}

class PlotTool : public testsupport::ScratchTest {
 protected:
  Result plot(const std::vector<std::string>& args, const std::string& env = "") {
    std::vector<std::string> command = {KOLBIX_PLOT_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    return picture::run_command(folder_, command, env);
  }
  // Writes the parameter file and has kolbix make its table.
  void tabulate(const std::string& par, const std::string& text) {
    put(path(par), text);
    const Result r = picture::run_command(folder_, {KOLBIX_BINARY, par});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // The files of the scratch folder, hidden ones (temporary files) included.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace plot_tool_test
