"""describe() against a computation of its own in plain Python, on the reference grid's
instances, and summarise() against describe() summed by hand."""

import hashlib
import itertools
import json
import statistics

import pytest

import exhibgen
from conftest import REPOSITORY
from exhibgen import describe, format_summary, generate, summarise, write_set

GRID = json.loads((REPOSITORY / "docs" / "reference.json").read_bytes())["entries"]


def plain_properties(text, triangle):
    """The properties of the instance in TEXT, read from the file's lines by hand and
    counted with lists and loops alone."""
    lines = text.decode("ascii").split("\r\n")
    n = int(lines[0].split()[0])
    times = [[int(v) for v in lines[1 + i].split()] for i in range(n)]
    travel = [[0] * (n + 1) for _ in range(n + 1)]
    for i in range(1, n + 1):
        travel[0][i] = travel[i][0] = int(lines[n + i].split()[0])
        for j, value in enumerate(lines[2 * n + i].split(), 1):
            travel[i][j] = int(value)
    cells = [v for row in times for v in row]
    pairs = [travel[i][j] for i in range(n + 1) for j in range(i + 1, n + 1)]
    start = [travel[0][i] for i in range(1, n + 1)]
    result = {"n": n, "sha256": hashlib.sha256(text).hexdigest()}
    for name, values in (("times", cells), ("travel", pairs), ("start", start)):
        result[f"{name}_count"] = len(values)
        result[f"{name}_mean"] = statistics.fmean(values) if values else None
        result[f"{name}_min"] = min(values, default=None)
        result[f"{name}_max"] = max(values, default=None)
        result[f"{name}_std"] = statistics.pstdev(values) if values else None
    asymmetric = sum(times[i][j] != times[j][i] for i in range(n) for j in range(i + 1, n))
    result["asymmetric_pairs"] = asymmetric
    result["asymmetric_share"] = asymmetric / (n * (n - 1) // 2) if n > 1 else None
    if triangle:
        points = range(n + 1)
        violated = sum(travel[i][k] > travel[i][j] + travel[j][k]
                       for i, j, k in itertools.product(points, points, points))
        result["triangle_violations"] = violated
        result["triangle_share"] = violated / ((n + 1) * n * (n - 1)) if n > 1 else None
    else:
        result["triangle_violations"] = result["triangle_share"] = None
    result["times_histogram"] = [cells.count(v) for v in range(8, 15)]
    result["travel_histogram"] = [pairs.count(v) for v in range(2, 11)]
    return result


def grid_cases():
    # Every instance of the grid up to n = 200 (the triples by loop only up to 20 and for
    # one of 200), and one of n = 2000 without the triples.
    for entry in GRID:
        seed, n = entry["seed"], entry["n"]
        if n <= 20 or (n == 200 and seed == 1):
            yield seed, n, entry["sha256"], True
        elif n == 200 or (n == 2000 and seed == 1):
            yield seed, n, entry["sha256"], False


@pytest.mark.parametrize("seed, n, sha, triangle", list(grid_cases()))
def test_describe_agrees_with_plain_python_on_the_reference_grid(seed, n, sha, triangle):
    instance = generate(seed, n)
    text = instance.to_text()
    assert hashlib.sha256(text).hexdigest() == sha
    measured = describe(instance, triangle=triangle)
    expected = plain_properties(text, triangle)
    assert measured.keys() == expected.keys()
    for key, value in expected.items():
        if isinstance(value, float):
            assert measured[key] == pytest.approx(value, rel=1e-12, abs=1e-12), key
        else:
            assert measured[key] == value, key
    # Plain Python types only: json takes it, and no numpy scalar is hidden in it.
    assert json.loads(json.dumps(measured)) == measured
    assert all(type(v) in (int, float, str, list, type(None)) for v in measured.values())


@pytest.mark.parametrize("n, shares", [
    (0, {"asymmetric_share": None, "triangle_share": None, "times_mean": None}),
    (1, {"asymmetric_share": None, "triangle_share": None, "start_count": 1}),
])
def test_describe_of_the_smallest_instances_has_no_shares(n, shares):
    measured = describe(generate(5, n))
    for key, value in shares.items():
        assert measured[key] == value


def test_describe_counts_every_broken_triangle_of_a_hand_made_instance():
    # S(1, 2) = 10 with S(0, 1) = S(0, 2) = 2: the triples (1, 0, 2) and (2, 0, 1) break it.
    instance = exhibgen.Instance(2, [[8, 9], [9, 8]], [[0, 2, 2], [2, 0, 10], [2, 10, 0]])
    measured = describe(instance)
    assert (measured["triangle_violations"], measured["triangle_share"]) == (2, 2 / 6)
    assert measured["asymmetric_pairs"] == 0
    assert measured["times_histogram"] == [2, 2, 0, 0, 0, 0, 0]


@pytest.fixture(scope="module")
def small_set(tmp_path_factory):
    """A folder set and a bundle of the same seed-table instances of two sizes."""
    root = tmp_path_factory.mktemp("sets")
    members = [(seed, n) for n in (5, 12) for seed in exhibgen.seed_table(6, 12, master=99)]
    write_set(root / "folder", members)
    write_set(root / "set.jsonl", members)
    return root, [generate(seed, n) for seed, n in members]


def by_hand(instances):
    """For each n, each numeric property's count, mean, std, min and max over INSTANCES."""
    groups = {}
    for instance in instances:
        groups.setdefault(instance.n, []).append(describe(instance))
    result = {}
    for n, figures in groups.items():
        result[n] = {}
        for key in ("times_mean", "travel_std", "start_max", "asymmetric_share",
                    "triangle_violations", "triangle_share"):
            values = [f[key] for f in figures]
            result[n][key] = {"count": len(values), "mean": statistics.fmean(values),
                              "std": statistics.pstdev(values), "min": min(values),
                              "max": max(values)}
        result[n]["times_histogram"] = [sum(c) for c in zip(*(f["times_histogram"]
                                                               for f in figures))]
    return result


@pytest.mark.parametrize("source", ["folder", "set.jsonl", "instances", "files and records"])
def test_summarise_agrees_with_describe_summed_by_hand(small_set, source):
    root, instances = small_set
    if source == "instances":
        sources = iter(instances)
    elif source == "files and records":
        files = sorted((root / "folder").glob("s*_n5.txt"))
        sources = [*files, *exhibgen.load_all(root / "set.jsonl")[6:]]
    else:
        sources = root / source
    summary = summarise(sources, progress=False)
    data = summary.to_dict()
    assert json.loads(json.dumps(data)) == data
    expected = by_hand(instances)
    assert [size["n"] for size in data["sizes"]] == [5, 12]
    assert data["total"] == summary.total == 12
    for size in data["sizes"]:
        assert size["count"] == 6
        assert size["times_histogram"] == expected[size["n"]]["times_histogram"]
        for key, figures in expected[size["n"]].items():
            if key.endswith("histogram"):
                continue
            got = size["properties"][key]
            assert got["count"] == figures["count"]
            for name in ("mean", "std", "min", "max"):
                assert got[name] == pytest.approx(figures[name], rel=1e-9, abs=1e-12), (key, name)


def test_summarise_streams_and_reports_progress():
    made = []

    def instances():
        for seed in exhibgen.seed_table(5, 10):
            made.append(seed)
            yield generate(seed, 10)

    seen = []
    summarise(instances(), progress=lambda done: seen.append((done, len(made))))
    # Each instance is summarised as soon as it is made, never gathered first.
    assert seen == [(k, k) for k in range(1, 6)]


def test_summarise_reports_an_unreadable_file(tmp_path):
    broken = tmp_path / "broken.txt"
    broken.write_bytes(b"2 2\r\n8 8\r\n")
    with pytest.raises(exhibgen.InstanceFileError, match="broken.txt"):
        summarise([broken], progress=False)


def test_format_summary_shows_a_row_per_size_and_property(small_set):
    root, _ = small_set
    summary = summarise(root / "set.jsonl", progress=False)
    table = format_summary(summary, ["times_mean", "triangle_share"])
    lines = table.splitlines()
    assert lines[0].split() == ["n", "count", "property", "mean", "std", "min", "max"]
    assert [line.split()[:3] for line in lines[1:-1]] == [
        ["5", "6", "times_mean"], ["5", "6", "triangle_share"],
        ["12", "6", "times_mean"], ["12", "6", "triangle_share"]]
    assert lines[-1] == "12 instances"
    assert format_summary(summary.to_dict(), ["times_mean", "triangle_share"]) == table
    assert summary.format_table().count("asymmetric_share") == 2


def test_summarise_shows_tqdm_bar_when_asked(capsys):
    pytest.importorskip("tqdm")
    summarise((generate(seed, 4) for seed in exhibgen.seed_table(3, 4)), progress=True)
    assert "3 instances" in capsys.readouterr().err
    summarise([generate(1, 4)], progress=False)
    assert capsys.readouterr().err == ""
