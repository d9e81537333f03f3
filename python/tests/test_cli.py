"""The command, as python3 -m exhibgen runs it: its output, files and exit status.

The command runs in this process (conftest.run_in_process), as its exit status, output and
files are the same in a process of its own; the tests of a process, one killed or one on a
terminal, start one.
"""

import argparse
import hashlib
import json
import os
import re
import shlex
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import exhibgen
from exhibgen import generate
from exhibgen._cli import build_parser
from exhibgen import integer_list

from conftest import run_in_process


@pytest.fixture
def tools():
    return run_in_process


def text_of(seed, n):
    return generate(seed, n).to_text()


def json_of(seed, n):
    return (json.dumps(generate(seed, n).to_dict()) + "\n").encode("ascii")


CONTENT = {"text": text_of, "json": json_of}


def manifest_entries(folder):
    return json.loads((folder / "manifest.json").read_bytes())["entries"]


# show ------------------------------------------------------------------------


@pytest.mark.parametrize("args, expected", [
    (["show", "-7", "20"], text_of(-7, 20)),
    (["show", "-2147483648", "0"], text_of(-(2**31), 0)),
    (["show", "12345", "3", "--format", "json"],
     b'{"seed": 12345, "generator": "exhibgen ' + exhibgen.version().encode() + b'", '
     + json_of(12345, 3)[1:]),
])
def test_show_writes_the_instance_alone(tools, args, expected):
    result = tools(*args)
    assert (result.returncode, result.stdout, result.stderr) == (0, expected, b"")


def test_show_fails_when_the_reader_goes_away():
    command = [sys.executable, "-m", "exhibgen", "show", "1", "2000"]
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as process:
        assert process.stdout.read(11) == b"2000 2000\r\n"
        process.stdout.close()
        stderr = process.stderr.read()
    assert (process.returncode, stderr) == (1, b"")


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
def test_show_reports_a_failed_write():
    with open("/dev/full", "wb") as full:
        result = subprocess.run([sys.executable, "-m", "exhibgen", "show", "1", "5"],
                                stdout=full, stderr=subprocess.PIPE, check=False)
    assert result.returncode == 1
    assert result.stderr.endswith(b"cannot write to standard output: No space left on device\n")


# Usage errors ----------------------------------------------------------------


@pytest.mark.parametrize("args", [
    [],
    ["frobnicate"],
    ["show", "1"],
    ["show", "1", "2001"],
    ["show", "2147483648", "1"],
    ["show", "0x10", "1"],
    ["batch", "--n", "5", "--out", "set"],
    ["batch", "--seeds", "5-1", "--n", "5", "--out", "set"],
    ["batch", "--seeds", "1", "--n", "-1", "--out", "set"],
    ["batch", "--seeds", "1,,2", "--n", "5", "--out", "set"],
    ["batch", "--seeds", "1", "--n", "5", "--out", "set", "--format", "xml"],
    ["batch", "--seeds", "1", "--out", "set"],
    ["batch", "--out", "set"],
    ["batch", "--seeds", "1", "--n", "5", "--out", "set", "--jobs", "0"],
    ["validate"],
    ["convert", "in.txt", "--to", "xml"],
    ["convert", "in.txt", "--to", "json", "-o", "out.json", "--out-dir", "out"],
    ["verify"],
])
def test_usage_errors_exit_with_2_and_touch_nothing(tools, tmp_path, args):
    result = tools(*args, cwd=tmp_path)
    assert result.returncode == 2
    assert b"usage:" in result.stderr
    assert b"Traceback" not in result.stderr
    assert not any(tmp_path.iterdir())


# Lists of seeds --------------------------------------------------------------


@pytest.mark.parametrize("text, values", [
    ("7", [7]),
    ("1-3,7", [1, 2, 3, 7]),
    ("-5--3", [-5, -4, -3]),
    ("-2-1", [-2, -1, 0, 1]),
    ("3,1-4,2", [3, 1, 2, 4]),
    ("2147483646-2147483647", [2147483646, 2147483647]),
    ("-2147483648", [-2147483648]),
])
def test_seed_lists(text, values):
    assert list(integer_list(text, -(2**31), 2**31 - 1, "seed")) == values


