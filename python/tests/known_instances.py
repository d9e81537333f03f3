"""The known instances of tests/support/known_instances.h, read from that table.

The C++ tests and these share one table: each entry is the seed, n, the generator's state
after the draws and the lines of the file, each of which ends there with CR LF.
"""

import ast
import re
from pathlib import Path
from typing import NamedTuple

TABLE = Path(__file__).resolve().parents[2] / "tests" / "support" / "known_instances.h"


class KnownInstance(NamedTuple):
    seed: int
    n: int
    final_seed: int
    lines: tuple[str, ...]

    @property
    def text(self) -> bytes:
        return b"".join(line.encode("ascii") + b"\r\n" for line in self.lines)


def _read(path):
    source = path.read_text(encoding="ascii")
    match = re.search(r"kKnown_instances = \{\n(.*?)\n\};", source, re.DOTALL)
    if match is None:
        raise ValueError(f"{path} holds no table kKnown_instances")
    # The entries are brace lists of integers, INT32_MIN and plain strings: as a Python list
    # of lists they are literals.
    entries = match.group(1).replace("INT32_MIN", str(-2**31))
    entries = entries.replace("{", "[").replace("}", "]")
    return tuple(KnownInstance(seed, n, final_seed, tuple(lines))
                 for seed, n, final_seed, lines in ast.literal_eval(f"[{entries}]"))


KNOWN_INSTANCES = _read(TABLE)


def known_text(seed, n):
    """The text of the known instance of SEED and N."""
    for known in KNOWN_INSTANCES:
        if (known.seed, known.n) == (seed, n):
            return known.text
    raise LookupError(f"no known instance of seed {seed} and n {n}")
