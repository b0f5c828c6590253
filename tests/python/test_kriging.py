"""krige_points and krige_grid against kriging systems solved by numpy, threads, windows, the
interpreter lock, and refused arguments."""
import sys
import threading
import warnings

import numpy as np
import pytest
from scipy.spatial import cKDTree

import subs


@pytest.fixture(scope="module")
def data():
    rng = np.random.default_rng(7)
    xyz = rng.uniform(0.0, 100.0, size=(400, 2))
    values = np.sin(xyz[:, 0] / 15.0) + np.cos(xyz[:, 1] / 20.0) + rng.normal(scale=0.1, size=400)
    return xyz, values


def reference_kriging(model, xyz, values, location, neighbours, kind, mean):
    """The kriging system written out and solved by numpy.linalg.solve: estimate, variance and
    the weights."""
    points = xyz[neighbours]
    n = len(neighbours)
    separations = points[:, None, :] - points[None, :, :]
    matrix = model.covariance(separations.reshape(-1, points.shape[1])).reshape(n, n)
    right = model.covariance(points - location)
    if kind == "simple":
        weights = np.linalg.solve(matrix, right)
        return mean + weights @ (values[neighbours] - mean), model.sill - weights @ right, weights
    system = np.ones((n + 1, n + 1))
    system[:n, :n] = matrix
    system[n, n] = 0.0
    solution = np.linalg.solve(system, np.append(right, 1.0))
    weights, multiplier = solution[:n], solution[n]
    return weights @ values[neighbours], model.sill - weights @ right - multiplier, weights


@pytest.mark.parametrize("kind, mean, max_data", [("ordinary", 0.0, 12), ("simple", 0.8, 12),
                                                  ("ordinary", 0.0, 400)])
def test_krige_points_solves_the_kriging_system(data, anisotropic_model, kind, mean, max_data):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=500.0)  # every datum within reach
    tree = cKDTree(xyz)
    locations = np.random.default_rng(3).uniform(5.0, 95.0, size=(25, 2))
    estimate, variance = subs.krige_points(anisotropic_model, search, values, locations, kind=kind,
                                           mean=mean, max_data=max_data)
    for i, location in enumerate(locations):
        neighbours = tree.query(location, k=min(max_data, len(xyz)))[1]
        expected = reference_kriging(anisotropic_model, xyz, values, location,
                                     np.atleast_1d(neighbours), kind, mean)
        # both solve the same 64-bit system; the difference is the conditioning times 1e-16
        assert estimate[i] == pytest.approx(expected[0], rel=1e-8, abs=1e-9)
        assert variance[i] == pytest.approx(expected[1], rel=1e-7, abs=1e-8)


@pytest.mark.parametrize("kind, mean", [("ordinary", 0.0), ("simple", 0.8)])
def test_the_weights_are_those_of_the_kriging_system(data, anisotropic_model, kind, mean):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=500.0)
    tree = cKDTree(xyz)
    # more locations than one thread's run of 256, so that threads share the work
    locations = np.random.default_rng(4).uniform(5.0, 95.0, size=(700, 2))
    plain = subs.krige_points(anisotropic_model, search, values, locations, kind=kind, mean=mean,
                              max_data=10)
    one = subs.krige_points(anisotropic_model, search, values, locations, kind=kind, mean=mean,
                            max_data=10, threads=1, return_weights=True)
    eight = subs.krige_points(anisotropic_model, search, values, locations, kind=kind, mean=mean,
                              max_data=10, threads=8, return_weights=True)
    for ours, theirs in zip(one, plain + eight[2:]):
        np.testing.assert_array_equal(ours, theirs)
    for a, b in zip(one, eight):
        np.testing.assert_array_equal(a, b)
    estimate, _, neighbours, weights = one
    assert neighbours.dtype == np.int64 and neighbours.shape == weights.shape == (700, 10)
    for i in range(0, 700, 35):
        np.testing.assert_array_equal(neighbours[i], tree.query(locations[i], k=10)[1])
        expected = reference_kriging(anisotropic_model, xyz, values, locations[i], neighbours[i],
                                     kind, mean)[2]
        # the same 64-bit system as numpy's; the difference is its conditioning times 1e-16
        np.testing.assert_allclose(weights[i], expected, rtol=1e-8, atol=1e-10)
    if kind == "ordinary":
        np.testing.assert_allclose(weights.sum(axis=1), 1.0, rtol=0, atol=1e-12)
        np.testing.assert_allclose(np.sum(weights * values[neighbours], axis=1), estimate,
                                   rtol=0, atol=1e-12)
    else:
        np.testing.assert_allclose(mean + np.sum(weights * (values[neighbours] - mean), axis=1),
                                   estimate, rtol=0, atol=1e-12)


