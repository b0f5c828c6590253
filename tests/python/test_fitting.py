"""subs.fit_model: a model recovered from data simulated from it, fixed parameters kept, bounds
held, and bad arguments named; subs.choose_model: candidates ranked by their cross-validation."""
import warnings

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
    with pytest.raises(ValueError, match="^variogram: .*no bin"):
        subs.choose_model(empty, None, [START, START],
                          subs.NeighbourSearch([[0.0, 0.0]], radius=1.0), [1.0])


# choose_model: data drawn from an exponential model, candidates of other types and fixed models.
ROUGH = subs.Model(nugget=0.02, structures=[
    subs.Structure(type="exponential", contribution=0.98, ranges=20.0)])
# North and east, 45 degrees either side: every pair in one of the two.
QUARTERS = [(0.0, 0.0, 45.0), (90.0, 0.0, 45.0)]


def one_structure(type, nugget=0.1, contribution=0.9, ranges=30.0):
    return subs.Model(nugget=nugget, structures=[
        subs.Structure(type=type, contribution=contribution, ranges=ranges)])


# Every parameter of a one-structure model kept as it starts.
FIXED = dict({"nugget": False}, **{"structures[0]." + field: False for field in (
    "contribution", "range_major", "range_minor", "range_vertical")})


@pytest.fixture(scope="module")
def rough():
    """500 data drawn from ROUGH (a Cholesky draw) over a square five ranges wide, their
    variogram north and east, and a search over them."""
    rng = np.random.default_rng(1)
    xy = rng.uniform(0.0, 100.0, size=(500, 2))
    separations = (xy[:, None, :] - xy[None, :, :]).reshape(-1, 2)
    covariance = ROUGH.covariance(separations).reshape(len(xy), len(xy))
    values = np.linalg.cholesky(covariance) @ rng.standard_normal(len(xy))
    variogram = subs.experimental_variogram(xy, values, directions=QUARTERS, nlag=15, lag=3.0)
    return variogram, subs.NeighbourSearch(xy, radius=40.0), values


def documented_order(summaries):
    """The candidates' indices in the order choose_model's docstring states, from the summaries
    of cross_validate: unestimated data, then the error in groups of ties within a relative 1e-6
    of each group's smallest, within a group the mean standardised squared error nearest 1 (NaN
    last), then the index."""
    def unestimated(k):
        s = summaries[k]
        return s["too_few_data"] + s["singular"] + s["unusable"]

    def error(k):
        return np.nan_to_num(summaries[k]["root_mean_squared_error"], nan=np.inf)

    def from_one(k):
        return np.nan_to_num(abs(summaries[k]["mean_standardised_squared_error"] - 1.0),
                             nan=np.inf)

    left = sorted(range(len(summaries)), key=lambda k: (unestimated(k), error(k), k))
    order = []
    while left:
        first = left[0]
        group = [k for k in left if unestimated(k) == unestimated(first)
                 and error(k) <= error(first) * (1.0 + 1e-6)]
        order += sorted(group, key=lambda k: (from_one(k), k))
        left = [k for k in left if k not in group]
    return order


def same_summary(a, b):
    return a.keys() == b.keys() and all(
        a[key] == b[key] or (np.isnan(a[key]) and np.isnan(b[key])) for key in a)


def check_against_fit_and_cross_validation(ranked, candidates, rough, **options):
    """Each choice holds fit_model's result for its candidate and cross_validate's summary of
    that fit, and the list is in the documented order of those summaries."""
    variogram, search, values = rough
    fit_options = {key: options.pop(key) for key in ("weighting", "spread_starts")
                   if key in options}
    summaries = {}
    for choice in ranked:
        candidate = candidates[choice.candidate]
        start, controls = candidate if isinstance(candidate, tuple) else (candidate, {})
        fit = subs.fit_model(variogram, QUARTERS, start, **controls, **fit_options)
        assert repr(choice.fit) == repr(fit) and choice.fit.reason == fit.reason
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", RuntimeWarning)
            cv = subs.cross_validate(fit.model, search, values, **options)
        assert same_summary(choice.validation, cv.summary), (choice.validation, cv.summary)
        summaries[choice.candidate] = cv.summary
    assert sorted(summaries) == list(range(len(candidates)))
    assert [choice.candidate for choice in ranked] == documented_order(summaries)


@pytest.mark.parametrize("options", [
    dict(max_data=16),
    dict(folds=5, seed=7, kind="simple", mean=0.0, max_data=8, weighting="none",
         spread_starts=False, threads=2)], ids=["leave-one-out", "5 folds, simple"])
def test_cross_validation_ranks_the_type_the_data_were_drawn_from_first(rough, options):
    variogram, search, values = rough
    # The truth's type second, so that the earlier candidate does not win a tie for it.
    controls = {"free": {"structures[0].range_vertical": False},
                "bounds": {"structures[0].range_major": (5.0, 200.0)}}
    candidates = [one_structure("gaussian"), (one_structure("exponential"), controls)]
    ranked = subs.choose_model(variogram, QUARTERS, candidates, search, values, **options)
    # Seeds 1 to 10 of this draw rank the exponential first, its error 1 % to 14 % below the
    # Gaussian's (leave-one-out).
    assert [choice.candidate for choice in ranked] == [1, 0]
    assert ranked[0].fit.model.structures[0].type == "exponential"
    check_against_fit_and_cross_validation(ranked, candidates, rough, **options)


