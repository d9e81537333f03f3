"""A transcript of the command: every subcommand on working and failing command lines.

Each case runs exhibgen-tools in a folder of its own, a copy of one set of fixtures (instance
files in every format, a folder set, a bundle and a sharded set), inside this one process,
and the transcript tells its exit status, the bytes of standard output and error, and the
files the run added, changed or removed. test_command_transcript.py holds the command to the
transcript kept beside this file; after a change that means to alter what the command says,
make the transcript anew and read the difference:

    PYTHONPATH=build/release/python/stage /usr/bin/python3 python/tests/command_transcript.py \\
        > python/tests/command_transcript.txt

The version of the package is written as VERSION, so that a new version changes nothing
here, and pictures are told by their kind alone, as their bytes depend on matplotlib.
"""

from __future__ import annotations

import contextlib
import hashlib
import io
import json
import os
import shutil
import signal
import sys
import tempfile
import zipfile
from pathlib import Path

import exhibgen
from exhibgen import SetMember, dumps, generate, save, write_set
from exhibgen._cli import main

SEEDS = "100001\n100002\n100003\n"
# A shard's entry of the sharded set, as written, and with another last seed.
LAST_SEED = '"last_seed": 100002'


def fixtures(folder: Path) -> None:
    """The files every case starts from."""
    inst = generate(100001, 3)
    for suffix, data in (("txt", inst.to_text()), ("json", dumps(inst, "json")),
                         ("npz", dumps(inst, "npz")), ("dzn", dumps(inst, "dzn")),
                         ("jsonl", dumps(inst, "jsonl"))):
        (folder / f"inst.{suffix}").write_bytes(data)
    (folder / "n1.txt").write_bytes(generate(100001, 1).to_text())
    (folder / "unseeded.json").write_bytes(dumps(generate(-7, 4), "json", provenance=False))
    wrong = json.loads(dumps(generate(100002, 3), "json"))
    wrong["seed"] = 100009
    (folder / "wrongseed.json").write_text(json.dumps(wrong) + "\n")
    times = generate(100002, 3).times.copy()
    times[0, 0] = 14 if times[0, 0] != 14 else 13  # an instance that no seed gives
    (folder / "nobody.txt").write_bytes(
        exhibgen.Instance(3, times, generate(100002, 3).travel).to_text())
    (folder / "bad.txt").write_bytes(b"2 2\r\n8 x\r\n")
    (folder / "bad.json").write_bytes(b'{"n": 1, "times": [[8]]}\n')
    (folder / "bad.npz").write_bytes(b"PK not a zip")
    good = dumps(generate(100002, 2), "jsonl")
    (folder / "bad.jsonl").write_bytes(good + b'{"n": 1}\n\n' + good + b"[1]\n")
    (folder / "seeds.txt").write_text(SEEDS)
    (folder / "badseeds.txt").write_text("100001\nseven\n")
    (folder / "farseeds.txt").write_text("100001\n2147483648\n")
    (folder / "empty").mkdir()
    (folder / "badmanifest").mkdir()
    (folder / "badmanifest" / "manifest.json").write_text('{"entries": [{"seed": 1}, 7]}\n')
    members = [SetMember(seed, n) for seed in (100001, 100002, 100003) for n in (2, 3)]
    write_set(folder / "set", members, jobs=1)
    write_set(folder / "set.jsonl", members[:4], jobs=1)
    write_set(folder / "shards", [(seed, 2) for seed in range(100001, 100006)], jobs=1,
              shard_size=2)
    write_set(folder / "lastseed", [(seed, 2) for seed in range(100001, 100003)], jobs=1,
              shard_size=2)
    manifest = folder / "lastseed" / "manifest.json"
    manifest.write_text(manifest.read_text().replace(LAST_SEED, '"last_seed": 100001'))
    (folder / "n1set").mkdir()
    (folder / "n1set" / "s100001_n1.txt").write_bytes(generate(100001, 1).to_text())


def damaged_set(folder: Path) -> None:
    """The folder set with one file that holds another instance and one it does not list."""
    (folder / "set" / "s100002_n3.txt").write_bytes(generate(5, 3).to_text())
    (folder / "set" / "extra.txt").write_bytes(generate(6, 2).to_text())


