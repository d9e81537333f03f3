"""The quick road through a bundle line as the package writes it.

A line of a bundle written by the package has one layout: {"name": ..., "seed": S,
"n": N, "times": [[...], ...], "travel": [[...], ...]}, name and seed when known, ", "
and ": " between items, values of one or two digits. quick_record() reads such a
line's head here and its matrices in the extension module, straight into the
instance, rather than through Python lists of Python ints. Any line of another
layout, and any line whose values make no instance, gives None and is read the
long way, with its messages.
"""

from __future__ import annotations

import re
from typing import Any

from exhibgen import _core

_HEAD = re.compile(rb'\{(?:"name": "([^"\\\x00-\x1f\x7f-\xff]*)", )?'
                   rb'(?:"seed": (0|-?[1-9][0-9]{0,9}), )?"n": (0|[1-9][0-9]{0,3}), "times": ')


def quick_record(line: bytes) -> Any:
    """The Record of bundle line LINE (without its line end) when it has the package's own
    layout and holds an instance, else None."""
    from exhibgen._formats import INT32_MAX, INT32_MIN, Record, is_name

    match = _HEAD.match(line)
    if match is None or line[-1:] != b"}":
        return None
    name_bytes, seed_bytes, n_bytes = match.groups()
    seed = None if seed_bytes is None else int(seed_bytes)
    if seed is not None and not INT32_MIN <= seed <= INT32_MAX:
        return None
    name = None if name_bytes is None else name_bytes.decode("ascii")
    if name is not None and not is_name(name):
        return None
    instance = _core.read_laid_out(int(n_bytes), line[match.end():-1])
    return None if instance is None else Record(instance, seed, name)
