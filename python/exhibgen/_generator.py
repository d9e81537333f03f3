"""A seed table as a stream of batches: Generator, gen(batch_size) giving the next instances,
and the iterable data set that splits a stretch of the table between DataLoader workers.

Seed k of the table from master M for instances of up to n_max exhibitions is
M * 16807^(k * D) mod 2147483647, D the draws of one such instance, so a Generator is its
position alone: it seeks anywhere at once, and pickles as a few integers. The first
(2^31 - 2) // D seeds (3,520,464 for n_max = 20) draw disjoint runs of the generator's cycle;
beyond them the instances share draws with earlier ones, which a Generator gives only when
asked (overlap=True).
"""

from __future__ import annotations

import operator
from typing import Any, SupportsIndex

import numpy as np
import numpy.typing as npt

from exhibgen._core import seed_table_array as _table_array
from exhibgen._core import seed_table_refusal
from exhibgen._faults import SeedTableEnd
from exhibgen._stacked import _dtype, _workers, collate_batch, generate_batch

__all__ = ["Generator", "seed_table_array", "seed_table_length", "table_dataset"]

_MODULUS = 2147483647
_CYCLE = _MODULUS - 1


def _draws(n_max: int) -> int:
    return n_max * n_max + n_max + n_max * (n_max - 1) // 2


def seed_table_length(n_max: SupportsIndex) -> int:
    """How many seeds a seed table for instances of up to n_max exhibitions holds, whose
    instances share no draw: (2^31 - 2) // (n_max^2 + n_max + n_max (n_max - 1) / 2),
    3,520,464 for n_max = 20. Raises ValueError for n_max outside 1..2000."""
    reason = seed_table_refusal(0, n_max, 1)
    if reason is not None:
        raise ValueError(f"exhibgen::seed_table: {reason}")
    return _CYCLE // _draws(operator.index(n_max))


def _index(value: Any, what: str) -> int:
    if isinstance(value, (bool, np.bool_)):
        raise TypeError(f"the {what} must be an integer, not bool")
    index = operator.index(value)
    if index < 0:
        raise ValueError(f"the {what} {index} is negative")
    return index


def _seeds_from(count: int, n_max: int, master: int, start: int) -> npt.NDArray[np.int32]:
    # Seed start + j of the table from master is seed j of the table from seed start; a
    # stretch longer than a table is made a table at a time.
    limit = _CYCLE // _draws(n_max)
    first = master * pow(16807, start * _draws(n_max), _MODULUS) % _MODULUS
    if count <= limit:
        return _table_array(count, n_max, first)
    parts = []
    while count > 0:
        block = min(count, limit)
        table = _table_array(block + (block < count), n_max, first)
        parts.append(table[:block])
        count -= block
        first = int(table[block]) if count else first
    return np.concatenate(parts)


def seed_table_array(count: SupportsIndex, n_max: SupportsIndex, master: SupportsIndex = 1,
                     start: SupportsIndex = 0) -> npt.NDArray[np.int32]:
    """The seeds start to start + count - 1 of seed_table(start + count, n_max, master) as a
    one-dimensional int32 array, made in the library with no list in between:
    seed_table_array(5, 20, start=3) is seed_table_array(8, 20)[3:]. Raises ValueError, in
    seed_table's words, when that table cannot be, and for a negative start; TypeError for
    what is not an integer."""
    if isinstance(start, (bool, np.bool_)) or operator.index(start) < 0:
        raise ValueError(f"exhibgen::seed_table_array: the start {start!r} is not an index "
                         "from 0")
    start = operator.index(start)
    if start == 0:
        return _table_array(count, n_max, master)
    reason = seed_table_refusal(count, n_max, master) or seed_table_refusal(
        operator.index(count) + start, n_max, master)
    if reason is not None:
        raise ValueError(f"exhibgen::seed_table: {reason}")
    return _seeds_from(operator.index(count), operator.index(n_max), operator.index(master),
                       start)


