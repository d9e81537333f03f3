"""The command against hostile input, special files, faults and concurrency.

Every case runs python3 -m exhibgen in a fresh folder under a timeout (a
FIFO that hangs a reader fails it rather than the whole run) and states its
exit status and the exact lines of standard error, as patterns.
"""

import errno
import fcntl
import hashlib
import json
import os
import random
import re
import shlex
import signal
import stat
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

import exhibgen
from exhibgen import generate
from exhibgen._files import lock_folder, write_atomically

PROG = "python3 -m exhibgen"
LIMIT = 24_024_011  # the largest text of an instance, n = 2000
TEXT = generate(1, 2).to_text()
JSON = (json.dumps(generate(1, 2).to_dict()) + "\n").encode()


def run(args, cwd, redirect="", stdin=b"", timeout=30, env=None):
    """Runs python3 -m exhibgen ARGS in CWD, with the shell redirections REDIRECT (such as
    '>&-'), and returns the finished process."""
    command = shlex.join([sys.executable, "-m", "exhibgen", *map(str, args)])
    return subprocess.run(["/bin/sh", "-c", f"exec {command} {redirect}"], cwd=cwd,
                          input=stdin, capture_output=True, timeout=timeout, check=False,
                          env=env)


def sha(data):
    return hashlib.sha256(data).hexdigest()


def manifest(entries):
    return json.dumps({"entries": entries}).encode()


def entry(file, seed=1, n=2):
    return {"seed": seed, "n": n, "file": file, "format": "text",
            "sha256": sha(generate(seed, n).to_text())}


# Set-ups: each makes files in the folder of the case.

def fifo(folder, name="fifo"):
    os.mkfifo(folder / name)


def sparse(folder, name="huge.txt", size=3 * 2**30):
    with open(folder / name, "wb") as file:
        file.truncate(size)


def json_oddities(folder):
    files = {
        "digits.json": b'{"n": ' + b"9" * 5000 + b"}",
        "surrogate.json": b'{"n": 2, "times": [["\\ud800"]], "travel": []}',
        "deep.json": b"[" * 100000 + b"]" * 100000,
        "types.json": b'{"n": [2], "times": [], "travel": []}',
        "rows.json": json.dumps({"n": 2, "times": [[8, 8]] * 10**6, "travel": []}).encode(),
        "good.json": JSON,
    }
    for name, data in files.items():
        (folder / name).write_bytes(data)


def a_set(folder, *members, manifest_bytes=None):
    """A set folder "set" with TEXT under each name of MEMBERS that the set-up does not
    make otherwise, and a manifest listing MEMBERS (or MANIFEST_BYTES)."""
    (folder / "set").mkdir()
    for name in members:
        if not os.path.lexists(folder / "set" / name):
            (folder / "set" / name).write_bytes(TEXT)
    data = manifest([entry(name) for name in members]) if manifest_bytes is None else (
        manifest_bytes)
    (folder / "set" / "manifest.json").write_bytes(data)


def links_out(folder):
    (folder / "set").mkdir()
    (folder / "secret").write_bytes(TEXT)  # readable and holding the very bytes expected
    os.symlink(folder / "secret", folder / "set" / "out.txt")
    os.symlink("/dev/urandom", folder / "set" / "random.txt")
    os.symlink("../secret", folder / "set" / "relative.txt")
    os.mkfifo(folder / "set" / "fifo.txt")
    (folder / "set" / "real.txt").write_bytes(generate(5, 2).to_text())
    os.symlink("real.txt", folder / "set" / "inside.txt")
    names = ["out.txt", "random.txt", "relative.txt", "fifo.txt", "inside.txt"]
    (folder / "set" / "manifest.json").write_bytes(
        manifest([entry(name, seed) for seed, name in enumerate(names, 1)]))


def odd_names(folder):
    (folder / "set").mkdir()
    names = ["a\nFAKE: all 99 entries match", "b\x1b[2J", "c\u202ed"]
    for seed, name in enumerate(names, 1):
        (folder / "set" / name).write_bytes(generate(seed, 2).to_text()[:-1])
    (folder / "set" / "manifest.json").write_bytes(
        manifest([entry(name, seed) for seed, name in enumerate(names, 1)]))


def odd_files(folder):
    for name in [b"a\nFAKE", b"b\\x1b", b"c\xff"]:
        (folder / os.fsdecode(name)).write_bytes(b"x")


