#include <cmath>

#include "subs/cova/cova.h"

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
  // Zero-based position of the variable's first structure in it, cc and a_hmax.
  const int first = (v - 1) * max_structures;

  // 1. The sill, accumulated in float.
  float cmax = c0[v - 1];
  for (int s = 1; s <= structures; ++s) {
    const int ist = first + s - 1;
    if (it[ist] == power) {
      cmax = cmax + power_model_maximum;
    } else {
      cmax = cmax + cc[ist];
    }
  }
  max_covariance = cmax;

  // 2.
  const double first_sqdist =
      SQDIST(x1, y1, z1, x2, y2, z2, first_matrix, max_matrices, rotation_matrices);

  // 3. The nugget effect only shows at zero separation.
  if (static_cast<float>(first_sqdist) < zero_separation) {
    covariance = cmax;
    return;
  }

  // 4. Each structure under its own matrix; terms in double from the float distance and
  //    parameters, the running sum kept in float.
  float cova = 0.0f;
  for (int s = 1; s <= structures; ++s) {
    const int ist = first + s - 1;

    // 4.1 The distance of step 2 already serves the very first structure of the arrays.
    double sqdist;
    if (ist == 0) {
      sqdist = first_sqdist;
    } else {
      const int matrix = first_matrix + s - 1 < max_matrices ? first_matrix + s - 1 : max_matrices;
      sqdist = SQDIST(x1, y1, z1, x2, y2, z2, matrix, max_matrices, rotation_matrices);
    }

    // 4.2
    const float h = static_cast<float>(std::sqrt(sqdist));

    // 4.3
    const double hd = h;
    const double a = a_hmax[ist];
    const double c = cc[ist];
    switch (it[ist]) {
      case spherical: {
        const double r = hd / a;
        if (r < double{1.0f}) {
          cova = static_cast<float>(cova +
                                    c * (double{1.0f} - r * (double{1.5f} - double{0.5f} * r * r)));
        }
        break;
      }
      case exponential:
        cova = static_cast<float>(cova + c * std::exp(-(hd * double{3.0f}) / a));
        break;
      case gaussian: {
        const double r = hd / a;
        cova = static_cast<float>(cova + c * std::exp(-(double{3.0f} * r) * r));
        break;
      }
      case power:
        cova = static_cast<float>(cova + (double{power_model_maximum} - c * std::pow(hd, a)));
        break;
      case hole_effect:
        cova = static_cast<float>(cova + c * std::cos((hd / a) * double{pi}));
        break;
      default:
        // An unknown type has its share in the sill and nothing beyond zero separation.
        break;
    }
  }

  // 5.
  covariance = cova;
}

}  // namespace subs