@pytest.mark.parametrize("text, message", [
    ("5-1", "the range 5-1 runs backwards"),
    ("2147483648", "the seed 2147483648 is outside"),
    ("1-2147483648", "the seed 2147483648 is outside"),
    ("1-", "'1-' is neither a seed nor a range"),
    ("", "'' is neither"),
    ("1--", "'1--' is neither"),
    ("1.5", "'1.5' is neither"),
])
def test_bad_seed_lists(text, message):
    with pytest.raises(ValueError, match=message):
        integer_list(text, -(2**31), 2**31 - 1, "seed")


@pytest.mark.parametrize("seed_args", [["--seeds", "-3--2,4"], ["--seeds=-3--2,4"]])
def test_batch_takes_negative_seeds_in_either_spelling(tools, tmp_path, seed_args):
    result = tools("batch", *seed_args, "--n", "2", "--out", tmp_path / "set")
    assert result.returncode == 0, result.stderr
    assert sorted(path.name for path in (tmp_path / "set").iterdir()) == [
        "manifest.json", "s-2_n2.txt", "s-3_n2.txt", "s4_n2.txt"]


# batch -----------------------------------------------------------------------


@pytest.mark.parametrize("file_format, suffix", [("text", "txt"), ("json", "json")])
def test_batch_writes_every_pair_and_the_manifest(tools, tmp_path, file_format, suffix):
    out = tmp_path / "a" / "set"
    result = tools("batch", "--seeds", "30001-30003", "--n", "5,0,20", "--out", out,
                   "--format", file_format)
    assert result.returncode == 0, result.stderr
    assert result.stderr == b""  # no progress bar when standard error is not a terminal

    pairs = [(seed, n) for seed in (30001, 30002, 30003) for n in (5, 0, 20)]
    entries = manifest_entries(out)
    assert [(entry["seed"], entry["n"]) for entry in entries] == pairs
    assert sorted(path.name for path in out.iterdir()) == sorted(
        [f"s{seed}_n{n}.{suffix}" for seed, n in pairs] + ["manifest.json"])
    for entry in entries:
        content = (out / entry["file"]).read_bytes()
        assert content == CONTENT[file_format](entry["seed"], entry["n"])
        assert entry["sha256"] == hashlib.sha256(content).hexdigest()
        assert entry["format"] == file_format
        assert entry["library_version"] == exhibgen.__version__


def test_batch_refuses_to_overwrite_without_force(tools, tmp_path):
    out = tmp_path / "set"
    out.mkdir()
    (out / "s2_n5.txt").write_bytes(b"mine")

    result = tools("batch", "--seeds", "1-3", "--n", "5", "--out", out)
    assert result.returncode == 1
    assert b"s2_n5.txt" in result.stderr and b"--force" in result.stderr
    assert b"Traceback" not in result.stderr
    assert [path.name for path in out.iterdir()] == ["s2_n5.txt"]
    assert (out / "s2_n5.txt").read_bytes() == b"mine"

    result = tools("batch", "--seeds", "1-3", "--n", "5", "--out", out, "--force")
    assert result.returncode == 0, result.stderr
    assert (out / "s2_n5.txt").read_bytes() == text_of(2, 5)


