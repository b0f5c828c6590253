"""Shared fixtures of the Python tests.

Run with the module folder of a build on PYTHONPATH and the tool in KOLBIX_BINARY, as `make test`
does:  PYTHONPATH=build/python KOLBIX_BINARY=build/kolbix /usr/bin/python3 -m pytest tests/python
"""
import math
import os
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import subs  # noqa: F401  (a missing module fails here, once, with the import error)

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples" / "python"


@pytest.fixture(scope="session")
def kolbix():
    """Path of the kolbix binary; the tests that compare with it fail without it, never skip."""
    binary = os.environ.get("KOLBIX_BINARY")
    if not binary or not os.access(binary, os.X_OK):
        pytest.fail("KOLBIX_BINARY must name the built kolbix binary (got %r)" % binary)
    return binary


def run_kolbix(binary, folder, parameter_file=None):
    """Runs the tool in folder, with the parameter file as its argument or an empty prompt answer."""
    arguments = [binary] + ([str(parameter_file)] if parameter_file else [])
    return subprocess.run(arguments, cwd=folder, input=b"\n", capture_output=True, timeout=60,
                          check=False)


def run_isolated(source):
    """Runs source in a new interpreter with the same module path, so that a crash (an abort, a
    segmentation fault) fails the test at hand instead of ending the test run; returns its stdout."""
    outcome = subprocess.run([sys.executable, "-c", source], capture_output=True, text=True,
                             timeout=120, check=False)
    assert outcome.returncode == 0, "exit status %d\n%s\n%s" % (
        outcome.returncode, outcome.stdout[-1000:], outcome.stderr[-3000:])
    return outcome.stdout


def ellipsoid_axes(azimuth, dip, rake):
    """Unit vectors of the major, minor and vertical axes, from the documented angle conventions:
    azimuth clockwise from north, dip raising the major axis toward +z, rake turning the minor axis
    toward the vertical one about the major axis."""
    a, d, r = (math.radians(v) for v in (azimuth, dip, rake))
    major = np.array([math.sin(a) * math.cos(d), math.cos(a) * math.cos(d), math.sin(d)])
    minor = np.array([-math.cos(a), math.sin(a), 0.0])
    vertical = np.cross(major, minor)
    return major, math.cos(r) * minor + math.sin(r) * vertical, -math.sin(r) * minor + math.cos(r) * vertical


@pytest.fixture
def rng():
    return np.random.default_rng(20240611)


@pytest.fixture(scope="module")
def anisotropic_model():
    """Nugget plus a rotated spherical and an exponential structure: every code path of a model."""
    return subs.Model(nugget=0.1, structures=[
        subs.Structure(type="spherical", contribution=0.6, ranges=(40.0, 20.0, 10.0),
                       angles=(30.0, 0.0, 0.0)),
        subs.Structure(type=2, contribution=0.3, ranges=(60.0, 60.0, 30.0)),
    ])
