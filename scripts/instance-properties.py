#!/usr/bin/env python3
"""The measured properties of exhibgen's instances that docs/instances.md shows.

Computes every figure of the document from the module exhibgen and prints
them as the Markdown blocks that the document holds between the lines

    <!-- measured: NAME -->
    <!-- end: NAME -->

and checks on the way each rule the document states (the seeds that give
the same instance, entry state -1 among them, the seeds whose instances
begin with T(1, 1) = 8, the instance one draw later). Run it with the
interpreter the module was built for:

    PYTHONPATH=build/release/python/stage /usr/bin/python3 scripts/instance-properties.py
    ... scripts/instance-properties.py --check docs/instances.md   # exit 1 if it differs
    ... scripts/instance-properties.py --write docs/instances.md   # replace the blocks

Everything is drawn from fixed seeds, so the output is the same on every
run.
"""

from __future__ import annotations

import argparse
import math
import re
import sys
from pathlib import Path

import numpy as np

import exhibgen
from exhibgen import generate, seed_table, suite

MODULUS = 2**31 - 1  # a prime
CYCLE = MODULUS - 1  # 2147483646 = 2 * 3^2 * 7 * 11 * 31 * 151 * 331
CYCLE_FACTORS = [(2, 1), (3, 2), (7, 1), (11, 1), (31, 1), (151, 1), (331, 1)]
MULTIPLIER = 16807   # a primitive root modulo 2^31 - 1
INVERSE = pow(MULTIPLIER, -1, MODULUS)


class RuleBroken(Exception):
    """A rule the document states does not hold."""


def require(condition: bool, rule: str) -> None:
    if not condition:
        raise RuleBroken(rule)


def draws(n: int) -> int:
    return n * n + n + n * (n - 1) // 2


def percent(part: float, whole: float, places: int = 2) -> str:
    return f"{100 * part / whole:.{places}f} %"


# The first step ---------------------------------------------------------------