@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM])
@pytest.mark.parametrize("attempt", range(3))  # each stop lands at another point
@pytest.mark.parametrize("jobs", ["1", "2"])  # in the main thread, and while threads write
def test_stopped_batch_leaves_only_whole_files(tmp_path, stop, attempt, jobs):
    out = tmp_path / "set"
    command = [sys.executable, "-m", "exhibgen", "batch", "--seeds", "1-3000", "--n", "40",
               "--out", str(out), "--jobs", jobs]
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as process:
        while process.poll() is None and not (out.is_dir() and any(out.iterdir())):
            time.sleep(0.001 * attempt)
        process.send_signal(stop)
        _, stderr = process.communicate(timeout=120)

    assert b"Traceback" not in stderr
    names = [path.name for path in out.iterdir()]
    if process.returncode != 0:  # stopped before the end, as it nearly always is
        assert process.returncode == 128 + stop
        assert "manifest.json" not in names
    for name in names:
        if name == ".exhibgen-batch.json":
            continue  # the first batch's record of its members, for --resume alone
        assert not name.startswith("."), "a temporary file was left behind"
        if name != "manifest.json":
            seed = int(name[1:name.index("_")])
            assert (out / name).read_bytes() == text_of(seed, 40), name


@pytest.mark.parametrize("args", [
    ["--seed-table", "1500", "--n", "30,40", "--master", "271828182"],
    ["--seeds", "1000000-1000999", "--n", "40", "--format", "npz"],
])
def test_a_first_batch_killed_at_once_is_completed_by_resume_alone(tools, tmp_path, args):
    out = tmp_path / "set"
    record = out / ".exhibgen-batch.json"
    command = [sys.executable, "-m", "exhibgen", "batch", *args, "--out", str(out)]
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as process:
        # The record is on the disk before the first member: kill the batch as it appears.
        while process.poll() is None and not record.exists():
            time.sleep(0.001)
        process.kill()
        process.communicate(timeout=120)
    if process.returncode == -signal.SIGKILL:  # killed, as it nearly always is
        assert not (out / "manifest.json").exists()
        assert json.loads(record.read_bytes())["members"]
    result = tools("batch", "--resume", "--out", out)
    assert result.returncode == 0, result.stderr
    assert not record.exists()
    whole = tmp_path / "whole"
    assert tools("batch", *args, "--out", whole).returncode == 0
    assert (out / "manifest.json").read_bytes() == (whole / "manifest.json").read_bytes()
    result = tools("verify", out)
    assert (result.returncode, result.stderr) == (0, b"")


def test_resume_alone_without_a_record_or_manifest_is_refused(tools, tmp_path):
    result = tools("batch", "--resume", "--out", tmp_path / "none")
    assert result.returncode == 1
    assert b"no manifest to complete, and no members to write" in result.stderr
    (tmp_path / "bad").mkdir()
    (tmp_path / "bad" / ".exhibgen-batch.json").write_text('{"members": 1}')
    result = tools("batch", "--resume", "--out", tmp_path / "bad")
    assert result.returncode == 1
    assert b"not a record of a batch" in result.stderr


def test_batch_shows_progress_on_a_terminal(tmp_path):
    controller, terminal = os.openpty()
    try:
        result = subprocess.run(
            [sys.executable, "-m", "exhibgen", "batch", "--seeds", "1-3", "--n", "2",
             "--out", str(tmp_path / "set")],
            stdout=subprocess.PIPE, stderr=terminal, check=False, timeout=60)
        os.close(terminal)
        shown = b""
        while True:
            try:
                chunk = os.read(controller, 4096)
            except OSError:  # the terminal's other end is closed
                break
            if not chunk:
                break
            shown += chunk
    finally:
        os.close(controller)
    assert result.returncode == 0
    assert b"0/4" in shown and b"file/s" in shown


# verify ----------------------------------------------------------------------


@pytest.fixture
def batch(tools, tmp_path):
    out = tmp_path / "set"
    result = tools("batch", "--seeds", "1-4", "--n", "3,20", "--out", out)
    assert result.returncode == 0, result.stderr
    return out


def test_verify_accepts_a_fresh_batch(tools, batch):
    result = tools("verify", batch)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"{batch / 'manifest.json'}: all 8 entries match\n".encode()


def change_one_byte(folder):
    path = folder / "s3_n20.txt"
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 1
    path.write_bytes(data)


