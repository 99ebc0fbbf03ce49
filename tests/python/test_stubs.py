"""The type stubs describe exactly what the module registers."""

import ast
import inspect
import pathlib

import pytest

import tarvel_osgrim
from tarvel_osgrim import _tarvel_osgrim as ext

STUB = ast.parse(
    (pathlib.Path(tarvel_osgrim.__file__).parent / "_tarvel_osgrim.pyi").read_text()
)


def stub_params(fn):
    """(name, default) per parameter of a stub def; defaults as values, absent as empty."""
    args = fn.args
    assert not args.posonlyargs and not args.kwonlyargs and not args.vararg and not args.kwarg
    defaults = [inspect.Parameter.empty] * (len(args.args) - len(args.defaults))
    defaults += [ast.literal_eval(d) for d in args.defaults]
    return [(a.arg, d) for a, d in zip(args.args, defaults) if a.arg != "self"]


def runtime_params(obj):
    sig = inspect.signature(obj)
    return [(p.name, p.default) for p in sig.parameters.values() if p.name != "self"]


def public(nodes, kind):
    return {n.name: n for n in nodes if isinstance(n, kind) and not n.name.startswith("_")}


STUB_FUNCTIONS = public(STUB.body, ast.FunctionDef)
STUB_CLASSES = public(STUB.body, ast.ClassDef)
REGISTERED = [name for name in ext.__all__ if not name.startswith("__")]


def stub_all():
    (value,) = [
        n.value
        for n in STUB.body
        if isinstance(n, ast.Assign) and [t.id for t in n.targets] == ["__all__"]
    ]
    return ast.literal_eval(value)


def test_stub_all_is_the_registered_list():
    # A literal list, in registration order: type checkers read it for star imports.
    assert stub_all() == ext.__all__


def test_stub_declares_exactly_the_registered_names():
    assert sorted(STUB_FUNCTIONS) + sorted(STUB_CLASSES) == sorted(
        n for n in REGISTERED if not isinstance(getattr(ext, n), type)
    ) + sorted(n for n in REGISTERED if isinstance(getattr(ext, n), type))


@pytest.mark.parametrize("name", sorted(STUB_FUNCTIONS))
def test_function_signature(name):
    assert stub_params(STUB_FUNCTIONS[name]) == runtime_params(getattr(ext, name))


@pytest.mark.parametrize("name", sorted(STUB_CLASSES))
def test_class_members(name):
    cls = getattr(ext, name)
    node = STUB_CLASSES[name]
    methods = {}
    properties = set()
    for item in node.body:
        if isinstance(item, ast.Expr) and isinstance(item.value, ast.Constant):
            continue  # the class docstring
        assert isinstance(item, ast.FunctionDef)
        if any(isinstance(d, ast.Name) and d.id == "property" for d in item.decorator_list):
            properties.add(item.name)
        else:
            methods[item.name] = item

    own = {k: v for k, v in vars(cls).items() if not k.startswith("__")}
    assert properties == {k for k, v in own.items() if inspect.isgetsetdescriptor(v)}
    assert set(methods) - {"__init__"} == {k for k, v in own.items() if callable(v)}
    for method, fn in methods.items():
        target = cls if method == "__init__" else getattr(cls, method)
        assert stub_params(fn) == runtime_params(target), method
    # A class the stub gives no constructor has none at runtime.
    if "__init__" not in methods:
        with pytest.raises(TypeError, match="No constructor defined"):
            cls()
