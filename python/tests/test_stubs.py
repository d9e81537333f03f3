"""The stubs of exhibgen._core (_core.pyi) against the module they describe.

The module's docstrings are the text that help() shows: each function's starts with its
signature line, and the rest is the stub's docstring of it. Both hold the same names.
"""

import ast
import inspect
from pathlib import Path

import pytest

from exhibgen import _core

STUB_PATH = Path(_core.__file__).with_name("_core.pyi")
STUB = ast.parse(STUB_PATH.read_text(encoding="utf-8"))
CLASSES = {node.name: node for node in STUB.body if isinstance(node, ast.ClassDef)}
FUNCTIONS = {node.name: node for node in STUB.body if isinstance(node, ast.FunctionDef)}
CONSTANTS = {node.target.id for node in STUB.body if isinstance(node, ast.AnnAssign)}


def text(docstring):
    """DOCSTRING with each paragraph on one line, so that wrapping the stub's lines is free."""
    paragraphs = inspect.cleandoc(docstring).split("\n\n")
    return "\n\n".join(" ".join(paragraph.split()) for paragraph in paragraphs)


def is_property(node):
    return any(isinstance(d, ast.Name) and d.id == "property" for d in node.decorator_list)


def signature(node, owner=None):
    """The signature line the module writes for function NODE of class OWNER (None at the
    top level): its parameters without self, and its return type but for a constructor."""
    arguments = node.args.args
    is_static = any(isinstance(d, ast.Name) and d.id == "staticmethod"
                    for d in node.decorator_list)
    if owner is not None and not is_static:
        arguments = arguments[1:]
    defaults = [None] * (len(arguments) - len(node.args.defaults)) + node.args.defaults
    parameters = ", ".join(
        f"{a.arg}: {ast.unparse(a.annotation)}" + ("" if d is None else f" = {ast.unparse(d)}")
        for a, d in zip(arguments, defaults))
    if node.name == "__init__":
        return f"{owner}({parameters})"
    return f"{node.name}({parameters}) -> {ast.unparse(node.returns)}"


def members(name):
    """The members that the stub gives class NAME, by name."""
    return {node.name: node for node in CLASSES[name].body if isinstance(node, ast.FunctionDef)}


def test_the_stub_and_the_module_hold_the_same_names():
    public = {name for name in dir(_core) if not name.startswith("_")}
    assert public == CONSTANTS | set(CLASSES) | set(FUNCTIONS)
    own = {name for name in vars(_core.Instance) if name not in ("__doc__", "__module__")}
    assert own == set(members("Instance"))


@pytest.mark.parametrize("name", sorted(FUNCTIONS))
def test_function_docstrings_agree(name):
    node = FUNCTIONS[name]
    assert getattr(_core, name).__doc__ == f"{signature(node)}\n\n{text(ast.get_docstring(node))}"


@pytest.mark.parametrize("name", sorted(members("Instance")))
def test_method_and_property_docstrings_agree(name):
    node = members("Instance")[name]
    member = vars(_core.Instance)[name]
    expected = text(ast.get_docstring(node))
    if not is_property(node):
        expected = f"{signature(node, 'Instance')}\n\n{expected}"
        member = getattr(_core.Instance, name)
    assert member.__doc__ == expected


@pytest.mark.parametrize("name", sorted(CLASSES))
def test_class_docstrings_agree(name):
    assert getattr(_core, name).__doc__ == text(ast.get_docstring(CLASSES[name]))


def test_module_docstrings_agree():
    assert _core.__doc__ == text(ast.get_docstring(STUB))
