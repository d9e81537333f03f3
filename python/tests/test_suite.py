"""The published suite 1: docs/suite.md, docs/suite.json and batch --suite 1."""

import hashlib
import itertools
import json
import shutil

import pytest

from conftest import REPOSITORY
import exhibgen
from exhibgen import generate, seed_table, suite

TABLE = REPOSITORY / "docs" / "suite.md"
MANIFEST = REPOSITORY / "docs" / "suite.json"
HEADER = "| name | seed | n | SHA-256 of the text |"
MASTER = 314159265
SIZES = [10, 20, 50, 100, 200, 500, 1000, 2000]


def table_rows():
    """(name, seed, n, hash) for each row of the table of members."""
    lines = TABLE.read_text(encoding="utf-8").splitlines()
    start = lines.index(HEADER) + 2  # past the header and its rule
    rows = []
    for line in itertools.takewhile(lambda line: line.startswith("|"), lines[start:]):
        name, seed, n, sha = (cell.strip() for cell in line.strip("|").split("|"))
        rows.append((name, int(seed), int(n), sha))
    return rows


def published():
    return json.loads(MANIFEST.read_bytes())


def test_members_are_the_seed_table_in_order():
    expected_names = [f"suite1-{n}-{k:02d}" for n in SIZES for k in range(1, 11)]
    expected = list(zip(expected_names, seed_table(80, 2000, MASTER),
                        [n for n in SIZES for _ in range(10)]))
    assert [(name, seed, n) for name, seed, n, _ in table_rows()] == expected
    assert [tuple(member) for member in suite(1)] == expected
    first = suite(1).members[0]
    assert isinstance(first, exhibgen.SuiteMember)
    assert repr(first) == f"SuiteMember(name='suite1-10-01', seed={first.seed}, n=10)"


def test_manifest_holds_the_table_and_records_the_master():
    manifest = published()
    assert {key: manifest[key] for key in ("suite", "master", "n_max")} == {
        "suite": 1, "master": MASTER, "n_max": 2000}
    entries = manifest["entries"]
    assert [(e["name"], e["seed"], e["n"], e["sha256"]) for e in entries] == table_rows()
    assert all(e["format"] == "text" and "file" not in e for e in entries)
    assert f"master | {MASTER}" in TABLE.read_text(encoding="utf-8")


def test_published_hashes_are_those_of_the_module_text():
    for name, seed, n, sha in table_rows():
        assert hashlib.sha256(generate(seed, n).to_text()).hexdigest() == sha, name


def test_verify_accepts_the_published_manifest(tools):
    result = tools("verify", MANIFEST)
    assert (result.returncode, result.stderr) == (0, b""), result.stderr
    assert result.stdout == f"{MANIFEST}: all 80 entries match\n".encode()


@pytest.fixture
def suite_folder(tmp_path):
    # The suite takes 256 MB: not left behind among pytest's kept folders.
    folder = tmp_path / "suite1"
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def test_batch_writes_the_suite_under_its_names(tools, suite_folder):
    result = tools("batch", "--suite", "1", "--out", suite_folder)
    assert (result.returncode, result.stderr) == (0, b""), result.stderr
    assert result.stdout == (f"{suite_folder}: 80 instance files written, 0 kept; 80 in "
                             "manifest.json\n").encode()

    written = json.loads((suite_folder / "manifest.json").read_bytes())
    expected = published()
    for entry in expected["entries"]:
        entry["file"] = entry["name"] + ".txt"
        # The published manifest records the version that wrote it, a batch of today its own.
        entry["library_version"] = exhibgen.__version__
    assert written == expected
    assert sorted(path.name for path in suite_folder.iterdir()) == sorted(
        [e["file"] for e in expected["entries"]] + ["manifest.json"])

    result = tools("verify", suite_folder)
    assert (result.returncode, result.stderr) == (0, b""), result.stderr
