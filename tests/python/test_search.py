"""NeighbourSearch.find against scipy's k-d tree (isotropic) and a numpy scan (anisotropic)."""
import pickle

import numpy as np
import pytest
from scipy.spatial import cKDTree

import subs
from conftest import ellipsoid_axes


def scan(xyz, location, radius, angles, ratios, per_octant=0, max_count=-1):
    """Every datum, measured in the ellipsoid's axes and scaled to the major radius."""
    major, minor, vertical = ellipsoid_axes(*angles)
    d = xyz - np.asarray(location, dtype=float)
    squared = ((d @ major) ** 2 + (d @ minor / ratios[0]) ** 2 + (d @ vertical / ratios[1]) ** 2)
    squared = squared.astype(np.float32)
    inside = np.flatnonzero(squared <= np.float32(radius * radius))
    order = inside[np.lexsort((inside, squared[inside]))]
    if per_octant > 0:  # the nearest per_octant of each octant, by the documented quadrants
        dx, dy, dz = d[order, 0], d[order, 1], d[order, 2]
        quadrant = np.select([(dx <= 0) & (dy > 0), (dx > 0) & (dy >= 0), (dx < 0) & (dy <= 0)],
                             [1, 2, 3], 4)
        octant = quadrant + 4 * (dz < 0)
        rank = np.array([np.sum(octant[:i] == octant[i]) for i in range(len(order))], dtype=int)
        order = order[rank < per_octant]
    if max_count >= 0:
        order = order[:max_count]
    return order, squared[order]


@pytest.mark.parametrize("columns, radius", [(2, 6.0), (3, 9.0), (3, 40.0)])
def test_isotropic_search_finds_the_sets_of_a_kd_tree(rng, columns, radius):
    xyz = rng.uniform(0.0, 50.0, size=(1500, columns))
    search = subs.NeighbourSearch(xyz, radius=radius)
    tree = cKDTree(xyz)
    for location in rng.uniform(-5.0, 55.0, size=(60, columns)):
        indices, squared = search.find(location)
        assert sorted(indices) == sorted(tree.query_ball_point(location, radius))
        assert np.all(np.diff(squared) >= 0)  # nearest first
        exact = np.sum((xyz[indices] - location) ** 2, axis=1)
        np.testing.assert_allclose(squared, exact, rtol=2e-7)
        nearest = search.find(location, max_count=5)[0]
        np.testing.assert_array_equal(nearest, indices[:5])


@pytest.mark.parametrize("angles, ratios, per_octant", [
    ((35.0, 0.0, 0.0), (0.4, 1.0), 0),
    ((120.0, 25.0, 40.0), (0.5, 0.2), 0),
    ((300.0, -15.0, 10.0), (0.7, 0.3), 2),
])
def test_rotated_search_matches_a_brute_force_scan(rng, angles, ratios, per_octant):
    xyz = rng.uniform(0.0, 100.0, size=(2000, 3))
    radius = 25.0
    search = subs.NeighbourSearch(xyz, radius=radius, angles=angles, ratios=ratios,
                                  per_octant=per_octant)
    for location in rng.uniform(0.0, 100.0, size=(40, 3)):
        indices, squared = search.find(location, max_count=30)
        expected, expected_squared = scan(xyz, location, radius, angles, ratios, per_octant, 30)
        np.testing.assert_array_equal(indices, expected)
        np.testing.assert_allclose(squared, expected_squared, rtol=1e-6)


def test_search_survives_pickling_and_keeps_its_parameters(rng):
    xyz = rng.uniform(0.0, 10.0, size=(300, 2))
    search = subs.NeighbourSearch(xyz, radius=3.0, angles=(10.0, 0.0, 0.0), ratios=(0.5, 1.0),
                                  per_octant=3)
    copy = pickle.loads(pickle.dumps(search))
    assert (len(copy), copy.radius, copy.angles, copy.ratios, copy.per_octant) == (
        300, 3.0, (10.0, 0.0, 0.0), (0.5, 1.0), 3)
    np.testing.assert_array_equal(copy.xyz, xyz)
    for location in rng.uniform(0.0, 10.0, size=(20, 2)):
        for ours, theirs in zip(copy.find(location), search.find(location)):
            np.testing.assert_array_equal(ours, theirs)


def test_any_dtype_and_layout_that_converts_is_accepted(rng):
    xyz = rng.uniform(0.0, 100.0, size=(400, 3))
    reference = subs.NeighbourSearch(xyz, radius=20.0)
    wide = np.zeros((400, 6))
    wide[:, ::2] = xyz  # every other column: not contiguous
    for variant in (wide[:, ::2], xyz.astype(np.float32).astype(np.float64), np.asfortranarray(xyz),
                    xyz.tolist()):
        search = subs.NeighbourSearch(variant, radius=20.0)
        np.testing.assert_array_equal(search.find((50, 50, 50))[0], reference.find((50, 50, 50))[0])
    integers = subs.NeighbourSearch(np.arange(30).reshape(10, 3), radius=100)
    assert len(integers.find(np.array([0, 0, 0], dtype=np.int8))[0]) == 10


@pytest.mark.parametrize("arguments, name", [
    (dict(xyz=np.zeros((5, 4)), radius=1.0), "xyz"),
    (dict(xyz=np.zeros(5), radius=1.0), "xyz"),
    (dict(xyz=[["a", "b"]], radius=1.0), "xyz"),
    (dict(xyz=np.zeros((5, 3), dtype=complex), radius=1.0), "xyz"),
    (dict(xyz=np.zeros((5, 3)), radius=1.0, angles=(0.0, 0.0)), "angles"),
    (dict(xyz=np.zeros((5, 3)), radius=1.0, ratios=(1.0,)), "ratios"),
    (dict(xyz=np.zeros((5, 3)), radius=-1.0), "radius"),
    (dict(xyz=np.zeros((5, 3)), radius=1.0, ratios=(0.0, 1.0)), "ratio"),
    (dict(xyz=np.full((5, 3), np.nan), radius=1.0), ""),
])
def test_bad_arguments_are_refused_naming_them(arguments, name):
    with pytest.raises(ValueError, match=name):
        subs.NeighbourSearch(**arguments)


def test_a_bad_location_is_refused():
    search = subs.NeighbourSearch(np.zeros((3, 3)), radius=1.0)
    for location in ((1.0,), (1.0, 2.0, 3.0, 4.0), "here"):
        with pytest.raises(ValueError, match="location"):
            search.find(location)
