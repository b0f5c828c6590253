// The Ghostscript interpreter for the tests that render PostScript: finding it, running it on a
// file, and reading back the greymap it rasterises a page to.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The interpreter on PATH, or an empty path.
inline std::filesystem::path ghostscript() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / "gs";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// What a program run gave: its exit status (-1 when it did not exit) and what it wrote to
// standard output and to the error output.
struct CommandResult {
  int status = -1;
  std::string out, err;
};

// A text as one shell word.
inline std::string shell_quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// Runs a command (its words quoted here) in folder with nothing on its input; env is put before
// it as it stands. What it writes goes through two files of folder, removed afterwards.
inline CommandResult run_command(const std::filesystem::path& folder,
                                 const std::vector<std::string>& command,
                                 const std::string& env = "") {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string here.
  std::string line = "cd ";
  line += shell_quoted(folder.string());
  line += " && ";
  line += env;
  for (const std::string& a : command) {
    line += ' ';
    line += shell_quoted(a);
  }
  const std::filesystem::path out = folder / ".stdout", err = folder / ".stderr";
  line += " >";
  line += shell_quoted(out.string());
  line += " 2>";
  line += shell_quoted(err.string());
  line += " </dev/null";
  const int status = std::system(line.c_str());
  auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  CommandResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read(out);
  r.err = read(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

// The interpreter on a PostScript file, quietly, safely and without pausing: the device, its
// output file ("-" for standard output), then the extra arguments before the file.
inline CommandResult run_ghostscript(const std::filesystem::path& folder, const std::string& device,
                                     const std::string& output,
                                     const std::vector<std::string>& extra,
                                     const std::filesystem::path& file) {
  std::vector<std::string> command = {
      ghostscript().string(),  "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device,
      "-sOutputFile=" + output};
  command.insert(command.end(), extra.begin(), extra.end());
  command.push_back(file.string());
  return run_command(folder, command);
}

// A binary greymap ("P5", 255 levels): 0 black, 255 white, row 0 at the top.
struct Greymap {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;

  // The pixel in column x of row y; white beyond the map.
  int at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 255;
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
};

// The greymap in the text of a file; false when the text is none.
inline bool read_greymap(const std::string& data, Greymap& map) {
  std::size_t pos = 0;
  auto token = [&]() {
    while (pos < data.size()) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    const std::size_t start = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(start, pos - start);
  };
  if (token() != "P5") return false;
  map.width = std::stoi(token());
  map.height = std::stoi(token());
  if (token() != "255") return false;
  ++pos;  // the single blank after the header
  const std::size_t size = static_cast<std::size_t>(map.width) * map.height;
  if (pos > data.size() || data.size() - pos < size) return false;
  map.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                    data.begin() + static_cast<std::ptrdiff_t>(pos + size));
  return true;
}

}  // namespace testsupport
