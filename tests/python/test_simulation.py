"""subs.simulate: the layout of its array, the same bits for any threads and any split of the
realizations, the progress callback and bar, and refused arguments."""
import threading

import numpy as np
import pytest

import subs
from conftest import run_isolated


@pytest.fixture(scope="module")
def model():
    return subs.Model(nugget=0.05, structures=[
        subs.Structure(type="spherical", contribution=0.95, ranges=(12.0, 6.0, 4.0),
                       angles=(30.0, 0.0, 0.0))])


@pytest.fixture(scope="module")
def data():
    """Data exactly on nodes of the grid below (origin 0, spacing 2), with values far apart so
    that a datum found at the wrong node shows."""
    nodes = np.array([[1, 2], [6, 0], [3, 7], [8, 5]])
    values = np.array([10.0, 20.0, 30.0, 40.0])
    return nodes, nodes * 2.0, values


GRID = dict(origin=(0.0, 0.0), spacing=(2.0, 2.0), shape=(10, 8))


@pytest.mark.parametrize("transform", [True, False])
def test_data_on_nodes_are_at_their_index_in_every_realization(model, data, transform):
    nodes, xy, values = data
    result = subs.simulate(model, xy, values, realizations=3, placement="nodes",
                           transform=transform, seed=5, **GRID)
    assert result.shape == (3, 10, 8) and result.dtype == np.float32
    for (ix, iy), value in zip(nodes, values):
        np.testing.assert_array_equal(result[:, ix, iy], value)
    # Each realization is laid out as krige_grid's arrays: x fastest in memory.
    assert all(result[r].flags.f_contiguous for r in range(3))
    if not transform:
        # No other node holds a datum's value: each datum is at its node only. (Back-transformed
        # values take the extremes wherever the tails, ending at the data's extremes, are met.)
        assert np.isin(result, values).sum() == 3 * len(values)


def test_data_sharing_a_node_warn_when_one_is_left_out(model, data):
    nodes, xy, values = data
    near = np.vstack([xy, xy[:1] + 0.3])  # a second datum nearest to the first's node
    with pytest.warns(RuntimeWarning, match="1 data were left out: with placement='nodes'"):
        result = subs.simulate(model, near, np.append(values, 99.0), placement="nodes",
                               transform=False, **GRID)
    assert result[0, nodes[0][0], nodes[0][1]] == values[0]


def test_a_3d_grid_and_a_window_keep_the_data_at_their_nodes(model):
    xyz = np.array([[2.0, 4.0, 1.0], [6.0, 0.0, 3.0]])  # nodes (1, 2, 1) and (3, 0, 3)
    values = np.array([1.5, -1.5])
    grid = dict(origin=(0.0, 0.0, 0.0), spacing=(2.0, 2.0, 1.0), shape=(5, 4, 4))
    whole = subs.simulate(model, xyz, values, realizations=2, placement="nodes", transform=False,
                          **grid)
    assert whole.shape == (2, 5, 4, 4)
    np.testing.assert_array_equal(whole[:, 1, 2, 1], 1.5)
    np.testing.assert_array_equal(whole[:, 3, 0, 3], -1.5)
    window = subs.simulate(model, xyz, values, realizations=2, placement="nodes",
                           transform=False, window=((1, 4), slice(0, 3), (1, None)), **grid)
    assert window.shape == (2, 3, 3, 3) and window[0].flags.f_contiguous
    np.testing.assert_array_equal(window[:, 0, 2, 0], 1.5)
    np.testing.assert_array_equal(window[:, 2, 0, 2], -1.5)


@pytest.mark.parametrize("path, multigrid", [("independent", 1), ("shared", 3)])
def test_threads_and_splits_give_the_same_bits(model, data, path, multigrid):
    _, xy, values = data
    arguments = dict(path=path, multigrid=multigrid, seed=12345, max_data=4, max_previous=8,
                     **GRID)
    one = subs.simulate(model, xy, values, realizations=5, threads=1, **arguments)
    eight = subs.simulate(model, xy, values, realizations=5, threads=8, **arguments)
    first = subs.simulate(model, xy, values, realizations=2, threads=3, **arguments)
    rest = subs.simulate(model, xy, values, realizations=3, first_realization=2, **arguments)
    assert one.tobytes() == eight.tobytes()
    assert one.tobytes() == np.concatenate([first, rest]).tobytes()
    # The realizations differ from one another, and another seed gives others.
    assert not np.array_equal(one[0], one[1])
    other = subs.simulate(model, xy, values, realizations=1, **dict(arguments, seed=12346))
    assert not np.array_equal(one[0], other[0])


def test_a_search_given_gives_what_its_arguments_give(model, data):
    _, xy, values = data
    search = subs.NeighbourSearch(xy, radius=9.0, angles=(30.0, 0.0, 0.0), ratios=(0.5, 1.0))
    given = subs.simulate(model, search, values, realizations=2, **GRID)
    built = subs.simulate(model, xy, values, realizations=2, radius=9.0, angles=(30.0, 0.0, 0.0),
                          ratios=(0.5, 1.0), **GRID)
    assert given.tobytes() == built.tobytes()
    unlimited = subs.simulate(model, xy, values, realizations=2, **GRID)
    assert not np.array_equal(given, unlimited)


def test_back_transformed_values_stay_within_the_tails_and_scores_do_not(model, data):
    _, xy, values = data
    back = subs.simulate(model, xy, values, realizations=4, value_min=0.0, value_max=50.0, **GRID)
    assert back.min() >= 0.0 and back.max() <= 50.0
    assert back.min() < 10.0 and back.max() > 40.0  # the tails are reached, not only the table
    scores = subs.simulate(model, xy, values / 40.0, realizations=4, transform=False, **GRID)
    assert scores.min() < 0.0 < scores.max()