def unlisted_set(folder: Path) -> None:
    (folder / "set" / "s100004_n2.txt").write_bytes(generate(100004, 2).to_text())


def stopped_set(folder: Path) -> None:
    """The folder set as a batch stopped before its manifest left it, a member missing."""
    (folder / "set" / "manifest.json").unlink()
    (folder / "set" / "s100003_n3.txt").unlink()


def missing_member(folder: Path) -> None:
    (folder / "set" / "s100003_n3.txt").unlink()


def damaged_bundle(folder: Path) -> None:
    path = folder / "set.jsonl"
    lines = path.read_bytes().splitlines(keepends=True)
    lines[1] = dumps(generate(5, 3), "jsonl", provenance=False).replace(
        b'{"n"', b'{"seed": 100001, "n"')
    path.write_bytes(b"".join(lines))


def file_in_the_way(folder: Path) -> None:
    (folder / "taken").write_bytes(b"a file\n")


def output_exists(folder: Path) -> None:
    (folder / "out").mkdir()
    (folder / "out" / "inst.json").write_bytes(b"{}\n")


def two_of_a_name(folder: Path) -> None:
    for name in ("a", "b"):
        (folder / name).mkdir()
        (folder / name / "x.txt").write_bytes(generate(100001, 2).to_text())


SETUPS = {setup.__name__: setup for setup in (damaged_set, unlisted_set, stopped_set,
                                               missing_member, damaged_bundle, file_in_the_way,
                                               output_exists, two_of_a_name)}

SHARD = "shards/shard_n2_000000.npz"

