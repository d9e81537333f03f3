"""Lists of integers as the command takes them: "1-50,100", "-5--1", "5,10,20"."""

from __future__ import annotations

import re

# One item of a list: a number or a range FIRST-LAST, each end with an
# optional minus sign, as in "7", "1-50", "-5--1" or "-3-4".
ITEM = re.compile(r"(-?[0-9]+)(?:-(-?[0-9]+))?")
LIST = re.compile(r"-?[0-9]+(?:--?[0-9]+)?(?:,-?[0-9]+(?:--?[0-9]+)?)*")


def parse_integer_list(text: str, low: int, high: int, what: str) -> list[int]:
    """The integers that TEXT lists: items separated by commas, each a number or an
    inclusive range FIRST-LAST, in the order given and each once. Every one must lie in
    LOW..HIGH; WHAT names them in the ValueError raised otherwise."""
    values: list[int] = []
    seen: set[int] = set()
    for item in text.split(","):
        item = item.strip()
        match = ITEM.fullmatch(item)
        if match is None:
            raise ValueError(f"{item!r} is neither a {what} nor a range FIRST-LAST")
        first = int(match[1])
        last = first if match[2] is None else int(match[2])
        for value in (first, last):
            if not low <= value <= high:
                raise ValueError(f"the {what} {value} is outside {low}..{high}")
        if last < first:
            raise ValueError(f"the range {item} runs backwards")
        for value in range(first, last + 1):
            if value not in seen:
                seen.add(value)
                values.append(value)
    return values
