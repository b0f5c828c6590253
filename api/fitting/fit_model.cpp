// fit_model: each start handed to the solver's bounded Levenberg-Marquardt, the best kept.
//
// The solver runs on one thread, with its dense QR from Eigen (never the system's LAPACK, which
// may be any implementation), and without a time limit: what it does depends on the inputs alone.
#include <ceres/ceres.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/fitting.h"
#include "api/fitting/problem.h"

namespace subs {
namespace {

using detail::FitProblem;

// Derivatives are carried for this many parameters at a time.
constexpr int derivative_stride = 8;
// Starts whose costs differ by less than this share count as equally good: the converged one,
// then the earlier one, is kept.
constexpr double equal_cost = 1.0e-9;
// A free parameter this close to a bound (relatively, or absolutely near 0) is reported as at it.
constexpr double bound_closeness = 1.0e-9;

struct BinResiduals {
  const FitProblem* problem;
  template <class T>
  bool operator()(T const* const* parameters, T* residuals) const {
    const std::vector<detail::FitBin>& bins = problem->bins;
    for (std::size_t i = 0; i < bins.size(); ++i) {
      residuals[i] = problem->residual(parameters[0], bins[i]);
    }
    return true;
  }
};

struct StartResult {
  std::vector<double> x;
  double cost = 0.0;
  bool converged = false;
  bool failed = false;
  std::int64_t iterations = 0;
  std::int64_t evaluations = 0;
  std::string reason;
};

ceres::Solver::Options solver_options(const FitSettings& settings) {
  ceres::Solver::Options options;
  options.minimizer_type = ceres::TRUST_REGION;
  options.trust_region_strategy_type = ceres::LEVENBERG_MARQUARDT;
  options.linear_solver_type = ceres::DENSE_QR;
  options.dense_linear_algebra_library_type = ceres::EIGEN;
  options.num_threads = 1;
  options.max_num_iterations = settings.max_iterations;
  options.max_solver_time_in_seconds = 1.0e12;  // never: a clock would make results vary
  // Relative to a problem whose values are of order 1 (the scales): a change of the cost below
  // 1e-12 of it, a step below 1e-10 of the parameters or a projected gradient below 1e-12 ends
  // the fit as converged.
  options.function_tolerance = 1.0e-12;
  options.parameter_tolerance = 1.0e-10;
  options.gradient_tolerance = 1.0e-12;
  options.logging_type = ceres::SILENT;
  options.minimizer_progress_to_stdout = false;
  return options;
}

StartResult run_start(const FitProblem& p, std::vector<double> x,
                      const ceres::Solver::Options& options) {
  const int n = static_cast<int>(x.size());
  ceres::Problem problem;
  auto* cost = new ceres::DynamicAutoDiffCostFunction<BinResiduals, derivative_stride>(
      new BinResiduals{&p});
  cost->AddParameterBlock(n);
  cost->SetNumResiduals(static_cast<int>(p.bins.size()));
  problem.AddResidualBlock(cost, nullptr, x.data());

  std::vector<int> fixed;
  for (int i = 0; i < n; ++i) {
    if (!p.free[i]) fixed.push_back(i);
  }
  if (static_cast<int>(fixed.size()) == n) {
    problem.SetParameterBlockConstant(x.data());
  } else {
    if (!fixed.empty()) problem.SetManifold(x.data(), new ceres::SubsetManifold(n, fixed));
    for (int i = 0; i < n; ++i) {
      if (!p.free[i]) continue;
      if (std::isfinite(p.lower[i])) problem.SetParameterLowerBound(x.data(), i, p.lower[i]);
      if (std::isfinite(p.upper[i])) problem.SetParameterUpperBound(x.data(), i, p.upper[i]);
    }
  }

  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);

  StartResult r;
  r.cost = summary.final_cost;
  r.iterations = static_cast<std::int64_t>(summary.iterations.size()) - 1;  // less iteration 0
  r.evaluations = std::max(summary.num_residual_evaluations, 0) +
                  std::max(summary.num_jacobian_evaluations, 0);
  r.converged = summary.termination_type == ceres::CONVERGENCE;
  r.failed = summary.termination_type == ceres::FAILURE ||
             summary.termination_type == ceres::USER_FAILURE || !std::isfinite(r.cost);
  if (r.converged) {
    r.reason = "converged: " + summary.message;
  } else if (summary.termination_type == ceres::NO_CONVERGENCE) {
    r.reason = "not converged after " + std::to_string(std::max<std::int64_t>(r.iterations, 0)) +
               " iterations: " + summary.message;
  } else {
    r.reason = "failed: " + summary.message;
  }
  r.x = std::move(x);
  return r;
}

// Whether candidate is better than the best so far (which came earlier).
bool better(const StartResult& candidate, const StartResult& best) {
  if (candidate.failed != best.failed) return !candidate.failed;
  const double scale = std::max(std::abs(candidate.cost), std::abs(best.cost));
  if (std::abs(candidate.cost - best.cost) <= equal_cost * scale) {
    return candidate.converged && !best.converged;
  }
  return candidate.cost < best.cost;
}

bool near(double value, double bound) {
  return std::abs(value - bound) <= bound_closeness * std::max(1.0, std::abs(bound));
}

}  // namespace

FitResult fit_model(const ExperimentalVariogram& variogram,
                    std::span<const VariogramDirection> directions, const Model& start,
                    const FitSettings& settings) {
  const FitProblem p = detail::make_problem(variogram, directions, start, settings);
  const std::vector<std::vector<double>> starts = detail::fit_starts(p, settings);
  const ceres::Solver::Options options = solver_options(settings);

  FitResult result;
  StartResult best;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    StartResult r = run_start(p, starts[k], options);
    result.evaluations += r.evaluations;
    if (k == 0 || better(r, best)) {
      best = std::move(r);
      result.best_start = static_cast<std::int64_t>(k);
    }
  }

  // The model in 32 bits, and the figures of what it is, not of the unrounded solution.
  result.model = p.model_of(best.x);
  const std::vector<double> rounded = p.parameters_of(result.model);
  result.weighted_sum_of_squares = detail::weighted_sum_of_squares(p, rounded);
  result.bins = static_cast<std::int64_t>(p.bins.size());
  result.starts = static_cast<std::int64_t>(starts.size());
  result.iterations = best.iterations;
  result.converged = best.converged;
  result.reason = best.reason;
  for (std::size_t i = 0; i < best.x.size(); ++i) {
    if (!p.free[i]) continue;
    if (std::isfinite(p.lower[i]) && near(best.x[i], p.lower[i])) {
      result.at_bounds.push_back(p.names[i] + " (lower bound)");
    } else if (std::isfinite(p.upper[i]) && near(best.x[i], p.upper[i])) {
      result.at_bounds.push_back(p.names[i] + " (upper bound)");
    }
  }
  return result;
}

}  // namespace subs
