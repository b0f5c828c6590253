"""The module's face: every public name documented, and the type stubs beside it in step with it."""
import ast
import inspect
import pathlib

import pytest

import subs
from conftest import run_isolated

STUBS = pathlib.Path(subs.__file__).with_name("subs.pyi")


def public(names):
    return {n for n in names if not n.startswith("_")}


def stub_names():
    """Top-level functions and classes of the stubs, and the members of each class."""
    top, members = set(), {}
    for node in ast.parse(STUBS.read_text()).body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        if isinstance(node, ast.ClassDef):
            members[node.name] = public(
                [n.name for n in node.body if isinstance(n, ast.FunctionDef)]
                + [n.target.id for n in node.body if isinstance(n, ast.AnnAssign)])
    return public(top), members


def module_names():
    top = {n for n in public(dir(subs)) if callable(getattr(subs, n))}
    members = {n: public(set(dir(getattr(subs, n))) - set(dir(object)))
               for n in top if inspect.isclass(getattr(subs, n))
               and not issubclass(getattr(subs, n), BaseException)}
    return top, members


def test_the_stubs_lie_beside_the_module_and_name_what_it_has():
    assert STUBS.exists(), STUBS
    stub_top, stub_members = stub_names()
    top, members = module_names()
    assert stub_top == top
    for name, names in members.items():
        assert stub_members[name] == names, name


def documentation(value):
    doc = inspect.getdoc(value) or ""
    if callable(value) and not inspect.isclass(value):
        doc = doc.split("\n", 1)[1] if "\n" in doc else ""  # past pybind11's signature line
    return doc.strip()


@pytest.mark.parametrize("name", sorted(module_names()[0]))
def test_everything_public_has_a_docstring(name):
    value = getattr(subs, name)
    assert documentation(value), name
    for member in module_names()[1].get(name, ()):
        assert documentation(inspect.getattr_static(value, member)), "%s.%s" % (name, member)


def test_the_conventions_are_stated_where_help_shows_them():
    for argument in ("origin", "spacing", "shape", "window", "kind", "mean", "min_data",
                     "max_data", "threads", "x fastest"):
        assert argument in subs.krige_grid.__doc__, argument
    assert "clockwise from north" in subs.__doc__ and "degrees" in subs.__doc__


# Objects of every class, as the expressions a user would write; PARAMETER_TEXT is the smallest
# parameter file with a direction and a structure.
PARAMETER_TEXT = "START\nout.var\n1 3\n0 0 1\n1 0.1\n1 1.0 0 0 0\n10 10 10\n"
SETUP = """
import copy, pickle
import numpy as np
import subs
PARAMETER_TEXT = %r
model = subs.Model(nugget=0.1, structures=[
    subs.Structure(type="gaussian", contribution=0.5, ranges=(3.0, 2.0, 1.0), angles=(10.0, 5.0, 2.0)),
    subs.Structure(type="power", contribution=0.2, ranges=1.5)])
search = subs.NeighbourSearch(np.arange(12.0).reshape(4, 3), radius=5.0, angles=(10.0, 0.0, 0.0),
                              ratios=(0.5, 1.0), per_octant=2)
""" % PARAMETER_TEXT

# (class, an object of it, what two equal objects share, or None: the class cannot be pickled)
PICKLING = [
    ("Structure", "model.structures[0]", "repr(o)"),
    ("Model", "model", "repr(o)"),
    ("NeighbourSearch", "search",
     "(o.xyz.tolist(), o.radius, o.angles, o.ratios, o.per_octant, o.find((4.0, 4.0, 4.0))[0].tolist())"),
    ("VariogramLine", "model.variogram_line(0.0, 0.0, 1.0, 3)", None),
    ("NormalScores", "subs.NormalScores([1.0, 2.0, 3.0])", None),
    ("ParameterFile", "subs.parse_parameter_file(PARAMETER_TEXT)", None),
    ("Direction", "subs.parse_parameter_file(PARAMETER_TEXT).directions[0]", None),
    ("ExperimentalVariogram", "subs.experimental_variogram(search.xyz, np.arange(4.0), nlag=2, lag=3.0)", None),
    ("FitResult", "subs.fit_model(subs.experimental_variogram(search.xyz, np.arange(4.0), nlag=4, "
     "lag=5.0), None, model, free={'structures[1].contribution': False})",
     "(repr(o), o.bins, o.starts, o.best_start, o.iterations, o.evaluations, o.reason, o.at_bounds)"),
    ("CrossValidation", "subs.cross_validate(model, search, np.arange(4.0))", None),
]


