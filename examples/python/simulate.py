"""Four simulated realizations beside the kriged map and the map of the probability of exceeding
a threshold, in one PNG.

Makes its own data set (a smooth field over 1 km by 1 km sampled at 150 random places), then
simulates a 100 by 100 grid: the values are transformed to normal scores, simulated with a model
of the scores (sill 1) and taken back, so that each realization honours the data and their
histogram. The probability map is the fraction of 40 realizations above the threshold at each
node; the kriged map is the ordinary kriging estimate of the values, for comparison: smooth where
each realization is as variable as the data.

    PYTHONPATH=<folder of the subs module> python3 examples/python/simulate.py [out.png]
"""
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import subs  # noqa: E402


def make_data(count=150, seed=1):
    rng = np.random.default_rng(seed)
    xy = rng.uniform(0.0, 1000.0, size=(count, 2))
    values = (2.0 + np.sin(xy[:, 0] / 160.0 + xy[:, 1] / 300.0) + 0.5 * np.cos(xy[:, 1] / 120.0)
              + rng.normal(0.0, 0.15, count))
    return xy, values


def main(out="simulate.png"):
    xy, values = make_data()
    azimuth = 60.0
    grid = dict(origin=(5.0, 5.0), spacing=(10.0, 10.0), shape=(100, 100))
    extent = (0, 1000, 0, 1000)

    # The model of the normal scores: sill 1, longer continuity along azimuth 60.
    scores_model = subs.Model(nugget=0.05, structures=[
        subs.Structure(type="spherical", contribution=0.95, ranges=(500.0, 250.0, 250.0),
                       angles=(azimuth, 0.0, 0.0))])
    realizations = subs.simulate(
        scores_model, xy, values, realizations=40, seed=2024, radius=600.0,
        angles=(azimuth, 0.0, 0.0), ratios=(0.5, 1.0), max_data=16, max_previous=16,
        multigrid=3, value_min=0.0, value_max=4.5, **grid)

    # The kriged map of the values themselves, with a model of their own scale.
    variance = values.var()
    values_model = subs.Model(nugget=0.05 * variance, structures=[
        subs.Structure(type="spherical", contribution=0.95 * variance,
                       ranges=(500.0, 250.0, 250.0), angles=(azimuth, 0.0, 0.0))])
    search = subs.NeighbourSearch(xy, radius=600.0, angles=(azimuth, 0.0, 0.0), ratios=(0.5, 1.0))
    estimate, _ = subs.krige_grid(values_model, search, values, max_data=16, **grid)

    threshold = 2.5
    probability = (realizations > threshold).mean(axis=0)

    low, high = np.percentile(values, [1, 99])
    figure, axes = plt.subplots(2, 3, figsize=(14, 9))
    # realizations[r, ix, iy]: transposed so that rows are y, and drawn with y up
    for r, ax in enumerate([axes[0, 0], axes[0, 1], axes[1, 0], axes[1, 1]]):
        image = ax.imshow(realizations[r].T, origin="lower", extent=extent, cmap="viridis",
                          vmin=low, vmax=high)
        ax.set(title="Realization %d" % (r + 1), xlabel="x (east), m", ylabel="y (north), m")
    figure.colorbar(image, ax=axes[:, :2], shrink=0.6)
    ax = axes[0, 2]
    image = ax.imshow(estimate.T, origin="lower", extent=extent, cmap="viridis", vmin=low,
                      vmax=high)
    ax.scatter(xy[:, 0], xy[:, 1], c="white", s=4)
    ax.set(title="Ordinary kriging estimate", xlabel="x (east), m")
    ax = axes[1, 2]
    image = ax.imshow(probability.T, origin="lower", extent=extent, cmap="magma", vmin=0, vmax=1)
    ax.set(title="Probability of exceeding %g (%d realizations)" % (threshold, len(realizations)),
           xlabel="x (east), m")
    figure.colorbar(image, ax=ax, shrink=0.85)
    figure.savefig(out, dpi=80)
    print("wrote %s: %d realizations of %d x %d nodes, values %.2f to %.2f, data %.2f to %.2f"
          % (out, realizations.shape[0], realizations.shape[1], realizations.shape[2],
             realizations.min(), realizations.max(), values.min(), values.max()))
    return 0


if __name__ == "__main__":
    raise SystemExit(main(*sys.argv[1:2]))
