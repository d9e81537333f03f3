"""The commands stats and plot: a set's figures by n, and the picture of one instance."""

import json
import math
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import exhibgen
from exhibgen import _cli, describe, generate, seed_table

SIZES = (5, 8)
SEEDS = tuple(seed_table(6, 8))
# The properties of describe() that are figures of one instance, not its name or counts.
LISTED = ("n", "sha256", "times_histogram", "travel_histogram")


@pytest.fixture(scope="module")
def sets(tmp_path_factory):
    """The same twelve instances as a folder, as a bundle, and as the folder's files."""
    root = tmp_path_factory.mktemp("sets")
    members = [(seed, n) for n in SIZES for seed in SEEDS]
    exhibgen.write_set(root / "folder", members)
    exhibgen.write_set(root / "bundle.jsonl", members)
    files = sorted(str(path) for path in (root / "folder").glob("*.txt"))
    return {"folder": [root / "folder"], "bundle": [root / "bundle.jsonl"], "files": files,
            "both": [root / "folder", root / "bundle.jsonl"]}


def by_hand(instances):
    """The figures stats should print, from describe() of each instance, summed here."""
    groups = {}
    for instance in instances:
        groups.setdefault(instance.n, []).append(describe(instance))
    sizes = []
    for n in sorted(groups):
        figures = groups[n]
        properties = {}
        for key, value in figures[0].items():
            if key in LISTED:
                continue
            values = [f[key] for f in figures]
            mean = sum(values) / len(values)
            properties[key] = {
                "count": len(values), "mean": mean,
                "std": math.sqrt(sum((v - mean) ** 2 for v in values) / len(values)),
                "min": min(values), "max": max(values)}
        sizes.append({"n": n, "count": len(figures), "properties": properties,
                      "times_histogram": np.sum([f["times_histogram"] for f in figures],
                                                axis=0).tolist(),
                      "travel_histogram": np.sum([f["travel_histogram"] for f in figures],
                                                 axis=0).tolist()})
    return {"total": len(instances), "sizes": sizes}


def assert_close(found, expected):
    if isinstance(expected, dict):
        assert found.keys() == expected.keys()
        for key in expected:
            assert_close(found[key], expected[key])
    elif isinstance(expected, list):
        assert len(found) == len(expected)
        for a, b in zip(found, expected):
            assert_close(a, b)
    else:
        assert found == pytest.approx(expected, rel=1e-12, abs=1e-12)


@pytest.mark.parametrize("source, copies", [("folder", 1), ("bundle", 1), ("files", 1),
                                            ("both", 2)])
def test_stats_agrees_with_describe_summed_by_hand(tools, sets, source, copies):
    result = tools("stats", "--json", *sets[source])
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.endswith(b"}\n") and result.stdout.count(b"\n") == 1
    instances = [generate(seed, n) for n in SIZES for seed in SEEDS] * copies
    assert_close(json.loads(result.stdout), by_hand(instances))


def test_stats_json_shape_and_without_triangles(tools, sets):
    full = json.loads(tools("stats", "--json", *sets["bundle"]).stdout)
    fast = json.loads(tools("stats", "--json", "--no-triangles", *sets["bundle"]).stdout)
    assert full["total"] == 12 and [s["n"] for s in full["sizes"]] == list(SIZES)
    names = [key for key in describe(generate(1, 3)) if key not in LISTED]
    for size in full["sizes"]:
        assert set(size) == {"n", "count", "properties", "times_histogram",
                             "travel_histogram"}
        assert list(size["properties"]) == names
        assert all(set(f) == {"count", "mean", "std", "min", "max"}
                   for f in size["properties"].values())
        assert (len(size["times_histogram"]), len(size["travel_histogram"])) == (7, 9)
    for with_triangles, without in zip(full["sizes"], fast["sizes"]):
        properties = dict(with_triangles["properties"])
        del properties["triangle_violations"], properties["triangle_share"]
        assert without["properties"] == properties


