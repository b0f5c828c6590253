"""The module's face: every public name documented, and the type stubs beside it in step with it."""
import ast
import inspect
import pathlib

import pytest

import subs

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
