"""The published suites: named, numbered sets of instances that share no draw.

A suite takes its seeds from one seed table, in order: the first per_size
seeds for its first size, the next per_size for the second, and so on. Its
members are named suiteNUMBER-N-MM, MM counting from 01 within a size.

Suite 1: sizes 10, 20, 50, 100, 200, 500, 1000 and 2000, ten instances of
each, the 80 seeds of seed_table(80, 2000, master=314159265), the master
being the first nine digits of pi.
"""

from __future__ import annotations

import functools
from dataclasses import dataclass
from collections.abc import Iterator
from typing import NamedTuple

from exhibgen._core import seed_table


class Member(NamedTuple):
    """One instance of a suite: its name, its seed and its number of exhibitions."""

    name: str
    seed: int
    n: int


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
    def members(self) -> tuple[Member, ...]:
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

    def __iter__(self) -> Iterator[Member]:
        return iter(self.members)

    def __len__(self) -> int:
        return len(self.sizes) * self.per_size

    def __getitem__(self, name: str) -> Member:
        if not isinstance(name, str):
            raise TypeError(f"a suite's members are found by name, not by {type(name).__name__}")
        for member in self.members:
            if member.name == name:
                return member
        raise KeyError(name)

    def __contains__(self, name: object) -> bool:
        return any(member.name == name for member in self.members)


@functools.lru_cache(maxsize=None)
def _members(suite: Suite) -> tuple[Member, ...]:
    seeds = iter(seed_table(len(suite.sizes) * suite.per_size, suite.n_max, suite.master))
    return tuple(Member(f"suite{suite.number}-{n}-{k:02d}", next(seeds), n)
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
