"""Writers against hostile paths: links to a set, the command's own streams as -o, the
manifest's name, planted links, and members or fields that cannot be written.

Each case states that nothing is lost: the lines or files that were there are still there,
and a refusal comes before anything is written.
"""

import json
import os
import subprocess
import sys

import pytest

from exhibgen import generate
from exhibgen._files import lock_folder
from test_hostile_cli import JSON, PROG, TEXT, names_in, run


# A bundle reached through a link is locked as the bundle itself.

@pytest.mark.parametrize("link, target", [
    ("link.jsonl", "other/real.jsonl"),  # a link to the bundle
    ("via/real.jsonl", "other"),  # a link to its folder
])
def test_batch_through_a_link_takes_the_bundles_own_lock(tmp_path, link, target):
    (tmp_path / "other").mkdir()
    os.symlink(target, tmp_path / link.split("/")[0])
    assert run(["batch", "--seeds", "940001-940002", "--n", "5", "--out", "other/real.jsonl"],
               tmp_path).returncode == 0
    before = (tmp_path / "other" / "real.jsonl").read_bytes()
    with lock_folder(tmp_path / "other"):
        result = run(["batch", "--seeds", "950001-950002", "--n", "5", "--out", link], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, f"{PROG}: {link}: another batch is writing to this folder; nothing was written\n"
        .encode())
    assert (tmp_path / "other" / "real.jsonl").read_bytes() == before


# -o naming the command's own standard output or error appends to it.

@pytest.mark.parametrize("output, redirect", [
    ("/dev/stdout", ">>log"),
    ("/dev/stderr", "2>>log"),
    ("/proc/self/fd/1", ">>log"),
    ("/dev/fd/2", "2>>log"),
    ("/dev/fd/3", "3>>log"),
    ("log", ">>log"),  # the very file of standard output, by its name
    ("link", "2>>log"),  # ... of standard error, through a link
])
def test_convert_to_its_own_stream_appends(tmp_path, output, redirect):
    (tmp_path / "in.txt").write_bytes(TEXT)
    (tmp_path / "log").write_bytes(b"a\nb\n")
    os.symlink("log", tmp_path / "link")
    result = run(["convert", "in.txt", "--to", "json", "-o", output], tmp_path, redirect)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "log").read_bytes() == b"a\nb\n" + JSON


def test_convert_to_a_closed_descriptor_says_so(tmp_path):
    (tmp_path / "in.txt").write_bytes(TEXT)
    result = run(["convert", "in.txt", "--to", "json", "-o", "/dev/fd/7"], tmp_path)
    assert result.returncode == 1
    assert result.stderr.count(b"\n") == 1, result.stderr
