"""Which seeds give the instances of files: the search of find_seeds, for many files at once.

Beside the seeds: the published suite member the instance is, the index of its
seed in a seed table when one is named, and whether the seed a file records
(json, npz, jsonl) is one that gives its instance.
"""

from __future__ import annotations

import concurrent.futures
import functools
import os
from collections.abc import Iterator, Sequence
from typing import NamedTuple

from exhibgen import _formats, _suites, _workers
from exhibgen._core import FoundSeeds, find_seeds, generate, seed_table_index
from exhibgen._faults import FileFault


class Identified(NamedTuple):
    """What identify() found for one file: path as given; n and found (find_seeds' result)
    when the file holds an instance; fault, naming the file, when it does not or cannot be
    read. recorded is the seed the file records (json, npz, jsonl), None when it records
    none, and recorded_agrees whether that seed gives the instance; suite names the member
    of a published suite that the instance is ("suite1-200-03"), None for none; table_index
    is the index k of a seed of the instance in the seed table asked for, None when no
    table was asked for or none of its seeds is in it."""

    path: str
    n: int | None
    found: FoundSeeds | None
    fault: FileFault | None
    recorded: int | None = None
    recorded_agrees: bool | None = None
    suite: str | None = None
    table_index: int | None = None


# Above this many seeds for one instance, the suites and tables are not searched.
_SEEDS_LOOKED_AT = 64


@functools.lru_cache(maxsize=1)
def _suite_members() -> dict[tuple[int, int], str]:
    """Every member of every published suite by its seed and n."""
    return {(member.seed, member.n): member.name
            for suite in _suites.SUITES.values() for member in suite}


def _identified(path: str, format: str | None, limit: int,
                table: tuple[int, int] | None) -> Identified:
    try:
        instance = _formats.load(path, format)
    except OSError as error:
        return Identified(path, None, None,
                          FileFault(f"cannot read: {error.strerror or error}", path=path))
    except FileFault as fault:
        return Identified(path, None, None, fault.at(path))
    found = find_seeds(instance, limit)
    seeds = found.seeds
    if len(seeds) < min(found.count, _SEEDS_LOOKED_AT):
        seeds = find_seeds(instance, _SEEDS_LOOKED_AT).seeds
    n = instance.n
    suite = next((_suite_members()[(seed, n)] for seed in seeds
                  if (seed, n) in _suite_members()), None)
    index = None
    if table is not None:
        index = next((k for k in (seed_table_index(seed, *table) for seed in seeds)
                      if k is not None), None)
    recorded = instance.seed
    agrees = None if recorded is None else generate(recorded, n) == instance
    return Identified(path, n, found, None, recorded, agrees, suite, index)


def identify(paths: Sequence[str | os.PathLike[str]], format: str | None = None,
             limit: int = 10, *, table: tuple[int, int] | None = None) -> Iterator[Identified]:
    """For each file of PATHS, in order, which seeds give its instance (the smallest LIMIT of
    them, and how many there are; see find_seeds), or why it holds none; with them the
    suite member the instance is, the seed the file records and whether it gives the
    instance, and, when TABLE is (n_max, master), the index of its seed in that seed table
    (see seed_table_index). Each file is read in FORMAT, by default the one its name means
    (a jsonl bundle must hold one instance). The searches run side by side in threads, one
    per processor at most. Raises ValueError for a TABLE that names no seed table."""
    names = [os.fspath(path) for path in paths]
    if table is not None:
        n_max, master = table
        seed_table_index(1, n_max, master)  # a table that cannot be raises here, at once
    if not names:
        return
    pool = concurrent.futures.ThreadPoolExecutor(
        max_workers=min(len(names), _workers.default_jobs()))
    try:
        yield from pool.map(lambda name: _identified(name, format, limit, table), names)
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
