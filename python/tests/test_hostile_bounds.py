"""The command against input that asks for unbounded work, and the messages it gives.

Each case ends at once with its status and the exact lines of standard error, whatever
the size of what it was given.
"""

import hashlib
import io
import json
import re
import subprocess
import textwrap
import sys
import struct
import zipfile

import numpy as np
import pytest

import exhibgen
from exhibgen import generate, seed_table
from conftest import run_in_process
from test_hostile_cli import PROG, names_in, run


def crafted_npz(folder, name="a.npz", header=b"{" + b" " * 20000 + b"}\n"):
    """An npz whose times.npy has the .npy header HEADER, n and travel as they should be."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for key, value in (("n", np.int32(2)), ("travel", np.zeros((3, 3), np.int32))):
            member = io.BytesIO()
            np.save(member, value)
            archive.writestr(f"{key}.npy", member.getvalue())
        archive.writestr("times.npy", b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header))
                         + header)
    (folder / name).write_bytes(buffer.getvalue())


def odd_named(folder):
    (folder / "a\nb.txt").write_bytes(b"2 2\nx\n")
    (folder / "c\nd.jsonl").write_bytes(b"\n")


HEADER_FAULT = "a.npz: not an instance: times.npy: a header of 20003 bytes, more than may be read"

def line_feeds(folder):
    (folder / "lf.jsonl").write_bytes(b"\n" * (16 << 20))


# Empty lists, more than a JSON text may hold, as an instance and as a manifest's entries.
EMPTY_LISTS = b",".join([b"[]"] * ((1 << 21) + 1000))


def empty_lists(folder):
    (folder / "e.json").write_bytes(b"[" + EMPTY_LISTS + b"]")


def empty_entries(folder):
    (folder / "m.json").write_bytes(b'{"entries": [' + EMPTY_LISTS + b"]}")


def manifest_to_complete(folder, count=110_000):
    """A set whose manifest lists COUNT entries of n = 0 and none of their files."""
    (folder / "set").mkdir()
    digest = hashlib.sha256(generate(0, 0).to_text()).hexdigest()
    entries = ",\n".join(json.dumps({"seed": seed, "n": 0, "file": f"s{seed}_n0.txt",
                                      "sha256": digest}) for seed in range(count))
    (folder / "set" / "manifest.json").write_text('{"entries": [' + entries + "]}")


def npz_of_a_long_directory(folder, entries=20_000):
    """An npz archive whose end record says 3 members, its directory holding ENTRIES."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for k in range(entries):
            archive.writestr(f"m{k}", b"")
    data = bytearray(buffer.getvalue())
    end = data.rfind(b"PK\x05\x06")
    data[end + 8:end + 12] = struct.pack("<HH", 3, 3)
    (folder / "d.npz").write_bytes(bytes(data))


def hash_only_manifest(folder, count=300):
    """A manifest of COUNT entries of n = 2000 in npz, each a hash alone."""
    entries = [{"seed": seed, "n": 2000, "format": "npz", "sha256": "0" * 64}
               for seed in range(count)]
    (folder / "m.json").write_text(json.dumps({"entries": entries}))


EMPTY_LINE = r"lf.jsonl:\d+: an empty line"
CONTAINERS = "more than 2097152 lists and objects"

