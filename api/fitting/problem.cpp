#include "api/fitting/problem.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <stdexcept>
#include <string>

#include "api/message_text.h"

namespace subs::detail {
namespace {

constexpr double degrees = fit_pi / 180.0;
// A range of the types that divide by it may not fall below this share of the length scale, nor
// a power structure's exponent leave (smallest_share, 2 - smallest_share): both ends are
// degenerate models.
constexpr double smallest_share = 1.0e-6;
// Unless the user says otherwise, a range ends at this many times the largest bin distance: a
// variogram still rising at the last lag then has an answer, the range at its bound.
constexpr double default_range_bound = 10.0;

[[noreturn]] void reject(const std::string& argument, const std::string& value,
                         const std::string& reason) {
  throw std::invalid_argument("subs::fit_model: " + argument + " = " + value + ": " + reason);
}

std::string size_text(std::size_t n) { return std::to_string(n); }

// "[lower, upper]". Texts here are appended piece by piece: g++ 12 at -O3 warns falsely of
// overlapping copies in some chains of string additions that start with a literal.
std::string interval_text(double lower, double upper) {
  std::string text = "[";
  text += text_of(lower);
  text += ", ";
  text += text_of(upper);
  text += "]";
  return text;
}

void check_sizes(const ExperimentalVariogram& v, std::span<const VariogramDirection> directions) {
  if (v.directions < 0 || v.lags < 0) {
    reject("variogram.directions", std::to_string(v.directions) + " (lags " +
                                       std::to_string(v.lags) + ")", "must not be negative");
  }
  if (directions.size() != static_cast<std::size_t>(v.directions)) {
    reject("directions.size()", size_text(directions.size()),
           "differs from variogram.directions = " + std::to_string(v.directions));
  }
  const std::size_t cells = static_cast<std::size_t>(v.directions * v.lags);
  const std::pair<const char*, std::size_t> arrays[] = {
      {"variogram.pairs.size()", v.pairs.size()},
      {"variogram.distance.size()", v.distance.size()},
      {"variogram.value.size()", v.value.size()}};
  for (const auto& [name, size] : arrays) {
    if (size != cells) {
      reject(name, size_text(size), "differs from directions * lags = " + size_text(cells));
    }
  }
}

// The bins with pairs, a finite value and a finite distance above 0, unscaled.
std::vector<FitBin> usable_bins(const ExperimentalVariogram& v,
                                std::span<const VariogramDirection> directions) {
  std::vector<FitBin> bins;
  for (std::int64_t d = 0; d < v.directions; ++d) {
    const VariogramDirection& dir = directions[static_cast<std::size_t>(d)];
    const double azimuth = double{dir.azimuth} * degrees, dip = double{dir.dip} * degrees;
    const double ux = std::sin(azimuth) * std::cos(dip);
    const double uy = std::cos(azimuth) * std::cos(dip);
    const double uz = std::sin(dip);
    for (std::int64_t l = 0; l < v.lags; ++l) {
      const std::size_t i = v.at(d, l);
      const double h = v.distance[i], value = v.value[i];
      if (v.pairs[i] <= 0 || !std::isfinite(h) || !(h > 0.0) || !std::isfinite(value)) continue;
      bins.push_back({ux * h, uy * h, uz * h, h, value, static_cast<double>(v.pairs[i])});
    }
  }
  return bins;
}

// The data's sill: the mean value of the farther half of the bins (by distance), which a
// variogram that levels off reaches; failing a positive one, the largest magnitude, then 1.
double value_scale_of(const std::vector<FitBin>& bins) {
  std::vector<double> distances;
  for (const FitBin& b : bins) distances.push_back(b.distance);
  std::sort(distances.begin(), distances.end());
  const double median = distances[distances.size() / 2];
  double sum = 0.0, largest = 0.0;
  std::size_t count = 0;
  for (const FitBin& b : bins) {
    largest = std::max(largest, std::abs(b.value));
    if (b.distance >= median) {
      sum += b.value;
      ++count;
    }
  }
  const double mean = sum / static_cast<double>(count);
  if (mean > 0.0 && std::isfinite(mean)) return mean;
  return largest > 0.0 && std::isfinite(largest) ? largest : 1.0;
}

// One parameter's entry: the scaled start, and for a free one its bounds, the user's intersected
// with what the parameter can be (all scaled).
struct Entry {
  std::string name;
  double start;
  ParameterControl control;
  double scale;         // user value = scale * scaled value
  double lowest;        // what the parameter can be, scaled
  double highest;
};

void add(FitProblem& p, const Entry& e) {
  p.names.push_back(e.name);
  p.free.push_back(e.control.free);
  double lower = std::max(e.control.lower / e.scale, e.lowest);
  double upper = std::min(e.control.upper / e.scale, e.highest);
  if (!e.control.free) {
    // Kept as it is: its bounds are not looked at.
  } else if (std::isnan(e.control.lower) || std::isnan(e.control.upper)) {
    reject("settings." + e.name, interval_text(e.control.lower, e.control.upper),
           "a bound is not a number");
  } else if (!(lower <= upper)) {
    reject("settings." + e.name, interval_text(e.control.lower, e.control.upper),
           "no value within the bounds and the parameter's own limits " +
               interval_text(e.lowest * e.scale, e.highest * e.scale));
  }
  p.lower.push_back(lower);
  p.upper.push_back(upper);
  p.start.push_back(e.control.free ? std::clamp(e.start, lower, upper) : e.start);
}

}  // namespace

FitProblem make_problem(const ExperimentalVariogram& variogram,
                        std::span<const VariogramDirection> directions, const Model& start,
                        const FitSettings& settings) {
  check_sizes(variogram, directions);
  const std::span<const Structure> structures = start.structures();
  if (!settings.structures.empty() && settings.structures.size() != structures.size()) {
    reject("settings.structures.size()", size_text(settings.structures.size()),
           "neither 0 nor the starting model's number of structures, " +
               size_text(structures.size()));
  }
  if (settings.max_iterations < 1) {
    reject("settings.max_iterations", std::to_string(settings.max_iterations), "must be at least 1");
  }

  FitProblem p;
  p.bins = usable_bins(variogram, directions);
  if (p.bins.empty()) {
    std::string shape = std::to_string(variogram.directions);
    shape += " directions, ";
    shape += std::to_string(variogram.lags);
    shape += " lags";
    reject("variogram", "(" + shape + ")",
           "no bin with pairs, a finite value and a distance above 0");
  }
  p.weighting = settings.weighting;
  // 1. The scales, and the bins in them.
  p.length_scale = 0.0;
  for (const FitBin& b : p.bins) p.length_scale = std::max(p.length_scale, b.distance);
  p.value_scale = value_scale_of(p.bins);
  double pairs = 0.0;
  for (FitBin& b : p.bins) {
    b.dx /= p.length_scale;
    b.dy /= p.length_scale;
    b.dz /= p.length_scale;
    b.distance /= p.length_scale;
    b.value /= p.value_scale;
    pairs += b.pairs;
  }
  p.pairs_scale = pairs / static_cast<double>(p.bins.size());

  // 2. The parameters.
  const double inf = std::numeric_limits<double>::infinity();
  const double L = p.length_scale, S = p.value_scale;
  add(p, {"nugget", start.nugget() / S, settings.nugget, S, 0.0, inf});
  for (std::size_t s = 0; s < structures.size(); ++s) {
    const Structure& st = structures[s];
    const StructureControl c = settings.structures.empty() ? StructureControl{} : settings.structures[s];
    const std::string prefix = "structures[" + std::to_string(s) + "].";
    p.types.push_back(st.type);
    add(p, {prefix + "contribution", st.contribution / S, c.contribution, S, 0.0, inf});
    if (st.type == StructureType::power) {
      // The exponent, and the other two as ratio times exponent: not lengths, not scaled.
      add(p, {prefix + "range_major", st.range_major, c.range_major, 1.0, smallest_share,
              2.0 - smallest_share});
      add(p, {prefix + "range_minor", st.range_minor, c.range_minor, 1.0, smallest_share, inf});
      add(p, {prefix + "range_vertical", st.range_vertical, c.range_vertical, 1.0,
              smallest_share, inf});
    } else {
      const std::pair<const char*, std::pair<float, ParameterControl>> ranges[] = {
          {"range_major", {st.range_major, c.range_major}},
          {"range_minor", {st.range_minor, c.range_minor}},
          {"range_vertical", {st.range_vertical, c.range_vertical}}};
      for (const auto& [name, value] : ranges) {
        const double scaled = value.first / L;
        add(p, {prefix + name, scaled, value.second, L, smallest_share,
                std::isfinite(value.second.upper) ? inf
                                                  : std::max(default_range_bound, scaled)});
      }
    }
    add(p, {prefix + "azimuth", st.azimuth * degrees, c.azimuth, 1.0 / degrees, -inf, inf});
    add(p, {prefix + "dip", st.dip * degrees, c.dip, 1.0 / degrees, -inf, inf});
    add(p, {prefix + "rake", st.rake * degrees, c.rake, 1.0 / degrees, -inf, inf});
  }
  return p;
}

Model FitProblem::model_of(std::span<const double> x) const {
  const double S = value_scale, L = length_scale;
  const auto f = [](double v) { return static_cast<float>(v); };
  std::vector<Structure> structures;
  for (std::size_t s = 0; s < types.size(); ++s) {
    const double* q = x.data() + 1 + per_structure * s;
    const bool power = types[s] == StructureType::power;
    const double r = power ? 1.0 : L;
    structures.push_back(Structure{types[s], f(q[0] * S), {f(q[1] * r), f(q[2] * r), f(q[3] * r)},
                                   {f(q[4] / degrees), f(q[5] / degrees), f(q[6] / degrees)}});
  }
  return Model(f(x[0] * S), std::move(structures));
}

std::vector<double> FitProblem::parameters_of(const Model& model) const {
  const double S = value_scale, L = length_scale;
  std::vector<double> x{double{model.nugget()} / S};
  for (const Structure& st : model.structures()) {
    const double r = st.type == StructureType::power ? 1.0 : L;
    const double values[] = {double{st.contribution} / S, double{st.range_major} / r,
                             double{st.range_minor} / r,  double{st.range_vertical} / r,
                             double{st.azimuth} * degrees, double{st.dip} * degrees,
                             double{st.rake} * degrees};
    x.insert(x.end(), std::begin(values), std::end(values));
  }
  return x;
}

double weighted_sum_of_squares(const FitProblem& problem, std::span<const double> x) {
  double sum = 0.0;
  for (const FitBin& b : problem.bins) {
    const double r = problem.residual(x.data(), b);
    sum += r * r;
  }
  // Undo the scales: values by S (twice), the pairs by their mean, distances by L (twice).
  const double S = problem.value_scale, L = problem.length_scale, n = problem.pairs_scale;
  switch (problem.weighting) {
    case FitWeighting::none:
      return sum * S * S;
    case FitWeighting::pairs:
      return sum * S * S * n;
    case FitWeighting::pairs_over_distance_squared:
      return sum * S * S * n / (L * L);
    case FitWeighting::pairs_over_model_squared:
      return sum * n;
  }
  return sum;
}

}  // namespace subs::detail
