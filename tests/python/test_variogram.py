"""experimental_variogram and experimental_variogram_grid against all pairs computed by numpy,
the forms of directions and bins, threads, and refused arguments."""
import math

import numpy as np
import pytest

import subs

MEASURES = ["semivariogram", "robust", "covariance", "correlogram", "cross_semivariogram"]


@pytest.fixture(scope="module")
def data():
    rng = np.random.default_rng(3)
    xyz = rng.uniform(0.0, 20.0, size=(250, 3)) * [1.0, 1.0, 0.3]
    values = np.sin(xyz[:, 0] / 4.0) + xyz[:, 1] / 10.0 + rng.normal(scale=0.3, size=250)
    second = 0.5 * values + rng.normal(scale=0.3, size=250)
    return xyz, values, second


def reference(xyz, values, second, direction, lower, upper, measure):
    """Every pair i < j by numpy: the direction's frame, angles by arctan2, the measure by its
    formula over the pairs of each bin. Returns (pairs, distance, value, tail_mean, head_mean)."""
    az, dip, atol, dtol, hband, vband = direction
    a_, d_ = math.radians(az), math.radians(dip)
    u = np.array([math.sin(a_) * math.cos(d_), math.cos(a_) * math.cos(d_), math.sin(d_)])
    eh = np.array([math.cos(a_), -math.sin(a_), 0.0])
    ev = np.array([-math.sin(a_) * math.sin(d_), -math.cos(a_) * math.sin(d_), math.cos(d_)])
    pts = np.zeros((len(xyz), 3))
    pts[:, : xyz.shape[1]] = xyz
    i, j = np.triu_indices(len(pts), k=1)
    s = pts[j] - pts[i]
    a, b, c = s @ u, np.abs(s @ eh), np.abs(s @ ev)
    reversed_ = a < 0
    a = np.abs(a)
    keep = (b <= hband) & (c <= vband)
    if atol < 90:
        keep &= np.degrees(np.arctan2(b, a)) <= atol
    if dtol < 90:
        keep &= np.degrees(np.arctan2(c, np.hypot(a, b))) <= dtol
    tail = np.where(reversed_, j, i)
    head = np.where(reversed_, i, j)
    dist = np.linalg.norm(s, axis=1)
    out = []
    for l, (lo, hi) in enumerate(zip(lower, upper)):
        inside = keep & (dist >= lo) & ((dist < hi) | ((l == len(lower) - 1) & (dist == hi)))
        t, h = values[tail[inside]], values[head[inside]]
        t2, h2 = second[tail[inside]], second[head[inside]]
        n = inside.sum()
        if n == 0:
            out.append((0, math.nan, math.nan, math.nan, math.nan))
            continue
        value = {
            "semivariogram": lambda: np.mean((h - t) ** 2) / 2,
            "robust": lambda: np.mean(np.sqrt(np.abs(h - t))) ** 4 / (2 * (0.457 + 0.494 / n)),
            "covariance": lambda: np.mean((t - t.mean()) * (h - h.mean())),
            "correlogram": lambda: (np.mean((t - t.mean()) * (h - h.mean())) / (t.std() * h.std())
                                    if t.std() > 0 and h.std() > 0 else math.nan),
            "cross_semivariogram": lambda: np.mean((h - t) * (h2 - t2)) / 2,
        }[measure]()
        out.append((n, dist[inside].mean(), value, t.mean(), h.mean()))
    return [np.array(column) for column in zip(*out)]


DIRECTIONS = [
    (0, 0, 90, 90, math.inf, math.inf),
    (0, 0, 22.5, 90, math.inf, math.inf),
    (60, 0, 30, 15, 2.0, 0.5),
    (300, -20, 45, 45, math.inf, 1.0),
    (0, 90, 30, 30, math.inf, math.inf),
]


@pytest.mark.parametrize("measure", MEASURES)
@pytest.mark.parametrize("columns", [2, 3])
def test_every_measure_matches_numpy_all_pairs(data, measure, columns):
    xyz, values, second = data
    xyz = xyz[:, :columns]
    directions = DIRECTIONS if columns == 3 else DIRECTIONS[:3]
    e = subs.experimental_variogram(xyz, values, directions=directions, nlag=8, lag=1.0,
                                    measure=measure,
                                    second_values=second if measure == "cross_semivariogram" else None)
    assert e.shape == (len(directions), 8) and e.measure == measure
    lower = np.r_[0.0, np.arange(1, 8) - 0.5]
    upper = np.arange(8) + 0.5
    for k, direction in enumerate(directions):
        pairs, distance, value, tail, head = reference(xyz, values, second, direction, lower, upper,
                                                       measure)
        assert e.pairs[k].tolist() == pairs.tolist(), direction
        assert pairs[1:].min() > 0
        np.testing.assert_allclose(e.distance[k], distance, rtol=1e-12)
        np.testing.assert_allclose(e.value[k], value, rtol=1e-9, atol=1e-12)
        np.testing.assert_allclose(e.tail_mean[k], tail, rtol=1e-12, atol=1e-12)
        np.testing.assert_allclose(e.head_mean[k], head, rtol=1e-12, atol=1e-12)


