"""gcum, gauinv and NormalScores against scipy.stats.norm."""
import numpy as np
import pytest
from scipy.stats import norm

import subs


def test_gcum_within_its_documented_accuracy_of_the_normal_cdf():
    z = np.linspace(-8.0, 8.0, 20001).astype(np.float32)
    got = subs.gcum(z)
    # the bound the module documents: 7.5e-8 of the formula and the rounding of its 32-bit steps
    np.testing.assert_allclose(got, norm.cdf(z.astype(np.float64)), rtol=0, atol=3.5e-7)
    assert np.all(got[z > 6] == 1.0) and np.all(got[z < -6] == 0.0)


def test_gauinv_within_its_accuracy_of_the_normal_quantile():
    p = np.concatenate([np.geomspace(1.1e-10, 0.5, 3000), 1.0 - np.geomspace(1e-9, 0.5, 3000)])
    got = subs.gauinv(p)
    # AS 70 is good to about 1.5e-8 in the deviate; the 32-bit result adds 6e-8 relative
    np.testing.assert_allclose(got, norm.ppf(p), rtol=1e-7, atol=5e-8)
    assert subs.gauinv(0.5) == 0.0
    np.testing.assert_array_equal(subs.gauinv([1e-10, 0.0, 1.0, 2.0]), [-1e10, -1e10, 1e10, 1e10])


def test_elementwise_functions_keep_the_shape_and_give_floats_for_numbers():
    z = np.arange(24, dtype=np.int16).reshape(2, 3, 4) - 12
    assert subs.gcum(z).shape == (2, 3, 4)
    np.testing.assert_array_equal(subs.gcum(z.T), subs.gcum(z).T)  # a transposed, strided input
    assert isinstance(subs.gcum(0.0), float) and isinstance(subs.gauinv(0.3), float)
    assert subs.gcum([]).shape == (0,)
    for bad in ("one half", np.array([1j]), None):
        with pytest.raises(ValueError, match="p:"):
            subs.gauinv(bad)


@pytest.mark.parametrize("n", [1, 2, 7, 100])
def test_scores_of_unit_weights_are_the_quantiles_of_the_middle_of_each_step(n):
    values = np.random.default_rng(n).permutation(np.arange(n, dtype=float) * 1.5 + 3.0)
    scores = subs.NormalScores(values)
    rank = np.argsort(np.argsort(values))
    expected_p = (2 * rank + 1) / (2.0 * n)
    # the running sum is 32-bit: n steps of rounding
    np.testing.assert_allclose(scores.probabilities, expected_p, atol=1e-6)
    np.testing.assert_allclose(scores.scores, norm.ppf(scores.probabilities), rtol=1e-7, atol=5e-8)
    np.testing.assert_array_equal(scores.table_values, np.sort(values))
    np.testing.assert_array_equal(scores.forward(values), scores.scores)


def test_weights_give_each_value_its_share():
    scores = subs.NormalScores([10.0, 20.0], weights=[1.0, 3.0])
    np.testing.assert_allclose(scores.probabilities, [0.125, 0.625], atol=1e-7)
    np.testing.assert_allclose(scores.scores, norm.ppf([0.125, 0.625]), atol=1e-6)


def test_back_transformation_undoes_the_forward_one_and_follows_its_tails():
    rng = np.random.default_rng(5)
    values = rng.lognormal(size=500).astype(np.float32)
    scores = subs.NormalScores(values)
    middle = np.linspace(scores.table_scores[0], scores.table_scores[-1], 50)
    back = scores.back(scores.forward(values), value_min=0.0, value_max=100.0)
    np.testing.assert_allclose(back, values, rtol=1e-5)
    assert np.all(np.diff(scores.back(middle, value_min=0.0, value_max=100.0)) >= 0)
    low, high = scores.table_values[0], scores.table_values[-1]
    # beyond the table: linear in probability down to value_min at probability 0; the library's
    # cdf is good to 1e-7 absolute, a few parts in 1e4 of the tail probabilities here
    y = scores.table_scores[0] - 0.3
    expected = low * norm.cdf(y) / norm.cdf(scores.table_scores[0])
    assert scores.back(y, value_min=0.0, value_max=100.0) == pytest.approx(expected, rel=1e-3)
    assert scores.back(9.0, value_min=0.0, value_max=100.0) == pytest.approx(100.0)
    assert scores.back(-9.0, value_min=0.0, value_max=100.0, lower_tail="constant") == low
    assert scores.back(9.0, value_min=0.0, value_max=100.0, upper_tail="constant") == high
    hyperbolic = scores.back(scores.table_scores[-1] + 0.5, value_min=0.0, value_max=100.0,
                             upper_tail="hyperbolic", upper_parameter=1.5)
    assert hyperbolic > high


@pytest.mark.parametrize("arguments, name", [
    (dict(lower_tail="hyperbolic"), "lower_tail"),
    (dict(upper_tail="quadratic"), "upper_tail"),
])
def test_unknown_tails_are_refused(arguments, name):
    scores = subs.NormalScores([1.0, 2.0, 3.0])
    with pytest.raises(ValueError, match=name):
        scores.back([0.0], value_min=0.0, value_max=4.0, **arguments)


@pytest.mark.parametrize("arguments, name", [
    (dict(values=[1.0, 2.0], weights=[1.0]), "weights"),
    (dict(values=[]), ""),
    (dict(values=[1.0, np.nan]), "value"),
    (dict(values=[[1.0, 2.0]]), "values"),
    (dict(values=[1.0, 2.0], trim_min=5.0), ""),
])
def test_bad_samples_are_refused(arguments, name):
    with pytest.raises(ValueError, match=name):
        subs.NormalScores(**arguments)
