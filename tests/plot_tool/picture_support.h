// What the kolbix-plot tests share: running a program in the scratch folder, and looking at a
// picture through Ghostscript (a greymap of its pixels, its text, its marked area).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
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

// A program run in a folder, the same way Ghostscript is run.
using Result = testsupport::CommandResult;
using testsupport::ghostscript;
using testsupport::run_command;

#define REQUIRE_GHOSTSCRIPT()                                                                     \
  ASSERT_FALSE(picture::ghostscript().empty()) << "Ghostscript (gs) is needed for this test and " \
                                                  "is not on PATH: apt-get install ghostscript"

// The text Ghostscript finds on the page, one line per text line.
inline std::string text_of(const fs::path& folder, const fs::path& eps) {
  const Result r = testsupport::run_ghostscript(folder, "txtwrite", "-", {}, eps);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

// A run of text as Ghostscript finds it on the page, with its box in points from the page's top
// left corner (for upright text the box is the baseline, y0 = y1).
struct TextSpan {
  std::string text;  // as the device writes it, with XML's escapes
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
inline std::vector<TextSpan> text_spans(const fs::path& folder, const fs::path& eps) {
  const Result r =
      testsupport::run_ghostscript(folder, "txtwrite", "-", {"-dEPSCrop", "-dTextFormat=0"}, eps);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<TextSpan> spans;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view span_start = "<span bbox=\"", char_start = "<char ";
    if (line.starts_with(span_start)) {
      TextSpan& span = spans.emplace_back();
      std::istringstream(line.substr(span_start.size())) >> span.x0 >> span.y0 >> span.x1 >>
          span.y1;
    } else if (line.starts_with(char_start) && !spans.empty()) {
      const std::size_t from = line.find(" c=\"");
      const std::size_t to = line.rfind("\"/>");
      if (from != std::string::npos && to != std::string::npos && to > from + 4) {
        spans.back().text += line.substr(from + 4, to - from - 4);
      }
    }
  }
  EXPECT_FALSE(spans.empty()) << "no text on the page: " << r.out;
  return spans;
}

// The marked area as the bbox device sees it, in points: x0 y0 x1 y1; all zero when blank.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};
inline Box marked_area(const fs::path& folder, const fs::path& eps) {
  const Result r = testsupport::run_ghostscript(folder, "bbox", "-", {}, eps);
  EXPECT_EQ(r.status, 0) << r.err;
  Box b;
  const std::size_t at = r.err.find("%%HiResBoundingBox:");
  if (at != std::string::npos) {
    std::istringstream(r.err.substr(at + 19)) >> b.x0 >> b.y0 >> b.x1 >> b.y1;
  }
  return b;
}

// A greymap of an EPS page cropped to its bounding box: 0 black, 255 white, row 0 at the top.
struct Greymap : testsupport::Greymap {
  double pixels_per_point = 1.0;

  // The darkest pixel in a box given in points from the page's lower left corner.
  int darkest(double x0, double y0, double x1, double y1) const {
    int dark = 255;
    for (int py = static_cast<int>(height - y1 * pixels_per_point);
         py <= static_cast<int>(height - y0 * pixels_per_point); ++py) {
      for (int px = static_cast<int>(x0 * pixels_per_point);
           px <= static_cast<int>(x1 * pixels_per_point); ++px) {
        dark = std::min(dark, at(px, py));
      }
    }
    return dark;
  }
};

inline bool render(const fs::path& folder, const fs::path& eps, int dpi, Greymap& map) {
  const fs::path raster = folder / "page.pgm";
  const Result r = testsupport::run_ghostscript(folder, "pgmraw", raster.string(),
                                                {"-dEPSCrop", "-r" + std::to_string(dpi)}, eps);
  if (r.status != 0 || !r.err.empty()) {
    ADD_FAILURE() << "gs failed: " << r.err << r.out;
    return false;
  }
  if (!testsupport::read_greymap(read_file(raster), map)) return false;
  map.pixels_per_point = dpi / 72.0;
  return true;
}

}  // namespace picture