def test_unconditional_simulation_has_no_data(model):
    result = subs.simulate(model, np.zeros((0, 2)), [], realizations=2, transform=False, **GRID)
    assert result.shape == (2, 10, 8) and np.isfinite(result).all()
    assert subs.simulate(model, np.zeros((0, 2)), [], realizations=0, transform=False,
                         **GRID).shape == (0, 10, 8)


def test_progress_is_called_from_the_calling_thread_and_can_stop_the_run(model, data):
    _, xy, values = data
    calls, threads = [], set()

    def progress(done, nodes_done, nodes):
        calls.append((done, nodes_done, nodes))
        threads.add(threading.get_ident())

    # From a thread of its own, so that "the calling thread" is not the main thread by chance.
    caller = threading.Thread(target=lambda: subs.simulate(
        model, xy, values, realizations=3, progress=progress, threads=4, origin=(0.0, 0.0),
        spacing=(1.0, 1.0), shape=(150, 150)))
    caller.start()
    caller.join()
    assert threads == {caller.ident}
    assert calls[-1] == (3, 0, 150 * 150)
    assert all(0 <= done <= 3 and 0 <= n <= 150 * 150 and total == 150 * 150
               for done, n, total in calls)
    assert calls == sorted(calls[:-1], key=lambda c: (c[0], c[1])) + [calls[-1]]

    def stop(done, nodes_done, nodes):
        raise KeyError("enough")

    with pytest.raises(KeyError, match="enough"):
        subs.simulate(model, xy, values, realizations=3, progress=stop, **GRID)


BAR = """
import sys, warnings
import numpy as np
%s
import subs
model = subs.Model(structures=[subs.Structure(type=1, contribution=1.0, ranges=5.0)])
for run in range(2):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = subs.simulate(model, [[1.0, 1.0]], [2.0], origin=(0, 0), spacing=(1, 1),
                               shape=(20, 20), realizations=2, progress=True)
    print(run, result.shape, [str(w.message) for w in caught])
"""


def test_progress_true_draws_a_bar_or_says_once_that_it_cannot():
    import subprocess
    import sys
    with_tqdm = subprocess.run([sys.executable, "-c", BAR % ""], capture_output=True, text=True,
                               timeout=60, check=True)
    assert with_tqdm.stdout == "0 (2, 20, 20) []\n1 (2, 20, 20) []\n"
    assert "realization 2 of 2" in with_tqdm.stderr and "800/800" in with_tqdm.stderr
    # A module set to None in sys.modules is one that cannot be imported.
    without = run_isolated(BAR % "sys.modules['tqdm'] = None")
    first, second = without.splitlines()
    assert "python3-tqdm" in first and first.startswith("0 (2, 20, 20) ['simulate:")
    assert second == "1 (2, 20, 20) []"


def call(model, data, **change):
    _, xy, values = data
    arguments = dict(realizations=1, **GRID)
    arguments.update(change)
    return subs.simulate(model, arguments.pop("xyz", xy), arguments.pop("values", values),
                         **arguments)


REFUSED = [
    (dict(realizations=-1), ValueError, "realizations"),
    (dict(realizations=2.0), TypeError, "realizations"),
    (dict(first_realization=-1), ValueError, "first_realization"),
    (dict(seed=-5), ValueError, "seed"),
    (dict(seed="x"), TypeError, "seed"),
    (dict(max_data=-1), ValueError, "max_data"),
    (dict(max_previous=None), TypeError, "max_previous"),
    (dict(multigrid=0), ValueError, "multigrid"),
    (dict(path="random"), ValueError, "path"),
    (dict(placement=1), TypeError, "placement"),
    (dict(kind="universal"), ValueError, "kind"),
    (dict(transform=1), TypeError, "transform"),
    (dict(weights=[1.0, 2.0]), ValueError, "weights"),
    (dict(value_min="low"), TypeError, "value_min"),
    (dict(lower_tail="hyperbolic"), ValueError, "lower_tail"),
    (dict(upper_parameter=None), TypeError, "upper_parameter"),
    (dict(threads=-1), ValueError, "threads"),
    (dict(progress="yes"), TypeError, "progress"),
    (dict(values=[1.0, 2.0]), ValueError, "values"),
    (dict(xyz=[[0.0, 0.0, 0.0, 0.0]]), ValueError, "xyz"),
    (dict(radius=-1.0), ValueError, "radius"),
    (dict(per_octant=1.5), TypeError, "per_octant"),
    (dict(xyz=subs.NeighbourSearch(np.zeros((4, 2)) + np.arange(4.0)[:, None], radius=3.0),
          radius=3.0), ValueError, "radius"),
    (dict(shape=(10, 8, 2)), ValueError, "shape"),
    (dict(window=((0, 11), (0, 8))), ValueError, "window[0] (x)"),
    (dict(shape=(2**31, 2**31), realizations=2**10), ValueError, "realizations"),
]


@pytest.mark.parametrize("change, error, name", REFUSED, ids=[case[2] for case in REFUSED])
def test_a_bad_argument_raises_an_error_naming_it(model, data, change, error, name):
    with pytest.raises(error) as raised:
        call(model, data, **change)
    assert type(raised.value) is error
    message = str(raised.value)
    assert message.startswith(name + ":") and len(message) < 250, message