@pytest.mark.parametrize("options, rows", [
    ((), ("times_mean", "times_std", "travel_mean", "travel_std", "start_mean",
          "asymmetric_share", "triangle_share")),
    (("--all",), tuple(key for key in describe(generate(1, 3)) if key not in LISTED)),
])
def test_stats_table(tools, sets, options, rows):
    result = tools("stats", *options, *sets["folder"])
    assert (result.returncode, result.stderr) == (0, b"")
    data = json.loads(tools("stats", "--json", *sets["folder"]).stdout)
    lines = result.stdout.decode().splitlines()
    assert lines[0].split() == ["n", "count", "property", "mean", "std", "min", "max"]
    assert lines[-1] == "12 instances"
    table = [line.split() for line in lines[1:-1]]
    assert [(int(row[0]), int(row[1]), row[2]) for row in table] == [
        (n, 6, name) for n in SIZES for name in rows]
    for row in table:
        size = next(s for s in data["sizes"] if s["n"] == int(row[0]))
        figures = size["properties"][row[2]]
        for cell, key in zip(row[3:], ("mean", "std", "min", "max")):
            assert float(cell) == pytest.approx(figures[key], abs=5e-5)
    # One column each, aligned: every line of the table as wide as its widest cells.
    assert len({len(line) for line in lines[1:-1]}) <= 2


def test_stats_of_one_instance_says_instance(tools, sets):
    result = tools("stats", sets["files"][0])
    assert result.stdout.endswith(b"\n1 instance\n")


def test_stats_progress_bar_counts_the_instances_on_a_terminal(sets, monkeypatch, capsys):
    bars = []

    class Bar:
        def __init__(self, **options):
            self.n, self.closed, self.options = 0, False, options
            bars.append(self)

        def update(self, step):
            self.n += step

        def close(self):
            self.closed = True

    fake = type(sys)("tqdm")
    fake.tqdm = Bar
    monkeypatch.setitem(sys.modules, "tqdm", fake)
    monkeypatch.setattr(_cli._console, "is_terminal", lambda: True)
    assert _cli.main(["stats", *map(str, sets["bundle"])]) == 0
    (bar,) = bars
    assert (bar.n, bar.closed, bar.options["file"]) == (12, True, sys.stderr)
    assert capsys.readouterr().out.endswith("12 instances\n")
    # Not on a terminal: no bar at all.
    monkeypatch.setattr(_cli._console, "is_terminal", lambda: False)
    assert _cli.main(["stats", *map(str, sets["bundle"])]) == 0
    assert len(bars) == 1


def bad_bundle(folder):
    lines = [json.dumps(generate(seed, 4).to_dict()) for seed in (1, 2)]
    (folder / "bad.jsonl").write_text("\n".join([*lines, "{\"n\": 1}", lines[0]]) + "\n")
    return "bad.jsonl", "bad.jsonl:3: "


@pytest.mark.parametrize("make, status", [
    (lambda folder: ("missing.txt", "missing.txt: cannot read: No such file or directory"), 1),
    (lambda folder: ((folder / "bad.txt").write_bytes(b"2 2\r\n8 x\r\n") and "bad.txt",
                     "bad.txt:2:"), 1),
    (bad_bundle, 1),
    (lambda folder: ((folder / "empty").mkdir() or "empty", "empty: holds no instance files"), 1),
    (lambda folder: ("s1_n5.txt", "argument --plot: x.jpg: a picture is written as .png, .svg "
                                  "or .pdf, not .jpg"), 2),
])
def test_stats_failures_are_one_line(tools, tmp_path, make, status):
    (tmp_path / "s1_n5.txt").write_bytes(generate(1, 5).to_text())
    name, message = make(tmp_path)
    extra = ("--plot", "x.jpg") if status == 2 else ()
    result = tools("stats", "s1_n5.txt", name, *extra, cwd=tmp_path)
    assert (result.returncode, result.stdout) == (status, b"")
    lines = result.stderr.decode().splitlines()
    assert message in lines[-1]
    if status == 1:
        assert len(lines) == 1 and lines[0].startswith("python3 -m exhibgen: ")


