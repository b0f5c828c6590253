"""subs.fit_model: a model recovered from data simulated from it, fixed parameters kept, bounds
held, and bad arguments named."""
import numpy as np
import pytest

import subs

TRUE = subs.Model(nugget=0.3, structures=[
    subs.Structure(type="spherical", contribution=0.7, ranges=(30.0, 15.0, 15.0))])
DIRECTIONS = [(0.0, 0.0, 22.5), (90.0, 0.0, 22.5)]
START = subs.Model(nugget=0.1, structures=[
    subs.Structure(type="spherical", contribution=0.5, ranges=(20.0, 20.0, 20.0))])
# The data are in plan: nothing tells the vertical range, which stays where it starts.
PLAN = {"structures[0].range_vertical": False}


@pytest.fixture(scope="module")
def variogram():
    """The experimental variogram, north and east, of 1500 data drawn from TRUE (a Cholesky draw
    of its covariance matrix) over a square ten major ranges wide."""
    rng = np.random.default_rng(3)
    xy = rng.uniform(0.0, 300.0, size=(1500, 2))
    separations = (xy[:, None, :] - xy[None, :, :]).reshape(-1, 2)
    covariance = TRUE.covariance(separations).reshape(len(xy), len(xy))
    values = np.linalg.cholesky(covariance) @ rng.standard_normal(len(xy))
    return subs.experimental_variogram(xy, values, directions=DIRECTIONS, nlag=12, lag=4.0)


@pytest.mark.parametrize("weighting", ["none", "pairs", "pairs_over_distance_squared",
                                       "pairs_over_model_squared"])
def test_the_model_the_data_were_drawn_from_is_recovered(variogram, weighting):
    fit = subs.fit_model(variogram, DIRECTIONS, START, free=PLAN, weighting=weighting)
    assert fit.converged, fit.reason
    (structure,) = fit.model.structures
    major, minor, vertical = structure.ranges
    # One realization: seeds 1 to 5 of this draw land within 12 % of the ranges and 7 % of the
    # sill; a model with its axes swapped (north for east) or a sill off by a third fails.
    assert major == pytest.approx(30.0, rel=0.2)
    assert minor == pytest.approx(15.0, rel=0.2)
    assert fit.model.nugget + structure.contribution == pytest.approx(1.0, rel=0.15)
    assert vertical == np.float32(20.0)
    assert structure.type == "spherical" and structure.angles == (0.0, 0.0, 0.0)
    assert fit.bins == 24 and fit.evaluations >= fit.iterations >= 1 and fit.starts >= 1
    assert 0 <= fit.best_start < fit.starts
    assert fit.weighted_sum_of_squares >= 0.0 and fit.at_bounds == []


def test_a_fixed_parameter_keeps_its_starting_value_and_a_bound_holds(variogram):
    fit = subs.fit_model(variogram, DIRECTIONS, START,
                         free=dict(PLAN, nugget=False),
                         bounds={"structures[0].range_major": (10.0, 24.0),
                                 "structures[0].range_minor": (18.0, None)})
    (structure,) = fit.model.structures
    assert fit.model.nugget == START.nugget
    assert structure.ranges[:2] == (24.0, 18.0)
    assert fit.at_bounds == ["structures[0].range_major (upper bound)",
                             "structures[0].range_minor (lower bound)"]
    # The angles are fixed unless freed: freeing the azimuth of an isotropic start finds the
    # north-south major axis (azimuth 0 or 180) of the data.
    free = subs.fit_model(variogram, DIRECTIONS, START, free=dict(PLAN, **{
        "structures[0].azimuth": True}), bounds={"structures[0].azimuth": (-60.0, 60.0)})
    major, minor, _ = free.model.structures[0].ranges
    assert abs(free.model.structures[0].angles[0]) < 20.0 and major > minor


def test_the_same_fit_gives_the_same_bits_and_the_result_pickles(variogram):
    import pickle
    first = subs.fit_model(variogram, DIRECTIONS, START, free=PLAN, spread_starts=False)
    second = subs.fit_model(variogram, DIRECTIONS, START, free=PLAN, spread_starts=False)
    assert repr(first) == repr(second) and first.starts == 1 and first.best_start == 0
    copied = pickle.loads(pickle.dumps(first))
    assert (repr(copied), copied.reason, copied.at_bounds, copied.evaluations) == (
        repr(first), first.reason, first.at_bounds, first.evaluations)


# (arguments changed from a good call, the error, the start of its message)
BAD = [
    (dict(variogram="e"), TypeError, "variogram:"),
    (dict(start=None), TypeError, "start:"),
    (dict(directions=DIRECTIONS[:1]), ValueError, "directions:"),
    (dict(directions=[(0.0, "north")]), ValueError, "directions[0][1]:"),
    (dict(free={"sill": True}), ValueError, "free['sill']:"),
    (dict(free={"structures[1].range_major": True}), ValueError,
     "free['structures[1].range_major']:"),
    (dict(free={"structures[0].range": True}), ValueError, "free['structures[0].range']:"),
    (dict(free={"nugget": 1}), TypeError, "free['nugget']:"),
    (dict(free={0: True}), TypeError, "free:"),
    (dict(free=["nugget"]), TypeError, "free:"),
    (dict(bounds={"nugget": 0.5}), TypeError, "bounds['nugget']:"),
    (dict(bounds={"nugget": (1.0, 0.5)}), ValueError, "bounds['nugget']:"),
    (dict(bounds={"nugget": (float("nan"), 1.0)}), ValueError, "bounds['nugget']:"),
    (dict(bounds={"nugget": ("low", 1.0)}), TypeError, "bounds['nugget']:"),
    (dict(bounds={"structures[0].contribution": (-2.0, -1.0)}), ValueError,
     "bounds['structures[0].contribution']:"),
    (dict(bounds={"structures[0].dip": (0.0, 10.0)}), ValueError, "bounds['structures[0].dip']:"),
    (dict(weighting="cressie"), ValueError, "weighting:"),
    (dict(weighting=1), TypeError, "weighting:"),
    (dict(max_iterations=0), ValueError, "max_iterations:"),
    (dict(max_iterations=10.0), TypeError, "max_iterations:"),
    (dict(spread_starts=1), TypeError, "spread_starts:"),
]


@pytest.mark.parametrize("change, error, start", BAD, ids=[case[2] for case in BAD])
def test_a_bad_argument_raises_an_error_naming_it(variogram, change, error, start):
    arguments = dict(variogram=variogram, directions=DIRECTIONS, start=START)
    arguments.update(change)
    with pytest.raises(error) as raised:
        subs.fit_model(**arguments)
    assert type(raised.value) is error and str(raised.value).startswith(start), raised.value


def test_variograms_that_cannot_be_fitted_are_named():
    xy = np.arange(20.0).reshape(10, 2)
    covariance = subs.experimental_variogram(xy, np.arange(10.0), nlag=3, lag=2.0,
                                             measure="covariance")
    with pytest.raises(ValueError, match="^variogram: a covariance"):
        subs.fit_model(covariance, None, START)
    # One datum: no pairs, no bin to fit.
    empty = subs.experimental_variogram([[0.0, 0.0]], [1.0], nlag=3, lag=2.0)
    with pytest.raises(ValueError, match="^variogram: .*no bin"):
        subs.fit_model(empty, None, START)