def odd_manifest(text):
    return lambda folder: a_set(folder, manifest_bytes=text)


def special_manifest(make):
    def set_up(folder):
        (folder / "set").mkdir()
        make(folder / "set" / "manifest.json")
    return set_up


CANNOT_READ = r"(\S+): cannot read: "
SET_FAILS = r"set/manifest.json: \d of \d entries do not match"

CASES = [
    # Only regular files are read, never waiting for a writer.
    ("validate FIFO", fifo, ["validate", "fifo", "fifo"], "", 1,
     ["fifo: cannot read: not a regular file but a FIFO"] * 2),
    ("validate devices and a folder", None, ["validate", "/dev/zero", "/dev/null", "."], "", 1,
     ["/dev/zero: cannot read: not a regular file but a character device",
      "/dev/null: cannot read: not a regular file but a character device",
      r"\.: holds no instance files"]),
    # Never more read than the largest valid file holds.
    ("validate a sparse 3 GB file", sparse, ["validate", "huge.txt"], "", 1,
     [f"huge.txt: cannot read: larger than {LIMIT} bytes, the most it may hold"]),
    ("validate endless standard input", None, ["validate", "-"], "</dev/zero", 1,
     [f"<stdin>: cannot read: larger than {LIMIT} bytes, the most it may hold"]),
    ("convert endless standard input", None, ["convert", "-", "--to", "json"], "</dev/zero", 1,
     [f"<stdin>: cannot read: larger than {LIMIT} bytes, the most it may hold"]),
    # JSON oddities: one line each, and the other files are still checked.
    ("validate JSON oddities", json_oddities,
     ["validate", "digits.json", "surrogate.json", "deep.json", "types.json", "rows.json",
      "good.json"], "", 1,
     ["digits.json: not an instance: a number of 5000 digits",
      r"surrogate.json: not an instance: times has 1 row, not 2",
      "deep.json: not an instance: values nested too deeply",
      "types.json: not an instance: the number of exhibitions must be an integer, not list",
      "rows.json: not an instance: times has 1000000 rows, not 2"]),
    # Standard streams closed or full.
    ("show, output closed", None, ["show", "1", "5"], ">&-", 1,
     [f"{PROG}: cannot write to standard output: Bad file descriptor"]),
    ("validate, input closed", None, ["validate", "-"], "<&-", 1,
     ["<stdin>: cannot read: Bad file descriptor"]),
    ("batch --seeds-from, input closed", None,
     ["batch", "--seeds-from", "-", "--n", "2", "--out", "set"], "<&-", 1,
     [f"{PROG}: -: cannot read: Bad file descriptor"]),
    ("help, output full", None, ["--help"], ">/dev/full", 1,
     [f"{PROG}: cannot write to standard output: No space left on device"]),
    ("help, output closed", None, ["--help"], ">&-", 1,
     [f"{PROG}: cannot write to standard output: Bad file descriptor"]),
    ("version, output full", None, ["--version"], ">/dev/full", 1,
     [f"{PROG}: cannot write to standard output: No space left on device"]),
    ("verify, output full", lambda folder: a_set(folder, "s.txt"), ["verify", "set"],
     ">/dev/full", 1, [f"{PROG}: cannot write to standard output: No space left on device"]),
    ("error, error output closed", None, ["show", "x", "1"], "2>&-", 2, []),
    # Usage errors, before anything is done.
    ("empty --out", None, ["batch", "--seeds", "1", "--n", "1", "--out", ""], "", 2,
     [r"usage: .*", f"{PROG} batch: error: argument --out: expected a folder, not "
      "an empty name"]),
    ("empty -o", lambda folder: (folder / "in.txt").write_bytes(TEXT),
     ["convert", "in.txt", "--to", "json", "-o", ""], "", 2,
     [r"usage: .*", f"{PROG} convert: error: argument -o/--output: "
      "expected a file, not an empty name"]),
    ("batch beyond the cap", None, ["batch", "--seeds", "1-2147483647", "--n", "0-2000",
                                    "--out", "set"], "", 2,
     [r"usage: .*", f"{PROG} batch: error: the batch would write 4297114777647 "
      "files, more than the 100000 that one batch may write"]),
    ("seed of 5000 digits", None, ["batch", "--seeds", "9" * 5000, "--n", "1", "--out", "s"],
     "", 2, [r"usage: .*", f"{PROG} batch: error: argument --seeds: the seed "
             r"999999999999\.\.\. is outside -2147483648\.\.2147483647"]),
    ("control characters in arguments", None, ["show", "1", "2", "\x1b[2J\nFAKE"], "", 2,
     [r"usage: .*", f"{PROG}: error: unrecognized arguments: "
      + re.escape("\\x1b[2J\\nFAKE")]),
    # verify stays in the set's folder, reads regular files only, shows names escaped.
    ("verify, links out of the set", links_out, ["verify", "set", "--allow-extra"], "", 1,
     ["set/out.txt: cannot read: a symbolic link out of its folder",
      "set/random.txt: cannot read: a symbolic link out of its folder",
      "set/relative.txt: cannot read: a symbolic link out of its folder",
      "set/fifo.txt: cannot read: not a regular file but a FIFO",
      "set/manifest.json: 4 of 5 entries do not match"]),
    ("verify, odd names", odd_names, ["verify", "set"], "", 1,
     [re.escape("set/a\\nFAKE: all 99 entries match: the content differs from seed 1, n 2 "
                "(text)"),
      re.escape("set/b\\x1b[2J: the content differs from seed 2, n 2 (text)"),
      re.escape("set/c\\u202ed: the content differs from seed 3, n 2 (text)"),
      "set/manifest.json: 3 of 3 entries do not match"]),
    ("validate, odd names", odd_files, ["validate", "a\nFAKE", "b\\x1b", "c\udcff"], "", 1,
     [re.escape("a\\nFAKE:1:1: expected the number of exhibitions, from 0 to 2000"),
      re.escape("b\\\\x1b:1:1: expected the number of exhibitions, from 0 to 2000"),
      re.escape("c\\xff:1:1: expected the number of exhibitions, from 0 to 2000")]),
    ("verify, path out of the set", odd_manifest(manifest([entry("../secret")])),
     ["verify", "set"], "", 1,
     ["set/manifest.json: entry 1: \"file\" must be the name of a file in the manifest's "
      "folder", "set/manifest.json: 1 of 1 entries do not match"]),
    ("verify, lone surrogate name", odd_manifest(manifest([entry("\ud800")])),
     ["verify", "set"], "", 1,
     ["set/manifest.json: entry 1: \"file\" must be the name of a file in the manifest's "
      "folder", "set/manifest.json: 1 of 1 entries do not match"]),
    ("verify, seed of 5000 digits", odd_manifest(b'{"entries": [{"seed": ' + b"1" * 5000
                                                 + b"}]}"),
     ["verify", "set"], "", 1, [f"{PROG}: set/manifest.json: not a manifest: a number of 5000 "
                                "digits"]),
    ("verify, deep manifest", odd_manifest(b'{"entries": ' + b"[" * 100000),
     ["verify", "set"], "", 1, [f"{PROG}: set/manifest.json: not a manifest: values nested too "
                                "deeply"]),
    ("verify, wrong types", odd_manifest(b'{"entries": [[], {"seed": "1"}, 7]}'),
     ["verify", "set"], "", 1,
     ["set/manifest.json: entry 1: an entry must be an object",
      "set/manifest.json: entry 2: \"seed\" must be a signed 32-bit integer",
      "set/manifest.json: entry 3: an entry must be an object",
      "set/manifest.json: 3 of 3 entries do not match"]),
    ("verify, FIFO manifest", special_manifest(os.mkfifo), ["verify", "set"], "", 1,
     [f"{PROG}: set/manifest.json: cannot read the manifest: not a regular file but a FIFO"]),
    ("verify, endless manifest", special_manifest(lambda path: os.symlink("/dev/zero", path)),
     ["verify", "set"], "", 1, [f"{PROG}: set/manifest.json: cannot read the manifest: not a "
                                "regular file but a character device"]),
    ("verify, sparse manifest",
     special_manifest(lambda path: sparse(path.parent, path.name, 2**32)),
     ["verify", "set"], "", 1, [f"{PROG}: set/manifest.json: cannot read the manifest: larger "
                                f"than {64 * 2**20} bytes, the most it may hold"]),
]