def test_every_class_is_in_the_pickling_table():
    assert {name for name, _, _ in PICKLING} == set(module_names()[1])


@pytest.mark.parametrize("name, expression, key", PICKLING, ids=[case[0] for case in PICKLING])
def test_every_pickle_protocol_copies_the_object_or_raises_type_error(name, expression, key):
    # Protocols 0 and 1 once aborted the interpreter: copyreg copied the object through its base.
    run_isolated(SETUP + """
o = %s
assert type(o).__name__ == %r
key = %s
for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
    try:
        copied = pickle.loads(pickle.dumps(o, protocol))
    except TypeError as error:
        assert key is None and "cannot pickle" in str(error), (protocol, error)
    else:
        assert key is not None, protocol
        assert type(copied) is type(o) and key(copied) == key(o), protocol
if key is not None:
    assert key(copy.copy(o)) == key(o) and key(copy.deepcopy(o)) == key(o)
""" % (expression, name, "None" if key is None else "lambda o: " + key))


# Every method and property of every class, with arguments it would accept: on an object made
# by Class.__new__ without __init__ each must raise TypeError, where they once read garbage or
# crashed. __init__ and __setstate__ are left out: they are what builds such an object.
MEMBERS = {
    "Structure": {"type": None, "type_number": None, "contribution": None, "ranges": None,
                  "angles": None, "__repr__": (), "__eq__": "o", "__getstate__": (),
                  "__reduce__": ()},
    "Model": {"nugget": None, "structures": None, "sill": None, "covariance": ([1.0, 0.0, 0.0],),
              "variogram": ([1.0, 0.0, 0.0],), "variogram_line": (0.0, 0.0, 1.0, 3),
              "__repr__": (), "__getstate__": (), "__reduce__": ()},
    "VariogramLine": {"lag_number": None, "distance": None, "variogram": None,
                      "covariance": None, "correlation": None, "__len__": (), "__reduce__": ()},
    "NeighbourSearch": {"size": None, "xyz": None, "radius": None, "angles": None,
                        "ratios": None, "per_octant": None, "find": ((0.0, 0.0, 0.0),),
                        "__len__": (), "__getstate__": (), "__reduce__": ()},
    "NormalScores": {"scores": None, "probabilities": None, "table_values": None,
                     "table_scores": None, "forward": ([1.0],), "back": "scores", "__reduce__": ()},
    "Direction": {"azimuth": None, "dip": None, "lag": None, "offset": None, "__repr__": (), "__reduce__": ()},
    "ExperimentalVariogram": {"measure": None, "pairs": None, "distance": None, "value": None,
                              "tail_mean": None, "head_mean": None, "shape": None,
                              "__repr__": (), "__reduce__": ()},
    "FitResult": {"model": None, "weighted_sum_of_squares": None, "bins": None, "starts": None,
                  "best_start": None, "iterations": None, "evaluations": None, "converged": None,
                  "reason": None, "at_bounds": None, "__repr__": (), "__getstate__": (),
                  "__reduce__": ()},
    "CrossValidation": {"values": None, "estimate": None, "variance": None, "error": None,
                        "standardised_error": None, "fold": None, "summary": None,
                        "__repr__": (), "__reduce__": ()},
    "ParameterFile": {"table_file": None, "nlag": None, "directions": None, "model": None,
                      "__repr__": (), "__reduce__": ()},
}


def defined_members(cls):
    """The methods and properties the module gives the class, its own dunder methods included."""
    return {n for n, v in vars(cls).items()
            if (callable(v) or isinstance(v, property)) and n not in ("__init__", "__setstate__")}


def test_the_table_of_members_has_every_member_of_every_class():
    assert set(MEMBERS) == set(module_names()[1])
    for name, members in MEMBERS.items():
        assert set(members) == defined_members(getattr(subs, name)), name


