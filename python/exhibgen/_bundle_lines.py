"""The quick road through the lines of a bundle as the package writes them.

A line of a bundle written by the package has one layout: {"name": ..., "seed": S,
"master": M, "n_max": N, "suite": U, "n": n, "times": [[...], ...], "travel": [[...],
...]}, name and seed when known, master and n_max (and suite) for a member of a seed table
(or a suite), ", " and ": " between items, values of one or two digits. The extension
module reads runs of such lines straight into instances, many lines a call and without the
GIL, rather than through Python lists of Python ints. The first line of another layout, or
whose values make no instance, ends the run and is read the long way, with its messages.
"""

from __future__ import annotations

from typing import Any, Callable

from exhibgen import _core

# The most bytes of a bundle read from its file at a time, and the most bytes of lines read
# in one call: the memory a streamed bundle takes beside one record. A setting, so that a
# test can make it tiny.
BLOCK_BYTES = 1 << 20

# Whether lines of the package's layout take the quick road; with False every line is read
# the long way, to compare both.
QUICK = True


def quick_records(data: bytes | bytearray, start: int, stop: int, end: int,
                  record: Callable[..., Any]) -> tuple[list, int]:
    """The records, made by RECORD(instance, seed, name), of the lines of DATA[:END] that
    begin in DATA[START:STOP] and have the package's layout, one after the other from
    START, and the offset of the first line not taken: STOP or beyond when every line was
    taken, else the start of a line to read the long way."""
    if not QUICK:
        return [], start
    return _core.read_bundle_lines(data, start, stop, end, record)
