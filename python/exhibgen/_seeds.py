"""Seeds: lists of integers, seed tables streamed in blocks, grids of seeds and n, suites.

A list such as "1-50,100" or "-5--1" is kept as the ranges it is made of,
never as its values: its length is known at once and its values are made
one at a time, so the size of a list costs nothing until it is used.

A seed table is streamed in blocks from any index: seed k of the table from
master M is M * 16807^(k * D) mod 2147483647, the first seed of the table
from that seed, so no more than a block is ever held.

A published suite takes its seeds from one seed table, in order: the first
per_size seeds for its first size, the next per_size for the second, and so
on. Its members are named suiteNUMBER-N-MM, MM counting from 01 within a
size. Suite 1: sizes 10, 20, 50, 100, 200, 500, 1000 and 2000, ten instances
of each, the 80 seeds of seed_table(80, 2000, master=314159265), the master
being the first nine digits of pi.
"""

from __future__ import annotations

import bisect
import functools
import operator
import re
from collections.abc import Iterable, Iterator, Mapping, Sequence
from dataclasses import dataclass, field
from typing import Any, NamedTuple

from exhibgen._core import seed_table, seed_table_array, seed_table_index, seed_table_refusal

# One item of a list: a number or a range FIRST-LAST, each end with an
# optional minus sign, as in "7", "1-50", "-5--1" or "-3-4".
ITEM = re.compile(r"(-?[0-9]+)(?:-(-?[0-9]+))?")


class IntegerList(Sequence[int]):
    """Integers in a given order, each once, held as ranges of consecutive values."""

    def __init__(self, ranges: Sequence[tuple[int, int]] = ()):
        """The integers of the inclusive RANGES (FIRST, LAST) in the order given, a value
        that an earlier range holds left out."""
        self._pieces: list[tuple[int, int]] = []  # disjoint, in the order of the values
        self._covered: list[tuple[int, int]] = []  # the same, sorted and merged
        for first, last in ranges:
            self._add(first, last)
        self._ends: list[int] = []  # the number of values up to the end of each piece
        total = 0
        for first, last in self._pieces:
            total += last - first + 1
            self._ends.append(total)

    def _add(self, first: int, last: int) -> None:
        # The parts of FIRST..LAST that no earlier range covers, in ascending order.
        covered = self._covered
        start = bisect.bisect_left(covered, (first, first))
        if start > 0 and covered[start - 1][1] >= first - 1:
            start -= 1
        end = start
        low, high = first, last
        next_value = first
        while end < len(covered) and covered[end][0] <= last + 1:
            piece_first, piece_last = covered[end]
            if piece_first > next_value:
                self._pieces.append((next_value, min(piece_first - 1, last)))
            next_value = max(next_value, piece_last + 1)
            low, high = min(low, piece_first), max(high, piece_last)
            end += 1
        if next_value <= last:
            self._pieces.append((next_value, last))
        covered[start:end] = [(low, high)]

    def __len__(self) -> int:
        return self._ends[-1] if self._ends else 0

    def __iter__(self) -> Iterator[int]:
        for first, last in self._pieces:
            yield from range(first, last + 1)

    def __getitem__(self, index):  # type: ignore[override]
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        if index < 0:
            index += len(self)
        if not 0 <= index < len(self):
            raise IndexError("IntegerList index out of range")
        piece = bisect.bisect_right(self._ends, index)
        before = self._ends[piece - 1] if piece else 0
        return self._pieces[piece][0] + index - before

    def __contains__(self, value: object) -> bool:
        if not isinstance(value, int):
            return False
        at = bisect.bisect_right(self._covered, (value, float("inf"))) - 1
        return at >= 0 and self._covered[at][0] <= value <= self._covered[at][1]

    def __eq__(self, other: object) -> bool:
        if isinstance(other, IntegerList):
            return self._pieces == other._pieces
        return NotImplemented

    def __repr__(self) -> str:
        return f"IntegerList({self._pieces!r})"


