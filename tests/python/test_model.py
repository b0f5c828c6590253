"""Model, Structure, variogram_line and the parameter file, against the kolbix binary's own output
and the textbook formulas of the structure types."""
import errno
import math
import os
import pickle

import numpy as np
import pytest

import subs
from conftest import ellipsoid_axes, run_kolbix


def textbook_covariance(type_name, h, cc, a):
    """Covariance of one isotropic structure at distances h > 0, from the usual formulas."""
    r = h / a
    if type_name == "spherical":
        return np.where(r < 1, cc * (1 - 1.5 * r + 0.5 * r**3), 0.0)
    if type_name == "exponential":
        return cc * np.exp(-3 * r)
    if type_name == "gaussian":
        return cc * np.exp(-3 * r**2)
    if type_name == "power":  # measured down from 999, the model's stand-in for an unbounded sill
        return 999.0 - cc * h**a
    if type_name == "hole_effect":
        return cc * np.cos(math.pi * r)
    raise AssertionError(type_name)


@pytest.mark.parametrize("type_name, number, a", [
    ("spherical", 1, 10.0), ("exponential", 2, 10.0), ("gaussian", 3, 10.0),
    ("power", 4, 1.5), ("hole_effect", 5, 10.0),
])
def test_isotropic_structures_follow_the_formulas(type_name, number, a):
    by_name = subs.Model(nugget=0.2, structures=[
        subs.Structure(type=type_name, contribution=0.7, ranges=a)])
    by_number = subs.Model(nugget=0.2, structures=[
        subs.Structure(type=number, contribution=0.7, ranges=(a, a, a))])
    h = np.linspace(0.01, 25.0, 400)
    directions = np.array([[1, 0, 0], [0, 1, 0], [0, 0, 1], [0.6, 0.0, 0.8]])
    share = 999.0 if type_name == "power" else 0.7
    assert by_name.sill == pytest.approx(0.2 + share, rel=1e-7)
    expected = textbook_covariance(type_name, h, 0.7, a)
    for direction in directions:
        separations = h[:, None] * direction[None, :]
        got = by_name.covariance(separations)
        # 32-bit distances, 32-bit pi and a 32-bit result: within 1e-6 of the largest term
        np.testing.assert_allclose(got, expected, rtol=0, atol=1e-6 * max(1.0, share))
        np.testing.assert_array_equal(by_number.covariance(separations), got)
        np.testing.assert_array_equal(by_name.variogram(separations),
                                      (np.float32(by_name.sill) - got.astype(np.float32)))
    assert by_name.structures[0].type == type_name
    assert by_number.structures[0].type_number == number


def test_zero_separation_gives_the_sill_and_single_rows_give_floats(anisotropic_model):
    model = anisotropic_model
    assert model.covariance([0.0, 0.0, 0.0]) == model.sill
    # below the zero-separation threshold of 1e-5 in squared distance
    assert model.covariance([0.001, 0.0]) == model.sill
    assert isinstance(model.variogram((3.0, 4.0)), float)
    two_d = np.array([[3.0, 4.0], [10.0, -2.0]])
    three_d = np.column_stack([two_d, np.zeros(2)])
    np.testing.assert_array_equal(model.covariance(two_d), model.covariance(three_d))


def test_anisotropy_follows_the_documented_angles():
    # Major range 40 along azimuth 30 (clockwise from north), minor 10 across it, vertical 20;
    # then dipped 20 degrees: the major axis rises toward +z.
    model = subs.Model(structures=[subs.Structure(type="spherical", contribution=1.0,
                                                  ranges=(40.0, 10.0, 20.0), angles=(30.0, 20.0, 0.0))])
    isotropic = subs.Model(structures=[subs.Structure(type="spherical", contribution=1.0, ranges=40.0)])
    # minor horizontal, across the major axis; vertical completes the frame, upward
    major, minor, vertical = ellipsoid_axes(30.0, 20.0, 0.0)
    assert vertical[2] > 0
    d = np.linspace(0.5, 9.5, 10)
    reference = isotropic.covariance(np.column_stack([4.0 * d, 0 * d, 0 * d]))
    np.testing.assert_allclose(model.covariance(4.0 * d[:, None] * major), reference, atol=2e-6)
    np.testing.assert_allclose(model.covariance(d[:, None] * minor), reference, atol=2e-6)
    np.testing.assert_allclose(model.covariance(2.0 * d[:, None] * vertical), reference, atol=2e-6)