def test_rows_of_weights_are_padded_and_nan_where_nothing_was_estimated(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=8.0)
    # a location with few data about, one with none, and one whose data are fewer than min_data
    locations = np.array([[50.0, 50.0], [500.0, 500.0], [50.0, 50.0]])
    few = len(search.find(locations[0])[0])
    assert 2 <= few < 12
    with pytest.warns(RuntimeWarning, match="1 of 2 locations"):
        estimate, _, neighbours, weights = subs.krige_points(
            anisotropic_model, search, values, locations[:2], max_data=12, return_weights=True)
    assert neighbours.shape == (2, 12)
    np.testing.assert_array_equal(neighbours[0, :few], search.find(locations[0])[0])
    assert np.all(neighbours[0, few:] == -1) and np.all(weights[0, few:] == 0.0)
    assert weights[0, :few].sum() == pytest.approx(1.0, abs=1e-12)
    assert np.isnan(estimate[1]) and np.all(np.isnan(weights[1])) and np.all(neighbours[1] == -1)
    with pytest.warns(RuntimeWarning, match="1 of 1 locations"):
        _, _, neighbours, weights = subs.krige_points(anisotropic_model, search, values,
                                                      locations[2:], min_data=few + 1, max_data=12,
                                                      return_weights=True)
    np.testing.assert_array_equal(neighbours[0, :few], search.find(locations[0])[0])
    assert np.all(np.isnan(weights[0]))
    # at most as many columns as data; none for no locations
    with pytest.warns(RuntimeWarning):
        assert subs.krige_points(anisotropic_model, search, values, locations, max_data=10**6,
                                 return_weights=True)[2].shape == (3, 400)
    assert subs.krige_points(anisotropic_model, search, values, np.zeros((0, 2)),
                             return_weights=True)[3].shape == (0, 16)


def test_weights_are_refused_as_the_estimates_are(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=4.0)
    for change, name in [(dict(min_data=0), "min_data"), (dict(threads=-1), "threads"),
                         (dict(locations=[[0.0, np.nan]]), r"locations\[0\]")]:
        arguments = dict(locations=[[1.0, 1.0]])
        arguments.update(change)
        with pytest.raises(ValueError, match=name):
            subs.krige_points(anisotropic_model, search, values, return_weights=True, **arguments)


def test_a_small_window_of_a_grid_too_large_for_memory_is_kriged(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=30.0)
    estimate, _ = subs.krige_grid(anisotropic_model, search, values, origin=(0.5, 0.5),
                                  spacing=(1.0, 1.0), shape=(2**40, 2**40), window=((3, 5), (7, 8)))
    nodes = np.array([[3.5, 7.5], [4.5, 7.5]])
    np.testing.assert_array_equal(estimate[:, 0],
                                  subs.krige_points(anisotropic_model, search, values, nodes)[0])


def test_too_few_data_leave_nan(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=3.0)
    far = np.array([[500.0, 500.0], [50.0, 50.0]])
    with pytest.warns(RuntimeWarning) as caught:
        estimate, variance = subs.krige_points(anisotropic_model, search, values, far, min_data=1)
    assert np.isnan(estimate[0]) and np.isnan(variance[0])
    unestimated = np.isnan(estimate).sum()
    assert str(caught[0].message) == (f"krige_points: {unestimated} of 2 locations left unestimated "
                                      f"(NaN): {unestimated} with fewer than min_data data")
    with pytest.warns(RuntimeWarning, match="2 of 2 locations"):
        estimate, _ = subs.krige_points(anisotropic_model, search, values, far, min_data=1000,
                                         max_data=1000)
    assert np.all(np.isnan(estimate))


GRID = dict(origin=(0.5, 0.5), spacing=(1.0, 1.0), shape=(120, 90))


def test_grid_nodes_are_the_points_they_stand_for(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=30.0)
    estimate, variance = subs.krige_grid(anisotropic_model, search, values, **GRID)
    assert estimate.shape == variance.shape == (120, 90)
    ix, iy = np.meshgrid(np.arange(120), np.arange(90), indexing="ij")
    nodes = np.column_stack([0.5 + ix.ravel(), 0.5 + iy.ravel()])
    point_estimate, point_variance = subs.krige_points(anisotropic_model, search, values, nodes)
    np.testing.assert_array_equal(estimate.ravel(), point_estimate)
    np.testing.assert_array_equal(variance.ravel(), point_variance)


