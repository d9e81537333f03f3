"""The published reference grid: docs/reference.md and docs/reference.json."""

import hashlib
import itertools
import json

import pytest

from conftest import REPOSITORY
from exhibgen import generate

TABLE = REPOSITORY / "docs" / "reference.md"
MANIFEST = REPOSITORY / "docs" / "reference.json"
HEADER = "| seed | n | SHA-256 of the text |"
SEEDS = [1, 2, 12345, 0, -1, 2147483646, -2147483648]
SIZES = [1, 5, 10, 20, 200, 2000]


def table_rows():
    """(seed, n, hash) for each row of the table, read as a test in C++ would read it."""
    lines = TABLE.read_text(encoding="utf-8").splitlines()
    start = lines.index(HEADER) + 2  # past the header and its rule
    rows = []
    for line in itertools.takewhile(lambda line: line.startswith("|"), lines[start:]):
        seed, n, sha = (cell.strip() for cell in line.strip("|").split("|"))
        rows.append((int(seed), int(n), sha))
    return rows


def test_table_lists_the_published_grid():
    rows = table_rows()
    assert [(seed, n) for seed, n, _ in rows] == list(itertools.product(SEEDS, SIZES))
    assert all(len(sha) == 64 and sha == sha.lower() for _, _, sha in rows)


@pytest.mark.parametrize("seed, n, sha", table_rows())
def test_table_hash_is_that_of_the_module_text(seed, n, sha):
    assert hashlib.sha256(generate(seed, n).to_text()).hexdigest() == sha


def test_manifest_holds_the_table():
    entries = json.loads(MANIFEST.read_bytes())["entries"]
    assert [(e["seed"], e["n"], e["sha256"]) for e in entries] == table_rows()
    assert all(e["format"] == "text" and "file" not in e for e in entries)


def test_verify_accepts_the_grid(tools):
    result = tools("verify", MANIFEST)
    assert result.returncode == 0, result.stderr


def test_verify_catches_a_changed_hash(tools, tmp_path):
    manifest = json.loads(MANIFEST.read_bytes())
    entry = manifest["entries"][10]
    last = entry["sha256"][-1]
    entry["sha256"] = entry["sha256"][:-1] + ("0" if last != "0" else "1")
    changed = tmp_path / "reference.json"
    changed.write_text(json.dumps(manifest))

    result = tools("verify", changed)
    assert result.returncode == 1
    assert (f"{changed}: entry 11: the recorded SHA-256 is not that of seed {entry['seed']}, "
            f"n {entry['n']} (text)").encode() in result.stderr
