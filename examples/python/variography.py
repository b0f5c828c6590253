"""Variography from start to map: experimental variograms of a data set in two directions, models
fitted to them, the better of two by cross-validation, and a map kriged with it.

Makes its own data set (400 values drawn from an anisotropic model over 1 km by 1 km: longer
continuity north-south than east-west), computes the experimental variogram along north and east,
fits two candidates to it (a nugget and one spherical or one exponential structure, their two
horizontal ranges free), cross-validates both (leave-one-out), and kriges a 100 by 100 grid with
the one whose errors are smaller. Writes one PNG: the fitted curves over the experimental points
beside the map.

    PYTHONPATH=<folder of the subs module> python3 examples/python/variography.py [out.png]
"""
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import subs  # noqa: E402

# The model the data are drawn from; the fit does not see it.
TRUTH = subs.Model(nugget=0.1, structures=[
    subs.Structure(type="spherical", contribution=0.9, ranges=(250.0, 100.0, 100.0))])
# North and east, each 22.5 degrees either side.
DIRECTIONS = [dict(azimuth=0.0, azimuth_tolerance=22.5), dict(azimuth=90.0, azimuth_tolerance=22.5)]
NLAG, LAG = 12, 25.0


def make_data(count=400, seed=4):
    """Values at random places with the covariance of TRUTH: a Cholesky factor of the covariance
    matrix times independent normal scores."""
    rng = np.random.default_rng(seed)
    xy = rng.uniform(0.0, 1000.0, size=(count, 2))
    separations = (xy[:, None, :] - xy[None, :, :]).reshape(-1, 2)
    covariance = TRUTH.covariance(separations).reshape(count, count)
    return xy, 5.0 + np.linalg.cholesky(covariance) @ rng.standard_normal(count)


def main(out="variography.png"):
    xy, values = make_data()

    variogram = subs.experimental_variogram(xy, values, directions=DIRECTIONS, nlag=NLAG, lag=LAG)

    # Two candidates from isotropic starts; the data are in plan, so the vertical range stays
    # where it starts.
    fits = {}
    for name in ("spherical", "exponential"):
        start = subs.Model(nugget=0.2, structures=[
            subs.Structure(type=name, contribution=0.5, ranges=(150.0, 150.0, 150.0))])
        fits[name] = subs.fit_model(variogram, DIRECTIONS, start,
                                    free={"structures[0].range_vertical": False},
                                    bounds={"structures[0].range_major": (10.0, 1000.0)},
                                    weighting="pairs")

    # Each fitted model's major axis lies along azimuth 0 (north): the search ellipse too.
    def search_for(model):
        major, minor, _ = model.structures[0].ranges
        return subs.NeighbourSearch(xy, radius=1.2 * major, ratios=(minor / major, 1.0))

    # Leave-one-out: every datum kriged from the others. The candidate with the smaller root
    # mean squared error is kept; a mean standardised squared error near 1 says its kriging
    # variance measures the errors as they are.
    validations = {}
    for name, fit in fits.items():
        validation = subs.cross_validate(fit.model, search_for(fit.model), values, max_data=16)
        validations[name] = validation.summary
        print("%-11s fitted %s, converged %s, at a bound: %s" % (
            name, fit.model, fit.converged, fit.at_bounds or "none"))
        print("%-11s cross-validation: rmse %.4f, mean standardised squared error %.3f" % (
            "", validation.summary["root_mean_squared_error"],
            validation.summary["mean_standardised_squared_error"]))
    chosen = min(validations, key=lambda n: validations[n]["root_mean_squared_error"])
    model = fits[chosen].model
    print("kriged with the", chosen, "model")

    estimate, _ = subs.krige_grid(model, search_for(model), values, origin=(5.0, 5.0),
                                  spacing=(10.0, 10.0), shape=(100, 100), kind="ordinary",
                                  max_data=16)

    figure, (curve_axes, map_axes) = plt.subplots(1, 2, figsize=(12, 5))
    for d, (direction, colour) in enumerate(zip(DIRECTIONS, ("tab:blue", "tab:orange"))):
        azimuth = direction["azimuth"]
        has_pairs = variogram.pairs[d] > 0
        curve_axes.plot(variogram.distance[d][has_pairs], variogram.value[d][has_pairs], "o",
                        color=colour, label="experimental, azimuth %g" % azimuth)
        # Each model along the direction, from just off the origin: the curve starts at the
        # nugget. The model kept is drawn solid, the other dashed.
        h = np.linspace(0.01, NLAG * LAG, 300)
        a = np.radians(azimuth)
        for name, fit in fits.items():
            curve = fit.model.variogram(np.column_stack([h * np.sin(a), h * np.cos(a)]))
            curve_axes.plot(h, curve, "-" if name == chosen else "--", color=colour,
                            lw=1.5 if name == chosen else 0.8,
                            label="%s, azimuth %g" % (name, azimuth))
    curve_axes.axhline(model.sill, color="grey", lw=0.8, ls=":")
    curve_axes.set(title="Semivariogram and the %s model (cross-validation rmse %.3f)" % (
                       chosen, validations[chosen]["root_mean_squared_error"]), xlabel="distance, m",
                   ylabel="semivariogram", xlim=(0, NLAG * LAG), ylim=(0, None))
    curve_axes.legend(fontsize=8)

    # estimate[ix, iy]: transposed so that rows are y, and drawn with y up
    image = map_axes.imshow(estimate.T, origin="lower", extent=(0, 1000, 0, 1000), cmap="viridis")
    map_axes.scatter(xy[:, 0], xy[:, 1], c=values, cmap="viridis", edgecolors="white", s=12,
                     vmin=image.get_clim()[0], vmax=image.get_clim()[1])
    map_axes.set(title="Ordinary kriging with the %s model" % chosen, xlabel="x (east), m",
                 ylabel="y (north), m")
    figure.colorbar(image, ax=map_axes, shrink=0.85)
    figure.tight_layout()
    figure.savefig(out, dpi=100)
    print("wrote", out)


if __name__ == "__main__":
    main(*sys.argv[1:2])
