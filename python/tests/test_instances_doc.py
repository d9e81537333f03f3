"""docs/instances.md: its measured figures are the output of scripts/instance-properties.py,
and its way to recompute a seed table gives the library's."""

import re
import runpy
import subprocess
import sys
import types

import pytest

from conftest import REPOSITORY
from exhibgen import seed_table

DOCUMENT = REPOSITORY / "docs" / "instances.md"
SCRIPT = REPOSITORY / "scripts" / "instance-properties.py"


def load_script():
    """The script's functions, without running it."""
    return types.SimpleNamespace(**runpy.run_path(str(SCRIPT), run_name="instance_properties"))


def test_document_shows_the_script_output():
    result = subprocess.run([sys.executable, SCRIPT, "--check", DOCUMENT], capture_output=True,
                            check=False, timeout=300)
    assert (result.returncode, result.stderr) == (0, b"")


def test_check_catches_a_changed_figure_and_a_missing_block():
    script = load_script()
    measured = {"a": "| 1 |", "b": "x"}
    document = ("intro\n<!-- measured: a -->\n| 1 |\n<!-- end: a -->\n"
                "<!-- measured: b -->\nx\n<!-- end: b -->\n")
    assert script.with_blocks(document, measured) == document
    assert script.with_blocks(document.replace("| 1 |", "| 2 |"), measured) == document
    with pytest.raises(SystemExit, match="blocks are"):
        script.with_blocks(document, {"a": "| 1 |"})


def test_entry_states_follow_the_generator():
    script = load_script()
    # A few rows of the generator's known single steps.
    for seed, state in [(0, 0), (12345, 207482415), (2147483647, 0), (-1, 2147464004),
                        (-127773, 2836), (-894412, 207), (-739934420, -1),
                        (-1479741067, 0), (-2147483648, 2147464004)]:
        assert script.entry_state(seed) == state, seed


def test_recomputation_in_the_document_gives_the_library_table():
    text = DOCUMENT.read_text(encoding="utf-8")
    code = re.search(r"```python\n(def seed_table.*?)```", text, re.DOTALL).group(1)
    assert len(code.strip().splitlines()) == 5
    namespace = {}
    exec(code, namespace)
    for arguments in [(5, 20, 1), (357, 2000, 314159265), (0, 3, 9), (40, 1, 2147483646)]:
        assert namespace["seed_table"](*arguments) == seed_table(*arguments)
    for arguments in [(358, 2000, 1), (1, 20, 0), (1, 20, 2147483647), (-1, 20, 1)]:
        with pytest.raises(AssertionError):
            namespace["seed_table"](*arguments)