def remove_file(folder):
    (folder / "s3_n20.txt").unlink()


def edit_entry(**fields):
    def edit(folder):
        manifest = json.loads((folder / "manifest.json").read_bytes())
        for entry in manifest["entries"]:
            if entry["file"] == "s3_n20.txt":
                entry.update(fields)
        (folder / "manifest.json").write_text(json.dumps(manifest))
    return edit


@pytest.mark.parametrize("damage, message", [
    (change_one_byte, "s3_n20.txt: the content differs from seed 3, n 20 (text)"),
    (remove_file, "s3_n20.txt: cannot read: No such file or directory"),
    (edit_entry(sha256="0" * 64), "s3_n20.txt: the recorded SHA-256 is not that of seed 3, n 20"),
    (edit_entry(seed=5), "s3_n20.txt: the recorded SHA-256 is not that of seed 5, n 20"),
    (edit_entry(format="json"), "s3_n20.txt: the recorded SHA-256 is not that of seed 3, n 20 "
     "(json)"),
    (edit_entry(file="../s3_n20.txt"), "manifest.json: entry 6: \"file\" must be the name of a "
     "file in the manifest's folder"),
    (edit_entry(file="s3_n20.txt\0"), "manifest.json: entry 6: \"file\" must be the name of"),
    (edit_entry(n=2001), "manifest.json: entry 6: \"n\" must be an integer from 0 to 2000"),
])
def test_verify_names_the_mismatch(tools, batch, damage, message):
    damage(batch)
    result = tools("verify", batch)
    assert result.returncode == 1
    assert message.encode() in result.stderr
    assert b"1 of 8 entries do not match" in result.stderr
    assert b"Traceback" not in result.stderr


@pytest.mark.parametrize("manifest, message", [
    (None, "manifest.json: cannot read the manifest: No such file or directory"),
    (b"{\n  \"entries\": [", "manifest.json:2:15: not a manifest"),
    (b"\xff\xfe\xfd", "manifest.json: not a manifest: not JSON text"),
    (b"[]", "manifest.json: not a manifest: expected an object with a list \"entries\""),
])
def test_verify_reports_an_unreadable_manifest(tools, tmp_path, manifest, message):
    if manifest is not None:
        (tmp_path / "manifest.json").write_bytes(manifest)
    result = tools("verify", tmp_path)
    assert result.returncode == 1
    assert message.encode() in result.stderr
    assert b"Traceback" not in result.stderr


# validate and convert ----------------------------------------------------------


@pytest.fixture
def files(tmp_path):
    text = text_of(1, 2)
    paths = {
        "good.txt": text,
        "good.json": json_of(1, 2),
        "range.txt": text.replace(b"13 11 ", b"13 15 "),
        "syntax.json": b'{"n": 2,\n "times": [[8, 8] [13, 11]]}',
        "shape.json": b'{"n": 2, "times": [[8, 8]], "travel": []}',
        "text.json": text,
    }
    for name, data in paths.items():
        (tmp_path / name).write_bytes(data)
    return tmp_path


def test_validate_is_silent_on_valid_files(tools, files):
    result = tools("validate", "good.txt", "good.json", cwd=files)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")


def test_validate_reports_each_invalid_file(tools, files):
    result = tools("validate", "good.txt", "range.txt", "syntax.json", "shape.json",
                   "text.json", "missing.txt", cwd=files)
    assert result.returncode == 1
    assert result.stderr.decode().splitlines() == [
        "range.txt:3:4: expected a time from 8 to 14",
        "syntax.json:2:19: Expecting ',' delimiter",
        "shape.json: not an instance: times has 1 row, not 2",
        "text.json:1:3: Extra data",
        "missing.txt: cannot read: No such file or directory",
    ]