@pytest.mark.parametrize("set_up, args, redirect, status, stderr",
                         [case[1:] for case in CASES], ids=[case[0] for case in CASES])
def test_hostile_case_gives_its_status_and_messages(tmp_path, set_up, args, redirect, status,
                                                    stderr):
    if set_up is not None:
        set_up(tmp_path)
    result = run(args, tmp_path, redirect)
    lines = result.stderr.decode("utf-8", "backslashreplace").split("\n")
    assert lines.pop() == ""
    # argparse wraps its usage line as the options require: one line here.
    while len(lines) > 1 and lines[0].startswith("usage: ") and lines[1].startswith(" "):
        lines[0:2] = [lines[0] + " " + lines[1].strip()]
    assert result.returncode == status, result.stderr
    assert len(lines) == len(stderr), result.stderr
    for line, pattern in zip(lines, stderr):
        assert re.fullmatch(pattern, line), line


def test_batch_beyond_the_cap_writes_nothing(tmp_path):
    result = run(["batch", "--seeds", "1-2147483647", "--n", "1", "--out", "set"], tmp_path)
    assert result.returncode == 2
    assert not any(tmp_path.iterdir())


# Writing: convert -o onto special files, and the modes of the files written.

def test_convert_writes_through_a_device_and_keeps_it(tmp_path):
    (tmp_path / "in.txt").write_bytes(TEXT)
    before = os.stat("/dev/null")
    result = run(["convert", "in.txt", "--to", "json", "-o", "/dev/null"], tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    after = os.stat("/dev/null")
    assert (stat.S_ISCHR(after.st_mode), after.st_rdev, after.st_ino) == (
        True, before.st_rdev, before.st_ino)


def test_convert_writes_through_a_fifo_with_a_reader_and_refuses_one_without(tmp_path):
    (tmp_path / "in.txt").write_bytes(TEXT)
    os.mkfifo(tmp_path / "fifo")
    result = run(["convert", "in.txt", "--to", "json", "-o", "fifo"], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, f"{PROG}: fifo: cannot write: a FIFO that no process reads\n".encode())

    reader = os.open(tmp_path / "fifo", os.O_RDONLY | os.O_NONBLOCK)
    try:
        result = run(["convert", "in.txt", "--to", "json", "-o", "fifo"], tmp_path)
        received = os.read(reader, 4096)
    finally:
        os.close(reader)
    assert (result.returncode, result.stderr, received) == (0, b"", JSON)
    assert stat.S_ISFIFO(os.lstat(tmp_path / "fifo").st_mode)


def test_convert_follows_a_link_and_keeps_it(tmp_path):
    (tmp_path / "in.txt").write_bytes(TEXT)
    (tmp_path / "target.json").write_bytes(b"old")
    os.symlink("target.json", tmp_path / "link.json")
    result = run(["convert", "in.txt", "--to", "json", "-o", "link.json"], tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert os.readlink(tmp_path / "link.json") == "target.json"
    assert (tmp_path / "target.json").read_bytes() == JSON


@pytest.mark.parametrize("target, message", [
    ("folder", "Is a directory"),
    ("missing/out.json", "No such file or directory"),
    ("in.txt/out.json", "Not a directory"),
])
def test_convert_reports_a_target_it_cannot_write(tmp_path, target, message):
    (tmp_path / "in.txt").write_bytes(TEXT)
    (tmp_path / "folder").mkdir()
    result = run(["convert", "in.txt", "--to", "json", "-o", target], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, f"{PROG}: {target}: cannot write: {message}\n".encode())
    assert sorted(path.name for path in tmp_path.iterdir()) == ["folder", "in.txt"]


def test_modes_of_new_and_replaced_files(tmp_path):
    (tmp_path / "in.txt").write_bytes(TEXT)
    (tmp_path / "kept.json").write_bytes(b"old")
    os.chmod(tmp_path / "kept.json", 0o604)
    umask = "umask 027;"

    def with_umask(*args):
        command = shlex.join([sys.executable, "-m", "exhibgen", *args])
        return subprocess.run(["/bin/sh", "-c", f"{umask} exec {command}"], cwd=tmp_path,
                              capture_output=True, timeout=60, check=False)

    assert with_umask("convert", "in.txt", "--to", "json", "-o", "new.json").returncode == 0
    assert with_umask("convert", "in.txt", "--to", "json", "-o", "kept.json").returncode == 0
    assert with_umask("batch", "--seeds", "1-2", "--n", "2", "--out", "set").returncode == 0
    os.chmod(tmp_path / "set" / "s2_n2.txt", 0o600)
    assert with_umask("batch", "--seeds", "1-2", "--n", "2", "--out", "set",
                      "--force").returncode == 0

    def mode(name):
        return stat.S_IMODE(os.stat(tmp_path / name).st_mode)

    assert (mode("new.json"), mode("kept.json")) == (0o640, 0o604)
    assert (mode("set/s1_n2.txt"), mode("set/s2_n2.txt"), mode("set/manifest.json")) == (
        0o640, 0o600, 0o640)
    assert (tmp_path / "kept.json").read_bytes() == JSON


@pytest.mark.skipif(os.geteuid() != 0, reason="giving a file to another owner needs root")
def test_replaced_file_keeps_its_owner(tmp_path):
    (tmp_path / "in.txt").write_bytes(TEXT)
    (tmp_path / "theirs.json").write_bytes(b"old")
    os.chown(tmp_path / "theirs.json", 1234, 4321)
    result = run(["convert", "in.txt", "--to", "json", "-o", "theirs.json"], tmp_path)
    assert result.returncode == 0, result.stderr
    status = os.stat(tmp_path / "theirs.json")
    assert (status.st_uid, status.st_gid) == (1234, 4321)


# Sets: one writer at a time, refusal decided atomically, stale temporaries removed.

def names_in(folder):
    return sorted(path.name for path in folder.iterdir())


def test_batch_refuses_a_set_another_batch_holds(tmp_path):
    (tmp_path / "set").mkdir()
    with lock_folder(tmp_path / "set"):
        result = run(["batch", "--seeds", "30001-30003", "--n", "2", "--out", "set", "--force"],
                     tmp_path)
    assert (result.returncode, result.stderr) == (
        1, f"{PROG}: set: another batch is writing to this folder; nothing was written\n"
        .encode())
    assert names_in(tmp_path / "set") == []


def test_two_batches_at_once_one_set(tmp_path):
    command = [sys.executable, "-m", "exhibgen", "batch", "--seeds", "30001-30400", "--n", "20",
               "--out", "set"]
    runs = [subprocess.Popen(command, cwd=tmp_path, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE) for _ in range(2)]
    results = [(*process.communicate(timeout=120), process.returncode) for process in runs]
    statuses = sorted(status for _, _, status in results)
    if statuses == [0, 0]:
        # Under load one batch may end before the other takes the lock: the later one then
        # finds every member in place and keeps it.
        assert sorted(out for out, _, _ in results) == [
            b"set: 0 instance files written, 400 kept; 400 in manifest.json\n",
            b"set: 400 instance files written, 0 kept; 400 in manifest.json\n"], results
    else:
        assert statuses == [0, 1], results
        message = next(stderr for _, stderr, status in results if status == 1).decode()
        assert re.fullmatch(f"{PROG}: set: (another batch is writing to this folder|401 of "
                            r"the files exist already \(.*\)); nothing was written.*\n",
                            message)
    listed = [item["file"] for item in json.loads((tmp_path / "set" / "manifest.json")
                                                  .read_bytes())["entries"]]
    assert names_in(tmp_path / "set") == sorted([*listed, "manifest.json"])
    assert run(["verify", "set"], tmp_path).returncode == 0


@pytest.mark.parametrize("plant, kind", [
    (lambda path: os.symlink("../outside", path), "a symbolic link"),
    (os.mkfifo, "a FIFO"),
])
def test_batch_force_replaces_regular_members_only(tmp_path, plant, kind):
    (tmp_path / "set").mkdir()
    (tmp_path / "outside").write_bytes(b"theirs")
    plant(tmp_path / "set" / "s30002_n2.txt")
    result = run(["batch", "--seeds", "30001-30003", "--n", "2", "--out", "set", "--force"], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, f"{PROG}: set/s30002_n2.txt: cannot write: not a regular file but {kind}\n".encode())
    assert (tmp_path / "outside").read_bytes() == b"theirs"
    # The other members may be written (whole), but no manifest lists the set.
    assert "manifest.json" not in names_in(tmp_path / "set")
    assert (tmp_path / "set" / "s30002_n2.txt").is_symlink() == (kind == "a symbolic link")


def test_refusal_to_replace_is_atomic(tmp_path):
    for existing in ["file", "dangling link"]:
        path = tmp_path / existing
        if existing == "file":
            path.write_bytes(b"theirs")
        else:
            os.symlink("nowhere", path)
        with pytest.raises(FileExistsError):
            write_atomically(path, b"mine", replace=False)
    assert names_in(tmp_path) == ["dangling link", "file"]
    assert (tmp_path / "file").read_bytes() == b"theirs"


# A write that fails once its temporary file is made: the rename or, for a file that must be
# new, the link refused (a full disk, another file system), or the data not reaching the
# disk. Whatever fails, the temporary file goes and what the folder held stays.
WRITES = {
    "save": lambda folder: exhibgen.save(generate(1, 3), folder / "i.json"),
    "save, not over a file": lambda folder: exhibgen.save(generate(1, 3), folder / "i.json",
                                                          overwrite=False),
    "save over a file": lambda folder: exhibgen.save(generate(1, 3), folder / "old.txt"),
    "write_set": lambda folder: exhibgen.write_set(folder / "set", [(1, 3), (2, 3)], jobs=1),
    "write_set, a bundle": lambda folder: exhibgen.write_set(folder / "b.jsonl", [(1, 3)]),
}


@pytest.mark.parametrize("write, call, number", [
    ("save", "replace", errno.ENOSPC),
    ("save over a file", "replace", errno.EXDEV),
    ("save over a file", "fsync", errno.EIO),
    ("save, not over a file", "link", errno.EXDEV),
    ("write_set", "link", errno.ENOSPC),  # a member
    ("write_set", "replace", errno.ENOSPC),  # the manifest
    ("write_set, a bundle", "link", errno.ENOSPC),
])
def test_a_failed_write_leaves_no_temporary(tmp_path, monkeypatch, write, call, number):
    (tmp_path / "old.txt").write_bytes(b"theirs")

    def refuse(*args, **kwargs):
        raise OSError(number, os.strerror(number))

    monkeypatch.setattr(os, call, refuse)
    with pytest.raises(OSError) as raised:
        WRITES[write](tmp_path)
    assert raised.value.errno == number
    monkeypatch.undo()
    # A first batch's record of what it was asked for stays, so that --resume completes it.
    left = [path.name for path in tmp_path.rglob("*")
            if path.name.startswith(".") and path.name != ".exhibgen-batch.json"]
    assert left == []
    assert (tmp_path / "old.txt").read_bytes() == b"theirs"
    assert not (tmp_path / "i.json").exists() and not (tmp_path / "b.jsonl").exists()
    assert not (tmp_path / "set" / "manifest.json").exists()


@pytest.mark.parametrize("defer_folder_sync, expected", [
    (False, ["sync the file", "rename", "sync the folder"]),
    (True, ["sync the file", "rename"]),
])
def test_write_is_synced_before_the_rename_and_the_folder_after(tmp_path, monkeypatch,
                                                                 defer_folder_sync, expected):
    calls = []
    real_fsync, real_replace = os.fsync, os.replace
    monkeypatch.setattr(os, "fsync", lambda handle: (calls.append(
        "sync the folder" if stat.S_ISDIR(os.fstat(handle).st_mode) else "sync the file"),
        real_fsync(handle)))
    monkeypatch.setattr(os, "replace", lambda *paths: (calls.append("rename"),
                                                       real_replace(*paths)))
    write_atomically(tmp_path / "out", b"data", defer_folder_sync=defer_folder_sync)
    assert calls == expected


def test_writes_from_threads_at_once(tmp_path):
    # Only the main thread can hold stop requests; the others write all the same.
    failures = []

    def write(number):
        try:
            write_atomically(tmp_path / f"f{number}", bytes([number]) * 1000)
        except Exception as error:  # reported below
            failures.append(error)

    threads = [threading.Thread(target=write, args=(number,)) for number in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert names_in(tmp_path) == [f"f{number}" for number in range(8)]


def test_batch_removes_stale_temporaries_and_keeps_live_ones(tmp_path):
    folder = tmp_path / "set"
    folder.mkdir()
    stale = folder / ".s1_n2.txt.k2j4h8x0.exhibgen-part"
    live = folder / ".s9_n2.txt.ab12cd34.exhibgen-part"
    foreign = folder / ".s1_n2.txt.k2j4h8x0.tmp"
    for path in (stale, live, foreign):
        path.write_bytes(TEXT[:7])
    with open(live, "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)  # as a writer still at work holds it
        result = run(["batch", "--seeds", "1", "--n", "2", "--out", "set"], tmp_path)
    assert result.returncode == 0, result.stderr
    assert names_in(folder) == sorted([live.name, foreign.name, "manifest.json", "s1_n2.txt"])


# Stop requests at any moment, from the first statement of exhibgen-tools.

def tools_command():
    """exhibgen-tools of this build, run as its first line says."""
    script = os.environ.get("EXHIBGEN_TOOLS")
    if not script:
        pytest.skip("EXHIBGEN_TOOLS does not name the command of this build")
    first_line = Path(script).read_text().splitlines()[0]
    return [*shlex.split(first_line[2:]), script]


def from_interpreter_start_up(stderr):
    """Whether STDERR is a report of the interpreter's own, before the command's first
    statement: nothing of the package and nothing past line 0 of the script."""
    return b"exhibgen/" not in stderr and re.search(rb"exhibgen-tools\", line [1-9]",
                                                    stderr) is None


@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM])
def test_stop_at_a_random_moment(tmp_path, stop):
    rng = random.Random(stop)
    for attempt in range(12):
        out = tmp_path / f"set{attempt}"
        with subprocess.Popen([*tools_command(), "batch", "--seeds", "30001-30030", "--n", "60",
                               "--out", out], stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE) as process:
            time.sleep(rng.uniform(0, 0.5))
            process.send_signal(stop)
            stderr = process.stderr.read()
        status = process.wait(timeout=60)
        # Before the launcher's first statement the interpreter's own handler takes a SIGINT:
        # it ends the interpreter, or is reported by it as it checks the script's path, after
        # which the command runs to its end.
        assert (status, stderr) in [(128 + stop, b"exhibgen-tools: interrupted\n"),
                                    (-stop, b""), (0, b"")] or (
            status in (0, 1, -stop) and from_interpreter_start_up(stderr)), (status, stderr)
        # A first batch's record of what it was asked for stays, so that --resume completes it.
        for path in out.iterdir() if out.exists() else []:
            assert not path.name.startswith(".") or path.name == ".exhibgen-batch.json", (
                "a temporary file was left behind")


@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM])
def test_stop_while_the_command_loads(tmp_path, stop):
    # The site module, which exhibgen-tools loads itself, runs sitecustomize first of all.
    (tmp_path / "sitecustomize.py").write_text(
        f"import os\nos.kill(os.getpid(), {int(stop)})\n")
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(tmp_path), os.environ.get("PYTHONPATH", "")]))
    # Started with the stop at its default, whatever the caller ignores.
    result = subprocess.run([*tools_command(), "show", "1", "2"], env=environment,
                            capture_output=True, timeout=60, check=False,
                            preexec_fn=lambda: signal.signal(stop, signal.SIG_DFL))
    assert (result.returncode, result.stdout, result.stderr) == (
        128 + stop, b"", b"exhibgen-tools: interrupted\n")