def integer_list(text: str, low: int = -(2**31), high: int = 2**31 - 1,
                 what: str = "seed") -> IntegerList:
    """The integers that TEXT lists: items separated by commas, each a number or an
    inclusive range FIRST-LAST, in the order given and each once. Every one must lie in
    LOW..HIGH; WHAT names them in the ValueError raised otherwise."""
    ranges = []
    for item in text.split(","):
        item = item.strip()
        match = ITEM.fullmatch(item)
        if match is None:
            shown = repr(item) if len(item) <= 40 else f"{item[:40]!r}..."
            raise ValueError(f"{shown} is neither a {what} nor a range FIRST-LAST")
        first = bounded_integer(match[1], low, high, what)
        last = first if match[2] is None else bounded_integer(match[2], low, high, what)
        if last < first:
            raise ValueError(f"the range {item} runs backwards")
        ranges.append((first, last))
    return IntegerList(ranges)


def bounded_integer(digits: str, low: int, high: int, what: str) -> int:
    """The integer DIGITS (a sign and decimal digits), which must lie in LOW..HIGH; WHAT
    names it in the ValueError raised otherwise. A number of hundreds of digits would take
    long to convert, and cannot be in range."""
    sign = digits[:1] if digits[:1] in ("-", "+") else ""
    figures = digits[len(sign):].lstrip("0") or "0"
    if len(figures) > 30:
        raise ValueError(f"the {what} {digits[:12]}... is outside {low}..{high}")
    value = int(sign + figures)
    if not low <= value <= high:
        raise ValueError(f"the {what} {value} is outside {low}..{high}")
    return value


# Seed tables ------------------------------------------------------------------

# The seeds of a table made and given at a time.
_TABLE_BLOCK = 1 << 16
_MODULUS = 2147483647


def iter_seed_table(count: int, n: int, master: int = 1, start: int = 0) -> Iterator[int]:
    """The seeds START to START + COUNT - 1 of the seed table for instances of up to N
    exhibitions from MASTER (seed_table's n_max and master), one at a time, made in blocks:
    iter_seed_table(7, 20, start=3) gives seed_table(10, 20)[3:]. A table of any length
    takes the memory of a block. Raises at once, in seed_table's words, when that table of
    START + COUNT seeds cannot be (ValueError; TypeError for what is not an integer), and
    ValueError for a negative START."""
    reason = seed_table_refusal(count, n, master) or seed_table_refusal(
        operator.index(count) + _index(start), n, master)
    if reason is not None:
        raise ValueError(f"exhibgen::seed_table: {reason}")
    n, master, start = operator.index(n), operator.index(master), _index(start)
    draws = n * n + n + n * (n - 1) // 2
    first = master * pow(16807, start * draws, _MODULUS) % _MODULUS
    return _table_blocks(operator.index(count), n, first)


def _index(start: Any) -> int:
    if isinstance(start, bool) or operator.index(start) < 0:
        raise ValueError(f"exhibgen::iter_seed_table: the start {start!r} is not an index "
                         "from 0")
    return operator.index(start)


def _table_blocks(count: int, n_max: int, first: int) -> Iterator[int]:
    # Seed k + j of a table is seed j of the table whose master is seed k.
    while count > 0:
        block = min(count, _TABLE_BLOCK)
        table = seed_table(block + (block < count), n_max, first)
        yield from table[:block]
        count -= block
        if count:
            first = table[block]


def table_run(seeds: Any, n_max: int) -> dict[str, int] | None:
    """What a set records of SEEDS (distinct, in order) when there are two or more and they
    are a consecutive run of a seed table for instances of up to N_MAX exhibitions: its
    master and n_max, and its start when the run does not begin at the table's first seed;
    None when they are not. The run is the table from its first seed; the master is 1 when
    the table from 1 holds that run (seed_table_index of the first seed), the first seed
    otherwise."""
    import numpy as np

    seeds = np.asarray(seeds)
    if len(seeds) < 2:
        return None
    first = int(seeds[0])
    if (not 1 <= first < _MODULUS or seed_table_refusal(len(seeds), n_max, first) is not None
            or not np.array_equal(seed_table_array(len(seeds), n_max, first), seeds)):
        return None
    start = seed_table_index(first, n_max, 1)
    if start is None or seed_table_refusal(start + len(seeds), n_max, 1) is not None:
        return {"master": first, "n_max": n_max}
    return {"master": 1, "n_max": n_max, **({"start": start} if start else {})}