@pytest.mark.parametrize("args, stdin, status, stderr", [
    (["-"], text_of(5, 5), 0, b""),
    (["--format", "json", "-"], json_of(5, 5), 0, b""),
    (["-"], json_of(5, 5), 1, b"<stdin>:1:1: expected the number of exhibitions, from 0 to 2000\n"),
    (["-"], b"1 1\r\n8 \r\n3 3\r\n0 \r\n", 1, b"<stdin>:4:3: expected a blank\n"),
])
def test_validate_reads_standard_input(tools, args, stdin, status, stderr):
    result = tools("validate", *args, stdin=stdin)
    assert (result.returncode, result.stderr) == (status, stderr)


def test_convert_between_text_and_json(tools, files):
    result = tools("convert", "good.txt", "--to", "json", "-o", "out.json", cwd=files)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")
    assert (files / "out.json").read_bytes() == json_of(1, 2)

    result = tools("convert", "out.json", "--to", "text", cwd=files)
    assert (result.returncode, result.stdout) == (0, text_of(1, 2))

    result = tools("convert", "-", "--to", "json", stdin=text_of(9, 4))
    assert (result.returncode, result.stdout) == (0, json_of(9, 4))

    result = tools("convert", "text.json", "--from", "text", "--to", "text", cwd=files)
    assert (result.returncode, result.stdout) == (0, text_of(1, 2))


@pytest.mark.parametrize("name, message", [
    ("range.txt", b"range.txt:3:4: expected a time from 8 to 14\n"),
    ("missing.txt", b"missing.txt: cannot read: No such file or directory\n"),
])
def test_convert_fails_on_a_bad_input_and_writes_nothing(tools, files, name, message):
    result = tools("convert", name, "--to", "json", "-o", "out.json", cwd=files)
    assert result.returncode == 1
    assert result.stderr.endswith(message)
    assert not (files / "out.json").exists()


# Sets that grow and resume -------------------------------------------------------


def test_batch_resumes_a_stopped_set_and_extends_a_finished_one(tools, tmp_path):
    result = tools("batch", "--seeds", "30001-30003", "--n", "2", "--out", "set", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (
        0, b"set: 3 instance files written, 0 kept; 3 in manifest.json\n", b"")
    whole = tmp_path / "whole"
    assert tools("batch", "--seeds", "30001-30005", "--n", "2", "--out", whole).returncode == 0

    (tmp_path / "set" / "manifest.json").unlink()  # as a stopped batch leaves it
    result = tools("batch", "--seeds", "30001-30005", "--n", "2", "--out", "set", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", (
        b"python3 -m exhibgen: set: 3 of the files exist already (s30001_n2.txt, s30002_n2.txt, "
        b"s30003_n2.txt) and are not in its manifest; nothing was written; --resume keeps those "
        b"that hold their instance, --force overwrites them\n"))
    assert sorted(path.name for path in (tmp_path / "set").iterdir()) == [
        "s30001_n2.txt", "s30002_n2.txt", "s30003_n2.txt"]

    result = tools("batch", "--seeds", "30001-30004", "--n", "2", "--out", "set", "--resume",
                   cwd=tmp_path)
    assert (result.returncode, result.stdout) == (
        0, b"set: 1 instance file written, 3 kept; 4 in manifest.json\n")
    result = tools("batch", "--seeds", "30004-30005", "--n", "2", "--out", "set", "--jobs", "2",
                   cwd=tmp_path)
    assert (result.returncode, result.stdout) == (
        0, b"set: 1 instance file written, 4 kept; 5 in manifest.json\n")
    assert {path.name: path.read_bytes() for path in (tmp_path / "set").iterdir()} == {
        path.name: path.read_bytes() for path in whole.iterdir()}

    (tmp_path / "set" / "s30002_n2.txt").unlink()
    result = tools("batch", "--resume", "--out", "set", cwd=tmp_path)
    assert (result.returncode, result.stdout) == (
        0, b"set: 1 instance file written, 4 kept; 5 in manifest.json\n")


