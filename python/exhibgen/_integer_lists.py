"""Lists of integers as the command takes them: "1-50,100", "-5--1", "5,10,20".

A list is kept as the ranges it is made of, never as its values: its length
is known at once and its values are made one at a time, so the size of a
list costs nothing until it is used.
"""

from __future__ import annotations

import bisect
import re
from collections.abc import Iterator, Sequence

# One item of a list: a number or a range FIRST-LAST, each end with an
# optional minus sign, as in "7", "1-50", "-5--1" or "-3-4".
ITEM = re.compile(r"(-?[0-9]+)(?:-(-?[0-9]+))?")
LIST = re.compile(r"-?[0-9]+(?:--?[0-9]+)?(?:,-?[0-9]+(?:--?[0-9]+)?)*")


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


def parse_integer_list(text: str, low: int, high: int, what: str) -> IntegerList:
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
        first = _bounded_integer(match[1], low, high, what)
        last = first if match[2] is None else _bounded_integer(match[2], low, high, what)
        if last < first:
            raise ValueError(f"the range {item} runs backwards")
        ranges.append((first, last))
    return IntegerList(ranges)


def _bounded_integer(digits: str, low: int, high: int, what: str) -> int:
    # A number of hundreds of digits would take long to convert, and cannot be in range.
    if len(digits.lstrip("-").lstrip("0")) > 30:
        raise ValueError(f"the {what} {digits[:12]}... is outside {low}..{high}")
    value = int(digits)
    if not low <= value <= high:
        raise ValueError(f"the {what} {value} is outside {low}..{high}")
    return value