def run_without_matplotlib(args, cwd):
    code = textwrap.dedent(f"""
        import sys
        sys.modules["matplotlib"] = None
        from exhibgen._cli import main
        sys.exit(main({args!r}, prog="exhibgen-tools"))
        """)
    return subprocess.run([sys.executable, "-c", code], capture_output=True, cwd=cwd,
                          timeout=120)


@pytest.mark.parametrize("args", [["plot", "--seed", "1", "--n", "5", "-o", "x.png"],
                                  ["stats", "s1_n5.txt", "--plot", "x.png"]])
def test_pictures_without_matplotlib_fail_in_one_line(tmp_path, args):
    (tmp_path / "s1_n5.txt").write_bytes(generate(1, 5).to_text())
    result = run_without_matplotlib(args, tmp_path)
    assert (result.returncode, result.stdout) == (1, b"")
    assert result.stderr == (b"exhibgen-tools: pictures need matplotlib: install "
                             b"python3-matplotlib (Debian) or the extra exhibgen[plot]\n")
    assert not (tmp_path / "x.png").exists()


# Pictures ---------------------------------------------------------------------------

SIGNATURES = {".png": b"\x89PNG", ".svg": b"<?xml", ".pdf": b"%PDF"}
# What a picture holds when its heatmaps are drawn: an embedded image.
DRAWN = {".png": b"IDAT", ".svg": b"<image", ".pdf": b"/Subtype /Image"}


@pytest.fixture(scope="module")
def matplotlib():
    module = pytest.importorskip("matplotlib")
    module.use("Agg")
    return module


def not_blank(matplotlib, path, suffix):
    data = path.read_bytes()
    assert data.startswith(SIGNATURES[suffix]) and DRAWN[suffix] in data
    assert len(data) > 10_000
    if suffix == ".png":
        import matplotlib.image

        pixels = matplotlib.image.imread(str(path))[..., :3]
        assert pixels.shape == (480, 1100, 3) and pixels.std() > 0.05


@pytest.mark.parametrize("suffix", [".png", ".svg", ".pdf"])
def test_plot_writes_a_stable_picture(tools, tmp_path, matplotlib, suffix):
    (tmp_path / "s3_n6.json").write_text(json.dumps(generate(3, 6).to_dict()))
    (tmp_path / "s3_n6.jsonl").write_text(json.dumps({"seed": 3, **generate(3, 6).to_dict()}))
    exhibgen.write_set(tmp_path / "set", [(seed, 6) for seed in (9, 3, 5)], shard_size=3)
    runs = {
        "seed": ("--seed", "3", "--n", "6", "-o", f"seed{suffix}"),
        "again": ("-o", f"again{suffix}", "--seed", "3", "--n", "6"),
        "line": ("s3_n6.jsonl", "--output", f"line{suffix}"),
        "shard": ("set/shard_n6_000000.npz", "--index", "1", "-o", f"shard{suffix}"),
        "file": ("s3_n6.json", "-o", f"file{suffix}"),
    }
    for args in runs.values():
        result = tools("plot", *args, cwd=tmp_path)
        assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")
    made = {name: (tmp_path / f"{name}{suffix}").read_bytes() for name in runs}
    not_blank(matplotlib, tmp_path / f"seed{suffix}", suffix)
    not_blank(matplotlib, tmp_path / f"file{suffix}", suffix)
    # The same bytes every time, and those of plot_instance; a bundle line's seed is in the
    # title as when the seed is given, and a file without one has another title.
    exhibgen.plot_instance(generate(3, 6), tmp_path / f"api{suffix}")
    assert made["seed"] == made["again"] == made["line"] == made["shard"] == (
        tmp_path / f"api{suffix}").read_bytes()
    assert made["file"] != made["seed"]