# (title, set-up or None, arguments, standard input)
CASES = [
    ("no arguments", None, [], b""),
    ("the version", None, ["--version"], b""),
    ("the help", None, ["--help"], b""),
    ("an unknown command", None, ["nope"], b""),
    *[(f"{command} --help", None, [command, "--help"], b"")
      for command in ("batch", "seeds", "show", "validate", "convert", "verify", "identify",
                      "stats", "plot")],

    ("seeds", None, ["seeds", "--count", "5", "--n", "20"], b""),
    ("seeds of another master", None, ["seeds", "--count", "3", "--n", "20", "--master", "7"],
     b""),
    ("seeds over several blocks", None, ["seeds", "--count", "70000", "--n", "1"], b""),
    ("seeds: no count", None, ["seeds", "--n", "20"], b""),
    ("seeds: a count of 0", None, ["seeds", "--count", "0", "--n", "20"], b""),
    ("seeds: a table too long", None, ["seeds", "--count", "2147483647", "--n", "2000"], b""),
    ("seeds: n out of range", None, ["seeds", "--count", "5", "--n", "2001"], b""),
    ("seeds: master 0", None, ["seeds", "--count", "5", "--n", "3", "--master", "0"], b""),
    ("seeds: an abbreviation", None, ["seeds", "--cou", "5", "--n", "3"], b""),

    *[(f"show {fmt}", None, ["show", "100001", "2", "--format", fmt], b"")
      for fmt in ("text", "json", "npz", "jsonl", "dzn")],
    ("show a negative seed", None, ["show", "-5", "3"], b""),
    ("show n 0", None, ["show", "5", "0"], b""),
    ("show: n out of range", None, ["show", "1", "2001"], b""),
    ("show: a seed beyond 32 bits", None, ["show", "2147483648", "3"], b""),
    ("show: no n", None, ["show", "1"], b""),
    ("show: a word for a seed", None, ["show", "x", "2"], b""),
    ("show: an unknown format", None, ["show", "1", "2", "--format", "csv"], b""),

    ("validate good files", None, ["validate", "inst.txt", "inst.json", "inst.npz",
                                   "inst.dzn", "inst.jsonl", "set.jsonl"], b""),
    ("validate bad files", None, ["validate", "bad.txt", "bad.json", "bad.npz", "bad.jsonl",
                                  "inst.txt"], b""),
    ("validate folders", None, ["validate", "set", "shards/manifest.json", "."], b""),
    ("validate a bad manifest", None, ["validate", "badmanifest/manifest.json"], b""),
    ("validate an empty folder and a missing file", None, ["validate", "empty", "missing.txt"],
     b""),
    ("validate standard input", None, ["validate", "-"], generate(1, 2).to_text()),
    ("validate standard input as json", None, ["validate", "--format", "json", "-"],
     b'{"n": 0, "times": [], "travel": [[0]]}\n'),
    ("validate bad standard input", None, ["validate", "-"], b"1 1\r\n"),
    ("validate a shard", None, ["validate", SHARD], b""),
    ("validate a sharded set", None, ["validate", "shards"], b""),
    ("validate: no file", None, ["validate"], b""),

    ("convert to json", None, ["convert", "inst.txt", "--to", "json"], b""),
    ("convert to npz in a file", None, ["convert", "inst.json", "--to", "npz", "-o", "o.npz"],
     b""),
    ("convert to dzn from a bundle of one", None, ["convert", "inst.jsonl", "--to", "dzn"], b""),
    ("convert to a bundle", None, ["convert", "inst.txt", "inst.npz", "set", "--to", "jsonl",
                                   "-o", "all.jsonl"], b""),
    ("convert a bundle to one file", None, ["convert", "set.jsonl", "--to", "text"], b""),
    ("convert a bundle to a folder", None, ["convert", "set.jsonl", "--to", "json",
                                            "--out-dir", "out"], b""),
    ("convert a set to a folder", None, ["convert", "set", "--to", "dzn", "--out-dir", "dzn"],
     b""),
    ("convert with a file in the way", "output_exists", ["convert", "inst.txt", "--to", "json",
                                                         "--out-dir", "out"], b""),
    ("convert over it with --force", "output_exists", ["convert", "inst.txt", "--to", "json",
                                                       "--out-dir", "out", "--force"], b""),
    ("convert a bad file", None, ["convert", "bad.txt", "--to", "json"], b""),
    ("convert a file of no seed to a folder", None, ["convert", "nobody.txt", "--to", "json",
                                                     "--out-dir", "o"], b""),
    ("convert standard input", None, ["convert", "-", "--to", "json"],
     generate(3, 2).to_text()),
    ("convert two files to one", None, ["convert", "inst.txt", "inst.json", "--to", "text"],
     b""),
    ("convert two files of one name", "two_of_a_name", ["convert", "a/x.txt", "b/x.txt",
                                                        "--to", "json", "--out-dir", "o"], b""),
    ("convert a shard", None, ["convert", SHARD, "--to", "jsonl"], b""),
    ("convert a sharded set's manifest", None, ["convert", "shards/manifest.json", "--to",
                                                "jsonl", "-o", "all.jsonl"], b""),
    ("convert: no --to", None, ["convert", "inst.txt"], b""),
    ("convert: an empty output name", None, ["convert", "inst.txt", "--to", "json", "-o", ""],
     b""),
    ("convert: -o and --out-dir", None, ["convert", "inst.txt", "--to", "json", "-o", "x",
                                         "--out-dir", "y"], b""),

    ("batch a folder", None, ["batch", "--seeds", "100001-100003", "--n", "2,3", "--out",
                              "new"], b""),
    ("batch a folder of json in threads", None, ["batch", "--seeds", "100001,100002", "--n",
                                                 "2", "--format", "json", "--jobs", "2",
                                                 "--out", "new"], b""),
    ("batch a bundle", None, ["batch", "--seeds", "100001-100003", "--n", "2", "--out",
                              "new.jsonl"], b""),
    ("batch a seed table", None, ["batch", "--seed-table", "3", "--n", "2,3", "--out", "tab"],
     b""),
    ("batch a seed table of another master as a bundle", None,
     ["batch", "--seed-table", "3", "--n", "2", "--master", "5", "--out", "tab.jsonl"], b""),
    ("batch a sharded set", None, ["batch", "--seeds", "100001-100005", "--n", "2,3",
                                   "--shard-size", "2", "--out", "sh"], b""),
    ("batch a sharded seed table", None, ["batch", "--seed-table", "4", "--n", "2",
                                          "--shard-size", "3", "--out", "sh"], b""),
    ("batch small seeds", None, ["batch", "--seeds", "1-3", "--n", "2,3", "--out", "low"], b""),
    ("batch one small seed", None, ["batch", "--seeds", "1,100001", "--n", "2,3", "--out",
                                    "low"], b""),
    ("batch small seeds as shards", None, ["batch", "--seeds", "1-3", "--n", "2",
                                           "--shard-size", "2", "--out", "low"], b""),
    ("batch small seeds as a bundle", None, ["batch", "--seeds", "1-3", "--n", "2", "--out",
                                             "low.jsonl"], b""),
    ("batch negative seeds", None, ["batch", "--seeds", "-5--3", "--n", "1", "--out", "neg"],
     b""),
    ("batch seeds from a file", None, ["batch", "--seeds-from", "seeds.txt", "--n", "2",
                                       "--out", "new"], b""),
    ("batch seeds from standard input", None, ["batch", "--seeds-from", "-", "--n", "2",
                                               "--out", "new.jsonl"], SEEDS.encode()),
    ("batch seeds from a file of a bad line", None, ["batch", "--seeds-from", "badseeds.txt",
                                                    "--n", "2", "--out", "new"], b""),
    ("batch seeds from a file of a seed beyond 32 bits", None,
     ["batch", "--seeds-from", "farseeds.txt", "--n", "2", "--out", "new"], b""),
    ("batch seeds from a missing file", None, ["batch", "--seeds-from", "missing.txt", "--n",
                                               "2", "--out", "new"], b""),
    ("batch seeds from a folder", None, ["batch", "--seeds-from", "empty", "--n", "2", "--out",
                                         "new"], b""),
    ("batch extends a set", None, ["batch", "--seeds", "100001-100004", "--n", "2", "--out",
                                   "set"], b""),
    ("batch keeps a complete set", None, ["batch", "--seeds", "100001-100003", "--n", "2,3",
                                          "--out", "set"], b""),
    ("batch completes a set from its manifest", "missing_member",
     ["batch", "--resume", "--out", "set"], b""),
    ("batch meets files that hold something else", "damaged_set",
     ["batch", "--seeds", "100001-100003", "--n", "2,3", "--out", "set"], b""),
    ("batch forces them", "damaged_set", ["batch", "--seeds", "100001-100003", "--n", "2,3",
                                          "--out", "set", "--force"], b""),
    ("batch meets a file it does not list", "unlisted_set",
     ["batch", "--seeds", "100001-100004", "--n", "2", "--out", "set"], b""),
    ("batch resumes over it", "unlisted_set", ["batch", "--seeds", "100001-100004", "--n", "2",
                                               "--out", "set", "--resume"], b""),
    ("batch resumes a stopped set", "stopped_set",
     ["batch", "--seeds", "100001-100003", "--n", "2,3", "--out", "set", "--resume"], b""),
    ("batch extends a bundle", None, ["batch", "--seeds", "100001-100004", "--n", "2",
                                      "--out", "set.jsonl"], b""),
    ("batch meets a line that holds something else", "damaged_bundle",
     ["batch", "--seeds", "100001", "--n", "2", "--out", "set.jsonl"], b""),
    ("batch extends a sharded set", None, ["batch", "--seeds", "100001-100008", "--n", "2",
                                           "--shard-size", "2", "--out", "shards"], b""),
    ("batch a sharded set over a folder set", None, ["batch", "--seeds", "100001", "--n", "2",
                                                     "--shard-size", "2", "--out", "set"], b""),
    ("batch a folder set over a sharded set", None, ["batch", "--seeds", "100001", "--n", "2",
                                                     "--out", "shards"], b""),
    ("batch into a file", "file_in_the_way", ["batch", "--seeds", "100001", "--n", "2",
                                              "--out", "taken/x"], b""),
    ("batch a bundle that is a folder", None, ["batch", "--seeds", "100001", "--n", "2",
                                               "--format", "jsonl", "--out", "empty"], b""),
    ("batch: too many files", None, ["batch", "--seeds", "100001-300000", "--n", "1", "--out",
                                     "big"], b""),
    ("batch: too many files of a seed table", None, ["batch", "--seed-table", "200000", "--n",
                                                     "1", "--master", "0", "--out", "big"],
     b""),
    ("batch: too many files and a master", None, ["batch", "--seeds", "100001-300000", "--n",
                                                  "1", "--master", "3", "--out", "big"], b""),
    ("batch: a seed table too long", None, ["batch", "--seed-table", "50000", "--n", "2000",
                                            "--out", "big"], b""),
    ("batch: a master without a table", None, ["batch", "--seeds", "100001", "--n", "2",
                                               "--master", "3", "--out", "x"], b""),
    ("batch: no seeds", None, ["batch", "--out", "x"], b""),
    ("batch: no n", None, ["batch", "--seeds", "100001", "--out", "x"], b""),
    ("batch: n alone with resume", None, ["batch", "--n", "2", "--resume", "--out", "x"], b""),
    ("batch: resume of nothing", None, ["batch", "--resume", "--out", "x"], b""),
    ("batch: a suite with n", None, ["batch", "--suite", "1", "--n", "2", "--out", "x"], b""),
    ("batch: an unknown suite", None, ["batch", "--suite", "2", "--out", "x"], b""),
    ("batch: shards in text", None, ["batch", "--seeds", "100001", "--n", "2",
                                     "--shard-size", "2", "--format", "text", "--out", "x"],
     b""),
    ("batch: a shard size of 0", None, ["batch", "--seeds", "100001", "--n", "2",
                                        "--shard-size", "0", "--out", "x"], b""),
    ("batch: a backward range", None, ["batch", "--seeds", "5-1", "--n", "2", "--out", "x"],
     b""),
    ("batch: a word in the seeds", None, ["batch", "--seeds", "1,x", "--n", "2", "--out", "x"],
     b""),
    ("batch: two kinds of seeds", None, ["batch", "--seeds", "1", "--seed-table", "2", "--n",
                                         "2", "--out", "x"], b""),
    ("batch: no jobs", None, ["batch", "--seeds", "1", "--n", "2", "--jobs", "0", "--out",
                              "x"], b""),

    ("verify a set", None, ["verify", "set"], b""),
    ("verify a manifest", None, ["verify", "set/manifest.json"], b""),
    ("verify a bundle", None, ["verify", "set.jsonl"], b""),
    ("verify a sharded set", None, ["verify", "shards"], b""),
    ("verify a shard entry of another last seed", None, ["verify", "lastseed"], b""),
    ("verify a damaged set", "damaged_set", ["verify", "set"], b""),
    ("verify allowing extra files", "unlisted_set", ["verify", "set", "--allow-extra"], b""),
    ("verify a set of an unlisted file", "unlisted_set", ["verify", "set"], b""),
    ("verify a set of a missing file", "missing_member", ["verify", "set"], b""),
    ("verify a damaged bundle", "damaged_bundle", ["verify", "set.jsonl"], b""),
    ("verify a bad manifest", None, ["verify", "badmanifest"], b""),
    ("verify a folder without a manifest", None, ["verify", "empty"], b""),
    ("verify a missing bundle", None, ["verify", "missing.jsonl"], b""),
    ("verify a file that is no manifest", None, ["verify", "inst.txt"], b""),
    ("verify more cells than allowed", None, ["verify", "set", "--max-cells", "10"], b""),
    ("verify: cells of a word", None, ["verify", "set", "--max-cells", "x"], b""),

    ("identify", None, ["identify", "inst.txt", "inst.json", "inst.npz", "inst.dzn",
                        "inst.jsonl"], b""),
    ("identify as json", None, ["identify", "--json", "inst.txt", "n1.txt", "nobody.txt",
                                "bad.txt", "wrongseed.json"], b""),
    ("identify many seeds", None, ["identify", "n1.txt", "--limit", "3"], b""),
    ("identify no seeds listed", None, ["identify", "n1.txt", "--limit", "0"], b""),
    ("identify in a seed table", None, ["identify", "--table", "3", "inst.txt",
                                        "set/s100001_n2.txt"], b""),
    ("identify faults", None, ["identify", "nobody.txt", "bad.txt", "missing.txt",
                               "wrongseed.json", "set.jsonl", "unseeded.json"], b""),
    ("identify a shard", None, ["identify", SHARD], b""),
    ("identify a shard of one", None, ["identify", "shards/shard_n2_000002.npz"], b""),
    ("identify a sharded set's manifest", None, ["identify", "shards/manifest.json"], b""),
    ("identify read as json", None, ["identify", "--format", "json", "inst.txt"], b""),
    ("identify: a table of no n", None, ["identify", "--table", "0", "inst.txt"], b""),
    ("identify: a limit too large", None, ["identify", "--limit", "100001", "inst.txt"], b""),

    ("stats of files", None, ["stats", "inst.txt", "inst.json", "n1.txt"], b""),
    ("stats of a set and a bundle", None, ["stats", "set", "set.jsonl"], b""),
    ("stats of every property", None, ["stats", "set", "--all"], b""),
    ("stats as json", None, ["stats", "set.jsonl", "--json", "--no-triangles"], b""),
    ("stats of a sharded set and a shard", None, ["stats", "shards", SHARD], b""),
    ("stats of a sharded set's manifest", None, ["stats", "shards/manifest.json"], b""),
    ("stats of a bad file", None, ["stats", "inst.txt", "bad.jsonl"], b""),
    ("stats of a missing file", None, ["stats", "missing.txt"], b""),
    ("stats of an empty folder", None, ["stats", "empty"], b""),
    ("stats: a picture of no kind", None, ["stats", "set", "--plot", "x.jpg"], b""),
    ("stats with a picture", None, ["stats", "set", "--plot", "summary.svg"], b""),

    ("plot a seed", None, ["plot", "--seed", "100001", "--n", "3", "-o", "p.png"], b""),
    ("plot a file", None, ["plot", "inst.json", "-o", "p.svg"], b""),
    ("plot a bundle of one", None, ["plot", "inst.jsonl", "-o", "p.pdf"], b""),
    ("plot a bundle of four", None, ["plot", "set.jsonl", "-o", "p.png"], b""),
    ("plot a bad file", None, ["plot", "bad.txt", "-o", "p.png"], b""),
    ("plot a missing file", None, ["plot", "missing.txt", "-o", "p.png"], b""),
    ("plot a shard", None, ["plot", SHARD, "-o", "p.png"], b""),
    ("plot one of a shard", None, ["plot", SHARD, "--index", "1", "-o", "p.svg"], b""),
    ("plot one of a bundle", None, ["plot", "set.jsonl", "--index", "3", "-o", "p.png"], b""),
    ("plot: an index beyond the bundle", None, ["plot", "set.jsonl", "--index", "4", "-o",
                                                "p.png"], b""),
    ("plot: an index of a seed", None, ["plot", "--seed", "1", "--n", "2", "--index", "0",
                                        "-o", "p.png"], b""),
    ("plot: a file and a seed", None, ["plot", "inst.txt", "--seed", "1", "-o", "p.png"], b""),
    ("plot: a seed without n", None, ["plot", "--seed", "1", "-o", "p.png"], b""),
    ("plot: a picture of no kind", None, ["plot", "--seed", "1", "--n", "2", "-o", "p.bmp"],
     b""),
    ("plot: no output", None, ["plot", "--seed", "1", "--n", "2"], b""),
]