@pytest.mark.parametrize("arguments, field", [
    (dict(type="cubic", contribution=1.0, ranges=1.0), "type"),
    (dict(type=6, contribution=1.0, ranges=1.0), "type"),
    (dict(type=True, contribution=1.0, ranges=1.0), "type"),
    (dict(type=10**30, contribution=1.0, ranges=1.0), "type"),
    (dict(type=1, contribution=1.0, ranges=(1.0, 2.0)), "ranges"),
    (dict(type=1, contribution=1.0, ranges=1.0, angles=(0.0, 0.0)), "angles"),
    (dict(type=1, contribution=1.0, ranges="wide"), "ranges"),
])
def test_bad_structures_are_refused_naming_the_argument(arguments, field):
    with pytest.raises(ValueError, match=field):
        subs.Structure(**arguments)


@pytest.mark.parametrize("structure", [
    dict(type="spherical", contribution=1.0, ranges=(0.0, 1.0, 1.0)),
    dict(type="power", contribution=1.0, ranges=2.5),
    dict(type="exponential", contribution=float("nan"), ranges=1.0),
])
def test_invalid_models_raise_value_error_from_the_library(structure):
    with pytest.raises(ValueError, match="structure"):
        subs.Model(nugget=0.0, structures=[subs.Structure(**structure)])


def test_structures_that_are_not_structures_are_refused_by_position():
    with pytest.raises(ValueError, match=r"structures\[1\]"):
        subs.Model(structures=[subs.Structure(type=1, contribution=1.0, ranges=1.0), "spherical"])
    with pytest.raises(ValueError, match="structures"):
        subs.Model(structures="spherical")


@pytest.mark.parametrize("h", [np.zeros((4, 4)), np.zeros((2, 3, 3)), np.zeros(5), "far",
                               np.zeros((3, 3), dtype=complex)])
def test_separations_of_a_wrong_shape_or_dtype_are_refused(anisotropic_model, h):
    with pytest.raises(ValueError, match="h:"):
        anisotropic_model.covariance(h)


def test_model_and_structures_survive_pickling(anisotropic_model, rng):
    copy = pickle.loads(pickle.dumps(anisotropic_model))
    assert copy.structures == anisotropic_model.structures
    assert copy.structures[0] != 1 and not copy.structures[0] == "spherical"
    assert copy.nugget == anisotropic_model.nugget and repr(copy) == repr(anisotropic_model)
    h = rng.normal(scale=30.0, size=(500, 3))
    np.testing.assert_array_equal(copy.covariance(h), anisotropic_model.covariance(h))


# The tool's table against variogram_line, on a parameter file with every structure type, rotated
# structures and dipping directions.
PARAMETERS = """Parameters for a test of the lag lines
START OF PARAMETERS:
lines.var
4   25
 0.0   0.0    0.7
37.0  15.0    1.3
90.0 -30.0    0.45
300.0  60.0   2.1
4    0.15
1    0.4  30.0  10.0   5.0
         12.0   6.0   3.0
2    0.3  120.0 0.0   0.0
         25.0  10.0  25.0
5    0.1   0.0   0.0  45.0
          8.0   8.0   4.0
3    0.05 10.0 20.0  30.0
         15.0  15.0  15.0
"""


def printed(value, decimals):
    text = "%.*f" % (decimals, value)
    return text[1:] if text.startswith("-") and float(text) == 0.0 else text


def table_of(path):
    """{direction number: [(lag number, distance, variogram, covariance, correlation) as text]}"""
    table, direction = {}, None
    for line in path.read_text().splitlines():
        if line.startswith("Model Variogram for Direction:"):
            direction = int(line.split(":")[1])
            table[direction] = []
        else:
            fields = line.split()
            table[direction].append((fields[0], fields[1], fields[2], fields[4], fields[5]))
    return table