def test_directions_as_dicts_tuples_and_defaults_are_the_same(data):
    xyz, values, _ = data
    forms = [
        [{"azimuth": 45, "azimuth_tolerance": 20, "horizontal_bandwidth": 3}],
        [(45, 0, 20, 90, 3)],
        {"azimuth_tolerance": 20, "azimuth": 45, "horizontal_bandwidth": 3.0},
        (45, 0, 20, 90, 3, math.inf),
    ]
    results = [subs.experimental_variogram(xyz, values, directions=d, nlag=6, lag=2.0).value
               for d in forms]
    for r in results[1:]:
        np.testing.assert_array_equal(r, results[0])
    omni = subs.experimental_variogram(xyz, values, nlag=6, lag=2.0)
    np.testing.assert_array_equal(
        omni.pairs, subs.experimental_variogram(xyz, values, directions=[{}], nlag=6, lag=2.0).pairs)


def test_edges_and_regular_bins_meet_on_the_same_boundaries(data):
    xyz, values, _ = data
    # Centred bins 0, 2, 4 with tolerance 1 are the edges 0, 1, 3, 5.
    by_edges = subs.experimental_variogram(xyz, values, edges=[0, 1, 3, 5])
    regular = subs.experimental_variogram(xyz, values, nlag=3, lag=2.0, lag_tolerance=1.0)
    np.testing.assert_array_equal(by_edges.pairs, regular.pairs)
    np.testing.assert_array_equal(by_edges.value, regular.value)


def test_threads_give_the_same_bits(data):
    xyz, values, _ = data
    big = np.concatenate([xyz + [20.0 * k, 0, 0] for k in range(20)])
    v = np.tile(values, 20)
    one = subs.experimental_variogram(big, v, directions=DIRECTIONS, nlag=8, lag=1.0, threads=1)
    many = subs.experimental_variogram(big, v, directions=DIRECTIONS, nlag=8, lag=1.0, threads=7)
    for name in ["pairs", "distance", "value", "tail_mean", "head_mean"]:
        assert getattr(one, name).tobytes() == getattr(many, name).tobytes(), name


def test_grid_matches_numpy_along_each_step():
    rng = np.random.default_rng(5)
    values = rng.normal(size=(12, 9, 4))
    values[rng.uniform(size=values.shape) < 0.2] = np.nan
    steps = [(1, 0, 0), (0, 1, 0), (1, -1, 2)]
    spacing = (2.0, 1.5, 0.5)
    e = subs.experimental_variogram_grid(values, spacing=spacing, steps=steps, nlag=3)
    for k, step in enumerate(steps):
        for l in range(1, 4):
            offset = np.multiply(step, l)
            nx, ny, nz = values.shape
            tails, heads = [], []
            for ix, iy, iz in np.ndindex(values.shape):
                jx, jy, jz = ix + offset[0], iy + offset[1], iz + offset[2]
                if 0 <= jx < nx and 0 <= jy < ny and 0 <= jz < nz:
                    t, h = values[ix, iy, iz], values[jx, jy, jz]
                    if not (np.isnan(t) or np.isnan(h)):
                        tails.append(t)
                        heads.append(h)
            t, h = np.array(tails), np.array(heads)
            assert e.pairs[k, l - 1] == len(t)
            if len(t) == 0:  # lag 3 of (1, -1, 2) leaves the grid
                assert np.isnan(e.distance[k, l - 1]) and np.isnan(e.value[k, l - 1])
                continue
            assert e.distance[k, l - 1] == pytest.approx(np.linalg.norm(offset * spacing))
            assert e.value[k, l - 1] == pytest.approx(np.mean((h - t) ** 2) / 2, rel=1e-12)
            assert e.head_mean[k, l - 1] == pytest.approx(h.mean(), rel=1e-12)
    # The default steps are the axes; a 2-D grid is (nx, ny).
    axes = subs.experimental_variogram_grid(values[:, :, 0], spacing=(2.0, 1.5), nlag=2)
    assert axes.shape == (2, 2)
    np.testing.assert_array_equal(
        axes.value,
        subs.experimental_variogram_grid(values[:, :, 0], spacing=(2.0, 1.5), steps=[(1, 0), (0, 1)],
                                         nlag=2).value)


def test_grid_and_scattered_agree_on_the_nodes():
    rng = np.random.default_rng(9)
    values = rng.normal(size=(15, 10))
    ix, iy = np.meshgrid(np.arange(15), np.arange(10), indexing="ij")
    xyz = np.column_stack([ix.ravel() * 1.0, iy.ravel() * 2.0])
    g = subs.experimental_variogram_grid(values, spacing=(1.0, 2.0), steps=[(1, 0)], nlag=4,
                                         measure="covariance")
    s = subs.experimental_variogram(xyz, values.ravel(), directions=(90, 0, 0.01, 90, 1e-6),
                                    edges=np.arange(5) + 0.5, measure="covariance")
    np.testing.assert_array_equal(g.pairs, s.pairs)
    np.testing.assert_allclose(g.value, s.value, rtol=1e-12)