def _shown(data: bytes) -> str:
    """DATA as the transcript shows it: its lines, or its size and hash when it is long or
    not text."""
    version = exhibgen.__version__
    if data.startswith(b"PK\x03\x04") and version.encode("utf-32-le") in data:
        # An npz file that records the version: its members one by one, as the version in
        # one of them changes the container's checksums.
        try:
            with zipfile.ZipFile(io.BytesIO(data)) as archive:
                members = [(info.filename, archive.read(info)) for info in archive.infolist()]
        except (zipfile.BadZipFile, ValueError):
            members = None
        if members is not None:
            return f" {len(data)} bytes, a zip of " + ", ".join(
                f"{name}{_shown(content).rstrip()}" for name, content in members) + "\n"
    data = data.replace(version.encode(), b"VERSION").replace(
        version.encode("utf-32-le"), "VERSION".encode("utf-32-le"))
    if not data:
        return " (none)\n"
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = None
    if text is None or len(data) > 4000 or any(c < " " and c not in "\r\n\t" for c in text):
        return f" {len(data)} bytes, sha256 {hashlib.sha256(data).hexdigest()[:16]}\n"
    return "\n" + "".join(f"  | {line}\n" for line in text.replace("\r", "\\r").split("\n"))


def _files(folder: Path) -> dict[str, bytes]:
    return {str(path.relative_to(folder)) + ("/" if path.is_dir() else ""):
            b"" if path.is_dir() else path.read_bytes()
            for path in sorted(folder.rglob("*"))}


