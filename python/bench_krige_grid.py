"""What the Python call of krige_grid costs over the same call from C++.

Each pair times subs.krige_grid from Python (argument conversion, the result arrays, the lock
released and taken back, the C++ call) and subs._time_krige_grid, the same C++ call timed inside
the module with output vectors of its own, as a C++ caller would have them; the order alternates
from pair to pair so that a drift of the machine's speed falls on both sides. The figure is the
median of the per-pair ratios Python time / C++ time (1.05 would be 5 % more).

    PYTHONPATH=build-release/python python3 python/bench_krige_grid.py [--threads N] [--pairs N]
"""
import argparse
import statistics
import time

import numpy as np

import subs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--nodes-per-side", type=int, default=500, help="grid of n by n nodes")
    parser.add_argument("--threads", type=int, default=1, help="threads of each call (0: all)")
    parser.add_argument("--pairs", type=int, default=7)
    arguments = parser.parse_args()

    rng = np.random.default_rng(1)
    xy = rng.uniform(0.0, 1000.0, size=(2000, 2))
    values = np.sin(xy[:, 0] / 90.0) + np.cos(xy[:, 1] / 130.0) + rng.normal(scale=0.1, size=2000)
    model = subs.Model(nugget=0.05, structures=[
        subs.Structure(type="spherical", contribution=0.6, ranges=(300.0, 150.0, 150.0),
                       angles=(45.0, 0.0, 0.0)),
        subs.Structure(type="exponential", contribution=0.35, ranges=500.0)])
    search = subs.NeighbourSearch(xy, radius=150.0, angles=(45.0, 0.0, 0.0), ratios=(0.5, 1.0))
    n = arguments.nodes_per_side
    call = dict(origin=(1.0, 1.0), spacing=(1000.0 / n, 1000.0 / n), shape=(n, n), max_data=16,
                threads=arguments.threads)

    def python_call():
        start = time.perf_counter()
        subs.krige_grid(model, search, values, **call)
        return time.perf_counter() - start

    def cpp_call():
        return subs._time_krige_grid(model, search, values, **call)

    python_call(), cpp_call()  # warm-up: pages, caches, the threads' first start
    ratios, python_times, cpp_times = [], [], []
    for pair in range(arguments.pairs):
        if pair % 2 == 0:
            p, c = python_call(), cpp_call()
        else:
            c, p = cpp_call(), python_call()
        ratios.append(p / c)
        python_times.append(p)
        cpp_times.append(c)
    print("krige_grid, %d nodes, %d thread(s), %d pairs: Python / C++ = %.4f (median; range %.4f to "
          "%.4f); median times %.3f s and %.3f s"
          % (n * n, arguments.threads, arguments.pairs, statistics.median(ratios), min(ratios),
             max(ratios), statistics.median(python_times), statistics.median(cpp_times)))


if __name__ == "__main__":
    main()