def test_batch_names_the_files_that_hold_something_else(tools, tmp_path):
    result = tools("batch", "--seeds", "30001-30003", "--n", "2", "--out", "set", cwd=tmp_path)
    assert result.returncode == 0
    (tmp_path / "set" / "s30002_n2.txt").write_bytes(b"mine")
    result = tools("batch", "--seeds", "30001-30004", "--n", "2", "--out", "set", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", (
        b"set/s30002_n2.txt: the content differs from seed 30002, n 2 (text)\n"
        b"python3 -m exhibgen: set: 1 file of the set holds something else; nothing was "
        b"written; --force overwrites them\n"))
    assert not (tmp_path / "set" / "s30004_n2.txt").exists()


def test_a_bundle_is_written_extended_and_verified_as_one_file(tools, tmp_path):
    result = tools("batch", "--seeds", "30001-30003", "--n", "2,4", "--out", "set.jsonl",
                   cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (
        0, b"set.jsonl: 6 instances written, 0 kept; 6 in the bundle\n", b"")
    lines = (tmp_path / "set.jsonl").read_bytes().splitlines()
    assert lines[1] == b'{"seed": 30001, ' + json_of(30001, 4)[1:].rstrip(b"\n")
    result = tools("batch", "--seeds", "30001-30004", "--n", "2,4", "--out", "set.jsonl",
                   cwd=tmp_path)
    assert result.stdout == b"set.jsonl: 2 instances written, 6 kept; 8 in the bundle\n"
    result = tools("verify", "set.jsonl", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (
        0, b"set.jsonl: all 8 lines match\n", b"")

    # Seed 2's n = 4 line holds seed 3's instance.
    lines = (tmp_path / "set.jsonl").read_bytes().splitlines(keepends=True)
    lines[3] = lines[5].replace(b'"seed": 30003', b'"seed": 30002')
    (tmp_path / "set.jsonl").write_bytes(b"".join(lines))
    result = tools("verify", "set.jsonl", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", (
        b"set.jsonl:4: the instance differs from seed 30002, n 4\n"
        b"set.jsonl: 1 of 8 lines do not match\n"))


def test_verify_fails_on_unlisted_files_unless_allowed(tools, batch):
    (batch / "extra.json").write_bytes(b"{}")
    (batch / "notes.md").write_bytes(b"not an instance file")
    result = tools("verify", batch)
    manifest = batch / "manifest.json"
    assert (result.returncode, result.stdout, result.stderr) == (1, b"", (
        f"{batch / 'extra.json'}: not listed in manifest.json\n"
        f"{manifest}: 1 instance file in its folder is not listed; --allow-extra accepts them\n"
    ).encode())
    result = tools("verify", batch, "--allow-extra")
    assert (result.returncode, result.stdout, result.stderr) == (
        0, f"{manifest}: all 8 entries match; 1 unlisted file allowed\n".encode(), b"")


def test_verify_fails_on_an_entry_listed_twice(tools, batch):
    manifest = json.loads((batch / "manifest.json").read_bytes())
    manifest["entries"].insert(0, manifest["entries"][5])
    (batch / "manifest.json").write_text(json.dumps(manifest))
    result = tools("verify", batch)
    assert result.returncode == 1
    assert result.stderr == (
        f"{batch / 'manifest.json'}: entry 7: repeats the file s3_n20.txt of entry 1\n"
        f"{batch / 'manifest.json'}: 1 of 9 entries do not match\n").encode()


# validate and convert of many files ---------------------------------------------


def test_validate_takes_folders_and_a_set_with_its_manifest(tools, batch):
    named = sorted(batch.iterdir())  # as the shell gives set/*, manifest.json among them
    (batch / "notes.md").write_bytes(b"skipped in a folder: not an instance suffix")
    result = tools("validate", batch, *named)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")

    (batch / "manifest.json").write_text('{"entries": [{"seed": 1}]}')
    (batch / "s9.dzn").write_bytes(b"n = 0;")
    (batch / "s1_n3.txt").write_bytes(b"1 1\r\n")
    (tmp := batch.parent / "empty").mkdir()
    result = tools("validate", batch, batch / "manifest.json", batch / "s9.dzn", tmp)
    assert result.returncode == 1
    refused = f"{batch / 's9.dzn'}:1:7: not a dzn file of n, times and travel: times is not given"
    assert result.stderr.decode().splitlines() == [
        f"{batch / 's1_n3.txt'}:2:1: expected a time from 8 to 14",
        refused,  # in the folder
        f"{batch / 'manifest.json'}: entry 1: \"n\" must be an integer from 0 to 2000",
        refused,  # named
        f"{tmp}: holds no instance files",
    ]


def test_validate_names_each_bad_line_of_a_bundle(tools, tmp_path):
    good = json_of(1, 2)
    (tmp_path / "b.jsonl").write_bytes(good + b'{"n": 1}\n' + good + b"\n" + b"[1,\n")
    result = tools("validate", "b.jsonl", cwd=tmp_path)
    assert (result.returncode, result.stderr.decode().splitlines()) == (1, [
        "b.jsonl:2: not an instance: an instance dict needs the key 'times'",
        "b.jsonl:4: an empty line",
        "b.jsonl:5:4: Expecting value",
    ])


def test_convert_many_files_to_a_folder_and_back(tools, batch, tmp_path):
    result = tools("convert", batch, "--to", "npz", "--out-dir", "npz", cwd=tmp_path)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"", b"")
    names = sorted(path.name for path in (tmp_path / "npz").iterdir()
                   if path.name != "manifest.json")
    assert names == sorted(f"s{seed}_n{n}.npz" for seed in range(1, 5) for n in (3, 20))
    assert exhibgen.load(tmp_path / "npz" / "s3_n20.npz") == generate(3, 20)
    # The converted folder lists what it holds, and verifies.
    assert [entry["file"] for entry in manifest_entries(tmp_path / "npz")] == names
    assert tools("verify", "npz", cwd=tmp_path).returncode == 0

    result = tools("convert", "npz", "--to", "jsonl", "-o", "all.jsonl", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    records = exhibgen.load_all(tmp_path / "all.jsonl")
    assert [(record.name, record.seed) for record in records] == [
        (name[:-4], None) for name in names]

    result = tools("convert", "all.jsonl", "--to", "text", "--out-dir", "back", cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert {path.name: path.read_bytes() for path in (tmp_path / "back").iterdir()
            if path.suffix == ".txt"} == {
        path.name: path.read_bytes() for path in batch.iterdir() if path.suffix == ".txt"}
    verified = tools("verify", "back", cwd=tmp_path)
    assert verified.stdout == b"back/manifest.json: all 8 entries match\n"

    result = tools("convert", "all.jsonl", "--to", "text", "--out-dir", "back", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stderr.startswith(b"back/s1_n20.txt: exists already; --force replaces it\n")
    result = tools("convert", "all.jsonl", "--to", "text", "--out-dir", "back", "--force",
                   cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")


def test_convert_refuses_two_files_that_would_write_one(tools, files):
    result = tools("convert", "good.txt", "good.json", "--to", "npz", "--out-dir", "out",
                   cwd=files)
    assert (result.returncode, result.stderr) == (1, (
        b"python3 -m exhibgen: good.txt and good.json would both be written to out/good.npz; "
        b"nothing was written\n"))
    assert not (files / "out").exists()
    result = tools("convert", "good.txt", "good.json", "--to", "text", cwd=files)
    assert (result.returncode, result.stderr) == (1, (
        b"python3 -m exhibgen: 2 instances to write; --out-dir DIR writes them to a folder, "
        b"--to jsonl to one bundle\n"))


# The manual ------------------------------------------------------------------

MANUAL = Path(__file__).resolve().parents[2] / "man" / "exhibgen-tools.1"

# The fonts of the words of a request: .B all bold, .RB roman then bold in turn, and so on.
FONTS = {".B": "B", ".I": "I", ".R": "R", ".BR": "BR", ".RB": "RB", ".IR": "IR", ".RI": "RI",
         ".BI": "BI", ".IB": "IB"}


def synopsis_lines():
    """The synopsis of the manual: for each line, the subcommand it shows and its words as
    (font, word) pairs, B for a literal word, I for a placeholder, R for [, ] and |."""
    roff = MANUAL.read_text(encoding="utf-8")
    section = roff.split(".SH SYNOPSIS\n", 1)[1].split("\n.SH ", 1)[0]
    lines = []
    for text in section.split("\n.br\n"):
        words = []
        for request in text.splitlines():
            request = request.replace("\\-", "-").replace("\\&", "")
            macro, _, rest = request.partition(" ") if request.startswith(".") else ("", "", request)
            fonts = FONTS.get(macro, "R")
            arguments = shlex.split(rest)
            if fonts in ("B", "I", "R"):
                arguments = [word for argument in arguments for word in argument.split()]
            words += [(fonts[index % len(fonts)], word) for index, word in enumerate(arguments)]
        if words[0] == ("B", "exhibgen-tools"):
            lines.append((words[1][1], words[2:]))
    return lines


def shown_options(words):
    """The options that WORDS show, each as (option, placeholder, choices): the placeholder
    that follows it, or the literal values it is shown with (A | B | C), or neither."""
    shown = []
    for index, (font, word) in enumerate(words):
        if font != "B" or not word.startswith("-"):
            continue
        rest = words[index + 1:]
        if rest and rest[0][0] == "I":
            shown.append((word, rest[0][1], []))
            continue
        choices = []
        while rest and rest[0][0] == "B" and not rest[0][1].startswith("-"):
            choices.append(rest[0][1])
            rest = rest[2:] if rest[1:2] == [("R", "|")] else []
        shown.append((word, None, choices))
    return shown


def manual_formats():
    """The formats that the FORMATS section of the manual describes."""
    roff = MANUAL.read_text(encoding="utf-8")
    section = roff.split(".SH FORMATS\n", 1)[1].split("\n.SH ", 1)[0]
    return set(re.findall(r"^\.TP\n\.BR (\w+) ", section, re.MULTILINE))


def test_the_synopsis_of_every_subcommand_shows_what_its_parser_accepts():
    parser = build_parser("exhibgen-tools")
    subcommands = next(action for action in parser._actions
                       if isinstance(action, argparse._SubParsersAction)).choices
    lines = synopsis_lines()
    assert {name for name, _ in lines} == set(subcommands)
    formats = manual_formats()
    assert formats == set(exhibgen.FORMATS)
    for name, subparser in subcommands.items():
        shown = [option for line, words in lines if line == name for option in shown_options(words)]
        actions = {string: action for action in subparser._actions
                   for string in action.option_strings if action.help != argparse.SUPPRESS
                   and not isinstance(action, argparse._HelpAction)}
        # Every option shown is the parser's, and every option of the parser is shown.
        assert {option for option, _, _ in shown} <= set(actions), name
        assert {tuple(actions[option].option_strings) for option, _, _ in shown} == {
            tuple(action.option_strings) for action in actions.values()}, name
        for option, placeholder, choices in shown:
            action, where = actions[option], f"{name} {option}"
            if choices:
                # The values shown are exactly those the parser takes.
                assert choices == [str(choice) for choice in action.choices or ()], where
            elif action.nargs == 0:
                assert placeholder is None, where
            else:
                assert placeholder is not None, where
                if action.choices is not None:
                    # FORMAT stands for the formats of their section, or auto.
                    assert placeholder == "FORMAT", where
                    assert set(action.choices) <= formats | {"auto"}, where
        # The positional arguments, by the names the parser gives them.
        for action in subparser._actions:
            if not action.option_strings:
                assert any(("I", action.metavar) in words for line, words in lines
                           if line == name), f"{name} {action.metavar}"