def _file_line(name: str, data: bytes) -> str:
    if name.endswith((".png", ".svg", ".pdf")):
        return f"{name}: a picture" if data else f"{name}: empty"
    return f"{name}:{_shown(data).rstrip()}"


def run(argv: list[str], stdin: bytes) -> tuple[int, bytes, bytes]:
    """exhibgen-tools ARGV in this process, with STDIN: its status, output and error."""
    out, err = io.BytesIO(), io.BytesIO()
    streams = sys.stdin, sys.stdout, sys.stderr
    handlers = {number: signal.getsignal(number) for number in (signal.SIGINT, signal.SIGTERM)}
    sys.stdin = io.TextIOWrapper(io.BytesIO(stdin), encoding="utf-8")
    sys.stdout = io.TextIOWrapper(out, encoding="utf-8", write_through=True)
    sys.stderr = io.TextIOWrapper(err, encoding="utf-8", errors="backslashreplace",
                                  write_through=True)
    try:
        try:
            status = main(argv, prog="exhibgen-tools")
        except SystemExit as end:  # as the process would end
            status = end.code if isinstance(end.code, int) else 0 if end.code is None else 1
    finally:
        for stream in (sys.stdout, sys.stderr):
            stream.flush()
            stream.detach()
        sys.stdin, sys.stdout, sys.stderr = streams
        for number, handler in handlers.items():
            signal.signal(number, handler)
    return status, out.getvalue(), err.getvalue()


