"""A kriged map from a small data set, beside the variogram model it was kriged with.

Makes its own data set (a smooth field over 1 km by 1 km, sampled at 150 random places, written
to a CSV file and read back as a user's data would be), kriges a 200 by 200 grid with a given
model (nothing is fitted) and writes one PNG: the map with the data on it, and the model's
variogram along its major and minor axes.

    PYTHONPATH=<folder of the subs module> python3 examples/python/krige_map.py [out.png]
"""
import os
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import subs  # noqa: E402


def make_data(path, count=150, seed=1):
    rng = np.random.default_rng(seed)
    x, y = rng.uniform(0.0, 1000.0, size=(2, count))
    value = 2.0 + np.sin(x / 160.0 + y / 300.0) + 0.5 * np.cos(y / 120.0) + rng.normal(0.0, 0.15, count)
    np.savetxt(path, np.column_stack([x, y, value]), delimiter=",", header="x,y,value", comments="")


def main(out="krige_map.png"):
    with tempfile.TemporaryDirectory() as folder:
        data_file = os.path.join(folder, "samples.csv")
        make_data(data_file)
        samples = np.loadtxt(data_file, delimiter=",", skiprows=1)
    xy, values = samples[:, :2], samples[:, 2]

    # Longer continuity along azimuth 60 (east-north-east) than across it.
    azimuth = 60.0
    model = subs.Model(nugget=0.03, structures=[
        subs.Structure(type="spherical", contribution=0.35, ranges=(500.0, 250.0, 250.0),
                       angles=(azimuth, 0.0, 0.0)),
        subs.Structure(type="gaussian", contribution=0.25, ranges=(900.0, 600.0, 600.0),
                       angles=(azimuth, 0.0, 0.0)),
    ])
    search = subs.NeighbourSearch(xy, radius=600.0, angles=(azimuth, 0.0, 0.0), ratios=(0.6, 1.0))
    shape, spacing = (200, 200), 5.0
    estimate, variance = subs.krige_grid(model, search, values, origin=(2.5, 2.5),
                                         spacing=(spacing, spacing), shape=shape, max_data=20)

    figure, (map_axes, model_axes) = plt.subplots(1, 2, figsize=(12, 5))
    # estimate[ix, iy]: transposed so that rows are y, and drawn with y up
    image = map_axes.imshow(estimate.T, origin="lower", extent=(0, 1000, 0, 1000), cmap="viridis")
    map_axes.scatter(xy[:, 0], xy[:, 1], c=values, cmap="viridis", edgecolors="white", s=18,
                     vmin=image.get_clim()[0], vmax=image.get_clim()[1])
    map_axes.set(title="Ordinary kriging estimate", xlabel="x (east), m", ylabel="y (north), m")
    figure.colorbar(image, ax=map_axes, shrink=0.85)

    for direction, label in ((azimuth, "major axis, azimuth %g" % azimuth),
                             (azimuth + 90.0, "minor axis, azimuth %g" % (azimuth + 90.0))):
        line = model.variogram_line(direction, 0.0, 10.0, 100)
        model_axes.plot(line.distance, line.variogram, label=label)
    model_axes.axhline(model.sill, color="grey", linestyle=":", label="sill %.2f" % model.sill)
    model_axes.set(title="Variogram model", xlabel="distance, m", ylabel="variogram")
    model_axes.legend(loc="lower right")
    figure.tight_layout()
    figure.savefig(out, dpi=100)
    print("wrote %s: %d x %d nodes, estimates %.2f to %.2f, largest kriging variance %.3f"
          % (out, shape[0], shape[1], np.nanmin(estimate), np.nanmax(estimate), np.nanmax(variance)))
    return 0


if __name__ == "__main__":
    raise SystemExit(main(*sys.argv[1:2]))
