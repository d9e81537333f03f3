"""A sharded first batch killed with SIGKILL, completed by `batch --resume --out DIR` alone:
the set is byte for byte the one an uninterrupted batch writes. The batch is killed once at
a known point (its own progress, after some shards), and once by this test as soon as a shard
is on the disk, wherever the batch then stands: the outcome is asserted, never the timing."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

SEEDS = "100001-101000"
NS = "5,7"
SHARD = 150
BATCH = ["batch", "--seeds", SEEDS, "--n", NS, "--shard-size", SHARD, "--jobs", "1"]

# Writes the same set through write_set and kills itself after its third shard.
KILLED_AT_THE_THIRD_SHARD = """
import os, signal, sys
import exhibgen
def progress(done, total):
    if done == 3:
        os.kill(os.getpid(), signal.SIGKILL)
exhibgen.write_set(sys.argv[1], exhibgen.SeedGrid(range(100001, 101001), (5, 7)),
                   shard_size=150, jobs=1, progress=progress)
"""


def files_of(folder):
    return {path.name: path.read_bytes() for path in sorted(Path(folder).iterdir())
            if path.is_file()}


@pytest.fixture(scope="module")
def uninterrupted(tmp_path_factory):
    from conftest import run_tools
    out = tmp_path_factory.mktemp("whole") / "set"
    finished = run_tools(*BATCH, "--out", out)
    assert finished.returncode == 0, finished.stderr
    assert not (out / ".exhibgen-batch.json").exists()
    return files_of(out)


def resume_and_compare(tools, out, uninterrupted):
    resumed = tools("batch", "--resume", "--out", out)
    assert resumed.returncode == 0, resumed.stderr
    assert resumed.stdout.endswith(b"kept; 2000 instances in manifest.json\n")
    assert files_of(out) == uninterrupted


def test_a_batch_killed_after_its_third_shard_resumes_alone(tmp_path, tools, uninterrupted):
    out = tmp_path / "set"
    killed = subprocess.run([sys.executable, "-c", KILLED_AT_THE_THIRD_SHARD, str(out)],
                            capture_output=True, timeout=300, check=False)
    assert killed.returncode == -signal.SIGKILL, killed.stderr
    assert (out / ".exhibgen-batch.json").exists() and not (out / "manifest.json").exists()
    assert len(list(out.glob("shard_*.npz"))) == 3
    resume_and_compare(tools, out, uninterrupted)
    assert tools("verify", out).returncode == 0


def test_the_command_killed_once_a_shard_is_written_resumes_alone(tmp_path, tools,
                                                                  uninterrupted):
    out = tmp_path / "set"
    process = subprocess.Popen([sys.executable, "-m", "exhibgen", *map(str, BATCH), "--out",
                                str(out)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 300
        while process.poll() is None and not list(out.glob("shard_*.npz")):
            assert time.monotonic() < deadline, "no shard written in 300 s"
            time.sleep(0.005)
        os.kill(process.pid, signal.SIGKILL)
    finally:
        process.wait()
    # Killed at its first shard or later, or already done: resuming gives the same set.
    resume_and_compare(tools, out, uninterrupted)


def test_resume_alone_without_a_record_is_refused(tmp_path, tools):
    (tmp_path / "set").mkdir()
    (tmp_path / "set" / ".exhibgen-batch.json").write_bytes(b'{"shard_size": 3}\n')
    refused = tools("batch", "--resume", "--out", tmp_path / "set")
    assert refused.returncode == 1
    assert b"not a record of a sharded batch" in refused.stderr