@pytest.mark.parametrize("name", sorted(MEMBERS))
def test_an_object_made_without_init_raises_type_error_in_every_member(name):
    run_isolated("""
import subs
cls = subs.%s
for member, arguments in %r.items():
    print(member, flush=True)  # the last one printed is the one that crashed
    o = cls.__new__(cls)
    if arguments == "o":
        arguments = (cls.__new__(cls),)
    elif arguments == "scores":
        arguments = ([0.0],)
    try:
        value = getattr(o, member)
        if arguments is not None:
            value(*arguments, **(dict(value_min=0.0, value_max=1.0) if member == "back" else {}))
    except TypeError as error:
        assert "__new__ without __init__" in str(error), (member, str(error))
    else:
        raise AssertionError("%%s.%%s raised nothing" %% (cls.__name__, member))
""" % (name, MEMBERS[name]))


def test_functions_refuse_arguments_made_without_init():
    run_isolated(SETUP + """
def refused(call, name):
    try:
        call()
    except TypeError as error:
        assert str(error).startswith(name + ":") and "__new__ without __init__" in str(error), error
    else:
        raise AssertionError(name)

bare_model, bare_search = subs.Model.__new__(subs.Model), subs.NeighbourSearch.__new__(subs.NeighbourSearch)
values = np.zeros(4)
grid = dict(origin=(0.0, 0.0, 0.0), spacing=(1.0, 1.0, 1.0), shape=(2, 2, 2))
refused(lambda: subs.krige_points(bare_model, search, values, [[0.0, 0.0, 0.0]]), "model")
refused(lambda: subs.krige_points(model, bare_search, values, [[0.0, 0.0, 0.0]]), "search")
refused(lambda: subs.krige_grid(bare_model, search, values, **grid), "model")
refused(lambda: subs.krige_grid(model, bare_search, values, **grid), "search")
refused(lambda: subs.cross_validate(bare_model, search, values), "model")
refused(lambda: subs.cross_validate(model, bare_search, values), "search")
refused(lambda: subs.Model(structures=[model.structures[0], subs.Structure.__new__(subs.Structure)]),
        "structures[1]")
variogram = subs.experimental_variogram(search.xyz, values, nlag=4, lag=5.0)
refused(lambda: subs.fit_model(variogram, None, bare_model), "start")
refused(lambda: subs.fit_model(subs.ExperimentalVariogram.__new__(subs.ExperimentalVariogram), None,
                               model), "variogram")
""")


@pytest.fixture(scope="module")
def small():
    """A model, a search over 400 data and their values: enough that a message that repeated the
    arguments would be long."""
    import numpy as np
    xyz = np.random.default_rng(2).uniform(0.0, 50.0, size=(400, 2))
    model = subs.Model(nugget=0.1, structures=[subs.Structure(type=1, contribution=1.0, ranges=20.0)])
    return model, subs.NeighbourSearch(xyz, radius=15.0), np.linspace(0.0, 1.0, 400)


def grid(small, **change):
    model, search, values = small
    arguments = dict(origin=(0.0, 0.0), spacing=(1.0, 1.0), shape=(4, 4))
    arguments.update(change)
    return subs.krige_grid(model, search, values, **arguments)


def points(small, **change):
    model, search, values = small
    arguments = dict(model=model, search=search, values=values, locations=[[1.0, 2.0]])
    arguments.update(change)
    return subs.krige_points(**arguments)


def back(**change):
    arguments = dict(value_min=0.0, value_max=4.0)
    arguments.update(change)
    return subs.NormalScores([1.0, 2.0, 3.0]).back([0.0], **arguments)


