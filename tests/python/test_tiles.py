"""A grid kriged in tiles on a Dask cluster of worker processes is the grid kriged in one call."""
import logging
import sys

import numpy as np
import pytest

import subs
from conftest import EXAMPLES

distributed = pytest.importorskip("dask.distributed", reason="python3-distributed is not installed")
sys.path.insert(0, str(EXAMPLES))
import krige_tiles  # noqa: E402


def test_tiles_on_worker_processes_assemble_into_the_whole_grid():
    model, search, values = krige_tiles.example_data(count=250, seed=3)
    grid = dict(origin=(1.0, -4.0), spacing=(7.0, 6.5), shape=(101, 77))  # tiles of every size
    whole = subs.krige_grid(model, search, values, kind="simple", mean=0.1, max_data=12, **grid)
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  dashboard_address=None, silence_logs=logging.ERROR) as cluster, \
            distributed.Client(cluster) as client:
        tiled = krige_tiles.krige_in_tiles(client, model, search, values, tile=(30, 25),
                                           kind="simple", mean=0.1, max_data=12, **grid)
        assert len(client.scheduler_info()["workers"]) == 3
    assert tiled[0].shape == (101, 77)
    for ours, theirs in zip(tiled, whole):
        np.testing.assert_array_equal(ours, theirs)
