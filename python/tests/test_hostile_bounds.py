"""The command against input that asks for unbounded work, and the messages it gives.

Each case ends at once with its status and the exact lines of standard error, whatever
the size of what it was given.
"""

import io
import re
import struct
import zipfile

import numpy as np
import pytest

from test_hostile_cli import PROG, run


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

CASES = [
    # A bundle has no place for what a manifest records of a suite or a seed table.
    ("suite to a bundle", None, ["batch", "--suite", "1", "--out", "s.jsonl"], 2,
     [r"usage: .*", f"{PROG} batch: error: --suite writes a folder, whose manifest records "
      r"the suite; a bundle \(--format jsonl, or an --out ending in .jsonl\) has no place "
      "for it"]),
    ("seed table to a bundle", None,
     ["batch", "--seed-table", "3", "--n", "5", "--out", "t", "--format", "jsonl"], 2,
     [r"usage: .*", f"{PROG} batch: error: --seed-table writes a folder, whose manifest "
      r"records the table's master and largest n; a bundle \(--format jsonl, or an --out "
      r"ending in .jsonl\) has no place for it"]),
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
    result = run(args, tmp_path)
    lines = result.stderr.decode("utf-8", "backslashreplace").split("\n")
    assert lines.pop() == ""
    # argparse wraps its usage line as the options require: one line here.
    while len(lines) > 1 and lines[0].startswith("usage: ") and lines[1].startswith(" "):
        lines[0:2] = [lines[0] + " " + lines[1].strip()]
    assert result.returncode == status, result.stderr
    assert len(lines) == len(stderr), result.stderr
    for line, pattern in zip(lines, stderr):
        assert re.fullmatch(pattern, line), line
    assert not (tmp_path / "s.jsonl").exists() and not (tmp_path / "t").exists()
