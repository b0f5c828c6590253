"""Realizations spread over a Dask cluster of worker processes.

A realization is a function of the inputs, the seed and its number alone, so realizations can be
simulated anywhere: each task simulates a run of them with first_realization, in one thread, and
the runs are put back together here. The result is the same, bit for bit, as one subs.simulate
call for all of them.

    PYTHONPATH=<folder of the subs module> python3 examples/python/simulate_dask.py

The workers are new processes: they find the module through the same PYTHONPATH.
"""
import logging
import sys

import cloudpickle
import numpy as np

import subs

# The tasks below travel to the workers by value, so the workers need subs but not this file.
if __name__ != "__main__":
    cloudpickle.register_pickle_by_value(sys.modules[__name__])


def simulate_run(model, search, values, first, count, arguments):
    """One task: realizations first .. first + count - 1, in the worker's single thread."""
    return subs.simulate(model, search, values, realizations=count, first_realization=first,
                         threads=1, **arguments)


def simulate_on_cluster(client, model, search, values, *, realizations, per_task, **arguments):
    """subs.simulate's realizations, per_task of them in each task on the cluster of client.

    arguments are those of subs.simulate (the grid, the seed, the options)."""
    model_f, search_f, values_f = client.scatter([model, search, values], broadcast=True)
    futures = [client.submit(simulate_run, model_f, search_f, values_f, first,
                             min(per_task, realizations - first), arguments)
               for first in range(0, realizations, per_task)]
    return np.concatenate([future.result() for future in futures])


def main():
    from dask.distributed import Client, LocalCluster

    rng = np.random.default_rng(5)
    xy = rng.uniform(0.0, 1000.0, size=(200, 2))
    values = np.exp(np.sin(xy[:, 0] / 150.0) + rng.normal(scale=0.3, size=200))
    model = subs.Model(nugget=0.1, structures=[
        subs.Structure(type="exponential", contribution=0.9, ranges=(400.0, 200.0, 200.0),
                       angles=(45.0, 0.0, 0.0))])
    search = subs.NeighbourSearch(xy, radius=500.0, angles=(45.0, 0.0, 0.0), ratios=(0.5, 1.0))
    arguments = dict(origin=(5.0, 5.0), spacing=(10.0, 10.0), shape=(100, 100), seed=777,
                     max_data=12, max_previous=12, value_min=0.0, value_max=float(values.max()) * 1.5)
    realizations, per_task = 12, 4
    with LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None,
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        spread = simulate_on_cluster(client, model, search, values, realizations=realizations,
                                     per_task=per_task, **arguments)
    whole = subs.simulate(model, search, values, realizations=realizations, **arguments)
    same = spread.tobytes() == whole.tobytes()
    print("simulated %d realizations of %d x %d nodes in %d tasks on 3 worker processes; "
          "identical to one call: %s" % (realizations, whole.shape[1], whole.shape[2],
                                         -(-realizations // per_task), same))
    return 0 if same else 1


if __name__ == "__main__":
    raise SystemExit(main())
