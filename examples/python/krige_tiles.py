"""Kriging one grid in tiles on a Dask cluster of worker processes.

The model, the neighbour search and the data values go to every worker once; each task kriges one
window of the grid with subs.krige_grid, and the tiles are put back together here. The result is
the same, bit for bit, as one krige_grid call over the whole grid.

    PYTHONPATH=<folder of the subs module> python3 examples/python/krige_tiles.py

The workers are new processes: they find the module through the same PYTHONPATH.
"""
import itertools
import logging
import sys

import cloudpickle
import numpy as np

import subs

# The tasks below travel to the workers by value, so the workers need subs but not this file.
# (Functions of a compiled module cannot be pickled themselves; Models and searches can.)
if __name__ != "__main__":
    cloudpickle.register_pickle_by_value(sys.modules[__name__])


def windows(shape, tile):
    """((x_begin, x_end), (y_begin, y_end)) of every tile of a 2-D grid, row after row."""
    starts = [range(0, n, t) for n, t in zip(shape, tile)]
    for x0, y0 in itertools.product(*starts):
        yield ((x0, min(x0 + tile[0], shape[0])), (y0, min(y0 + tile[1], shape[1])))


def krige_window(model, search, values, grid, window, options):
    """One task: the window of the grid, in the worker's single thread."""
    return subs.krige_grid(model, search, values, window=window, threads=1, **grid, **options)


def krige_in_tiles(client, model, search, values, *, origin, spacing, shape, tile=(64, 64), **options):
    """krige_grid over the whole grid, one task per tile on the cluster of client.

    options are those of subs.krige_grid (kind, mean, min_data, max_data); each task uses one
    thread, the cluster's workers being the parallelism."""
    model_f, search_f, values_f = client.scatter([model, search, values], broadcast=True)
    grid = dict(origin=origin, spacing=spacing, shape=shape)
    futures = {
        window: client.submit(krige_window, model_f, search_f, values_f, grid, window, options)
        for window in windows(shape, tile)
    }
    estimate = np.empty(shape, order="F")
    variance = np.empty(shape, order="F")
    for window, future in futures.items():
        part_estimate, part_variance = future.result()
        place = tuple(slice(begin, end) for begin, end in window)
        estimate[place] = part_estimate
        variance[place] = part_variance
    return estimate, variance


def example_data(count=300, seed=42):
    """A smooth field over 1 km by 1 km with some noise, sampled at random places."""
    rng = np.random.default_rng(seed)
    xy = rng.uniform(0.0, 1000.0, size=(count, 2))
    values = np.sin(xy[:, 0] / 150.0) * np.cos(xy[:, 1] / 220.0) + rng.normal(scale=0.1, size=count)
    model = subs.Model(nugget=0.02, structures=[
        subs.Structure(type="spherical", contribution=0.5, ranges=(450.0, 250.0, 250.0),
                       angles=(60.0, 0.0, 0.0))])
    search = subs.NeighbourSearch(xy, radius=400.0, angles=(60.0, 0.0, 0.0), ratios=(0.6, 1.0))
    return model, search, values


def main():
    from dask.distributed import Client, LocalCluster

    model, search, values = example_data()
    grid = dict(origin=(2.5, 2.5), spacing=(5.0, 5.0), shape=(200, 200))
    with LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        estimate, variance = krige_in_tiles(client, model, search, values, tile=(64, 64),
                                            max_data=16, **grid)
    whole_estimate, whole_variance = subs.krige_grid(model, search, values, max_data=16, **grid)
    same = (np.array_equal(estimate, whole_estimate, equal_nan=True)
            and np.array_equal(variance, whole_variance, equal_nan=True))
    print("kriged %d x %d nodes in %d tiles on 3 worker processes; identical to one call: %s"
          % (grid["shape"] + (len(list(windows(grid["shape"], (64, 64)))), same)))
    return 0 if same else 1


if __name__ == "__main__":
    raise SystemExit(main())
