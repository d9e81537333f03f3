"""Which seeds give the instances of files: the search of find_seeds, for many files at once.
"""

from __future__ import annotations

import concurrent.futures
import os
from collections.abc import Iterator, Sequence
from typing import NamedTuple

from exhibgen import _formats, _workers
from exhibgen._core import FoundSeeds, find_seeds
from exhibgen._faults import FileFault


class Identified(NamedTuple):
    """What identify() found for one file: path as given; n and found (find_seeds' result)
    when the file holds an instance; fault, naming the file, when it does not or cannot be
    read."""

    path: str
    n: int | None
    found: FoundSeeds | None
    fault: FileFault | None


def _identified(path: str, format: str | None, limit: int) -> Identified:
    try:
        instance = _formats.load(path, format)
    except OSError as error:
        return Identified(path, None, None,
                          FileFault(f"cannot read: {error.strerror or error}", path=path))
    except FileFault as fault:
        return Identified(path, None, None, fault.at(path))
    return Identified(path, instance.n, find_seeds(instance, limit), None)


def identify(paths: Sequence[str | os.PathLike[str]], format: str | None = None,
             limit: int = 10) -> Iterator[Identified]:
    """For each file of PATHS, in order, which seeds give its instance (the smallest LIMIT of
    them, and how many there are; see find_seeds), or why it holds none. Each file is read
    in FORMAT, by default the one its name means (a jsonl bundle must hold one instance).
    The searches run side by side in threads, one per processor at most."""
    names = [os.fspath(path) for path in paths]
    if not names:
        return
    pool = concurrent.futures.ThreadPoolExecutor(
        max_workers=min(len(names), _workers.default_jobs()))
    try:
        yield from pool.map(lambda name: _identified(name, format, limit), names)
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
