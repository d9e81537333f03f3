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
from typing import Any, NamedTuple

from exhibgen import _read, _seeds, _workers
from exhibgen._core import FoundSeeds, find_seeds, generate, seed_table_index
from exhibgen._faults import FileFault


class Identified(NamedTuple):
    """What identify() found for one file: path as given; n and found (find_seeds' result)
    when the file holds an instance; fault, naming the file, when it does not or cannot be
    read. recorded is the seed the file records (json, npz, jsonl), None when it records
    none, and recorded_agrees whether that seed gives the instance; suite names the member
    of a published suite that the instance is ("suite1-200-03"), None for none; table_index
    is the index k of a seed of the instance in the seed table asked for, None when no
    table was asked for or none of its seeds is in it; table is that table, (n_max, master),
    None for none."""

    path: str
    n: int | None
    found: FoundSeeds | None
    fault: FileFault | None
    recorded: int | None = None
    recorded_agrees: bool | None = None
    suite: str | None = None
    table_index: int | None = None
    table: tuple[int, int] | None = None

    def to_dict(self) -> dict[str, Any]:
        """What was found as plain data, ready for json.dumps: {"file", "n", "count",
        "seeds"}, with "suite", "table_index" (when a table was asked for), "recorded_seed"
        and "recorded_seed_agrees" where they apply; {"file", "error"} for a file that
        holds no instance or cannot be read."""
        if self.fault is not None:
            return {"file": self.path, "error": self.fault.where(None)}
        report: dict[str, Any] = {"file": self.path, "n": self.n, "count": self.found.count,
                                  "seeds": list(self.found.seeds)}
        if self.suite is not None:
            report["suite"] = self.suite
        if self.table is not None:
            report["table_index"] = self.table_index
        if self.recorded is not None:
            report["recorded_seed"] = self.recorded
            report["recorded_seed_agrees"] = self.recorded_agrees
        return report

    def to_text(self) -> str:
        """What was found as the line exhibgen-tools identify prints: "FILE: seed S (n N)",
        "FILE: seeds S, T (n N)", "FILE: C seeds, the smallest S, ... (n N)" when they are
        more than were listed, or "FILE: no seed gives this instance"; after it
        "; suite1-200-03" for a member of a published suite, "; k K in the seed table for
        n_max N, master M" (or "; not in ...") when a table was asked for, and "; the
        recorded seed S gives another instance". A file that holds no instance gives its
        fault."""
        if self.fault is not None:
            return str(self.fault)
        count, seeds = self.found.count, self.found.seeds
        listed = ", ".join(map(str, seeds))
        if count == 0:
            line = f"{self.path}: no seed gives this instance"
        elif len(seeds) == count:
            line = f"{self.path}: {'seed' if count == 1 else 'seeds'} {listed} (n {self.n})"
        elif not seeds:
            line = f"{self.path}: {count} {'seed' if count == 1 else 'seeds'} (n {self.n})"
        else:
            line = f"{self.path}: {count} seeds, the smallest {listed}, ... (n {self.n})"
        if self.suite is not None:
            line += f"; {self.suite}"
        if self.table is not None:
            where = f"the seed table for n_max {self.table[0]}, master {self.table[1]}"
            line += (f"; not in {where}" if self.table_index is None
                     else f"; k {self.table_index} in {where}")
        if self.recorded_agrees is False:
            line += f"; the recorded seed {self.recorded} gives another instance"
        return line

    @property
    def ok(self) -> bool:
        """Whether the file holds an instance that a seed gives, and the seed it records,
        if any, is one of them."""
        return self.fault is None and self.found.count > 0 and self.recorded_agrees is not False


# Above this many seeds for one instance, the suites and tables are not searched.
_SEEDS_LOOKED_AT = 64


@functools.lru_cache(maxsize=1)
def _suite_members() -> dict[tuple[int, int], str]:
    """Every member of every published suite by its seed and n."""
    return {(member.seed, member.n): member.name
            for suite in _seeds.SUITES.values() for member in suite}


def _identified(path: str, format: str | None, limit: int,
                table: tuple[int, int] | None) -> Identified:
    try:
        instance = _read.load(path, format)
    except OSError as error:
        return Identified(path, None, None,
                          FileFault(f"cannot read: {error.strerror or error}", path=path),
                          table=table)
    except FileFault as fault:
        return Identified(path, None, None, fault.at(path), table=table)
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
    return Identified(path, n, found, None, recorded, agrees, suite, index, table)


def identify(paths: Sequence[str | os.PathLike[str]], format: str | None = None,
             limit: int = 10, *, table: tuple[int, int] | None = None) -> Iterator[Identified]:
    """An iterator of an Identified for each file of PATHS, in order, given as its search
    ends (list() for them all): which seeds give its instance (the smallest LIMIT of them,
    and how many there are; see find_seeds), or why it holds none; with them the suite
    member the instance is, the seed the file records and whether it gives the instance,
    and, when TABLE is (n_max, master), the index of its seed in that seed table (see
    seed_table_index). Each file is read in FORMAT, by default the one its name means (a
    jsonl bundle must hold one instance). The searches run side by side in threads, one
    per processor at most. Raises ValueError at once for a TABLE that names no seed
    table."""
    names = [os.fspath(path) for path in paths]
    if table is not None:
        n_max, master = table
        seed_table_index(1, n_max, master)  # a table that cannot be raises here, at once
    return _identified_all(names, format, limit, table)


def _identified_all(names: list[str], format: str | None, limit: int,
                    table: tuple[int, int] | None) -> Iterator[Identified]:
    if not names:
        return
    pool = concurrent.futures.ThreadPoolExecutor(
        max_workers=min(len(names), _workers.default_jobs()))
    try:
        yield from pool.map(lambda name: _identified(name, format, limit, table), names)
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
