#include <cmath>

#include "subs/cova/cova.h"
#include "subs/cova/rotation.h"

namespace subs {

namespace {

enum StructureType : int {
  spherical = 1,
  exponential = 2,
  gaussian = 3,
  power = 4,
  hole_effect = 5,
};

// Stands in for the maximum of the unbounded power model, so that the variogram
// (maximum covariance minus covariance) of a power structure comes out as cc * h^a.
constexpr float power_model_maximum = 999.0f;
constexpr float pi = 3.1415927f;
// Below this squared distance (in float) two points count as the same location.
constexpr float zero_separation = 1.0e-5f;

}  // namespace

void COVA3(const float& x1, const float& y1, const float& z1, const float& x2, const float& y2,
           const float& z2, const int& variable_index, const int* nst, const int& max_structures,
           const float* c0, const int* it, const float* cc, const float* a_hmax,
           const int& first_matrix, const int& max_matrices, const double* rotation_matrices,
           float& max_covariance, float& covariance) {
  const int v = variable_index;
  const int structures = nst[v - 1];
  // The variable's structures: structure s (from 0) is at position first + s of the arrays.
  const long first = static_cast<long>(v - 1) * max_structures;
  const int* const types = it + first;
  const float* const contributions = cc + first;
  const float* const ranges = a_hmax + first;

  // 1. The sill, accumulated in float.
  float cmax = c0[v - 1];
  for (int s = 0; s < structures; ++s) {
    cmax = cmax + (types[s] == power ? power_model_maximum : contributions[s]);
  }
  max_covariance = cmax;

  // 2. SQDIST's arithmetic in line. The differences are the same under every matrix, so they are
  //    formed once; they are read only now, after max_covariance is written, as SQDIST would.
  const double dx = static_cast<double>(x1) - static_cast<double>(x2);
  const double dy = static_cast<double>(y1) - static_cast<double>(y2);
  const double dz = static_cast<double>(z1) - static_cast<double>(z2);
  const long m = max_matrices;
  const long first_matrix_number = first_matrix;
  auto squared_distance = [&](long matrix) {
    return detail::squared_length(rotation_matrices + (matrix - 1), m, dx, dy, dz);
  };
  const double first_sqdist = squared_distance(first_matrix_number);

  // 3. The nugget effect only shows at zero separation.
  if (static_cast<float>(first_sqdist) < zero_separation) [[unlikely]] {
    covariance = cmax;
    return;
  }

  // Steps 4.2 and 4.3 for structure s (from 0) at squared distance sqdist: the term, formed in
  // double from the float distance and parameters, added to the running covariance in float.
  auto add_term = [&](const float cova, const int s, const double sqdist) -> float {
    const float h = static_cast<float>(std::sqrt(sqdist));
    const double hd = h;
    const double a = ranges[s];
    const double c = contributions[s];
    switch (types[s]) {
      case spherical: {
        const double r = hd / a;
        if (r < double{1.0f}) {
          return static_cast<float>(cova +
                                    c * (double{1.0f} - r * (double{1.5f} - double{0.5f} * r * r)));
        }
        return cova;
      }
      case exponential:
        return static_cast<float>(cova + c * std::exp(-(hd * double{3.0f}) / a));
      case gaussian: {
        const double r = hd / a;
        return static_cast<float>(cova + c * std::exp(-(double{3.0f} * r) * r));
      }
      case power:
        return static_cast<float>(cova + (double{power_model_maximum} - c * std::pow(hd, a)));
      case hole_effect:
        return static_cast<float>(cova + c * std::cos((hd / a) * double{pi}));
      default:
        // An unknown type has its share in the sill and nothing beyond zero separation.
        return cova;
    }
  };
  // 4. Each structure under its own matrix.
  float cova = 0.0f;
  int s = 0;
  // 4.1 The distance of step 2 already serves the very first structure of the arrays.
  if (first == 0 && structures > 0) {
    cova = add_term(cova, 0, first_sqdist);
    s = 1;
  }
  // Structure s uses matrix first_matrix + s while that exists, the last matrix after it.
  const long own_matrices = m - first_matrix_number;
  for (; s < structures; ++s) {
    const long matrix = s <= own_matrices ? first_matrix_number + s : m;
    cova = add_term(cova, s, squared_distance(matrix));
  }

  // 5.
  covariance = cova;
}

}  // namespace subs