def transcript(cases=CASES) -> str:
    """The transcript of CASES."""
    lines = []
    with tempfile.TemporaryDirectory() as work, _environment():
        template = Path(work) / "template"
        template.mkdir()
        fixtures(template)
        for number, (title, setup, argv, stdin) in enumerate(cases):
            folder = Path(work) / str(number)
            shutil.copytree(template, folder, symlinks=True)
            if setup is not None:
                SETUPS[setup](folder)
            start = _files(folder)
            os.chdir(folder)
            try:
                status, out, err = run(argv, stdin)
            finally:
                os.chdir(work)
            after = _files(folder)
            lines.append(f"== {title}\n$ exhibgen-tools {' '.join(map(repr, argv))}"
                         + (f" <<< {stdin!r}" if stdin else "") + f"\nstatus {status}\n"
                         + f"stdout:{_shown(out)}stderr:{_shown(err)}")
            changes = [f"  + {_file_line(name, data)}" for name, data in after.items()
                       if start.get(name) != data]
            changes += [f"  - {name}" for name in start if name not in after]
            if setup is not None:
                changes += [f"  (set-up {setup})"]
            lines.append("files:" + ("".join(f"\n{line}" for line in changes) or " unchanged")
                         + "\n\n")
            shutil.rmtree(folder)
    return "".join(lines)


@contextlib.contextmanager
def _environment():
    """A fixed width for argparse's help and a working folder that is put back."""
    saved = os.environ.get("COLUMNS"), os.getcwd()
    os.environ["COLUMNS"] = "100"
    try:
        yield
    finally:
        if saved[0] is None:
            del os.environ["COLUMNS"]
        else:
            os.environ["COLUMNS"] = saved[0]
        os.chdir(saved[1])


if __name__ == "__main__":
    sys.stdout.write(transcript())