@dataclass(frozen=True)
class SeedGrid:
    """Every seed of seeds with every n of ns, as the members of a set: seed by seed, each
    with each n in turn, as (seed, n) pairs. fields is what the set records of itself (its
    manifest, or each line of a bundle). SeedGrid.seed_table(count, ns, master) is the grid
    of the count seeds of a seed table for the largest of ns, which records that table's
    master and n_max. A grid may be large: write_set takes its seeds as one array."""

    seeds: Any
    ns: tuple[int, ...]
    fields: Mapping[str, Any] = field(default_factory=dict)

    @classmethod
    def seed_table(cls, count: int, ns: Iterable[int], master: int = 1) -> SeedGrid:
        ns = tuple(ns)
        n_max = max(ns)
        return cls(seed_table_array(count, n_max, master), ns, {"master": master, "n_max": n_max})

    def __iter__(self) -> Iterator[tuple[int, int]]:
        for seed in self.seeds:
            for n in self.ns:
                yield int(seed), n

    def __len__(self) -> int:
        return len(self.seeds) * len(self.ns)


# Suites ------------------------------------------------------------------------
class SuiteMember(NamedTuple):
    """One instance of a suite: its name, its seed and its number of exhibitions."""

    name: str
    seed: int
    n: int


# The name the package's modules know it by.
Member = SuiteMember


@dataclass(frozen=True)
class Suite:
    """A published suite: its number, the seed table its seeds come from (master, n_max),
    its sizes and the number of members of each size. Iterating gives its members in
    order; suite["suite1-10-01"] is the member of that name."""

    number: int
    master: int
    n_max: int
    sizes: tuple[int, ...]
    per_size: int

    @property
    def members(self) -> tuple[SuiteMember, ...]:
        """The members in their order: by size, then by their number within it."""
        return _members(self)

    @property
    def seeds(self) -> tuple[int, ...]:
        """The seeds of the members, in their order: the suite's seed table."""
        return tuple(member.seed for member in self.members)

    @property
    def fields(self) -> dict[str, int]:
        """What a manifest of the suite records besides its entries."""
        return {"suite": self.number, "master": self.master, "n_max": self.n_max}

    def __iter__(self) -> Iterator[SuiteMember]:
        return iter(self.members)

    def __len__(self) -> int:
        return len(self.sizes) * self.per_size

    def __getitem__(self, name: str) -> SuiteMember:
        if not isinstance(name, str):
            raise TypeError(f"a suite's members are found by name, not by {type(name).__name__}")
        for member in self.members:
            if member.name == name:
                return member
        raise KeyError(name)

    def __contains__(self, name: object) -> bool:
        return any(member.name == name for member in self.members)


@functools.lru_cache(maxsize=None)
def _members(suite: Suite) -> tuple[SuiteMember, ...]:
    seeds = iter(seed_table(len(suite.sizes) * suite.per_size, suite.n_max, suite.master))
    return tuple(SuiteMember(f"suite{suite.number}-{n}-{k:02d}", next(seeds), n)
                 for n in suite.sizes for k in range(1, suite.per_size + 1))


SUITES = {
    1: Suite(number=1, master=314159265, n_max=2000, sizes=(10, 20, 50, 100, 200, 500, 1000, 2000),
             per_size=10),
}


def suite(number: int | str) -> Suite:
    """The published suite NUMBER (1, or "1"); KeyError for a suite that does not exist."""
    try:
        key = int(number)
    except (TypeError, ValueError):
        raise KeyError(number) from None
    return SUITES[key]
