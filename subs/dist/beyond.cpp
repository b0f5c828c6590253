#include <cmath>

#include "subs/dist/dist.h"
#include "subs/dist/interval_internal.h"

namespace subs {
namespace {

using detail::interval;

// Whether k names an interval of a table of count entries (k and k + 1 both entries).
bool inner(int k, int count) { return k >= 1 && k <= count - 1; }

// The global distribution read in its interval k (entries k and k + 1): the probability at a
// value, and the value at a probability.
float global_cdf_in(const float* gv, const float* gc, int k, float z) {
  return POWINT(gv[k - 1], gv[k], gc[k - 1], gc[k], z, 1.0f);
}
float global_value_in(const float* gv, const float* gc, int k, float t) {
  return POWINT(gc[k - 1], gc[k], gv[k - 1], gv[k], t, 1.0f);
}

// The distribution a call works on. One conversion direction per call: with value_given the
// value z is turned into the probability F, otherwise F into z.
struct Distribution {
  int n;            // number of thresholds
  const float* zc;  // thresholds, ascending
  const float* fc;  // their cumulative probabilities
  int global_n;     // global table entries
  const float* gv;  // global values
  const float* gc;  // global cumulative probabilities
  float value_min;
  float value_max;
  bool value_given;
};

// The straight line through (x1, y1), (x2, y2) used in both directions: value to probability
// reads it as it stands, probability to value with the axes exchanged.
void linear(const Distribution& d, float z1, float z2, float f1, float f2, float& z, float& f) {
  if (d.value_given) {
    f = POWINT(z1, z2, f1, f2, z, 1.0f);
  } else {
    z = POWINT(f1, f2, z1, z2, f, 1.0f);
  }
}

// Power model: the probability grows as the omega-th power of the relative position of the
// value in the stretch z1..z2 (f1..f2).
void power(const Distribution& d, float z1, float z2, float f1, float f2, float omega, float& z,
           float& f) {
  if (d.value_given) {
    f = POWINT(z1, z2, f1, f2, z, omega);
  } else {
    const float inverse = 1.0f / omega;
    z = POWINT(f1, f2, z1, z2, f, inverse);
  }
}

// Lower tail in the shape of the global distribution G, scaled so that it runs from
// (value_min, 0) to (z(1), F(1)): F = F(1) * G(z) / G(z(1)). Below the first global value G
// continues as the line from (value_min, 0) to (gv(1), gc(1)). The shape is used when z(1) lies
// inside the global table and neither G(z(1)) nor F(1) vanishes; otherwise the tail is linear.
void global_lower(const Distribution& d, float& z, float& f) {
  const float z1 = d.zc[0];
  const float f1 = d.fc[0];
  const float* gv = d.gv;
  const float* gc = d.gc;
  const int nn = d.global_n;

  bool usable = false;
  float g1 = 0.0f;
  if (nn >= 2) {
    const int m = interval(gv, nn, z1);
    if (inner(m, nn)) {
      g1 = global_cdf_in(gv, gc, m, z1);
      usable = g1 >= 1.0e-20f && f1 >= 1.0e-20f;
    }
  }
  if (!usable) {
    linear(d, d.value_min, z1, 0.0f, f1, z, f);
    return;
  }

  if (d.value_given) {
    // z <= z(1) < gv(N), so k never reaches the end of the global table.
    const int k = interval(gv, nn, z);
    const float g = inner(k, nn) ? global_cdf_in(gv, gc, k, z)
                                 : POWINT(d.value_min, gv[0], 0.0f, gc[0], z, 1.0f);
    // The ratio first, so that z(1) itself gives F(1) exactly.
    f = f1 * (g / g1);
  } else {
    // F(1) itself is z(1), also where the global distribution is flat around it.
    if (f >= f1) {
      z = z1;
      return;
    }
    const float t = g1 * (f / f1);
    const int k = interval(gc, nn, t);
    if (inner(k, nn)) {
      z = global_value_in(gv, gc, k, t);
    } else if (gc[0] < 1.0e-20f) {
      z = d.value_min;  // a global probability of 0 up to gv(1): its least value
    } else {
      z = POWINT(0.0f, gc[0], d.value_min, gv[0], t, 1.0f);
    }
  }
}

// Class j (thresholds j, j + 1) in the shape of the global distribution between the first
// global value at or above z(j) and the last one below z(j+1). An index the lookup leaves at 0
// has no entry to compare: the missing entry counts as lying below every value.
void global_middle(const Distribution& d, int j, float& z, float& f) {
  const float zj = d.zc[j - 1];
  const float zj1 = d.zc[j];
  const float fj = d.fc[j - 1];
  const float fj1 = d.fc[j];
  const float* gv = d.gv;
  const float* gc = d.gc;
  const int nn = d.global_n;

  int a = 0;
  int b = 0;
  bool usable = false;
  if (nn >= 1) {
    a = interval(gv, nn, zj);
    if (a < 1 || gv[a - 1] < zj) ++a;
    b = interval(gv, nn, zj1);
    if (b >= 1 && gv[b - 1] > zj1) --b;
    usable = b > a && inner(a, nn) && inner(b, nn);
  }

  if (d.value_given) {
    if (usable) {
      const int k = interval(gv, nn, z);
      if (inner(k, nn)) {
        const float t = global_cdf_in(gv, gc, k, z);
        f = POWINT(gc[a - 1], gc[b - 1], fj, fj1, t, 1.0f);
        return;
      }
    }
  } else if (usable) {
    const float t = POWINT(fj, fj1, gc[a - 1], gc[b - 1], f, 1.0f);
    int k = interval(gc, nn, t);
    if (k < 1 || gv[k - 1] < zj) ++k;
    if (inner(k, nn) && gv[k] <= zj1) {
      z = global_value_in(gv, gc, k, t);
      return;
    }
  }
  linear(d, zj, zj1, fj, fj1, z, f);
}

// Upper tail in the shape of the global distribution G: the global probabilities
// G(z(n))..1 map linearly onto F(n)..1. Above the last global value G continues as the line
// from (gv(N), gc(N)) to (value_max, 1). The shape is used when z(n) lies inside the global
// table and G(z(n)) is below 1; otherwise the tail is linear.
void global_upper(const Distribution& d, float& z, float& f) {
  const float zn = d.zc[d.n - 1];
  const float fn = d.fc[d.n - 1];
  const float* gv = d.gv;
  const float* gc = d.gc;
  const int nn = d.global_n;

  bool usable = false;
  float gn = 0.0f;
  if (nn >= 2) {
    const int a = interval(gv, nn, zn);
    if (inner(a, nn)) {
      gn = global_cdf_in(gv, gc, a, zn);
      usable = 1.0f - gn >= 1.0e-20f;
    }
  }
  if (!usable) {
    linear(d, zn, d.value_max, fn, 1.0f, z, f);
    return;
  }

  if (d.value_given) {
    // z >= z(n) > gv(1), so k is at least 1.
    const int k = interval(gv, nn, z);
    const float g = inner(k, nn) ? global_cdf_in(gv, gc, k, z)
                                 : POWINT(gv[nn - 1], d.value_max, gc[nn - 1], 1.0f, z, 1.0f);
    f = POWINT(gn, 1.0f, fn, 1.0f, g, 1.0f);
  } else {
    if (f <= fn) {
      z = zn;
      return;
    }
    const float t = POWINT(fn, 1.0f, gn, 1.0f, f, 1.0f);
    int k = interval(gc, nn, t);
    if (k < 1) k = 1;  // t above G(z(n)) >= gc(1); kept in the table all the same
    if (inner(k, nn)) {
      z = global_value_in(gv, gc, k, t);
    } else if (t <= gc[nn - 1]) {
      z = gv[nn - 1];  // the least value of that probability, also when gc(N) is 1
    } else {
      z = POWINT(gc[nn - 1], 1.0f, gv[nn - 1], d.value_max, t, 1.0f);
    }
  }
}

// Hyperbolic upper tail 1 - F = lambda / z^omega through (z(n), F(n)).
void hyperbolic(const Distribution& d, float omega, float& z, float& f) {
  const float zn = d.zc[d.n - 1];
  const float tail_n = 1.0f - d.fc[d.n - 1];
  const float lambda = std::pow(zn, omega) * tail_n;
  if (d.value_given) {
    f = 1.0f - lambda / std::pow(z, omega);
  } else {
    // At or beyond probability 1 the model only reaches infinity: the top value stands in.
    const float tail = 1.0f - f;
    z = tail <= 0.0f ? d.value_max : std::pow(lambda / tail, 1.0f / omega);
  }
}

}  // namespace

void BEYOND(const int& variable_type, const int& threshold_count, const float* thresholds,
            const float* threshold_cdf, const int& global_count, const float* global_values,
            const float* global_cdf, const float& value_min, const float& value_max,
            const int& lower_option, const float& lower_parameter, const int& middle_option,
            const float& middle_parameter, const int& upper_option, const float& upper_parameter,
            float& z_value, float& cdf_value, int& error_flag) {
  // 1. Exactly one of the two must be given.
  error_flag = 1;
  const bool value_given = z_value > -1.0f;
  const bool cdf_given = cdf_value > -1.0f;
  if (value_given == cdf_given) return;

  // 2. Categorical: the first category whose running probability reaches F. The flag stays 1.
  if (variable_type == 0) {
    float sum = 0.0f;
    for (int i = 1; i <= threshold_count; ++i) {
      sum = sum + threshold_cdf[i - 1];
      if (cdf_value <= sum) {
        z_value = thresholds[i - 1];
        return;
      }
    }
    return;
  }

  // Without thresholds there is no distribution to convert in.
  if (threshold_count < 1) return;

  // 3. The part of the distribution.
  error_flag = 0;
  const Distribution d{threshold_count, thresholds, threshold_cdf, global_count, global_values,
                       global_cdf,      value_min,  value_max,     value_given};
  const int n = threshold_count;
  const float x = value_given ? z_value : cdf_value;
  const float* axis = value_given ? thresholds : threshold_cdf;
  float z = z_value;
  float f = cdf_value;

  // 4. Convert; nothing changes for an option the part does not know.
  if (x >= axis[n - 1]) {
    const float zn = thresholds[n - 1];
    const float fn = threshold_cdf[n - 1];
    switch (upper_option) {
      case 1:
        linear(d, zn, value_max, fn, 1.0f, z, f);
        break;
      case 2:
        power(d, zn, value_max, fn, 1.0f, upper_parameter, z, f);
        break;
      case 3:
        global_upper(d, z, f);
        break;
      case 4:
        hyperbolic(d, upper_parameter, z, f);
        break;
      default:
        error_flag = 2;
        return;
    }
  } else if (x <= axis[0]) {
    const float z1 = thresholds[0];
    const float f1 = threshold_cdf[0];
    switch (lower_option) {
      case 1:
        linear(d, value_min, z1, 0.0f, f1, z, f);
        break;
      case 2: {
        // Below value_min (below probability 0) the ratio of the power would be negative; such
        // a value converts as value_min itself, where step 5 puts it.
        float z_in = z < value_min ? value_min : z;
        float f_in = f < 0.0f ? 0.0f : f;
        power(d, value_min, z1, 0.0f, f1, lower_parameter, z_in, f_in);
        if (value_given) {
          f = f_in;
        } else {
          z = z_in;
        }
        break;
      }
      case 3:
        global_lower(d, z, f);
        break;
      default:
        error_flag = 2;
        return;
    }
  } else {
    // Strictly inside: j lies in 1..n-1 for an ascending table; the limits keep an unordered
    // one inside as well.
    int j = interval(axis, n, x);
    if (j > n - 1) j = n - 1;
    if (j < 1) j = 1;
    const float zj = thresholds[j - 1];
    const float zj1 = thresholds[j];
    const float fj = threshold_cdf[j - 1];
    const float fj1 = threshold_cdf[j];
    switch (middle_option) {
      case 1:
        linear(d, zj, zj1, fj, fj1, z, f);
        break;
      case 2:
        power(d, zj, zj1, fj, fj1, middle_parameter, z, f);
        break;
      case 3:
        global_middle(d, j, z, f);
        break;
      default:
        error_flag = 2;
        return;
    }
  }
  z_value = z;
  cdf_value = f;

  // 5. The limits apply to z whichever way the conversion went.
  if (z_value < value_min) z_value = value_min;
  if (z_value > value_max) z_value = value_max;
}

}  // namespace subs