def test_variogram_line_matches_the_table_the_tool_writes(kolbix, tmp_path):
    (tmp_path / "lines.par").write_text(PARAMETERS)
    outcome = run_kolbix(kolbix, tmp_path, "lines.par")
    assert outcome.returncode == 0, outcome.stderr
    table = table_of(tmp_path / "lines.var")

    parameters = subs.read_parameter_file(tmp_path / "lines.par")
    assert parameters.table_file == "lines.var" and parameters.nlag == 25
    assert [s.type for s in parameters.model.structures] == [
        "spherical", "exponential", "hole_effect", "gaussian"]
    assert len(parameters.directions) == len(table) == 4
    assert repr(parameters.directions[3]) == "Direction(azimuth=300.0, dip=60.0, lag=2.1)"
    for number, direction in enumerate(parameters.directions, start=1):
        line = parameters.model.variogram_line(direction.azimuth, direction.dip, direction.lag,
                                               parameters.nlag)
        assert len(line) == parameters.nlag + 2
        ours = [(str(n), printed(d, 3), printed(g, 5), printed(c, 5), printed(r, 5))
                for n, d, g, c, r in zip(line.lag_number, line.distance, line.variogram,
                                         line.covariance, line.correlation)]
        theirs = [tuple(printed(float(f), 5 if i > 1 else 3) if i else f for i, f in enumerate(row))
                  for row in table[number]]
        assert ours == theirs, "direction %d" % number


def test_the_blank_parameter_file_reads_as_the_example_model(kolbix, tmp_path):
    outcome = run_kolbix(kolbix, tmp_path)  # no kolbix.par: the tool writes the blank one
    assert outcome.returncode == 0 and (tmp_path / "kolbix.par").exists()
    parameters = subs.read_parameter_file(str(tmp_path / "kolbix.par"))
    assert parameters.table_file == "kolbix.var" and parameters.nlag == 40
    assert [(d.azimuth, d.dip, d.lag) for d in parameters.directions] == [(0.0, 0.0, 0.5),
                                                                          (90.0, 0.0, 0.5)]
    model = parameters.model
    assert model.nugget == pytest.approx(0.2) and model.sill == pytest.approx(1.0)
    expected = subs.Structure(type="spherical", contribution=0.4, ranges=(10.0, 5.0, 10.0))
    assert model.structures == [expected, expected]
    # the tool's own table of the file agrees with the model read back
    assert run_kolbix(kolbix, tmp_path, "kolbix.par").returncode == 0
    first = table_of(tmp_path / "kolbix.var")[1]
    line = model.variogram_line(0.0, 0.0, 0.5, 40)
    assert [printed(v, 5) for v in line.variogram] == [printed(float(row[2]), 5) for row in first]


@pytest.mark.parametrize("text, line", [
    ("no marker at all\n", None),
    ("START\nout.var\n2 3\n0 0 1\nzero 0 1\n", 5),
    ("head\nSTART\nout.var\n1 3\n0 0 1\n1 0.1\n1 1.0 0 0 0\n10 10 x\n", 8),
])
def test_malformed_parameter_files_raise_an_error_naming_the_line(tmp_path, text, line):
    path = tmp_path / "bad.par"
    path.write_text(text)
    with pytest.raises(subs.ParameterFileError) as raised:
        subs.read_parameter_file(path)
    assert isinstance(raised.value, ValueError)
    if line:
        assert raised.value.line == line
        assert str(line) in str(raised.value)
    with pytest.raises(subs.ParameterFileError):
        subs.parse_parameter_file(text, "bad.par")


def test_a_file_that_cannot_be_read_raises_os_error(tmp_path):
    missing = str(tmp_path / "missing.par")
    with pytest.raises(FileNotFoundError) as raised:
        subs.read_parameter_file(missing)
    assert raised.value.filename == missing  # as open() gives it
    assert raised.value.strerror == os.strerror(errno.ENOENT)  # the path once, in filename
    with pytest.raises(OSError):
        subs.read_parameter_file(tmp_path)  # a folder