def test_ties_on_the_error_go_to_the_variance_that_measures_it_then_to_the_earlier(rough):
    variogram, search, values = rough
    # ROUGH with every part tenfold kriges alike (the same ordinary kriging weights) but states
    # ten times the variance; a repeated candidate ties exactly.
    tenfold = one_structure("exponential", nugget=0.2, contribution=9.8, ranges=20.0)
    candidates = [one_structure("spherical"), (tenfold, {"free": FIXED}),
                  (ROUGH, {"free": FIXED}), one_structure("spherical")]
    ranked = subs.choose_model(variogram, QUARTERS, candidates, search, values)
    by_index = {choice.candidate: choice.validation for choice in ranked}
    assert by_index[1]["root_mean_squared_error"] == pytest.approx(
        by_index[2]["root_mean_squared_error"], rel=1e-6)
    assert same_summary(by_index[0], by_index[3])
    order = [choice.candidate for choice in ranked]
    assert order.index(2) < order.index(1) and order.index(0) < order.index(3)
    check_against_fit_and_cross_validation(ranked, candidates, rough)


def test_data_left_unestimated_rank_a_candidate_last_and_are_warned_of(rough):
    variogram, search, values = rough
    # A Gaussian model with a tiny nugget and a range well beyond the data's spacing: most of its
    # 32-bit kriging systems are too ill-conditioned to solve.
    smooth = one_structure("gaussian", nugget=1e-4, contribution=1.0 - 1e-4, ranges=50.0)
    candidates = [(smooth, {"free": FIXED}), one_structure("exponential")]
    with pytest.warns(RuntimeWarning, match=r"^choose_model: candidates\[0\]: \d+ of 500 data "
                                            r"left unestimated"):
        ranked = subs.choose_model(variogram, QUARTERS, candidates, search, values)
    assert [choice.candidate for choice in ranked] == [1, 0]
    last = ranked[1].validation
    assert 0 < last["estimated"] < 500 and last["unusable"] + last["singular"] > 0
    # On the few data it does estimate, its error is the smaller: the count decides.
    assert last["root_mean_squared_error"] < ranked[0].validation["root_mean_squared_error"]
    check_against_fit_and_cross_validation(ranked, candidates, rough)


# (arguments changed from a good call of choose_model, the error, the start of its message)
BAD_CHOICES = [
    (dict(variogram="e"), TypeError, "variogram:"),
    (dict(directions=QUARTERS[:1]), ValueError, "directions:"),
    (dict(candidates=START), TypeError, "candidates:"),
    (dict(candidates=[]), ValueError, "candidates:"),
    (dict(candidates=[START, 3]), TypeError, "candidates[1]:"),
    (dict(candidates=[START, (START,)]), TypeError, "candidates[1]:"),
    (dict(candidates=[(None, {})]), TypeError, "candidates[0]:"),
    (dict(candidates=[(START, ["free"])]), TypeError, "candidates[0]:"),
    (dict(candidates=[(START, {"weighting": "none"})]), ValueError, "candidates[0]:"),
    (dict(candidates=[START, (START, {"free": {"sill": True}})]), ValueError,
     "candidates[1]: free['sill']:"),
    (dict(candidates=[(START, {"bounds": {"nugget": 0.5}})]), TypeError,
     "candidates[0]: bounds['nugget']:"),
    # Refused by the fit itself, once the bounds meet the parameter's own limits.
    (dict(candidates=[START, (START, {"bounds": {"structures[0].contribution": (-2.0, -1.0)}})]),
     ValueError, "candidates[1]: bounds['structures[0].contribution']:"),
    (dict(search=None), TypeError, "search:"),
    (dict(values=np.zeros(10)), ValueError, "values:"),
    (dict(kind="universal"), ValueError, "kind:"),
    (dict(seed=-1), ValueError, "seed:"),
    (dict(threads=-1), ValueError, "threads:"),
    (dict(weighting="cressie"), ValueError, "weighting:"),
    (dict(max_iterations=0), ValueError, "max_iterations:"),
    (dict(spread_starts=1), TypeError, "spread_starts:"),
    # cross_validate's own words, as subs.cross_validate gives them.
    (dict(folds=1), ValueError, "subs::cross_validate: settings.folds = 1"),
]


@pytest.mark.parametrize("change, error, start", BAD_CHOICES,
                         ids=[case[2] for case in BAD_CHOICES])
def test_choose_model_names_the_argument_at_fault(rough, change, error, start):
    variogram, search, values = rough
    arguments = dict(variogram=variogram, directions=QUARTERS, candidates=[START], search=search,
                     values=values)
    arguments.update(change)
    with pytest.raises(error) as raised:
        subs.choose_model(**arguments)
    assert type(raised.value) is error and str(raised.value).startswith(start), raised.value
