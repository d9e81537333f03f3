"""exhibgen.dask: stacked instances as Dask arrays, and a sharded set written by the workers
of a real cluster, the same bytes as the one machine writes."""

import json
import os

import numpy as np
import pytest

import exhibgen

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")

import exhibgen.dask as exhibgen_dask  # noqa: E402


def test_the_package_does_not_import_dask_until_asked():
    import subprocess
    import sys

    code = "import sys, exhibgen; exhibgen.generate_batch([1], 3); print('dask' in sys.modules)"
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, check=True,
                            timeout=120)
    assert result.stdout == b"False\n"


@pytest.mark.parametrize("seeds, chunk, dtype", [
    (range(-5, 30), 7, np.int8),
    ([2**31 - 1, -2**31, 0], 1, np.int32),
    ([], 4, np.int16),
])
def test_the_arrays_are_generate_batch_in_chunks(seeds, chunk, dtype):
    result = exhibgen_dask.instances(seeds, 6, dtype=dtype, chunk_size=chunk)
    batch = exhibgen.generate_batch(seeds, 6, dtype=dtype)
    assert result.times.chunks[0] == result.seeds.chunks[0]
    assert all(size <= chunk for size in result.times.chunks[0])
    seeds_, times, travel = dask.compute(*result)
    assert times.dtype == dtype and times.shape == batch.times.shape
    assert (seeds_ == batch.seeds).all() and (times == batch.times).all()
    assert (travel == batch.travel).all()


def test_a_seed_table_and_refusals():
    table = exhibgen_dask.from_seed_table(10, 5, n_max=8, chunk_size=3)
    assert list(table.seeds.compute()) == exhibgen.seed_table(10, 8)
    for call in (lambda: exhibgen_dask.instances([1], 2001),
                 lambda: exhibgen_dask.instances([2**31], 3),
                 lambda: exhibgen_dask.instances([1], 3, chunk_size=0)):
        with pytest.raises(ValueError):
            call()


def test_a_cluster_writes_the_set_one_machine_writes(tmp_path):
    seeds = list(range(-5, 30)) + [2**31 - 1, -2**31]
    exhibgen.write_set(tmp_path / "local", [(seed, n) for seed in seeds for n in (4, 7)],
                       shard_size=6)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        result = exhibgen_dask.write_set(tmp_path / "cluster", seeds, [4, 7], shard_size=6,
                                         client=client)
        workers = client.run(os.getpid)
    assert len(set(workers.values())) == 2
    assert len(result.written) == 14 and result.total == 74
    local = sorted(os.listdir(tmp_path / "local"))
    assert sorted(os.listdir(tmp_path / "cluster")) == local
    for name in local:
        assert (tmp_path / "cluster" / name).read_bytes() == \
            (tmp_path / "local" / name).read_bytes(), name
    again = exhibgen_dask.write_set(tmp_path / "cluster", seeds, [4, 7], shard_size=6)
    assert again.written == () and exhibgen.verify_set(tmp_path / "cluster").ok


def test_write_set_checks_and_warns_before_any_task(tmp_path):
    with pytest.raises(TypeError, match="cannot be written as JSON"):
        exhibgen_dask.write_set(tmp_path / "refused", range(100001, 100005), 3, shard_size=2,
                                fields={"a": {1, 2}})
    assert not (tmp_path / "refused").exists()
    with pytest.warns(exhibgen.SmallSeedWarning, match="^3 of the seeds lie in 1..18253") as warned:
        result = exhibgen_dask.write_set(tmp_path / "low", [1, 2, 3, 100001], [3, 4],
                                         shard_size=3, fields={"b": 2})
    assert warned[0].filename == __file__
    assert result.total == 8 and json.loads((tmp_path / "low" / "manifest.json").read_bytes())[
        "b"] == 2
    assert exhibgen.verify_set(tmp_path / "low").ok


def test_a_task_writes_only_under_its_calls_lease_and_accepts_its_own_shard(tmp_path):
    from exhibgen import _files
    from exhibgen.dask import _write_shard
    seeds = np.arange(100001, 100005, dtype=np.int32)
    with _files.lease(tmp_path) as lease:
        entry = _write_shard(lease, str(tmp_path), "a.npz", seeds, 3, False)
        # Run again, as after its worker was lost: the shard it wrote is its own.
        assert _write_shard(lease, str(tmp_path), "a.npz", seeds, 3, False) == entry
        # Another shard in its place is not.
        with pytest.raises(FileExistsError):
            _write_shard(lease, str(tmp_path), "a.npz", seeds[:2], 3, False)
    # The call is over: its tasks that run late write nothing.
    with pytest.raises(_files.LeaseEnded):
        _write_shard(lease, str(tmp_path), "b.npz", seeds, 3, False)
    assert sorted(os.listdir(tmp_path)) == ["a.npz"]


def test_a_failed_call_ends_its_lease_and_writes_no_manifest(tmp_path, monkeypatch):
    real = exhibgen_dask.write_shard

    def failing(folder, file, seeds, n, replace):
        if file.endswith("000001.npz"):
            raise OSError("the worker's disk is full")
        return real(folder, file, seeds, n, replace)

    monkeypatch.setattr(exhibgen_dask, "write_shard", failing)
    with pytest.raises(OSError, match="disk is full"):
        exhibgen_dask.write_set(tmp_path / "set", range(100001, 100013), 3, shard_size=3)
    names = os.listdir(tmp_path / "set")
    assert "manifest.json" not in names and "shard_n3_000001.npz" not in names
    # The run record stays, so that batch --resume completes the set; the lease does not.
    assert [name for name in names if name.startswith(".")] == [".exhibgen-batch.json"]
    monkeypatch.undo()
    result = exhibgen_dask.write_set(tmp_path / "set", range(100001, 100013), 3, shard_size=3,
                                     resume=True)
    assert result.total == 12 and exhibgen.verify_set(tmp_path / "set").ok
