"""cross_validate against krige_points on each reduced data set, its summaries against numpy,
the folds, threads, warnings and refused arguments."""
import warnings

import numpy as np
import pytest

import subs


@pytest.fixture(scope="module")
def data():
    rng = np.random.default_rng(11)
    xyz = rng.uniform(0.0, 100.0, size=(250, 2))
    values = np.sin(xyz[:, 0] / 15.0) + xyz[:, 1] / 50.0 + rng.normal(scale=0.2, size=250)
    return xyz, values


@pytest.fixture(scope="module")
def model():
    return subs.Model(nugget=0.1, structures=[
        subs.Structure(type="spherical", contribution=0.9, ranges=(40.0, 25.0, 10.0),
                       angles=(30.0, 0.0, 0.0))])


SEARCHES = {"radius, one per octant": dict(radius=25.0, angles=(30.0, 0.0, 0.0),
                                           ratios=(0.7, 1.0), per_octant=1),
            "unlimited": dict(radius=np.inf)}


def reduced_kriging(model, xyz, values, fold, search_arguments, **options):
    """Each fold kriged by krige_points from a new search over the other folds' data."""
    estimate, variance = np.empty(len(values)), np.empty(len(values))
    for f in np.unique(fold):
        inside = fold == f
        search = subs.NeighbourSearch(xyz[~inside], **search_arguments)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            estimate[inside], variance[inside] = subs.krige_points(
                model, search, values[~inside], xyz[inside], **options)
    return estimate, variance


@pytest.mark.parametrize("name", sorted(SEARCHES))
@pytest.mark.parametrize("folds", [0, 6])
def test_equals_kriging_the_reduced_data_and_any_thread_count(data, model, name, folds):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, **SEARCHES[name])
    options = dict(kind="simple", mean=1.0, max_data=10) if folds else dict(max_data=8)
    cv = subs.cross_validate(model, search, values, folds=folds, seed=5, threads=1, **options)
    fold = np.arange(len(values)) if folds == 0 else cv.fold
    estimate, variance = reduced_kriging(model, xyz, values, fold, SEARCHES[name], **options)
    np.testing.assert_array_equal(cv.estimate, estimate)
    np.testing.assert_array_equal(cv.variance, variance)
    np.testing.assert_array_equal(cv.values, values)
    many = subs.cross_validate(model, search, values, folds=folds, seed=5, threads=4, **options)
    np.testing.assert_array_equal(many.estimate, cv.estimate)
    np.testing.assert_array_equal(many.standardised_error, cv.standardised_error)


def test_summaries_against_numpy(data, model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=12.0)
    with pytest.warns(RuntimeWarning, match=r"cross_validate: \d+ of 250 data left unestimated"):
        cv = subs.cross_validate(model, search, values, min_data=4)
    kept = ~np.isnan(cv.estimate)
    assert 0 < kept.sum() < 250
    error = cv.estimate[kept] - values[kept]
    squared = error ** 2 / cv.variance[kept]
    np.testing.assert_array_equal(cv.error[kept], error)
    assert np.isnan(cv.error[~kept]).all() and np.isnan(cv.standardised_error[~kept]).all()
    np.testing.assert_allclose(cv.standardised_error[kept], error / np.sqrt(cv.variance[kept]),
                               rtol=1e-14)
    s = cv.summary
    assert (s["data"], s["estimated"], s["standardised"]) == (250, kept.sum(), kept.sum())
    assert s["estimated"] + s["too_few_data"] + s["singular"] + s["unusable"] == 250
    # Sums of a few hundred terms in another order.
    np.testing.assert_allclose(s["mean_error"], error.mean(), rtol=1e-12, atol=1e-15)
    np.testing.assert_allclose(s["root_mean_squared_error"], np.sqrt((error ** 2).mean()),
                               rtol=1e-12)
    np.testing.assert_allclose(s["correlation"],
                               np.corrcoef(cv.estimate[kept], values[kept])[0, 1], rtol=1e-12)
    np.testing.assert_allclose(s["mean_standardised_squared_error"], squared.mean(), rtol=1e-12)
    assert s["median_standardised_squared_error"] == np.median(squared)


def test_folds_from_the_seed(data, model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=30.0)
    cv = subs.cross_validate(model, search, values, folds=7, seed=2**64 - 1)
    counts = np.bincount(cv.fold)
    assert len(counts) == 7 and counts.sum() == 250 and counts.max() - counts.min() <= 1
    again = subs.cross_validate(model, search, values, folds=7, seed=np.uint64(2**64 - 1))
    np.testing.assert_array_equal(again.fold, cv.fold)
    other = subs.cross_validate(model, search, values, folds=7, seed=1)
    assert not np.array_equal(other.fold, cv.fold)
    np.testing.assert_array_equal(subs.cross_validate(model, search, values).fold, np.arange(250))


def test_duplicates_refused_or_merged(model):
    xyz = np.array([[0.0, 0.0], [10.0, 0.0], [0.0, 10.0], [10.0, 0.0], [7.0, 7.0]])
    values = np.array([1.0, 2.0, 3.0, 4.0, 5.0])
    search = subs.NeighbourSearch(xyz, radius=50.0)
    with pytest.raises(ValueError, match="1 and 3 at one location"):
        subs.cross_validate(model, search, values)
    cv = subs.cross_validate(model, search, values, duplicates="merge")
    np.testing.assert_array_equal(cv.values, [1.0, 3.0, 3.0, 5.0])
    merged = subs.NeighbourSearch(np.delete(xyz, 3, axis=0), radius=50.0)
    np.testing.assert_array_equal(
        cv.estimate, subs.cross_validate(model, merged, cv.values).estimate)


def test_refuses_bad_arguments_by_name(data, model):
    xyz, values = data
    search = subs.NeighbourSearch(xyz, radius=30.0)
    for change, error, name in [
        (dict(folds=1), ValueError, "folds"),
        (dict(folds=251), ValueError, "folds"),
        (dict(folds=2.0), TypeError, "folds"),
        (dict(seed=-1), ValueError, "seed"),
        (dict(seed=2**64), ValueError, "seed"),
        (dict(seed="1"), TypeError, "seed"),
        (dict(kind="universal"), ValueError, "kind"),
        (dict(min_data=0), ValueError, "min_data"),
        (dict(threads=-1), ValueError, "threads"),
        (dict(values=values[:10]), ValueError, "values"),
        (dict(values=np.where(np.arange(250) == 3, np.nan, values)), ValueError, r"values\[3\]"),
    ]:
        arguments = dict(values=values)
        arguments.update(change)
        with pytest.raises(error, match=name):
            subs.cross_validate(model, search, **arguments)