CASES = [
    # A bundle of 16 MiB of line feeds: read a line at a time, a hundred faults told.
    ("validate line feeds", line_feeds, ["validate", "lf.jsonl"], 1,
     [EMPTY_LINE] * 100 + ["lf.jsonl: more than 100 faults; the rest of the file is not "
                           "checked"]),
    ("verify line feeds", line_feeds, ["verify", "lf.jsonl"], 1,
     [EMPTY_LINE] * 100 + ["lf.jsonl: more than 100 lines do not match; the rest is not "
                           "checked", "lf.jsonl: 101 of 101 lines do not match"]),
    ("identify line feeds", line_feeds, ["identify", "lf.jsonl"], 1,
     ["lf.jsonl:1: an empty line"]),
    ("batch onto line feeds", line_feeds,
     ["batch", "--seeds", "30001", "--n", "1", "--out", "lf.jsonl"], 1,
     [f"{PROG}: lf.jsonl:1: an empty line; nothing was written"]),
    # More empty lists than a JSON text may hold, as an instance and as a manifest's entries.
    ("validate empty lists", empty_lists, ["validate", "e.json"], 1,
     [f"e.json: not an instance: {CONTAINERS}"]),
    ("verify empty lists", empty_entries, ["verify", "m.json"], 1,
     [f"{PROG}: m.json: not a manifest: {CONTAINERS}"]),
    # An npz archive's directory is bounded, whatever its end record says.
    ("validate a long npz directory", npz_of_a_long_directory, ["validate", "d.npz"], 1,
     [r"d.npz: not an instance: a directory of \d+ bytes, more than 65536"]),
    # verify tells the work of a manifest before doing it, and does no more than allowed.
    ("verify more cells than allowed", hash_only_manifest, ["verify", "m.json"], 1,
     [f"{PROG}: m.json: verifying would regenerate 300 instances of 2401200300 cells in "
      "all, more than 2000000000; --max-cells 2401200300 verifies them"]),
    ("verify fewer cells than asked for", hash_only_manifest,
     ["verify", "m.json", "--max-cells", "8004000"], 1,
     [f"{PROG}: m.json: verifying would regenerate 300 instances of 2401200300 cells in "
      "all, more than 8004000; --max-cells 2401200300 verifies them"]),
    # A manifest to complete obeys the cap of one batch.
    ("resume beyond the cap", manifest_to_complete, ["batch", "--resume", "--out", "set"], 1,
     [f"{PROG}: set: 110000 files to write, more than the 100000 that one batch may write; "
      "nothing was written"]),
    # identify lists a bounded number of seeds.
    ("identify beyond its limit", None, ["identify", "--limit", "4294967296", "a.txt"], 2,
     [r"usage: .*", f"{PROG} identify: error: argument --limit: the limit 4294967296 is "
      "outside 0..100000"]),
    # A number of thousands of digits: the argument's own message, the number cut short;
    # leading zeros are zeros, whatever the sign.
    ("a seed of 5000 digits", None, ["show", "1" * 5000, "5"], 2,
     [r"usage: .*", f"{PROG} show: error: argument SEED: the seed 111111111111... is outside "
      r"-2147483648..2147483647"]),
    ("--max-cells of 5000 digits", None, ["verify", "s", "--max-cells", "1" * 5000], 2,
     [r"usage: .*", f"{PROG} verify: error: argument --max-cells: the number of cells "
      r"111111111111... is outside 0..4611686018427387904"]),
    ("a seed of 5000 zeros", None, ["show", "-" + "0" * 5000 + "5", "0"], 0, []),
    ("a shard size of 5000 zeros", None,
     ["batch", "--seeds", "1", "--n", "0", "--out", "s", "--shard-size", "+" + "0" * 5000 + "5"],
     0, []),
    # A crafted .npy header: one line, in the package's words.
    ("validate a crafted npy header", crafted_npz, ["validate", "a.npz"], 1, [HEADER_FAULT]),
    ("identify a crafted npy header", crafted_npz, ["identify", "a.npz"], 1, [HEADER_FAULT]),
    ("convert a crafted npy header", crafted_npz, ["convert", "a.npz", "--to", "json"], 1,
     [HEADER_FAULT]),
    ("an npy header of code", lambda folder: crafted_npz(
        folder, header=b"{'descr': '<i4', 'fortran_order': False, 'shape': (), 'x': f()}\n"),
     ["validate", "a.npz"], 1,
     ["a.npz: not an instance: times.npy: a header that is not a dictionary of plain values"]),
    # A name is escaped once, by identify as by validate.
    ("identify odd names", odd_named, ["identify", "a\nb.txt", "c\nd.jsonl"], 1,
     [r"a\\nb.txt:2:1: expected a time from 8 to 14", r"c\\nd.jsonl:1: an empty line"]),
    ("validate odd names", odd_named, ["validate", "a\nb.txt", "c\nd.jsonl"], 1,
     [r"a\\nb.txt:2:1: expected a time from 8 to 14", r"c\\nd.jsonl:1: an empty line"]),
]


