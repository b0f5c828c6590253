#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "subs/cova/cova.h"

namespace {

bool same_bits(float a, float b) {
  std::uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

struct Structure {
  int it;
  float cc, a;
};

// A flat model as the caller holds it: max_structures slots per variable.
struct Model {
  int max_structures = 4;
  std::vector<int> nst;
  std::vector<float> c0;
  std::vector<int> it;
  std::vector<float> cc, a;

  Model(int variables, int slots)
      : max_structures(slots),
        nst(variables, 0),
        c0(variables, 0.0f),
        it(variables * slots, 0),
        cc(variables * slots, 0.0f),
        a(variables * slots, 0.0f) {}

  void set(int v, float nugget, const std::vector<Structure>& structures) {
    nst[v - 1] = static_cast<int>(structures.size());
    c0[v - 1] = nugget;
    for (std::size_t s = 0; s < structures.size(); ++s) {
      const std::size_t k = (v - 1) * max_structures + s;
      it[k] = structures[s].it;
      cc[k] = structures[s].cc;
      a[k] = structures[s].a;
    }
  }
};

struct Matrices {
  int max_matrices;
  std::vector<double> set;
  explicit Matrices(int n) : max_matrices(n), set(9 * n, 0.0) {}
  void rot(int m, float ang1, float ang2, float ang3, float anis1, float anis2) {
    subs::SETROT(ang1, ang2, ang3, anis1, anis2, m, max_matrices, set.data());
  }
};

struct Result {
  float cmax, cova;
};

Result cova3(const float p[3], const float q[3], int v, const Model& m, int first_matrix,
             const Matrices& r) {
  Result out{-1.0f, -1.0f};
  subs::COVA3(p[0], p[1], p[2], q[0], q[1], q[2], v, m.nst.data(), m.max_structures, m.c0.data(),
              m.it.data(), m.cc.data(), m.a.data(), first_matrix, r.max_matrices, r.set.data(),
              out.cmax, out.cova);
  return out;
}

// Reference with the stated precisions: the sill summed in float, the term of each structure
// in double from the float distance and parameters, the running sum rounded to float.
Result reference(const float p[3], const float q[3], int v, const Model& m, int first_matrix,
                 const Matrices& r) {
  const int base = (v - 1) * m.max_structures;
  float cmax = m.c0[v - 1];
  for (int s = 0; s < m.nst[v - 1]; ++s) cmax += m.it[base + s] == 4 ? 999.0f : m.cc[base + s];
  const double d0 =
      subs::SQDIST(p[0], p[1], p[2], q[0], q[1], q[2], first_matrix, r.max_matrices, r.set.data());
  if (static_cast<float>(d0) < 1.0e-5f) return {cmax, cmax};
  float cova = 0.0f;
  for (int s = 0; s < m.nst[v - 1]; ++s) {
    const int matrix = std::min(first_matrix + s, r.max_matrices);
    const float h = static_cast<float>(std::sqrt(
        subs::SQDIST(p[0], p[1], p[2], q[0], q[1], q[2], matrix, r.max_matrices, r.set.data())));
    const double hd = h, a = m.a[base + s], c = m.cc[base + s];
    switch (m.it[base + s]) {
      case 1:
        if (hd / a < 1.0) {
          const double x = hd / a;
          cova = static_cast<float>(cova + c * (1.0 - x * (1.5 - 0.5 * x * x)));
        }
        break;
      case 2:
        cova = static_cast<float>(cova + c * std::exp(-3.0 * hd / a));
        break;
      case 3:
        cova = static_cast<float>(cova + c * std::exp(-3.0 * (hd / a) * (hd / a)));
        break;
      case 4:
        cova = static_cast<float>(cova + (999.0 - c * std::pow(hd, a)));
        break;
      case 5:
        cova = static_cast<float>(cova + c * std::cos(hd / a * double{3.1415927f}));
        break;
      default:
        break;
    }
  }
  return {cmax, cova};
}

void expect_matches_reference(const float p[3], const float q[3], int v, const Model& m,
                              int first_matrix, const Matrices& r) {
  const Result got = cova3(p, q, v, m, first_matrix, r);
  const Result want = reference(p, q, v, m, first_matrix, r);
  EXPECT_TRUE(same_bits(got.cmax, want.cmax)) << got.cmax << " vs " << want.cmax;
  EXPECT_TRUE(same_bits(got.cova, want.cova)) << got.cova << " vs " << want.cova;
}

TEST(Cova3, StructureTypesAtGivenDistances) {
  Matrices iso(1);
  iso.rot(1, 90, 0, 0, 1, 1);  // major axis along +x
  const float e3 = std::exp(-3.0f);
  struct Case {
    const char* name;
    float c0;
    Structure st;
    float distance;  // along x
    float cmax, cova;
  };
  const Case cases[] = {
      {"spherical at half range", 0.2f, {1, 0.4f, 10}, 5, 0.6f, 0.125f},
      {"spherical at range", 0.2f, {1, 0.4f, 10}, 10, 0.6f, 0.0f},
      {"spherical beyond range", 0.2f, {1, 0.4f, 10}, 25, 0.6f, 0.0f},
      {"spherical near zero", 0.2f, {1, 0.4f, 10}, 0.001f, 0.6f, 0.6f},
      // Squared distance 9.99999981e-6: below 1e-5 in double, 1e-5f once rounded to float.
      {"spherical at the zero threshold",
       0.2f,
       {1, 0.4f, 10},
       0.00316227763f,
       0.6f,
       0.4f * (1.0f - 1.5f * 0.000316227763f)},
      {"spherical at zero", 0.2f, {1, 0.4f, 10}, 0, 0.6f, 0.6f},
      {"exponential at range", 0.0f, {2, 0.4f, 10}, 10, 0.4f, 0.4f * e3},
      {"gaussian at range", 0.0f, {3, 0.4f, 10}, 10, 0.4f, 0.4f * e3},
      {"gaussian at half range", 0.0f, {3, 1.0f, 10}, 5, 1.0f, std::exp(-0.75f)},
      {"hole effect at range", 0.0f, {5, 1.0f, 10}, 10, 1.0f, -1.0f},
      {"hole effect at twice range", 0.0f, {5, 1.0f, 10}, 20, 1.0f, 1.0f},
      {"power", 0.0f, {4, 1.0f, 1.5f}, 4, 999.0f, 991.0f},
      {"power with nugget", 0.2f, {4, 1.0f, 1.5f}, 4, 999.2f, 991.0f},
      {"power at zero", 0.2f, {4, 1.0f, 1.5f}, 0, 999.2f, 999.2f},
      {"unknown type", 0.1f, {9, 0.3f, 10}, 5, 0.4f, 0.0f},
      {"unknown type at zero", 0.1f, {9, 0.3f, 10}, 0, 0.4f, 0.4f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(1, 4);
    m.set(1, c.c0, {c.st});
    // Azimuth 90 makes the matrix exactly the identity, so the squared distance is exact.
    const float p[3] = {0.0f, 20.0f, 30.0f};
    const float q[3] = {c.distance, 20.0f, 30.0f};
    const Result r = cova3(p, q, 1, m, 1, iso);
    // The values above are exact in real arithmetic; float shares and float e^-3 put them
    // a few float ulps off.
    EXPECT_NEAR(r.cmax, c.cmax, 1e-6f * (1 + std::fabs(c.cmax)));
    EXPECT_NEAR(r.cova, c.cova, 2e-6f * (1 + std::fabs(c.cmax)));
    expect_matches_reference(p, q, 1, m, 1, iso);
  }
}

TEST(Cova3, NestedModelSumsSharesAndTerms) {
  Matrices r(3);
  r.rot(1, 30, 10, 0, 0.5f, 0.3f);
  r.rot(2, 120, -20, 45, 0.8f, 0.2f);
  r.rot(3, 0, 0, 0, 1, 1);
  Model m(1, 4);
  m.set(1, 0.15f, {{1, 0.3f, 50}, {2, 0.25f, 80}, {3, 0.2f, 40}, {5, 0.1f, 60}});
  const float p[3] = {0, 0, 0};
  const Result zero = cova3(p, p, 1, m, 1, r);
  const float sill = 0.15f + 0.3f + 0.25f + 0.2f + 0.1f;
  EXPECT_TRUE(same_bits(zero.cmax, sill));
  EXPECT_TRUE(same_bits(zero.cova, sill));
  // Structure 4 shares matrix 3 with structure 3 since max_matrices is 3.
  const float q[3] = {12.5f, -7.25f, 3.0f};
  expect_matches_reference(p, q, 1, m, 1, r);
}

TEST(Cova3, AnisotropyStretchesTheMinorAxis) {
  Matrices r(1);
  r.rot(1, 0, 0, 0, 0.5f, 1.0f);  // major along +y, minor along x at half the range
  Model m(1, 4);
  m.set(1, 0.0f, {{1, 1.0f, 20}});
  const float o[3] = {0, 0, 0};
  struct Case {
    const char* name;
    float q[3];
    float as_if;  // isotropic distance the separation counts as
  };
  const Case cases[] = {
      {"5 along the minor axis", {5, 0, 0}, 10},
      {"10 along the major axis", {0, 10, 0}, 10},
      {"5 along the major axis", {0, 5, 0}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const double x = c.as_if / 20.0;
    // Tolerance: the float right angle tilts the axes by 4e-8 radians.
    EXPECT_NEAR(cova3(o, c.q, 1, m, 1, r).cova, 1.0 - x * (1.5 - 0.5 * x * x), 1e-6);
    expect_matches_reference(o, c.q, 1, m, 1, r);
  }
}

TEST(Cova3, MatrixNumberingAndVariableSlots) {
  // Matrix 1 is isotropic, matrix 2 has x on its minor axis at a quarter of the range: a
  // structure that reads the wrong matrix sees a different distance for the step along x.
  const float o[3] = {0, 0, 0};
  const float q[3] = {6, 0, 0};
  struct Case {
    const char* name;
    int max_matrices, first_matrix, variable, max_structures;
    std::vector<int> structure_matrix;  // expected matrix of each structure
  };
  const Case cases[] = {
      {"two structures, one matrix", 1, 1, 1, 4, {1, 1}},
      {"matrices follow the structures", 3, 1, 1, 4, {1, 2}},
      {"first matrix 2, capped at max", 2, 2, 1, 4, {2, 2}},
      {"variable 2 from slot 5", 3, 1, 2, 4, {1, 2}},
      {"variable 2, first matrix 2", 3, 2, 2, 4, {2, 3}},
      {"variable 2 from slot 4 of 3 per variable", 3, 1, 2, 3, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Matrices r(c.max_matrices);
    // Room behind a one-matrix set so that a stray read of matrix 2 stays in bounds.
    r.set.resize(9 * 3, 0.0);
    r.rot(1, 90, 0, 0, 1, 1);
    if (c.max_matrices >= 2) r.rot(2, 0, 0, 0, 0.25f, 1);
    if (c.max_matrices >= 3) r.rot(3, 90, 0, 0, 1, 1);

    Model m(2, c.max_structures);
    // Variable 1 carries a model that would be obvious if read for variable 2.
    m.set(1, c.variable == 1 ? 0.0f : 5.0f,
          c.variable == 1 ? std::vector<Structure>{{1, 0.5f, 30}, {1, 0.5f, 30}}
                          : std::vector<Structure>{{4, 1, 1}, {4, 1, 1}, {4, 1, 1}});
    if (c.variable == 2) m.set(2, 0.0f, {{1, 0.5f, 30}, {1, 0.5f, 30}});

    // Expected: each spherical term from the distance its matrix gives to a step of 6.
    float want = 0.0f;
    for (int mat : c.structure_matrix) {
      const double h = mat == 2 && c.max_matrices >= 2 ? 24.0 : 6.0;
      const double x = h / 30.0;
      want = static_cast<float>(want + 0.5 * (1.0 - x * (1.5 - 0.5 * x * x)));
    }
    const Result got = cova3(o, q, c.variable, m, c.first_matrix, r);
    EXPECT_FLOAT_EQ(got.cmax, 1.0f);
    // Tolerance: the float right angle leaves cos(alpha) at -4e-8, not 0.
    EXPECT_NEAR(got.cova, want, 1e-6f);
    expect_matches_reference(o, q, c.variable, m, c.first_matrix, r);
  }
}

TEST(Cova3, NoStructures) {
  Matrices r(1);
  r.rot(1, 0, 0, 0, 1, 1);
  Model m(1, 4);
  m.set(1, 0.3f, {});
  m.nst[0] = -1;  // a negative count behaves as zero
  const float o[3] = {0, 0, 0}, q[3] = {1, 2, 3};
  EXPECT_TRUE(same_bits(cova3(o, o, 1, m, 1, r).cova, 0.3f));
  const Result far = cova3(o, q, 1, m, 1, r);
  EXPECT_TRUE(same_bits(far.cmax, 0.3f));
  EXPECT_TRUE(same_bits(far.cova, 0.0f));
}

TEST(Cova3, ZeroRangeTermsVanish) {
  Matrices r(1);
  r.rot(1, 0, 0, 0, 1, 1);
  Model m(1, 4);
  m.set(1, 0.0f, {{1, 0.3f, 0}, {2, 0.3f, 0}, {3, 0.3f, 0}});
  const float o[3] = {0, 0, 0}, q[3] = {0, 1, 0};
  const Result got = cova3(o, q, 1, m, 1, r);
  EXPECT_TRUE(same_bits(got.cova, 0.0f));
  EXPECT_FLOAT_EQ(got.cmax, 0.9f);
}

TEST(Cova3, RandomModelsMatchReferenceBitForBit) {
  // Random anisotropic nested models of every type, two variables side by side, against the
  // reference with its stated precisions; a term taken in float or an unrounded distance
  // shows up as differing bits in some of these pairs.
  std::mt19937 gen(314159u);
  std::uniform_real_distribution<float> angle(-180.0f, 360.0f), ratio(0.1f, 1.0f),
      share(0.01f, 2.0f), range(1.0f, 200.0f), exponent(0.05f, 1.95f), coord(-150.0f, 150.0f);
  std::uniform_int_distribution<int> type(1, 6), count(0, 4), var(1, 2);
  for (int trial = 0; trial < 200; ++trial) {
    Matrices r(5);
    for (int k = 1; k <= 5; ++k)
      r.rot(k, angle(gen), angle(gen), angle(gen), ratio(gen), ratio(gen));
    Model m(2, 4);
    for (int v = 1; v <= 2; ++v) {
      std::vector<Structure> st;
      for (int s = count(gen); s > 0; --s) {
        const int t = type(gen);
        st.push_back({t, share(gen), t == 4 ? exponent(gen) : range(gen)});
      }
      m.set(v, share(gen) - 0.01f, st);
    }
    const int v = var(gen);
    const int first_matrix = 1 + trial % 3;
    for (int pair = 0; pair < 20; ++pair) {
      const float p[3] = {coord(gen), coord(gen), coord(gen)};
      const float q[3] = {coord(gen), coord(gen), coord(gen)};
      SCOPED_TRACE(testing::Message() << "trial " << trial << " pair " << pair);
      expect_matches_reference(p, q, v, m, first_matrix, r);
    }
  }
}

}  // namespace