def entry_state(seed: int) -> int:
    """The entry state of SEED, a signed 32-bit integer: what the generator's first step
    makes of it."""
    if seed >= 0:
        return MULTIPLIER * seed % MODULUS
    q = -(-seed // 127773)          # truncated toward zero
    r = seed % 127773               # not negative
    t = MULTIPLIER * r - 2836 * q   # from 1 to 2195128656
    return t if t <= 2**31 - 1 else t - 2147483649


def alias(seed: int) -> int | None:
    """The seed of 0..2147483646 with the same entry state as SEED, or None."""
    state = entry_state(seed)
    if state < 0:
        return None
    return state * INVERSE % MODULUS


# Positions on the cycle --------------------------------------------------------


def position(state: int) -> int:
    """The x in 0..CYCLE - 1 with 16807^x = STATE (mod 2^31 - 1), for STATE in
    1..2147483646: a discrete logarithm, one prime power of CYCLE at a time."""
    x, modulus = 0, 1
    for prime, power in CYCLE_FACTORS:
        root = pow(MULTIPLIER, CYCLE // prime, MODULUS)
        digit_of = {pow(root, d, MODULUS): d for d in range(prime)}
        part = 0
        for k in range(power):
            reduced = state * pow(MULTIPLIER, -part, MODULUS) % MODULUS
            part += digit_of[pow(reduced, CYCLE // prime ** (k + 1), MODULUS)] * prime ** k
        # x = part (mod prime^power), combined with what the primes before gave.
        step = prime ** power
        x += modulus * ((part - x) * pow(modulus, -1, step) % step)
        modulus *= step
    require(pow(MULTIPLIER, x, MODULUS) == state, "16807 is a primitive root of 2^31 - 1")
    return x


def sharing_pairs(seeds: list[int], n: int) -> int:
    """How many pairs of SEEDS, all in 1..2147483646, give instances of N that share a draw:
    those whose entry states lie fewer than D steps apart on the cycle."""
    places = np.array([position(seed) for seed in seeds], dtype=np.int64)
    apart = np.abs(places[:, None] - places[None, :])
    apart = np.minimum(apart, CYCLE - apart)
    upper = np.triu(np.ones_like(apart, dtype=bool), k=1)
    return int(np.count_nonzero((apart < draws(n)) & upper))


# The blocks ------------------------------------------------------------------


def suite_instances() -> dict[int, list[exhibgen.Instance]]:
    by_size: dict[int, list[exhibgen.Instance]] = {}
    for _, seed, n in suite(1):
        by_size.setdefault(n, []).append(generate(seed, n))
    return by_size


def properties_block(suite: dict[int, list[exhibgen.Instance]],
                     described: dict[int, list[dict]]) -> str:
    lines = [
        "| n | instances | pairs i < j with T(i, j) ≠ T(j, i) | ordered triples of distinct "
        "points with S(i, k) > S(i, j) + S(j, k) |",
        "|---|---|---|---|",
    ]
    for n, instances in suite.items():
        figures = described[n]
        asymmetric = sum(f["asymmetric_pairs"] for f in figures)
        pairs = len(instances) * n * (n - 1) // 2
        if n <= 200:
            # describe() counts the triples of distinct points: S(i, i) = 0 never counts.
            triples = len(instances) * (n + 1) * n * (n - 1)
            violated = percent(sum(f["triangle_violations"] for f in figures), triples)
        else:
            violated = "not measured"
        lines.append(f"| {n} | {len(instances)} | {percent(asymmetric, pairs, 1)} | {violated} |")
    # For independent uniform values: T(i, j) = T(j, i) with probability 1/7, and
    # a > b + c for a, b, c in 2..10 in 56 of the 9^3 cases.
    lines.append(f"| independent uniform values | | {percent(6, 7, 1)} (6/7) | "
                 f"{percent(56, 729)} (56/729) |")
    return "\n".join(lines)


def states_per_value(low: int, high: int) -> list[int]:
    """How many states of the cycle, 1..2147483646, give each value of LOW..HIGH: the
    draw is the largest k with k * 2147483647 <= state * (HIGH - LOW + 1)."""
    count = high - low + 1
    starts = [max(1, -(-k * MODULUS // count)) for k in range(count + 1)]
    starts[count] = MODULUS
    return [starts[k + 1] - starts[k] for k in range(count)]


def histogram_block(described: dict[int, list[dict]]) -> str:
    per_time = states_per_value(8, 14)
    per_travel = states_per_value(2, 10)
    require(len(set(per_time)) == 1 and len(set(per_travel)) == 1,
            "every value comes from as many states of the cycle as every other")
    figures = [f for group in described.values() for f in group]
    times = np.sum([f["times_histogram"] for f in figures], axis=0)
    travel = np.sum([f["travel_histogram"] for f in figures], axis=0)
    lines = [
        f"Over the generator's cycle, each time 8..14 comes from {per_time[0]} states and each "
        f"travel time 2..10 from {per_travel[0]}. Measured on all 80 instances of suite 1: "
        f"{int(times.sum())} times and {int(travel.sum())} travel times (pairs i < j of 0..n).",
        "",
        "| T value | " + " | ".join(str(v) for v in range(8, 15)) + " |",
        "|---|" + "---|" * 7,
        "| share | " + " | ".join(percent(c, times.sum()) for c in times) + " |",
        "| uniform | " + " | ".join([percent(1, 7)] * 7) + " |",
        "",
        "| S value | " + " | ".join(str(v) for v in range(2, 11)) + " |",
        "|---|" + "---|" * 9,
        "| share | " + " | ".join(percent(c, travel.sum()) for c in travel) + " |",
        "| uniform | " + " | ".join([percent(1, 9)] * 9) + " |",
    ]
    return "\n".join(lines)


def low_seeds_block() -> str:
    # The seeds whose entry state 16807 * seed lies below 2147483647 / 7.
    last = (MODULUS - 1) // 7 // MULTIPLIER
    firsts = [int(generate(seed, 1).times[0, 0]) for seed in range(1, last + 2)]
    require(set(firsts[:-1]) == {8} and firsts[-1] == 9, f"seeds 1..{last} give T(1, 1) = 8")
    require(last == 18253, "the last such seed is 18253")

    plain = [int(generate(seed, 1).times[0, 0]) for seed in range(1, 1001)]
    table = [int(generate(seed, 1).times[0, 0]) for seed in seed_table(1000, 20)]
    lines = [
        "| 1000 seeds | T(1, 1) = 8 | mean of T(1, 1) |",
        "|---|---|---|",
        f"| 1 to 1000 | {plain.count(8)} | {np.mean(plain):.3f} |",
        f"| `seed_table(1000, 20)` | {table.count(8)} | {np.mean(table):.3f} |",
        f"| independent uniform values | {1000 / 7:.1f} on average | 11 |",
    ]
    return "\n".join(lines)


def sharing_block() -> str:
    plain = list(range(1, 1001))
    table = seed_table(357, 2000)
    lines = [
        "| n | draws D | pairs among seeds 1 to 1000 | on average for 1000 seeds drawn at "
        "random | pairs among the 357 seeds of `seed_table(357, 2000)` |",
        "|---|---|---|---|---|",
    ]
    for n in (20, 200, 2000):
        # Two entry states drawn at random lie fewer than D steps apart with probability
        # (2D - 1) / CYCLE.
        expected = math.comb(1000, 2) * (2 * draws(n) - 1) / CYCLE
        lines.append(f"| {n} | {draws(n)} | {sharing_pairs(plain, n)} | {expected:.1f} | "
                     f"{sharing_pairs(table, n)} |")
    return "\n".join(lines)


# The seeds of the aliases table: those of the entry states 0, -1 and 127772, and a few
# negative seeds with the entry state of a seed of 1..2147483646.
ALIAS_SEEDS = (-1, -2147483648, -2, -12345, 2147483647, -1479741067, -739934420, -119467905,
               1360273162)
# The sizes at which each row's seeds are drawn to be the same instance.
ALIAS_SIZES = (0, 1, 2, 3, 20, 200)


def same_instance_class(state: int) -> int | None:
    """The entry state other than STATE whose instances of every n are STATE's, or None:
    two entry states give the same instance of every n exactly when their first draws are
    equal and their first steps lead to the same state. The step is one to one on
    0..2147483646, so the one such pair is -1 and the state of 0..2147483646 that steps
    where -1 does."""
    partner = step(-1) * INVERSE % MODULUS
    # The first draw from a state x is 8 + x * 7 / 2147483647, truncated toward zero.
    require(int(-1 * 7 / MODULUS) == 0 == partner * 7 // MODULUS,
            "the entry states -1 and 127772 draw the same first value")
    return {-1: partner, partner: -1}.get(state)


def step(state: int) -> int:
    """The generator's step from STATE, which is the entry state of the seed STATE."""
    return entry_state(state)


def aliases_block() -> str:
    twenty = {seed: generate(seed, 20) for seed in (0, 1, 16807)}
    # One step later: the instance of 16807 makes the draws of seed 1's from its second on.
    require(np.array_equal(twenty[16807].times.ravel()[:-1], twenty[1].times.ravel()[1:]),
            "seed 16807 draws what seed 1 draws, one draw later")
    require(same_instance_class(-1) == 127772 and step(127772) == step(-1) == 2147464004,
            "the entry states -1 and 127772 both step to 2147464004")
    lines = [
        "| seed | entry state | every seed of its instance, of every n |",
        "|---|---|---|",
    ]
    for seed in ALIAS_SEEDS:
        state = entry_state(seed)
        states = {state, same_instance_class(state)} - {None}
        # The seeds of those entry states, by the library's backward search over all 2^32.
        found = exhibgen.find_seeds(generate(seed, 20))
        seeds = sorted(found.seeds)
        require(found.count == len(seeds) and {entry_state(s) for s in seeds} == states,
                f"the seeds of {seed}'s instance have the entry states {sorted(states)}")
        for n in ALIAS_SIZES:
            require(all(generate(other, n) == generate(seed, n) for other in seeds),
                    f"{seeds} give the same instance of {n}")
        note = ""
        if state == 0:
            require(set(twenty[0].times.ravel()) == {8}, "the constant instance")
            note = ": every T is 8 and every S off the diagonal 2"
        lines.append(f"| {seed} | {state} | {', '.join(map(str, seeds))}{note} |")
    return "\n".join(lines)


def blocks() -> dict[str, str]:
    suite = suite_instances()
    # The triples are counted up to n = 200 only: beyond, they take seconds an instance.
    described = {n: [exhibgen.describe(i, triangle=n <= 200) for i in instances]
                 for n, instances in suite.items()}
    return {
        "properties": properties_block(suite, described),
        "histograms": histogram_block(described),
        "low-seeds": low_seeds_block(),
        "sharing": sharing_block(),
        "aliases": aliases_block(),
    }


# The document ----------------------------------------------------------------

BLOCK = re.compile(r"(<!-- measured: ([a-z-]+) -->\n)(.*?)(<!-- end: \2 -->)", re.DOTALL)


def with_blocks(document: str, measured: dict[str, str]) -> str:
    found = [match.group(2) for match in BLOCK.finditer(document)]
    if sorted(found) != sorted(measured):
        raise SystemExit(f"the document's blocks are {found}, not {sorted(measured)}")
    return BLOCK.sub(lambda m: m.group(1) + measured[m.group(2)] + "\n" + m.group(4), document)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    action = parser.add_mutually_exclusive_group()
    action.add_argument("--check", metavar="FILE", type=Path,
                        help="exit with 1 unless FILE holds these blocks as they are")
    action.add_argument("--write", metavar="FILE", type=Path, help="replace the blocks in FILE")
    args = parser.parse_args()
    try:
        measured = blocks()
    except RuleBroken as broken:
        print(f"instance-properties: a documented rule does not hold: {broken}", file=sys.stderr)
        return 1
    if args.check is None and args.write is None:
        for name, text in measured.items():
            print(f"<!-- measured: {name} -->\n{text}\n<!-- end: {name} -->\n")
        return 0
    path = args.check or args.write
    document = path.read_text(encoding="utf-8")
    updated = with_blocks(document, measured)
    if args.write is not None:
        path.write_text(updated, encoding="utf-8")
        return 0
    if updated != document:
        print(f"{path}: the measured figures differ from the script's; run it with "
              f"--write {path}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
