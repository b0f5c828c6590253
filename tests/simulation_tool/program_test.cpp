// kolbix-simulate as a user runs it: the real binary in a folder of its own, its console, its exit
// status and the grid file it leaves, checked against subs::simulate on the same inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string>
#include <vector>

#include "api/simulation.h"
#include "simulation_tool/simulation_tool.h"
#include "tests/support/program_test.h"

namespace fs = std::filesystem;

namespace {

// Ties the shared fixture to the built simulator, whose path the build passes in as
// KOLBIX_SIMULATE_BINARY, so the tests below start the program itself and not its functions.
class SimulationProgram : public testsupport::ProgramTest {
 protected:
  SimulationProgram() : ProgramTest(KOLBIX_SIMULATE_BINARY) {}
};

// Four data in a 5 x 4 grid of spacing 2 from (1, 1), all on nodes: (0, 0), (4, 1), (2, 3) and
// (1, 2). A datum with a missing value and one outside the trimming limits would each change
// every realization were they taken; the weights column is read and holds 1 or 2.
const std::string data_text =
    "x y value weight\n"
    "1 1 0.5 1\n"
    "9 3 -1.25 2\n"
    "5 5 NA 1\n"
    "5 7 2.0 1\n"
    "4 4 99 1\n"
    "3 5 -0.75 2\n";

std::string parameters_text(const std::string& transform_and_tails, const std::string& assign) {
  return "Parameters for KOLBIX-SIMULATE\n"
         "START OF PARAMETERS:\n"
         "small.dat                      -data\n"
         "1 2 0 3 4                      -columns\n"
         "-10 10                         -tmin tmax\n" +
         transform_and_tails +
         "5 1.0 2.0                      -nx xmn xsiz\n"
         "4 1.0 2.0                      -ny\n"
         "1 0.0 1.0                      -nz\n"
         "3 4242                         -nsim seed\n"
         "4 6                            -ndmax nodmax\n"
         "0                              -noct\n"
         "20 10 20                       -radii\n"
         "30 0 0                         -search angles\n"
         "0 1 " + assign + " 2                      -ktype path assign levels\n"
         "1 0.1                          -nst c0\n"
         "1 0.9 30 0 0                   -it cc angles\n"
         "8 4 8                          -ranges\n"
         "small.out                      -grid file\n";
}

// Transform 0 takes the data as scores already. The tail lines are still present because the file
// is read by position.
const std::string scores = "0                              -transform\n"
                           "-3 3                           -zmin zmax\n"
                           "1 1                            -lower tail\n"
                           "1 1                            -upper tail\n";
// Transform 1 with tail models 2 and 4, which reference() spells as power with 2.5 and hyperbolic
// with 1.5.
const std::string back = "1                              -transform\n"
                         "-4 4                           -zmin zmax\n"
                         "2 2.5                          -lower tail\n"
                         "4 1.5                          -upper tail\n";

// What subs::simulate gives for the same data, grid, search, options and model.
std::vector<float> reference(bool transform, bool on_nodes) {
  // The kept rows of data_text in file order, without the NA row and the 99 row. The weights
  // further down follow the same order, so a change to the data has to be made in all of these
  // lists.
  const std::vector<double> x = {1, 9, 5, 3}, y = {1, 3, 7, 5}, values = {0.5, -1.25, 2.0, -0.75};
  subs::SearchEllipsoid ellipsoid;
  // The file gives radii 20 10 20, while the ellipsoid takes one radius and two ratios to it: 10 /
  // 20 for the minor axis and 20 / 20 = 1 for the vertical.
  ellipsoid.radius = 20.0;
  ellipsoid.azimuth = 30.0f;
  ellipsoid.ratio_minor = 10.0f / 20.0f;
  ellipsoid.ratio_vertical = 1.0f;
  const subs::NeighbourSearch search(x, y, {}, ellipsoid);
  subs::ScoreTransform t;
  t.transform = transform;
  if (transform) {
    t.weights = {1, 2, 1, 2};
    t.value_min = -4.0f;
    t.value_max = 4.0f;
    t.lower = {subs::TailModel::power, 2.5f};
    t.upper = {subs::TailModel::hyperbolic, 1.5f};
  } else {
    // The weights are handed over here too, since the program reads the weight column whatever the
    // transform. The tails keep their defaults in this branch.
    t.weights = {1, 2, 1, 2};
    t.value_min = -3.0f;
    t.value_max = 3.0f;
  }
  subs::Grid grid;
  // The origin is the first node itself, not a cell corner: the datum at x = 9 falls on ix = (9 -
  // 1) / 2 = 4.
  grid.origin = {1.0, 1.0, 0.0};
  grid.spacing_x = grid.spacing_y = 2.0;
  grid.nx = 5;
  grid.ny = 4;
  subs::SimulationOptions options;
  options.kind = subs::KrigingKind::simple;
  // These repeat the ndmax, nodmax, ktype, path, assign, levels and seed entries of
  // parameters_text. The two must change together, or the comparison fails without any fault in
  // the program.
  options.max_data = 4;
  options.max_previous = 6;
  options.path = subs::SimulationPath::shared;
  options.placement =
      on_nodes ? subs::DataPlacement::nearest_nodes : subs::DataPlacement::at_locations;
  options.multigrid_levels = 2;
  options.seed = 4242;
  // Nugget 0.1 and share 0.9 add up to a sill of 1, the variance of standard normal scores.
  const subs::Model model(0.1f, {{subs::StructureType::spherical, 0.9f, {8, 4, 8}, {30, 0, 0}}});
  // Three realizations of 5 x 4 x 1 = 20 nodes, laid end to end.
  std::vector<float> out(3 * 20);
  subs::simulate(model, search, values, t, grid, subs::GridWindow{}, options, 0, 3, out, 1);
  return out;
}

TEST_F(SimulationProgram, TheGridFileIsTheSimulationsBitsOneValuePerLine) {
  struct Case {
    const char* what;
    const std::string* transform;
    bool on_nodes;
  };
  const Case cases[] = {
      {"scores at their locations", &scores, false},
      {"scores on nodes", &scores, true},
      {"values with power and hyperbolic tails, on nodes", &back, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both inputs are written anew for each case, and the grid file of the case before is still in
    // the folder when the program starts.
    put(path("small.dat"), data_text);
    put(path("small.par"), parameters_text(*c.transform, c.on_nodes ? "1" : "0"));
    const testsupport::CommandResult r = run({"small.par"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");  // no terminal: no progress line
    // Of the six rows, NA counts as missing and 99 lies above the upper trimming limit of 10,
    // which leaves four.
    EXPECT_EQ(r.out,
              "kolbix-simulate: 4 data of small.dat (2 left out: 1 missing, 1 outside the "
              "trimming limits)\n"
              "kolbix-simulate: 3 realizations of 5 x 4 x 1 nodes in small.out\n");
    const std::string text = contents(path("small.out"));
    // Compares addresses, not text: a case counts as back-transformed when it points at the
    // constant back itself.
    const std::vector<float> expected = reference(c.transform == &back, c.on_nodes);
    EXPECT_EQ(text, kolbix_simulate::grid_text(expected));

    // Read back as a user would: 60 lines, node (ix, iy) of realization r on line
    // 1 + ix + 5 (iy + 4 r), each the same 32-bit real.
    const std::vector<std::string> got = lines(path("small.out"));
    // Stops the test on a wrong count, because the loop below indexes expected, which holds 60
    // values, by line.
    ASSERT_EQ(got.size(), 60u);
    for (std::size_t k = 0; k < got.size(); ++k) {
      float value = 0.0f;
      std::from_chars(got[k].data(), got[k].data() + got[k].size(), value);
      // Exact equality on purpose: the printed digits must be enough to give back the same float,
      // so a shortened number format would fail here.
      EXPECT_EQ(value, expected[k]) << "line " << k + 1;
    }
    // Restricted to this case because the data sit on nodes by assignment and no transform stands
    // between a datum and the value printed.
    if (c.on_nodes && c.transform == &scores) {
      // The data's own values, which transform 0 keeps as scores, at their nodes' lines.
      const int nodes[][2] = {{0, 0}, {4, 1}, {2, 3}, {1, 2}};
      // Compared as text, so the datum written 2.0 in the data file is expected as 2.
      const char* values[] = {"0.5", "-1.25", "2", "-0.75"};
      for (int r = 0; r < 3; ++r) {
        for (int d = 0; d < 4; ++d) {
          // Datum 1 sits on node (4, 1), so in the last realization, r = 2, it is entry 4 + 5 * (1
          // + 4 * 2) = 49, the 50th line.
          EXPECT_EQ(got[static_cast<std::size_t>(nodes[d][0] + 5 * (nodes[d][1] + 4 * r))],
                    values[d]);
        }
      }
    }
    // The same bits on a second run.
    EXPECT_EQ(run({"small.par"}).status, 0);
    // small.out already existed when this run began, so equal text also shows that the program
    // replaces the file and does not append to it.
    EXPECT_EQ(contents(path("small.out")), text);
  }
}

TEST_F(SimulationProgram, WithoutArgumentsTheBlankParameterFileIsWrittenAndReadsBack) {
  const testsupport::CommandResult r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "kolbix-simulate: no kolbix-simulate.par here: wrote a blank one to edit, reading "
            "kolbix-simulate.dat\n");
  EXPECT_EQ(contents(path("kolbix-simulate.par")), kolbix_simulate::blank_parameter_text());
  // Parses the text from the function and not from the disk; the check just above has shown that
  // the two are the same.
  const kolbix_simulate::Parameters p = kolbix_simulate::parse_parameters(
      kolbix_simulate::blank_parameter_text(), "kolbix-simulate.par");
  EXPECT_EQ(p.data_file, "kolbix-simulate.dat");
  EXPECT_EQ(p.grid_file, "kolbix-simulate.out");
  // The blank file is tested by its node total, so its three dimensions may change as long as
  // their product stays 2500.
  EXPECT_EQ(p.grid.nx * p.grid.ny * p.grid.nz, 2500);
  EXPECT_EQ(p.realizations, 4);
  EXPECT_EQ(p.options.multigrid_levels, 3);
  EXPECT_EQ(p.model.structures().size(), 1u);

  // The second run reads it, and names the example data file.
  EXPECT_EQ(run({}).err,
            "kolbix-simulate: cannot read kolbix-simulate.dat: No such file or directory\n");
}

// Every failure is one line on the error output and leaves a former grid file as it was.
TEST_F(SimulationProgram, FailuresGiveOneLineAndTheirStatus) {
  // The planted small.out stands for an earlier result, and its text is checked again after every
  // case.
  put(path("small.dat"), data_text);
  put(path("bad.dat"), "x y value weight\n1 1 0.5 1\n2 2 half 1\n");
  put(path("small.out"), "a former grid\n");
  // Starts from the valid file with the back transform and replaces the given pieces of text. Each
  // case then differs from a working run in one place, and its first string must match the wording
  // in parameters_text exactly.
  auto with = [](const testsupport::Changes& changes) {
    return testsupport::with_changes(parameters_text(back, "0"), changes);
  };
  const Case cases[] = {
      {"a missing parameter file", "", {"missing.par"}, 1,
       "cannot read missing.par: No such file or directory"},
      {"a word for a number", with({{"5 1.0 2.0", "5 one 2.0"}}), {"p.par"}, 1,
       "p.par: line 10: expected xmn (a real: the first node's x), found \"one\""},
      {"no realization", with({{"3 4242", "0 4242"}}), {"p.par"}, 1,
       "p.par: line 13: expected nsim of at least 1, found 0"},
      {"a hyperbolic lower tail", with({{"2 2.5", "4 2.5"}}), {"p.par"}, 1,
       "p.par: line 8: expected the lower tail's model 0, 1 or 2, found 4"},
      {"a spacing of 0", with({{"4 1.0 2.0", "4 1.0 0"}}), {"p.par"}, 1,
       "p.par: line 11: expected a finite first node and a spacing above 0 along y, found 1 "
       "and 0"},
      {"a structure type the model has not", with({{"1 0.9 30", "7 0.9 30"}}), {"p.par"}, 1,
       "p.par: line 20: structure 1 is refused by the model: "},
      {"the file ends in the model", with({}).substr(0, with({}).find("8 4 8")), {"p.par"}, 1,
       "p.par: line 21: expected a_hmax of structure 1 (a real: the major range), found the "
       "end of the file"},
      {"a malformed data file", with({{"small.dat", "bad.dat"}}), {"p.par"}, 1,
       "bad.dat: line 3, column 3 (value): expected a number or a missing value (an empty "
       "field, NA, NaN), found \"half\""},
      {"no datum left", with({{"-10 10", "50 60"}}), {"p.par"}, 1,
       "no data in small.dat: 6 rows, 1 with a missing value, 5 outside the trimming limits"},
      {"a grid file on a full device", with({{"small.out", "/dev/full"}}), {"p.par"}, 1,
       "cannot write /dev/full: No space left on device"},
      {"a grid file over its data", with({{"small.out", "small.dat"}}), {"p.par"}, 1,
       "the grid file small.dat would overwrite its input"},
      {"an unknown option", "", {"--seed", "2"}, 2,
       "unknown option '--seed' (see kolbix-simulate --help)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testsupport::CommandResult r = run_case(c);
    EXPECT_EQ(r.status, c.status);
    // Holds for the full device too, where the data have been read and simulated by then: the
    // summary lines must not appear before the grid file is written.
    EXPECT_EQ(r.out, "");
    // A message from the model goes on with the model's own words.
    EXPECT_EQ(r.err.substr(0, std::string("kolbix-simulate: ").size() + c.message.size()),
              "kolbix-simulate: " + c.message);
    // The comparison above looks at a prefix and would let further lines pass; the newline count
    // rules them out.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_EQ(contents(path("small.out")), "a former grid\n");
  }
}

// The time left follows from the share of work done, f = (done + nodes_done / nodes) /
// realizations, as seconds * (1 - f) / f. For 3 of 4 realizations and 500 of 1000 nodes, f =
// 0.875, and 70 s spent leave 10 s. With no work done there is no rate, so no time is given, and
// once all realizations are done the line ends after their count.
TEST(ProgressLine, SaysWhatIsDoneAndWhatTimeIsLeft) {
  struct Case {
    std::int64_t done, nodes_done, nodes, realizations;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {0, 0, 1000, 4, 0.0, "0 of 4 realizations done, 0 of 1000 nodes of the next"},
      // A hundredth of the work in 0.5 s: 49.5 s left.
      {0, 40, 1000, 4, 0.5, "0 of 4 realizations done, 40 of 1000 nodes of the next, about 50 s left"},
      {3, 500, 1000, 4, 70.0,
       "3 of 4 realizations done, 500 of 1000 nodes of the next, about 10 s left"},
      {1, 0, 1000, 2, 600.0, "1 of 2 realizations done, 0 of 1000 nodes of the next, about 10 min 0 s left"},
      {2, 0, 1000, 2, 9.0, "2 of 2 realizations done"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kolbix_simulate::progress_line(c.done, c.nodes_done, c.nodes, c.realizations,
                                             c.seconds),
              c.line);
  }
}

TEST_F(SimulationProgram, HelpAndVersion) {
  testsupport::CommandResult r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  // Looks for a few fragments instead of the full help, so its wording can change while these
  // topics stay.
  for (const char* topic : {"Usage: kolbix-simulate [PARAMETER_FILE]", "kolbix-simulate.par",
                            "nx xmn xsiz", "x fastest", "Exit status"}) {
    EXPECT_NE(r.out.find(topic), std::string::npos) << topic;
  }
  r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("kolbix-simulate "), 0u);
  // Neither option may leave a file behind, unlike a run without arguments, which writes the blank
  // parameter file.
  EXPECT_EQ(files(), std::vector<std::string>{});
}

}  // namespace
