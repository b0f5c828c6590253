// The table of each node's data and the cache of pairs of data change the work of a simulation's
// systems, never their results: every system solved through them has the bits of the same
// system solved by its own search and the model alone.
#include "api/simulation_node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "api/simulation_neighbourhood.h"
#include "api/simulation_path.h"

namespace {

using subs::KrigingKind;
using subs::Model;
using subs::NeighbourSearch;
using subs::SearchEllipsoid;
using subs::StructureType;
using namespace subs::detail;

// Compares the representation, not the value: 0.0 and -0.0 count as different and two NaNs with
// the same bits as equal, where == would say the opposite in both cases.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Two solvers that differ only in the table they are given walk the same path, and every count,
// outcome, sigma, index and weight is compared position by position.
TEST(NodeKriging, TheTableAndTheCacheGiveTheBitsOfTheModel) {
  const Model model(0.05f, {{StructureType::spherical, 0.55f, {9.0f, 5.0f, 3.0f}, {35.0f, 0.0f, 0.0f}},
                            {StructureType::exponential, 0.4f, {20.0f, 12.0f, 6.0f}, {35.0f, 0.0f, 0.0f}}});
  struct Case {
    bool three_d;
    KrigingKind kind;
    std::int32_t per_octant;
    int levels;
    std::int64_t max_data, max_previous;
  };
  // The last case allows one datum and no previous nodes, the smallest system that still has data.
  const Case cases[] = {
      {false, KrigingKind::simple, 0, 1, 8, 8},    {false, KrigingKind::ordinary, 0, 3, 12, 6},
      {false, KrigingKind::simple, 2, 2, 10, 10},  {true, KrigingKind::simple, 0, 2, 8, 12},
      {true, KrigingKind::ordinary, 1, 1, 16, 4},  {false, KrigingKind::simple, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "3-D " << c.three_d << ", octants " << c.per_octant
                                    << ", levels " << c.levels << ", " << c.max_data << " + "
                                    << c.max_previous);
    // More data than the cache of pairs holds at its smallest, so that slots are replaced.
    std::mt19937 gen(7);
    // The generator is seeded anew for each case and z is drawn only in 3-D, so all the 2-D cases
    // share the same 600 locations.
    std::uniform_real_distribution<double> u(0.0, 30.0), h(0.0, 6.0);
    std::vector<double> x, y, z;
    for (int i = 0; i < 600; ++i) {
      x.push_back(u(gen));
      y.push_back(u(gen));
      if (c.three_d) z.push_back(h(gen));
    }
    // Turned by the same 35 as both of the model's structures.
    SearchEllipsoid ellipsoid{10.0, 35.0f, 0.0f, 0.0f, 0.6f, 0.5f};
    const NeighbourSearch search(x, y, z, ellipsoid, c.per_octant);
    subs::Grid grid;
    grid.nx = 30;
    grid.ny = 24;
    grid.nz = c.three_d ? 6 : 1;
    const WindowShape shape{grid.nx, grid.ny, grid.nz};
    const NodePlacement placement{&grid, 0, 0, 0, shape};
    const NodeNeighbourhood neighbourhood(model, ellipsoid, grid, shape, c.levels, c.max_previous);
    Path path;
    build_path(shape, c.levels, std::vector<unsigned char>(shape.nodes(), 0), 99, path);
    const DataHints hints(search, placement, c.max_data, 2);
    const NodeDataTable table(model, search, placement, c.max_data, 3), none;
    // An empty table here would leave two solvers with nothing to tell them apart, and the
    // comparison would pass without testing the table.
    ASSERT_FALSE(table.empty());
    const NodeKriging tabled{&model, &search, &neighbourhood, placement, c.kind, c.max_data,
                             &hints, &table};
    const NodeKriging searched{&model, &search, &neighbourhood, placement, c.kind, c.max_data,
                               &hints, &none};
    // The solver gets bare pointers and no length, so the arrays must hold the most neighbours a
    // system may have: 8 + 8 = 16 in the first case, 1 + 0 = 1 in the last.
    const std::size_t width = static_cast<std::size_t>(c.max_data + c.max_previous);
    std::vector<std::int64_t> ia(width), ib(width);
    std::vector<double> wa(width), wb(width);
    NodeWorkspace workspace_a, workspace_b;  // kept from system to system, as in a simulation
    // The level only moves forward, because p rises and a level's end is one past its last
    // position; the while, unlike an if, would also step over a level without positions.
    std::size_t level = 0, kriged = 0;
    for (std::int64_t p = 0; p < static_cast<std::int64_t>(path.nodes.size()); ++p) {
      while (p >= path.levels[level].end) ++level;
      const NodeWeights a = tabled.solve(path, p, path.levels[level], ia.data(), wa.data(),
                                         workspace_a);
      const NodeWeights b = searched.solve(path, p, path.levels[level], ib.data(), wb.data(),
                                           workspace_b);
      // The counts must agree before the loop below, which takes its bound from a alone and reads
      // both sets of arrays. Entries past that bound may be left from an earlier position and are
      // not compared.
      ASSERT_EQ(a.data, b.data) << "position " << p;
      ASSERT_EQ(a.nodes, b.nodes) << "position " << p;
      ASSERT_EQ(a.outcome, b.outcome) << "position " << p;
      ASSERT_TRUE(same_bits(a.sigma, b.sigma)) << "position " << p;
      for (std::int64_t i = 0; i < a.data + a.nodes; ++i) {
        const auto k = static_cast<std::size_t>(i);
        ASSERT_EQ(ia[k], ib[k]) << "position " << p << ", neighbour " << i;
        ASSERT_TRUE(same_bits(wa[k], wb[k])) << "position " << p << ", neighbour " << i;
      }
      // With max_previous at 0 no system can have nodes, so there data alone are enough; otherwise
      // the last case would count nothing and fail the check after the loop.
      const bool both = a.data > 0 && (a.nodes > 0 || c.max_previous == 0);
      kriged += a.outcome == NodeOutcome::kriged && both ? 1 : 0;
    }
    // The comparison covers systems with data and nodes both, not only trivial ones.
    EXPECT_GT(kriged, path.nodes.size() / 2);
  }
}

TEST(NodeDataTable, StaysEmptyWithoutData) {
  const Model model(0.0f, {{StructureType::spherical, 1.0f, {5.0f, 5.0f, 5.0f}}});
  subs::Grid grid;
  grid.nx = grid.ny = 4;
  const WindowShape shape{4, 4, 1};
  const NodePlacement placement{&grid, 0, 0, 0, shape};
  const NeighbourSearch nothing(std::vector<double>{}, std::vector<double>{}, {},
                                SearchEllipsoid{10.0});
  // No data to tabulate, although up to 8 are allowed.
  EXPECT_TRUE(NodeDataTable(model, nothing, placement, 8, 1).empty());
  const NeighbourSearch one(std::vector<double>{1.0}, std::vector<double>{2.0}, {},
                            SearchEllipsoid{10.0});
  // The opposite case: a datum lies within the radius, but max_data of 0 lets none in.
  EXPECT_TRUE(NodeDataTable(model, one, placement, 0, 1).empty());
  const NodeDataTable table(model, one, placement, 8, 1);
  // Stops the test before the lookups below read from an empty table.
  ASSERT_FALSE(table.empty());
  // Node 5 of a grid 4 wide is x = 1, y = 1 (1 + 4 * 1). The datum at (1, 2) is 1 away, well
  // within the radius of 10, so the list holds it and nothing else, though 8 would fit.
  EXPECT_EQ(table.indices(5).size(), 1u);
  // Compared without a tolerance, so the table must hold exactly what the model returns for the
  // node and the datum.
  EXPECT_EQ(table.covariances(5)[0], model.covariance(subs::Point{1.0, 1.0, 0.0},
                                                      subs::Point{1.0, 2.0, 0.0},
                                                      subs::ZeroSeparation::exact));
}

}  // namespace