@pytest.mark.parametrize("args, status, message", [
    (("-o", "x.png"), 2, "either INPUT or both --seed and --n are required"),
    (("--seed", "1", "-o", "x.png"), 2, "either INPUT or both --seed and --n are required"),
    (("one.txt", "--n", "3", "-o", "x.png"), 2, "INPUT takes neither --seed nor --n"),
    (("--seed", "1", "--n", "3"), 2, "the following arguments are required: -o/--output"),
    (("--seed", "1", "--n", "3", "-o", "x"), 2, "not a name without a suffix"),
    (("--seed", "1", "--n", "2001", "-o", "x.png"), 2, "outside 0..2000"),
    (("missing.txt", "-o", "x.png"), 1, "missing.txt: cannot read: No such file or directory"),
    (("two.jsonl", "-o", "x.png"), 1, "two.jsonl: a bundle of 2 instances, not one"),
    (("two.jsonl", "--index", "2", "-o", "x.png"), 1,
     "two.jsonl: a bundle of 2 instances, none of index 2"),
    (("--seed", "1", "--n", "3", "--index", "0", "-o", "x.png"), 2, "--index takes INPUT"),
    (("two.jsonl", "--index", "-1", "-o", "x.png"), 2, "the index -1 is outside"),
    (("one.txt", "--format", "json", "-o", "x.png"), 1, "python3 -m exhibgen: one.txt:1:"),
    (("one.txt", "-o", "no/x.png"), 1, "no/x.png: cannot write: No such file or directory"),
    (("one.txt", "-o", "one.txt/x.png"), 1, "one.txt/x.png: cannot write: Not a directory"),
])
def test_plot_refusals(tools, tmp_path, matplotlib, args, status, message):
    (tmp_path / "one.txt").write_bytes(generate(1, 3).to_text())
    (tmp_path / "two.jsonl").write_text(
        "".join(json.dumps(generate(seed, 3).to_dict()) + "\n" for seed in (1, 2)))
    result = tools("plot", *args, cwd=tmp_path)
    assert (result.returncode, result.stdout) == (status, b"")
    assert message in result.stderr.decode().splitlines()[-1]
    assert sorted(os.listdir(tmp_path)) == ["one.txt", "two.jsonl"]


def test_stats_plot_draws_the_summary(tools, sets, tmp_path, matplotlib):
    result = tools("stats", *sets["folder"], "--plot", tmp_path / "set.png")
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.endswith(b"12 instances\n")
    summary = exhibgen.summarise(sets["bundle"], progress=False)
    exhibgen.plot_summary(summary, tmp_path / "api.png")
    assert (tmp_path / "set.png").read_bytes() == (tmp_path / "api.png").read_bytes()
    import matplotlib.image

    pixels = matplotlib.image.imread(str(tmp_path / "set.png"))[..., :3]
    assert pixels.std() > 0.05


@pytest.mark.parametrize("arguments", [
    ["plot", "--seed", "1", "--n", "0", "-o", "picture.png"],
    ["stats", "empty.jsonl", "--plot", "picture.png"],
    ["stats", "n0.txt", "--plot", "picture.png"],
])
def test_pictures_of_nothing_are_drawn_without_a_warning(tools, tmp_path, arguments):
    pytest.importorskip("matplotlib")
    (tmp_path / "empty.jsonl").write_bytes(b"")
    exhibgen.save(generate(1, 0), tmp_path / "n0.txt")
    result = subprocess.run([sys.executable, "-W", "always", "-m", "exhibgen", *arguments],
                            capture_output=True, cwd=tmp_path, timeout=120,
                            env={**os.environ, "MPLBACKEND": "Agg"})
    assert (result.returncode, result.stderr) == (0, b"")
    assert (tmp_path / "picture.png").read_bytes().startswith(b"\x89PNG")