def test_threads_and_windows_give_the_same_bits(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=25.0, per_octant=3)
    with pytest.warns(RuntimeWarning, match="7 of 10800 nodes"):
        one = subs.krige_grid(anisotropic_model, search, values, threads=1, **GRID)
    with pytest.warns(RuntimeWarning, match="7 of 10800 nodes"):
        eight = subs.krige_grid(anisotropic_model, search, values, threads=8, **GRID)
    for a, b in zip(one, eight):
        np.testing.assert_array_equal(a, b)
    assembled = np.full((120, 90), -1.0)
    # The corner nodes without data lie in some tiles only: each tile warns for its own.
    warnings.simplefilter("ignore", RuntimeWarning)
    for x0 in range(0, 120, 50):
        for y0 in range(0, 90, 40):
            tile, _ = subs.krige_grid(anisotropic_model, search, values,
                                      window=((x0, min(x0 + 50, 120)), slice(y0, min(y0 + 40, 90))),
                                      **GRID)
            assembled[x0:x0 + 50, y0:y0 + 40] = tile
    np.testing.assert_array_equal(assembled, one[0])


def test_three_dimensional_grid_with_a_window(anisotropic_model):
    rng = np.random.default_rng(11)
    xyz = rng.uniform(0.0, 20.0, size=(300, 3))
    values = xyz[:, 2] + rng.normal(size=300)
    search = subs.NeighbourSearch(xyz, radius=15.0)
    grid = dict(origin=(1.0, 2.0, 3.0), spacing=(2.0, 3.0, 4.0), shape=(8, 5, 4))
    whole, _ = subs.krige_grid(anisotropic_model, search, values, **grid)
    part, _ = subs.krige_grid(anisotropic_model, search, values,
                              window=((2, 6), (None, None), (1, 3)), **grid)
    assert whole.shape == (8, 5, 4) and part.shape == (4, 5, 2)
    np.testing.assert_array_equal(part, whole[2:6, :, 1:3])
    node = np.array([[1.0 + 2.0 * 3, 2.0 + 3.0 * 4, 3.0 + 4.0 * 2]])
    assert whole[3, 4, 2] == subs.krige_points(anisotropic_model, search, values, node)[0][0]


def test_inputs_of_other_dtypes_and_layouts_give_the_same_result(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=30.0)
    locations = np.array([[10.0, 20.0], [55.0, 45.0], [90.0, 5.0]])
    expected = subs.krige_points(anisotropic_model, search, values, locations)[0]
    strided = np.zeros((400, 2))
    strided[:, 0] = values
    for v, l in [(strided[:, 0], np.asfortranarray(locations)),  # not C-contiguous
                 (values.tolist(), locations.tolist()),
                 (values, np.array(locations, dtype=np.int32))]:  # the locations are whole numbers
        np.testing.assert_array_equal(subs.krige_points(anisotropic_model, search, v, l)[0], expected)


@pytest.mark.parametrize("change, name", [
    (dict(values=np.zeros(3)), "values"),
    (dict(values=np.zeros((400, 1))), "values"),
    (dict(values=["x"] * 400), "values"),
    (dict(origin=(0.0,)), "origin"),
    (dict(spacing=(1.0, 1.0, 1.0)), "shape"),
    (dict(shape=(10, -2)), "shape"),
    (dict(shape=(10.5, 2)), "shape"),
    (dict(shape=(0, 5)), "shape"),
    (dict(shape=(1e30, 5)), "shape"),
    (dict(shape=(float("nan"), 5)), "shape"),
    # node counts whose product passes 2^63 (or wraps to 0), or whose bytes do
    (dict(shape=(2**32, 2**32)), "shape"),
    (dict(shape=(2**40, 2**30)), "shape"),
    (dict(shape=(3e9, 3e9)), "shape"),
    (dict(shape=(2**40, 2**40), window=((0, 2**40), (0, 2**40))), "window"),
    (dict(window=((0, 10),)), "window"),
    (dict(window=((0, 10), (5, 200))), "window"),
    (dict(window=((0, 10), slice(0, 10, 2))), "window"),
    (dict(window=((0, 10**30), (0, 10))), "window"),
    (dict(kind="universal"), "kind"),
    (dict(min_data=0), "min_data"),
    (dict(max_data=0), "max_data"),
])
def test_bad_grid_arguments_raise_value_error_naming_them(data, anisotropic_model, change, name):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=30.0)
    arguments = dict(values=values, origin=(0.5, 0.5), spacing=(1.0, 1.0), shape=(20, 20))
    arguments.update(change)
    with pytest.raises(ValueError, match=name):
        subs.krige_grid(anisotropic_model, search, **arguments)


def test_bad_locations_are_refused(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=30.0)
    for locations in (np.zeros((3, 4)), np.zeros(3), np.zeros((2, 3), dtype="datetime64[s]")):
        with pytest.raises(ValueError, match="locations"):
            subs.krige_points(anisotropic_model, search, values, locations)


