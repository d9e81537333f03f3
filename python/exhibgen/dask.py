"""Stacked instances and sharded sets made on a Dask cluster; imported only when used.

    >>> import exhibgen.dask
    >>> seeds, times, travel = exhibgen.dask.instances(range(1, 1_000_001), 20)
    >>> exhibgen.dask.write_set("big", range(1, 1_000_001), 20, shard_size=100_000)

instances() and from_seed_table() give Dask arrays whose chunks run along the instance
axis, each chunk made by generate_batch() in one task; write_set() writes a sharded set
whose shards are made and written by the workers, each one task, and whose manifest is
written last by the caller, the same bytes as exhibgen.write_set(..., shard_size=K) writes
on one machine. The tasks run on the Dask scheduler in use: a distributed Client made
before the call (or the one given as client), else Dask's threads. With a cluster of
several machines the folder must be one that every worker and the caller see at the same
path.
"""

from __future__ import annotations

import os
from collections.abc import Iterable
from pathlib import Path
from typing import Any, NamedTuple, SupportsIndex

import dask
import dask.array as da
import numpy as np
import numpy.typing as npt

from exhibgen import _files, _sets
from exhibgen._core import seed_table_array
from exhibgen._seeds import SeedGrid
from exhibgen._sets.shards import Shard, write_shard
from exhibgen._stacked import _dtype, _seed_array, generate_batch

__all__ = ["DaskBatch", "from_seed_table", "instances", "write_set"]

DEFAULT_CHUNK_SIZE = 100_000


class DaskBatch(NamedTuple):
    """The Dask arrays of stacked instances: seeds (int32, shape (K,)), times (K, n, n) and
    travel (K, n + 1, n + 1), chunked alike along the instance axis."""

    seeds: da.Array
    times: da.Array
    travel: da.Array


def _chunk(seeds: np.ndarray, n: int, dtype: np.dtype) -> Any:
    return generate_batch(seeds, n, dtype=dtype, threads=1)


def instances(seeds: npt.ArrayLike, n: SupportsIndex, *, dtype: npt.DTypeLike = np.int32,
              chunk_size: int = DEFAULT_CHUNK_SIZE) -> DaskBatch:
    """The instances of n exhibitions from seeds (any one-dimensional integer array-like, as
    generate_batch() takes it) as Dask arrays in chunks of chunk_size instances, each chunk
    made by generate_batch() in one task when computed. Raises as generate_batch() does,
    before any task runs, and ValueError for a chunk_size below 1."""
    kind = _dtype(dtype)
    array = _seed_array(seeds)
    generate_batch(array[:0], n, dtype=kind)  # n checked now, in the library's words
    n = int(n)
    if isinstance(chunk_size, bool) or int(chunk_size) < 1:
        raise ValueError(f"the chunk size must be a positive integer, not {chunk_size!r}")
    chunk_size = int(chunk_size)
    seed_parts, time_parts, travel_parts = [], [], []
    for start in range(0, len(array), chunk_size):
        part = array[start:start + chunk_size]
        batch = dask.delayed(_chunk, pure=True)(part, n, kind)
        count = len(part)
        seed_parts.append(da.from_array(part, chunks=count))
        time_parts.append(da.from_delayed(batch[1], (count, n, n), dtype=kind))
        travel_parts.append(da.from_delayed(batch[2], (count, n + 1, n + 1), dtype=kind))
    if not seed_parts:
        return DaskBatch(da.zeros(0, dtype=np.int32), da.zeros((0, n, n), dtype=kind),
                         da.zeros((0, n + 1, n + 1), dtype=kind))
    return DaskBatch(da.concatenate(seed_parts), da.concatenate(time_parts),
                     da.concatenate(travel_parts))


def from_seed_table(count: SupportsIndex, n: SupportsIndex, *, n_max: SupportsIndex | None = None,
                    master: SupportsIndex = 1, dtype: npt.DTypeLike = np.int32,
                    chunk_size: int = DEFAULT_CHUNK_SIZE) -> DaskBatch:
    """instances() of the count seeds of the seed table for n_max (by default n) from master:
    instances of n exhibitions that share no draw. Raises as seed_table() does."""
    seeds = seed_table_array(count, n if n_max is None else n_max, master)
    return instances(seeds, n, dtype=dtype, chunk_size=chunk_size)


def _write_shard(lease: str, folder: str, file: str, seeds: np.ndarray, n: int,
                 replace: bool) -> dict[str, Any]:
    """A task: write_shard() while the lease LEASE of the call that asked holds."""
    with _files.under_lease(lease):
        return write_shard(folder, file, seeds, n, replace)


def write_set(out: str | os.PathLike[str], seeds: npt.ArrayLike, n: SupportsIndex | Iterable[int],
              *, shard_size: int, resume: bool = False, force: bool = False,
              fields: dict[str, Any] | None = None, client: Any = None,
              progress: Any = None) -> _sets.WriteResult:
    """exhibgen.write_set(out, members, shard_size=shard_size) of every seed of seeds with n (one
    number of exhibitions, or several), its shards made and written by Dask's workers, one
    task a shard, and its manifest written here, last: the folder holds the same bytes as the
    one machine's call writes. client is the distributed Client to use (by default the
    scheduler in use); resume, force, fields and progress are as write_set() takes them.
    Files already in the folder are checked here. Raises and warns as write_set() does, and
    so before any task runs."""
    ns = [int(n)] if not isinstance(n, Iterable) else [int(value) for value in n]

    def writer(folder: Path, shards: list[Shard]) -> list[dict[str, Any]]:
        # The tasks write under a lease of the folder this call holds: once the call ends,
        # however it ends, the writes under way are done and no task writes any more.
        with _files.lease(folder) as lease:
            tasks = [dask.delayed(_write_shard, pure=False)(
                lease, str(folder), shard.file, shard.seeds, shard.n,
                shard.action == "replace") for shard in shards]
            if client is None:
                return list(dask.compute(*tasks))
            futures = client.compute(tasks)
            try:
                return client.gather(futures)
            except BaseException:
                client.cancel(futures)
                raise

    return _sets.write_sharded(out, SeedGrid(seeds, tuple(ns), fields or {}), shard_size,
                               resume=resume, force=force, progress=progress, writer=writer)