class Generator:
    """The instances of n exhibitions from the seed table for up to n_max exhibitions (n_max
    is n unless given) from master, batch after batch: gen(batch_size) gives the next
    batch_size of them as generate_batch() does (a Batch, or with tensors=True PyTorch tensors
    (times, travel, seeds)), and moves on. position is the index in the table of the next
    seed; seek(k) moves there, so a run resumes from a position it saved. A Generator pickles
    as its arguments and position.

    limit is the length of the table, the seeds whose instances share no draw (3,520,464 for
    n_max = 20): asking for seeds beyond it raises SeedTableEnd (an exhibgen.Error) and draws
    nothing, unless overlap=True, which goes on along the generator's cycle."""

    def __init__(self, n: SupportsIndex, master: SupportsIndex = 1, start: SupportsIndex = 0,
                 *, n_max: SupportsIndex | None = None, dtype: Any = np.int32,
                 tensors: bool = False, overlap: bool = False,
                 threads: SupportsIndex | None = None) -> None:
        """A generator at position start. Raises ValueError, in seed_table's words, for n,
        n_max or master out of range, or n above n_max; ValueError for a negative start or a
        dtype other than int8, int16 or int32 (numpy's or torch's); TypeError for what is
        not an integer."""
        self._dtype = _dtype(dtype)
        self._threads = None if threads is None else _workers(threads)
        self._n = operator.index(n)
        self._n_max = self._n if n_max is None else operator.index(n_max)
        reason = seed_table_refusal(0, self._n_max, master)
        if reason is not None:
            raise ValueError(f"exhibgen::seed_table: {reason}")
        if not 0 <= self._n <= self._n_max:
            raise ValueError(f"the number of exhibitions {self._n} is outside 0..{self._n_max}, "
                             "the table's n_max")
        self._master = operator.index(master)
        self._position = _index(start, "start")
        self._tensors = bool(tensors)
        self._overlap = bool(overlap)

    n = property(lambda self: self._n, doc="The number of exhibitions of every instance.")
    n_max = property(lambda self: self._n_max, doc="The table's largest number of exhibitions.")
    master = property(lambda self: self._master, doc="The table's master seed.")
    dtype = property(lambda self: self._dtype, doc="The dtype of the arrays.")
    tensors = property(lambda self: self._tensors, doc="Whether batches come as tensors.")
    overlap = property(lambda self: self._overlap,
                       doc="Whether it goes on beyond the table, into seeds that share draws.")

    @property
    def position(self) -> int:
        """The index in the table of the seed of the next instance."""
        return self._position

    @property
    def limit(self) -> int:
        """The length of the table: how many seeds share no draw."""
        return _CYCLE // _draws(self._n_max)

    def seek(self, position: SupportsIndex) -> None:
        """Moves to position, the index in the table of the next seed (from 0)."""
        self._position = _index(position, "position")

    def seeds(self, count: SupportsIndex) -> npt.NDArray[np.int32]:
        """The next count seeds, as an int32 array, without moving on. Raises SeedTableEnd
        as gen(count) does."""
        count = _index(count, "batch size")
        if not self._overlap and self._position + count > self.limit:
            raise SeedTableEnd(self.limit, self._n_max, self._position, count)
        return _seeds_from(count, self._n_max, self._master, self._position)

    def __call__(self, batch_size: SupportsIndex) -> Any:
        """The next batch_size instances, and moves on: a Batch, or with tensors=True the
        tensors (times, travel, seeds)."""
        seeds = self.seeds(batch_size)
        batch = generate_batch(seeds, self._n, dtype=self._dtype, threads=self._threads)
        self._position += len(seeds)
        return collate_batch(batch) if self._tensors else batch

    def _arguments(self) -> dict[str, Any]:
        return {"n": self._n, "master": self._master, "start": self._position,
                "n_max": self._n_max, "dtype": self._dtype.name, "tensors": self._tensors,
                "overlap": self._overlap, "threads": self._threads}

    def __reduce__(self) -> tuple[Any, ...]:
        """For pickle: its arguments, its position as the start."""
        return (_rebuild, (self._arguments(),))

    def __repr__(self) -> str:
        """<exhibgen.Generator n=N n_max=M master=S position=K dtype=D>."""
        return (f"<exhibgen.Generator n={self._n} n_max={self._n_max} master={self._master} "
                f"position={self._position} dtype={self._dtype.name}>")


def _rebuild(arguments: dict[str, Any]) -> Generator:
    return Generator(**arguments)


def table_dataset(n: SupportsIndex, count: SupportsIndex | None = None, *,
                  batch_size: SupportsIndex = 1024, master: SupportsIndex = 1,
                  start: SupportsIndex = 0, n_max: SupportsIndex | None = None,
                  dtype: Any = np.int32, overlap: bool = False) -> Any:
    """A PyTorch IterableDataset of the count instances from position start of a Generator's
    table (count None: up to the table's end), in batches of batch_size (the last one
    shorter), each the tensors (times, travel, seeds). Under a DataLoader (batch_size=None)
    with worker processes, worker w of W makes batches w, w + W, ..., so the workers share the
    stretch with no instance twice and none left out, and the DataLoader, taking a batch from
    each worker in turn, gives them in the table's order. Imports torch. Raises as Generator
    does, and SeedTableEnd for a stretch beyond the table without overlap."""
    from exhibgen._torch import TableDataset

    generator = Generator(n, master, start, n_max=n_max, dtype=dtype, tensors=True,
                          overlap=overlap, threads=1)
    if count is None:
        total = max(0, generator.limit - generator.position)
    else:
        total = _index(count, "count")
    if not overlap and generator.position + total > generator.limit:
        raise SeedTableEnd(generator.limit, generator.n_max, generator.position, total)
    size = _index(batch_size, "batch size")
    if size < 1:
        raise ValueError("the batch size must be at least 1")
    return TableDataset(generator, total, size)
