"""docs/instances.md: its measured figures are the output of scripts/instance-properties.py,
and its code, the recomputation of an instance and of a seed table, gives the module's."""

import inspect
import random
import re
import runpy
import subprocess
import sys
import types

import pytest

from conftest import REPOSITORY
from exhibgen import find_seeds, generate, seed_table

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


def python_blocks():
    """Each Python code block of the document, run as written: the names it defines."""
    text = DOCUMENT.read_text(encoding="utf-8")
    blocks = re.findall(r"^```python\n(.*?)^```$", text, re.DOTALL | re.MULTILINE)
    namespaces = []
    for code in blocks:
        namespace = {}
        exec(code, namespace)
        namespaces.append({name: value for name, value in namespace.items()
                           if not name.startswith("__")})
    return blocks, namespaces


def check_seed_table(recomputed):
    for arguments in [(5, 20, 1), (357, 2000, 314159265), (0, 3, 9), (40, 1, 2147483646)]:
        assert recomputed(*arguments) == seed_table(*arguments)
    for arguments in [(358, 2000, 1), (1, 20, 0), (1, 20, 2147483647), (-1, 20, 1)]:
        with pytest.raises(AssertionError):
            recomputed(*arguments)


# The seeds whose first or second step differs from a plain 16807 * x mod 2147483647, or
# whose draws differ from the floor of the quotient: entry states -1 and 0, wrapped
# differences, the ends of the range.
SPECIAL_SEEDS = [-739934420, -1479741067, -894412, -127773, -1, -2147483648, -2147483647, 0,
                 1, 127773, 2147483646, 2147483647]


def check_instance(recomputed):
    chooser = random.Random(20261214)
    seeds = SPECIAL_SEEDS + [chooser.randint(-2**31, 2**31 - 1) for _ in range(40)]
    assert any(seed < -127773 for seed in seeds[len(SPECIAL_SEEDS):])
    for seed in seeds:
        for n in (0, 1, 2, 7, chooser.randint(3, 40)):
            times, travel = recomputed(seed, n)
            made = generate(seed, n)
            assert (times, travel) == (made.times.tolist(), made.travel.tolist()), (seed, n)


# What each block of the document states, by the function that states it, and the check
# that holds it to the module. A block of code that defines anything else is unchecked.
CHECKS = {
    "seed_table": check_seed_table,
    "instance": check_instance,
}
BUILDING_BLOCKS = {"step", "draw"}


def test_every_python_block_of_the_document_runs_as_written_against_the_module():
    blocks, namespaces = python_blocks()
    checked = set()
    for code, namespace in zip(blocks, namespaces):
        # A block that defines nothing but imports is an example whose asserts ran as it was
        # run; one that defines a rule is held to the module by that rule's check.
        defined = {name for name, value in namespace.items() if not inspect.ismodule(value)}
        if not defined:
            assert "assert " in code, code
            continue
        rules = defined & set(CHECKS)
        assert rules and defined <= set(CHECKS) | BUILDING_BLOCKS, code
        for name in rules:
            CHECKS[name](namespace[name])
        checked |= rules
    assert checked == set(CHECKS)
    # The recomputation of a seed table stays five lines long.
    table = next(code for code, namespace in zip(blocks, namespaces) if "seed_table" in namespace)
    assert len(table.strip().splitlines()) == 5



MAN_PAGE = REPOSITORY / "man" / "exhibgen-tools.1"
QUICKSTART = REPOSITORY / "docs" / "quickstart.md"


def aliases_rows():
    text = DOCUMENT.read_text(encoding="utf-8")
    block = text.split("<!-- measured: aliases -->\n")[1].split("<!-- end: aliases -->")[0]
    for line in block.splitlines()[2:]:
        seed, state, seeds = (cell.strip() for cell in line.strip("|").split("|"))
        yield int(seed), int(state), [int(s) for s in seeds.split(":")[0].split(",")]


def test_the_aliases_table_and_the_man_page_hold_to_the_library():
    script = load_script()
    rows = list(aliases_rows())
    assert {seed for seed, _, _ in rows} >= {-739934420, -119467905, 1360273162}
    for seed, state, seeds in rows:
        assert script.entry_state(seed) == state, seed
        # The library's backward search over every seed names exactly the row's seeds.
        assert list(find_seeds(generate(seed, 20)).seeds) == seeds, seed
        for n in (0, 1, 2, 3, 50):
            assert all(generate(other, n) == generate(seed, n) for other in seeds), (seed, n)
    # The man page names the same three seeds of one instance as the table.
    man = MAN_PAGE.read_text(encoding="utf-8").replace("\\-", "-").replace("\n", " ")
    named = re.search(r"The seeds (-?\d+), (-?\d+) and (-?\d+) give the same instance", man)
    assert named is not None
    assert [int(s) for s in named.groups()] == [-739934420, -119467905, 1360273162]
    assert list(find_seeds(generate(-739934420, 20)).seeds) == [-739934420, -119467905,
                                                                1360273162]


def test_the_count_of_instances_follows_from_the_entry_states():
    """The document's count of different instances for large n, from the first step as the
    script recomputes it (held to the library above): the nonnegative seeds take the states
    0..2147483646 (16807 has an inverse), a negative seed's state is negative only when
    16807 r + 2836 a is 2^31 (a = -q from 0 to 16807), and the one merge is -1 with the
    state that steps where -1 does."""
    script = load_script()
    modulus = 2**31 - 1
    negative = [(a, (2**31 - 2836 * a) // 16807) for a in range(16808)
                if (2**31 - 2836 * a) % 16807 == 0 and 0 <= (2**31 - 2836 * a) // 16807 <= 127772]
    # Each (a, r) is one seed, -(127773 a) + r - 127773 when r > 0.
    assert [-127773 * a + r - 127773 if r else -127773 * a for a, r in negative] == [-739934420]
    assert script.entry_state(-739934420) == -1
    states = modulus + len(negative)
    partner = script.entry_state(-1) * pow(16807, -1, modulus) % modulus
    assert partner == 127772 and script.entry_state(1360273162) == partner
    # The first draw, 8 + state * 7 / 2147483647 truncated, is 8 from both.
    assert generate(-739934420, 1).times[0, 0] == generate(1360273162, 1).times[0, 0] == 8
    instances = states - 1
    text = " ".join(DOCUMENT.read_text(encoding="utf-8").split())
    assert (f"have {states} different entry states, and give {instances} different instances "
            "once n is large enough") in text


@pytest.mark.parametrize("document", [DOCUMENT, QUICKSTART])
def test_the_sizes_of_one_seed_share_their_first_draws(document):
    text = " ".join(document.read_text(encoding="utf-8").split())
    assert "T of the n = 20 instance, row by row, is the first 400 draws of the n = 50 one" in text
    for seed in (1, -739934420, 271828182, 2147483646):
        small, large = generate(seed, 20), generate(seed, 50)
        assert small.times.ravel().tolist() == large.times.ravel()[:400].tolist()
        assert small.times.tolist() == large.times[:8].reshape(20, 20).tolist()