def test_other_python_threads_run_while_a_grid_is_kriged(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=40.0)
    counter = [0]
    running = threading.Event()
    stop = threading.Event()

    def count():
        running.set()
        while not stop.wait(0.0005):  # gives the lock back on every step
            counter[0] += 1

    # No forced switches: while the call runs, the counting thread gets the lock only if the call
    # gave it up.
    switch_interval = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    try:
        thread = threading.Thread(target=count)
        thread.start()
        running.wait()
        before = counter[0]
        subs.krige_grid(anisotropic_model, search, values, origin=(0.0, 0.0), spacing=(0.5, 0.5),
                        shape=(200, 200), max_data=24, threads=1)
        during = counter[0] - before
        stop.set()
        thread.join()
    finally:
        sys.setswitchinterval(switch_interval)
    assert during >= 10


def test_data_that_would_leave_silent_holes_are_refused_or_merged(data, anisotropic_model):
    xyz, values = data
    twice = np.vstack([xyz, xyz[[2, 7]]])
    values_twice = np.concatenate([values, [values[2] + 1.0, values[7] - 1.0]])
    search = subs.NeighbourSearch(twice, radius=25.0)
    locations = xyz[:5] + 0.5
    with pytest.raises(ValueError, match=r"data 2 and 400 at one location"):
        subs.krige_points(anisotropic_model, search, values_twice, locations)
    with pytest.raises(ValueError, match=r"data 2 and 400 at one location"):
        subs.krige_grid(anisotropic_model, search, values_twice, **GRID)
    # Merged, the pair is one datum holding the mean: the same bits as kriging that data set.
    merged_values = values.copy()
    merged_values[2] += 0.5
    merged_values[7] -= 0.5
    expected = subs.krige_points(anisotropic_model, subs.NeighbourSearch(xyz, radius=25.0),
                                 merged_values, locations)
    got = subs.krige_points(anisotropic_model, search, values_twice, locations, duplicates="merge")
    for a, b in zip(got, expected):
        np.testing.assert_array_equal(a, b)
    with pytest.raises(ValueError, match="duplicates.*'refuse' or 'merge'"):
        subs.krige_points(anisotropic_model, search, values_twice, locations, duplicates="mean")
    # Values that are not finite name the first; a search without data is refused.
    bad = values.copy()
    bad[[5, 9]] = [np.inf, np.nan]
    with pytest.raises(ValueError, match=r"values\[5\] = inf is not finite"):
        subs.krige_points(anisotropic_model, subs.NeighbourSearch(xyz, radius=25.0), bad, locations)
    with pytest.raises(ValueError, match="no data"):
        subs.krige_points(anisotropic_model, subs.NeighbourSearch(np.zeros((0, 2)), radius=1.0),
                          np.zeros(0), locations)


def test_a_gaussian_structure_without_nugget_warns_instead_of_wild_estimates(rng):
    # Clustered data under a long-range Gaussian structure: systems whose 32-bit covariances mean
    # nothing. They are left NaN with a warning that names the cause, never handed back.
    centres = rng.uniform(0, 100, size=(20, 2))
    xy = (centres[:, None, :] + rng.normal(0, 0.5, size=(20, 10, 2))).reshape(-1, 2)
    values = rng.normal(size=len(xy))
    model = subs.Model(nugget=0.0, structures=[
        subs.Structure(type="gaussian", contribution=1.0, ranges=60.0)])
    search = subs.NeighbourSearch(xy, radius=50.0)
    with pytest.warns(RuntimeWarning, match="too ill-conditioned for the 32-bit model"):
        estimate, _ = subs.krige_grid(model, search, values, origin=(0, 0), spacing=(5, 5),
                                      shape=(20, 20))
    kept = estimate[np.isfinite(estimate)]
    assert np.all(np.abs(kept) < 10.0)
    with_nugget = subs.Model(nugget=0.01, structures=model.structures)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        estimate, _ = subs.krige_grid(with_nugget, search, values, origin=(0, 0), spacing=(5, 5),
                                      shape=(20, 20))
    assert np.all(np.isfinite(estimate))


def test_an_unlimited_radius_takes_the_nearest_at_any_distance(data, anisotropic_model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=float("inf"))
    far = np.array([[1.0e4, -3.0e4], [50.0, 50.0]])
    for location in far:
        indices, _ = search.find(location, 8)
        expected = np.argsort(np.hypot(*(xyz - location).T), kind="stable")[:8]
        np.testing.assert_array_equal(indices, expected)
    estimate, _ = subs.krige_points(anisotropic_model, search, values, far, max_data=8)
    assert np.all(np.isfinite(estimate))