@pytest.mark.parametrize("set_up, args, status, stderr", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_case_ends_at_once_with_its_status_and_lines(tmp_path, set_up, args, status, stderr):
    if set_up is not None:
        set_up(tmp_path)
    # In this process: a process of its own would tell nothing more.
    result = run_in_process(*args, cwd=tmp_path)
    lines = result.stderr.decode("utf-8", "backslashreplace").split("\n")
    assert lines.pop() == ""
    # argparse wraps its usage line as the options require: one line here.
    while len(lines) > 1 and lines[0].startswith("usage: ") and lines[1].startswith(" "):
        lines[0:2] = [lines[0] + " " + lines[1].strip()]
    assert result.returncode == status, result.stderr
    assert len(lines) == len(stderr), result.stderr
    for line, pattern in zip(lines, stderr):
        assert re.fullmatch(pattern, line), line
    if set_up is manifest_to_complete:
        assert names_in(tmp_path / "set") == ["manifest.json"]


def test_a_bundle_keeps_what_a_manifest_records(tmp_path):
    # The folder's manifest records the seed table once; the bundle, which has none, on
    # each line, and holds the folder's instances under the same seeds.
    fields = {"master": 7, "n_max": 5}
    for out in (["--out", "set"], ["--out", "t", "--format", "jsonl"]):
        result = run(["batch", "--seed-table", "3", "--n", "4,5", "--master", "7", *out],
                     tmp_path)
        assert (result.returncode, result.stderr) == (0, b"")
    manifest = json.loads((tmp_path / "set" / "manifest.json").read_bytes())
    assert {key: manifest[key] for key in fields} == fields
    lines = (tmp_path / "t").read_bytes().splitlines()
    assert len(lines) == len(manifest["entries"]) == 6
    for line, entry in zip(lines, manifest["entries"]):
        value = json.loads(line)
        assert list(value) == ["seed", "master", "n_max", "n", "times", "travel"]
        assert (value["seed"], value["n"], value["master"], value["n_max"]) == (
            entry["seed"], entry["n"], 7, 5)
    (tmp_path / "t").rename(tmp_path / "t.jsonl")
    result = run(["verify", "t.jsonl"], tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")


def test_verify_set_bounds_its_work_as_the_command_does(tmp_path):
    hash_only_manifest(tmp_path)
    with pytest.raises(exhibgen.TooMuchWork) as refused:
        exhibgen.verify_set(tmp_path / "m.json")
    assert (refused.value.count, refused.value.cells, refused.value.max_cells) == (
        300, 2401200300, exhibgen.MAX_VERIFY_CELLS)


def test_seeds_of_a_long_table_stream(tmp_path):
    # 2**30 - 1 seeds for n = 1: the table is written as it is made, never held whole.
    with subprocess.Popen([sys.executable, "-m", "exhibgen", "seeds", "--count", "1073741823",
                           "--n", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          cwd=tmp_path) as process:
        first = [process.stdout.readline() for _ in range(3)]
        process.stdout.close()
        assert process.wait(timeout=60) == 1
        assert process.stderr.read() == b""
    assert first == [f"{seed}\n".encode() for seed in seed_table(3, 1)]


def test_find_seeds_out_of_memory_is_memory_error():
    # Address space for the search's 50 million seeds, not for them as Python's ints.
    script = textwrap.dedent("""
        import resource
        import exhibgen
        # The binding's error path taken once first: glibc gives the module's thread-local
        # data its memory on first use, and aborts if it cannot.
        try:
            exhibgen.find_seeds(exhibgen.generate(0, 0), -1)
        except ValueError:
            pass
        with open("/proc/self/status") as status:
            size = next(int(line.split()[1]) * 1024 for line in status
                        if line.startswith("VmSize:"))
        resource.setrlimit(resource.RLIMIT_AS, (size + (700 << 20), resource.RLIM_INFINITY))
        found = exhibgen.find_seeds(exhibgen.generate(0, 0), 50_000_000)
        try:
            found.seeds
        except MemoryError:
            print("MemoryError")
        """)
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=120,
                            check=False)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"MemoryError\n", b"")


# Shards whose declared sizes ask for more than they hold: each is refused, or its
# work bounded, before the memory is taken. The cases run in one process whose address
# space has room for a few hundred MB more than it holds at the start.

def deflated_shard(path, count, n, seeds=None, values=None):
    """A shard of COUNT instances of N exhibitions whose members are deflated: SEEDS (by
    default COUNT of them), and VALUES (by default zeros) in times and travel."""
    from exhibgen._npz import npy_header
    seeds = np.arange(1, count + 1, dtype="<i4") if seeds is None else seeds
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("seeds.npy", npy_header(seeds.shape, "<i4") + seeds.tobytes())
        archive.writestr("n.npy", npy_header((), "<i4") + np.int32(n).tobytes())
        for key, side in (("times", n), ("travel", n + 1)):
            array = (np.zeros((count, side, side), "|i1") if values is None
                     else values[key])
            archive.writestr(f"{key}.npy", npy_header(array.shape, array.dtype.str)
                             + array.tobytes())


BOUNDED_CALLS = textwrap.dedent("""
    import resource, sys
    import exhibgen
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) * 1024 for line in status
                    if line.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + (400 << 20), resource.RLIM_INFINITY))
    calls = {
        "stats": lambda: exhibgen.summarise(["bomb.npz"]),
        "iter_load": lambda: list(exhibgen.iter_load("bomb.npz")),
        "verify": lambda: exhibgen.verify_set("forged").findings,
        "verify max_cells": lambda: exhibgen.verify_set("forged", max_cells=1000),
        "wide values": lambda: list(exhibgen.iter_load("wide.npz")),
    }
    for name, call in calls.items():
        try:
            result = call()
            print(name, *[getattr(item, "reason", item) for item in result], sep=" | ")
        except MemoryError:
            print(name, "MemoryError", sep=" | ")
        except Exception as error:
            print(name, type(error).__name__, str(error).split(": ", 1)[-1], sep=" | ")
    """)


def test_declared_sizes_are_bounded_before_they_are_read(tmp_path):
    # 17 instances of n = 2000 in deflated zeros: 136 MB declared in 130 KB.
    deflated_shard(tmp_path / "bomb.npz", 17, 2000)
    # A manifest that lists, under a valid entry of its own hash, a shard whose seeds
    # claim 20,000,000 seeds.
    exhibgen.write_set(tmp_path / "forged", [(seed, 5) for seed in range(100001, 100011)],
                       shard_size=10)
    deflated_shard(tmp_path / "forged" / "big.npz", 0, 5,
                   seeds=np.zeros(20_000_000, "<i4"))
    manifest = json.loads((tmp_path / "forged" / "manifest.json").read_bytes())
    manifest["shards"].append({
        "file": "big.npz", "n": 5, "count": 20_000_000, "first_seed": 0, "last_seed": 0,
        "sha256": hashlib.sha256((tmp_path / "forged" / "big.npz").read_bytes()).hexdigest()})
    (tmp_path / "forged" / "manifest.json").write_text(json.dumps(manifest))
    # Values of int64 beyond the signed 32-bit range: refused as load refuses them.
    instance = generate(1, 2)
    deflated_shard(tmp_path / "wide.npz", 1, 2, seeds=np.array([1], "<i4"), values={
        "times": np.array([instance.times], np.int64) + 2**32,
        "travel": np.array([instance.travel], np.int64)})
    result = subprocess.run([sys.executable, "-c", BOUNDED_CALLS], cwd=tmp_path,
                            capture_output=True, timeout=120, check=False)
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout.decode().splitlines() == [
        "stats | InstanceFileError | not a shard: times.npy claims 68000128 bytes",
        "iter_load | InstanceFileError | not a shard: times.npy claims 68000128 bytes",
        "verify | not a shard: seeds.npy claims 80000128 bytes",
        "verify max_cells | TooMuchWork | verifying regenerates 20000010 instances of "
        "1220000610 cells in all, more than the 1000 allowed",
        "wide values | InstanceFileError | not an instance: times[0][0] is 4294967304, "
        "outside the signed 32-bit range",
    ]


def test_a_sharded_set_is_read_no_further_than_its_entries_say(tmp_path):
    exhibgen.write_set(tmp_path / "set", [(seed, 5) for seed in range(100001, 100011)],
                       shard_size=10)
    manifest = json.loads((tmp_path / "set" / "manifest.json").read_bytes())
    manifest["shards"][0]["count"] = 2
    (tmp_path / "set" / "manifest.json").write_text(json.dumps(manifest))
    with pytest.raises(OSError, match="larger than 1038 bytes"):
        list(exhibgen.iter_load(tmp_path / "set"))
