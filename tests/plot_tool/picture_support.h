// What the kolbix-plot tests share: running a program in the scratch folder, and looking at a
// picture through Ghostscript (a greymap of its pixels, its text, its marked area).
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ghostscript.h"

namespace picture {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string quoted(const std::string& text) {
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

struct Result {
  int status = -1;  // the exit status, -1 when it did not exit
  std::string out, err;
};

// Runs a command line (arguments quoted here) in folder; env is put before it as it stands.
inline Result run_in(const fs::path& folder, const std::vector<std::string>& command,
                     const std::string& env = "") {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string here.
  std::string line = "cd ";
  line += quoted(folder.string());
  line += " && ";
  line += env;
  for (const std::string& a : command) {
    line += ' ';
    line += quoted(a);
  }
  const fs::path out = folder / ".stdout", err = folder / ".stderr";
  line += " >";
  line += quoted(out.string());
  line += " 2>";
  line += quoted(err.string());
  line += " </dev/null";
  const int status = std::system(line.c_str());
  Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

using testsupport::ghostscript;

#define REQUIRE_GHOSTSCRIPT()                                                                     \
  ASSERT_FALSE(picture::ghostscript().empty()) << "Ghostscript (gs) is needed for this test and " \
                                                  "is not on PATH: apt-get install ghostscript"

// Ghostscript on an EPS file with a device and extra arguments; output to file (or "-").
inline Result gs(const fs::path& folder, const fs::path& eps, const std::string& device,
                 const std::vector<std::string>& extra, const std::string& output = "-") {
  std::vector<std::string> command = {
      ghostscript().string(),  "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device,
      "-sOutputFile=" + output};
  command.insert(command.end(), extra.begin(), extra.end());
  command.push_back(eps.string());
  return run_in(folder, command);
}

// The text Ghostscript finds on the page, one line per text line.
inline std::string text_of(const fs::path& folder, const fs::path& eps) {
  const Result r = gs(folder, eps, "txtwrite", {});
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// The marked area as the bbox device sees it, in points: x0 y0 x1 y1; all zero when blank.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};
inline Box marked_area(const fs::path& folder, const fs::path& eps) {
  const Result r = gs(folder, eps, "bbox", {});
  EXPECT_EQ(r.status, 0) << r.err;
  Box b;
  const std::size_t at = r.err.find("%%HiResBoundingBox:");
  if (at != std::string::npos) {
    std::istringstream(r.err.substr(at + 19)) >> b.x0 >> b.y0 >> b.x1 >> b.y1;
  }
  return b;
}

// A greymap of an EPS page cropped to its bounding box: 0 black, 255 white, row 0 at the top.
struct Greymap {
  int width = 0, height = 0;
  double pixels_per_point = 1.0;
  std::vector<unsigned char> pixels;

  // The darkest pixel in a box given in points from the page's lower left corner.
  int darkest(double x0, double y0, double x1, double y1) const {
    int dark = 255;
    for (int py = static_cast<int>(height - y1 * pixels_per_point);
         py <= static_cast<int>(height - y0 * pixels_per_point); ++py) {
      for (int px = static_cast<int>(x0 * pixels_per_point);
           px <= static_cast<int>(x1 * pixels_per_point); ++px) {
        if (px >= 0 && py >= 0 && px < width && py < height) {
          dark =
              std::min(dark, static_cast<int>(pixels[static_cast<std::size_t>(py) * width + px]));
        }
      }
    }
    return dark;
  }
};

inline bool render(const fs::path& folder, const fs::path& eps, int dpi, Greymap& map) {
  const fs::path raster = folder / "page.pgm";
  const Result r =
      gs(folder, eps, "pgmraw", {"-dEPSCrop", "-r" + std::to_string(dpi)}, raster.string());
  if (r.status != 0 || !r.err.empty()) {
    ADD_FAILURE() << "gs failed: " << r.err << r.out;
    return false;
  }
  const std::string data = read_file(raster);
  std::size_t pos = 0;
  auto token = [&] {
    while (pos < data.size() &&
           (data[pos] == '#' || std::isspace(static_cast<unsigned char>(data[pos])))) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else {
        ++pos;
      }
    }
    const std::size_t from = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(from, pos - from);
  };
  if (token() != "P5") return false;
  map.width = std::stoi(token());
  map.height = std::stoi(token());
  if (token() != "255") return false;
  const std::size_t start = pos + 1;  // one blank after the header
  const std::size_t size = static_cast<std::size_t>(map.width) * map.height;
  if (data.size() < start + size) return false;
  map.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                    data.begin() + static_cast<std::ptrdiff_t>(start + size));
  map.pixels_per_point = dpi / 72.0;
  return true;
}

}  // namespace picture