# Every scalar argument of every public function: a wrong type raises TypeError, a value out of
# range ValueError, each naming the argument in a short message, never pybind11's anonymous
# "incompatible function arguments" that repeats every argument, the values array included.
SCALARS = [
    (lambda s: subs.Structure(type=1, contribution="x", ranges=1.0), TypeError, "contribution"),
    (lambda s: subs.Model(nugget=None), TypeError, "nugget"),
    (lambda s: s[0].variogram_line("north", 0.0, 1.0, 3), TypeError, "azimuth"),
    (lambda s: s[0].variogram_line(0.0, None, 1.0, 3), TypeError, "dip"),
    (lambda s: s[0].variogram_line(0.0, 0.0, "1", 3), TypeError, "lag"),
    (lambda s: s[0].variogram_line(0.0, 0.0, 1.0, 3.0), TypeError, "nlag"),
    (lambda s: subs.NeighbourSearch([[0.0, 0.0]], radius="far"), TypeError, "radius"),
    (lambda s: subs.NeighbourSearch([[0.0, 0.0]], radius=1.0, per_octant=2**40), ValueError,
     "per_octant"),
    (lambda s: subs.NeighbourSearch([[0.0, 0.0]], radius=1.0, per_octant=1.5), TypeError,
     "per_octant"),
    (lambda s: s[1].find((1.0, 1.0), max_count=2.0), TypeError, "max_count"),
    (lambda s: s[1].find((1.0, 1.0), max_count=2**70), ValueError, "max_count"),
    (lambda s: grid(s, kind=1), TypeError, "kind"),
    (lambda s: grid(s, kind=None), TypeError, "kind"),
    (lambda s: grid(s, mean="x"), TypeError, "mean"),
    (lambda s: grid(s, min_data=2.0), TypeError, "min_data"),
    (lambda s: grid(s, max_data="16"), TypeError, "max_data"),
    (lambda s: grid(s, threads=2**40), ValueError, "threads"),
    (lambda s: grid(s, threads=-1), ValueError, "threads"),
    (lambda s: grid(s, threads=True), TypeError, "threads"),
    (lambda s: grid(s, window=((0.5, 2), (0, 2))), TypeError, "window[0] (x)"),
    (lambda s: grid(s, window=(("a", 2), (0, 2))), TypeError, "window[0] (x)"),
    (lambda s: grid(s, window=((0, 2), slice(0, 2, 1.5))), TypeError, "window[1] (y)"),
    (lambda s: subs.krige_grid(None, s[1], s[2], origin=(0, 0), spacing=(1, 1), shape=(2, 2)),
     TypeError, "model"),
    (lambda s: points(s, kind=None), TypeError, "kind"),
    (lambda s: points(s, mean="x"), TypeError, "mean"),
    (lambda s: points(s, min_data=2.0), TypeError, "min_data"),
    (lambda s: points(s, max_data=None), TypeError, "max_data"),
    (lambda s: points(s, threads=2**40), ValueError, "threads"),
    (lambda s: points(s, return_weights=1), TypeError, "return_weights"),
    (lambda s: points(s, return_weights="yes"), TypeError, "return_weights"),
    (lambda s: points(s, model="model"), TypeError, "model"),
    (lambda s: points(s, search=s[0]), TypeError, "search"),
    (lambda s: subs.NormalScores([1.0, 2.0], trim_min="low"), TypeError, "trim_min"),
    (lambda s: subs.NormalScores([1.0, 2.0], trim_max=None), TypeError, "trim_max"),
    (lambda s: back(value_min=None), TypeError, "value_min"),
    (lambda s: back(value_max="top"), TypeError, "value_max"),
    (lambda s: back(lower_tail=3), TypeError, "lower_tail"),
    (lambda s: back(upper_tail=None), TypeError, "upper_tail"),
    (lambda s: back(lower_parameter="x"), TypeError, "lower_parameter"),
    (lambda s: back(upper_parameter=[1.0]), TypeError, "upper_parameter"),
    (lambda s: subs.parse_parameter_file(None), TypeError, "text"),
    (lambda s: subs.parse_parameter_file(PARAMETER_TEXT, name=3), TypeError, "name"),
    (lambda s: subs.read_parameter_file(3), TypeError, "path"),
]


@pytest.mark.parametrize("call, error, name", SCALARS, ids=[case[2] for case in SCALARS])
def test_a_bad_scalar_argument_raises_an_error_naming_it(small, call, error, name):
    with pytest.raises(error) as raised:
        call(small)
    assert type(raised.value) is error
    message = str(raised.value)
    assert message.startswith(name + ":") and len(message) < 200, message


def test_numbers_of_other_types_are_taken_as_the_numbers_they_are(small):
    import numpy as np
    model, search, values = small
    expected = subs.krige_points(model, search, values, [[1.0, 2.0]], kind="simple", mean=0.5,
                                 max_data=8, threads=1)
    got = subs.krige_points(model, search, values, [[1.0, 2.0]], kind="simple", mean=np.float32(0.5),
                            max_data=np.int16(8), threads=np.uint8(1))
    np.testing.assert_array_equal(got, expected)
    assert subs.NeighbourSearch([[0.0, 0.0]], radius=np.int64(2)).radius == 2.0
    assert len(model.variogram_line(np.float32(10.0), 0, 1, np.int8(4))) == 6
