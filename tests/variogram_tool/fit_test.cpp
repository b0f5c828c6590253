// The fitting block of kolbix-variogram's parameter file, and the kolbix parameter file it writes:
// read by kolbix and kolbix-plot as they stand, with the fitted model near the one the data were
// drawn from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "api/parameter_file.h"
#include "tests/support/ghostscript.h"
#include "tests/support/scratch_test.h"
#include "variogram_tool/variogram_tool.h"

namespace kolbix_variogram {
namespace {

// A variogram file up to its table file name (line 9), then a fitting block (lines 10 to 20).
const std::vector<std::string> good = {
    "START", "d.dat", "1 2 0 3", "-1e21 1e21", "12 4.0 -1", "2",
    "0 22.5 0 90 1e21 1e21", "90 22.5 0 90 1e21 1e21", "1 0", "v.var",
    "1           -fit", "model.par", "model.var", "2           -weighting", "1 0.1",
    "1           -c0 free", "1 0.5 0 0 0", "1 0 0 0", "20 20 20", "1 1 0"};

std::string text_of(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(VariogramFitBlock, TheBlockGivesTheStartTheFlagsAndTheFiles) {
  const Parameters p = parse_parameters(text_of(good), "p.par");
  ASSERT_TRUE(p.fit.has_value());
  const FitBlock& f = *p.fit;
  EXPECT_EQ(f.parameter_file, "model.par");
  EXPECT_EQ(f.table_file, "model.var");
  EXPECT_EQ(f.line, 11);
  EXPECT_EQ(f.settings.weighting, subs::FitWeighting::pairs_over_distance_squared);
  EXPECT_EQ(f.start.nugget(), 0.1f);
  ASSERT_EQ(f.start.structures().size(), 1u);
  EXPECT_EQ(f.start.structures()[0].contribution, 0.5f);
  EXPECT_EQ(f.start.structures()[0].range_vertical, 20.0f);
  ASSERT_EQ(f.settings.structures.size(), 1u);
  const subs::StructureControl& c = f.settings.structures[0];
  EXPECT_TRUE(f.settings.nugget.free);
  EXPECT_TRUE(c.contribution.free && c.range_major.free && c.range_minor.free);
  EXPECT_FALSE(c.azimuth.free || c.dip.free || c.rake.free || c.range_vertical.free);

  // Without the block, with a note where it would be, or with the flag at 0 (and nothing after
  // it), no fit is asked for.
  const std::vector<std::string> ends[] = {
      {}, {""}, {"Measures: 1 semivariogram"}, {"  0   -no fit"}};
  for (const std::vector<std::string>& end : ends) {
    std::vector<std::string> lines(good.begin(), good.begin() + 10);
    lines.insert(lines.end(), end.begin(), end.end());
    EXPECT_FALSE(parse_parameters(text_of(lines), "p.par").fit.has_value()) << text_of(end);
  }
  EXPECT_TRUE(parse_parameters(blank_parameter_text(), "blank.par").fit.has_value());
}

TEST(VariogramFitBlock, MistakesNameTheLine) {
  struct Case {
    std::size_t line;  // from 1, the line replaced; 0: the file cut after `cut` lines
    std::string text;
    std::string message;
    std::size_t cut = 0;
  };
  const Case cases[] = {
      {11, "2", "p.par: line 11: expected the fit flag 0 (no fit) or 1 (fit), found 2"},
      {9, "3 0",
       "p.par: line 9: a model is fitted to a semivariogram (measure 1 or 2), found the "
       "covariance"},
      {14, "4", "p.par: line 14: expected a weighting from 0 to 3, found 4"},
      {15, "5 0.1", "p.par: line 15: expected nst from 1 to 4 (what kolbix holds), found 5"},
      {16, "2", "p.par: line 16: expected 0 (fixed) or 1 (free) for c0, found 2"},
      {17, "6 0.5 0 0 0",
       "p.par: line 17: expected the structure type it of structure 1 from 1 to 5, found 6"},
      {18, "1 x 0 0",
       "p.par: line 18: expected whether ang1 of structure 1 is free (an integer: 0 fixed, 1 "
       "free), found \"x\""},
      {19, "20 0 20",
       "p.par: line 19: the starting model is refused: "},  // the model's own words follow
      {17, "1 -0.5 0 0 0", "p.par: line 17: the starting model is refused: "},
      {15, "1 -0.1", "p.par: line 15: the starting model is refused: "},
      {0, "",
       "p.par: line 20: expected whether a_hmax of structure 1 is free (an integer: 0 fixed, 1 "
       "free), found the end of the file",
       19},
      {0, "",
       "p.par: line 13: expected the table file name of the fitted model, found the end of the "
       "file",
       12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> lines = good;
    if (c.line > 0) lines[c.line - 1] = c.text;
    if (c.line == 0) lines.resize(c.cut);
    try {
      parse_parameters(text_of(lines), "p.par");
      ADD_FAILURE() << "no error";
    } catch (const subs::ParameterFileError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

// Data drawn from a known model: a Cholesky factor of the covariance matrix of the locations
// times independent normal scores (Box-Muller on a fixed 64-bit generator, the same on every
// library).
std::string drawn_data(const subs::Model& model, int n, double extent, std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  const auto uniform = [&] { return (static_cast<double>(generator() >> 11) + 0.5) * 0x1p-53; };
  std::vector<double> x(n), y(n), l(static_cast<std::size_t>(n) * n, 0.0), z(n);
  for (int i = 0; i < n; ++i) {
    x[i] = extent * uniform();
    y[i] = extent * uniform();
  }
  const auto at = [&](int i, int j) -> double& { return l[static_cast<std::size_t>(i) * n + j]; };
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) {
      double s = model.covariance(subs::Point{x[j], y[j], 0.0}, subs::Point{x[i], y[i], 0.0},
                                  subs::ZeroSeparation::exact);
      for (int k = 0; k < j; ++k) s -= at(i, k) * at(j, k);
      at(i, j) = i == j ? std::sqrt(s) : s / at(j, j);
    }
  }
  for (int i = 0; i < n; ++i) {
    z[i] = std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform());
  }
  std::string text = "x y value\n";
  for (int i = 0; i < n; ++i) {
    double v = 0.0;
    for (int k = 0; k <= i; ++k) v += at(i, k) * z[k];
    char line[96];
    std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", x[i], y[i], v);
    text += line;
  }
  return text;
}

class VariogramFitProgram : public testsupport::ScratchTest {};

TEST_F(VariogramFitProgram, TheWrittenFileIsTabulatedByKolbixAndDrawnByKolbixPlot) {
  const subs::Model truth(0.3f, {{subs::StructureType::spherical, 0.7f, {30.0f, 15.0f, 15.0f}}});
  put(path("d.dat"), drawn_data(truth, 1200, 300.0, 5));
  put(path("p.par"), text_of(good));
  const testsupport::CommandResult fitted =
      testsupport::run_command(folder_, {KOLBIX_VARIOGRAM_BINARY, "p.par"});
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  EXPECT_NE(fitted.out.find("its kolbix parameter file is model.par"), std::string::npos)
      << fitted.out;

  // The file names the variogram's directions and lags, and a model near the truth: one
  // realization of 1200 data over ten major ranges, with bands of 20 % on the ranges and 15 % on
  // the sill (about twice the spread of such fits over seeds); a model with north and east
  // swapped would fail.
  const subs::ParameterFile written = subs::read_parameter_file(path("model.par"));
  EXPECT_EQ(written.table_file, "model.var");
  EXPECT_EQ(written.nlag, 12);
  ASSERT_EQ(written.directions.size(), 2u);
  const subs::Direction expected[] = {subs::make_direction(0.0f, 0.0f, 4.0f),
                                      subs::make_direction(90.0f, 0.0f, 4.0f)};
  for (int d = 0; d < 2; ++d) {
    EXPECT_EQ(written.directions[d].x_offset, expected[d].x_offset);
    EXPECT_EQ(written.directions[d].y_offset, expected[d].y_offset);
  }
  const subs::Model& m = written.model;
  ASSERT_EQ(m.structures().size(), 1u);
  const subs::Structure& s = m.structures()[0];
  EXPECT_NEAR(s.range_major, 30.0, 6.0);
  EXPECT_NEAR(s.range_minor, 15.0, 3.0);
  EXPECT_NEAR(m.nugget() + s.contribution, 1.0, 0.15);
  EXPECT_EQ(s.range_vertical, 20.0f);  // fixed

  const testsupport::CommandResult table =
      testsupport::run_command(folder_, {KOLBIX_BINARY, "model.par"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "");
  // Per direction a header and nlag + 2 lines.
  EXPECT_EQ(lines(path("model.var")).size(), 2u * (1 + 12 + 2));
  const testsupport::CommandResult picture =
      testsupport::run_command(folder_, {KOLBIX_PLOT_BINARY, "--parameters", "model.par"});
  ASSERT_EQ(picture.status, 0) << picture.err;
  EXPECT_FALSE(contents(path("model.eps")).empty());
}

TEST_F(VariogramFitProgram, FilesOfTheFitThatWouldOverwriteAnInputAreRefused) {
  put(path("d.dat"), "x y value\n0 0 1\n1 0 2\n2 0 0\n");
  struct Case {
    std::size_t line;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {12, "d.dat", "kolbix-variogram: the fitted model's parameter file d.dat would overwrite d.dat\n"},
      {13, "v.var", "kolbix-variogram: the fitted model's table v.var would overwrite v.var\n"},
      {13, "model.par",
       "kolbix-variogram: the fitted model's parameter file and its table are both model.par\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> lines = good;
    lines[c.line - 1] = c.text;
    put(path("p.par"), text_of(lines));
    const testsupport::CommandResult r =
        testsupport::run_command(folder_, {KOLBIX_VARIOGRAM_BINARY, "p.par"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
  }
  // Data without a pair in any lag: the fit names the parameter file and the fit flag's line.
  put(path("p.par"), text_of(good));
  put(path("d.dat"), "x y value\n0 0 1\n");
  const testsupport::CommandResult r =
      testsupport::run_command(folder_, {KOLBIX_VARIOGRAM_BINARY, "p.par"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("kolbix-variogram: p.par: line 11: the fit: ", 0), 0u) << r.err;
  EXPECT_FALSE(std::filesystem::exists(path("model.par")));
}

}  // namespace
}  // namespace kolbix_variogram
