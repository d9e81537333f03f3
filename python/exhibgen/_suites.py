"""The published suites: named, numbered sets of instances that share no draw.

A suite takes its seeds from one seed table, in order: the first PER_SIZE
seeds for its first size, the next PER_SIZE for the second, and so on. Its
members are named suiteNUMBER-N-MM, MM counting from 01 within a size.

Suite 1: sizes 10, 20, 50, 100, 200, 500, 1000 and 2000, ten instances of
each, the 80 seeds of seed_table(80, 2000, master=314159265), the master
being the first nine digits of pi.
"""

from __future__ import annotations

from typing import NamedTuple

from exhibgen._core import seed_table


class Suite(NamedTuple):
    number: int
    master: int
    n_max: int
    sizes: tuple[int, ...]
    per_size: int


class Member(NamedTuple):
    name: str
    seed: int
    n: int


SUITES = {
    1: Suite(number=1, master=314159265, n_max=2000, sizes=(10, 20, 50, 100, 200, 500, 1000, 2000),
             per_size=10),
}


def suite_members(number: int) -> list[Member]:
    """The members of suite NUMBER in their order; KeyError for a suite that does not exist."""
    suite = SUITES[number]
    seeds = iter(seed_table(len(suite.sizes) * suite.per_size, suite.n_max, suite.master))
    return [Member(f"suite{suite.number}-{n}-{k:02d}", next(seeds), n)
            for n in suite.sizes for k in range(1, suite.per_size + 1)]


def suite_fields(number: int) -> dict[str, int]:
    """What a manifest of suite NUMBER records besides its entries."""
    suite = SUITES[number]
    return {"suite": suite.number, "master": suite.master, "n_max": suite.n_max}