@pytest.mark.parametrize("stop", [signal.SIGINT, signal.SIGTERM])
@pytest.mark.parametrize("module", ["exhibgen._core", "numpy", "exhibgen._cli"])
def test_python_m_exhibgen_stopped_while_the_package_loads(tmp_path, stop, module):
    # The request comes while MODULE is being imported, from a hook that sitecustomize,
    # run before anything of the package, puts in place.
    (tmp_path / "sitecustomize.py").write_text(
        "import os, sys\n"
        "def hook(event, args):\n"
        f"    if event == 'import' and args[0] == {module!r}:\n"
        f"        os.kill(os.getpid(), {int(stop)})\n"
        "sys.addaudithook(hook)\n")
    environment = dict(os.environ, PYTHONPATH=os.pathsep.join(
        [str(tmp_path), os.environ.get("PYTHONPATH", "")]))
    # The command leaves a stop that its caller ignores ignored, as a shell's background job
    # inherits SIGINT: this one is started with the stop at its default.
    result = subprocess.run([sys.executable, "-m", "exhibgen", "show", "1", "2"],
                            env=environment, capture_output=True, timeout=60, check=False,
                            preexec_fn=lambda: signal.signal(stop, signal.SIG_DFL))
    assert (result.returncode, result.stdout, result.stderr) == (
        128 + stop, b"", b"python3 -m exhibgen: interrupted\n")
