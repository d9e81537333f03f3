"""The command, run as python3 -m exhibgen: its output, files and exit status."""

import hashlib
import json
import os
import signal
import subprocess
import sys
import time

import pytest

import exhibgen
from exhibgen import generate
from exhibgen._integer_lists import parse_integer_list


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
    (["show", "12345", "3", "--format", "json"], json_of(12345, 3)),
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
    ["validate"],
    ["convert", "in.txt", "--to", "xml"],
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
    assert list(parse_integer_list(text, -(2**31), 2**31 - 1, "seed")) == values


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
        parse_integer_list(text, -(2**31), 2**31 - 1, "seed")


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
def test_stopped_batch_leaves_only_whole_files(tmp_path, stop, attempt):
    out = tmp_path / "set"
    command = [sys.executable, "-m", "exhibgen", "batch", "--seeds", "1-3000", "--n", "40",
               "--out", str(out)]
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
        assert not name.startswith("."), "a temporary file was left behind"
        if name != "manifest.json":
            seed = int(name[1:name.index("_")])
            assert (out / name).read_bytes() == text_of(seed, 40), name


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
    (edit_entry(seed=4), "s3_n20.txt: the recorded SHA-256 is not that of seed 4, n 20"),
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