@pytest.mark.parametrize("kwargs, message", [
    (dict(values=[1.0, math.nan, 2.0]), r"values\[1\] = nan is not finite"),
    (dict(xyz=[[0, 0], [1, math.inf], [2, 2]]), r"xyz\[1, 1\] = inf is not finite"),
    (dict(xyz=np.zeros((3, 4))), "xyz: expected an array of shape"),
    (dict(values=[1.0, 2.0]), "values: expected 3 entries"),
    (dict(measure="madogram"), "measure: expected one of"),
    (dict(measure="cross_semivariogram"), "second_values"),
    (dict(second_values=[1, 2, 3]), "only the cross_semivariogram"),
    (dict(directions=[(0, 0, -5)]), r"directions\[0\].azimuth_tolerance = -5 is negative"),
    (dict(directions=[{"azimut": 10}]), r"directions\[0\]: unknown key 'azimut'"),
    (dict(directions=[(0, 0, 90, 90, 1, 1, 1)]), r"directions\[0\]: expected 1 to 6 numbers"),
    (dict(directions=["north"]), r"directions\[0\]"),
    (dict(directions=[]), "directions: expected at least one"),
    (dict(nlag=None), "nlag: expected nlag and lag, or edges"),
    (dict(lag=0.0), "lag: expected a positive"),
    (dict(lag_tolerance=-1.0), "lag_tolerance: expected a finite number"),
    (dict(edges=[0, 1]), "edges: give either edges or nlag"),
    (dict(nlag=None, lag=None, edges=[0, 2, 1]), r"edges\[2\] = 1 does not exceed"),
    (dict(threads=-1), "threads = -1 is below 0"),
])
def test_scattered_refuses_bad_arguments_naming_them(kwargs, message):
    call = dict(xyz=[[0, 0], [1, 1], [2, 2]], values=[1.0, 2.0, 3.0], nlag=3, lag=1.0)
    call.update(kwargs)
    xyz, values = call.pop("xyz"), call.pop("values")
    with pytest.raises(ValueError, match=message):
        subs.experimental_variogram(xyz, values, **call)


@pytest.mark.parametrize("kwargs, message", [
    (dict(values=np.zeros((2, 2, 2, 2))), "values: expected an array shaped"),
    (dict(values=[[1.0, math.inf], [0.0, 1.0]]), r"values\[0, 1\] = inf is infinite"),
    (dict(spacing=(1.0,)), "spacing: expected 2 numbers"),
    (dict(spacing=(1.0, 0.0)), "spacing: expected positive"),
    (dict(steps=[(1, 0, 0)]), r"steps\[0\]: expected 2 whole numbers"),
    (dict(steps=[(0, 0)]), r"steps\[0\] = \(0, 0, 0\) is no step"),
    (dict(nlag=0), "nlag = 0 is below 1"),
    (dict(measure="cross_semivariogram", second_values=np.zeros((3, 2))), "second_values: expected the shape"),
])
def test_grid_refuses_bad_arguments_naming_them(kwargs, message):
    call = dict(values=np.ones((2, 2)), spacing=(1.0, 1.0), nlag=2)
    call.update(kwargs)
    values = call.pop("values")
    with pytest.raises(ValueError, match=message):
        subs.experimental_variogram_grid(values, **call)


def test_a_field_of_a_model_comes_close_to_the_models_curve():
    """The docstring's example: an experimental variogram beside Model.variogram_line."""
    model = subs.Model(nugget=0.0, structures=[subs.Structure(type="exponential", contribution=1.0,
                                                              ranges=30.0)])
    rng = np.random.default_rng(11)
    # A field with that covariance: the Cholesky factor of the covariance of 600 points.
    xyz = rng.uniform(0.0, 60.0, size=(600, 2))
    h = (xyz[:, None, :] - xyz[None, :, :]).reshape(-1, 2)
    cov = model.covariance(h).reshape(600, 600) + 1e-9 * np.eye(600)
    values = np.linalg.cholesky(cov) @ rng.normal(size=600)
    e = subs.experimental_variogram(xyz, values, nlag=6, lag=4.0)
    line = model.variogram_line(azimuth=0, dip=0, lag=4.0, nlag=6)
    curve = np.interp(e.distance[0, 1:], line.distance, line.variogram)
    # One realization over two ranges: its variogram lies within a third of the sill of the
    # model's at the short lags, where many pairs are close together.
    assert np.all(np.abs(e.value[0, 1:4] - curve[:3]) < 0.35)


def test_a_step_that_is_not_a_whole_number_is_a_type_error_naming_it():
    with pytest.raises(TypeError, match=r"steps\[0\]: expected a whole number"):
        subs.experimental_variogram_grid(np.ones((2, 2)), spacing=(1.0, 1.0), nlag=2,
                                         steps=[(1.5, 0)])
