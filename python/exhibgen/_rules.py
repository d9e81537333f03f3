"""The rules every part holds to: integer ranges, names, low seeds, limits, a member's check.

The limits bound what is read and written: the most bytes read from one file
of each format, the most files one batch writes and a manifest lists, the
most findings and faults told of one file, the work verify does unless told
otherwise. They are read where they are used, at the time of use.
"""

from __future__ import annotations

import operator
import re
from typing import Any

import numpy as np

from exhibgen._core import (MAX_EXHIBITIONS, MAX_TIME, MAX_TRAVEL, MIN_TIME, MIN_TRAVEL,
                            largest_text_size)

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


def is_integer(value: Any) -> bool:
    """Whether a JSON value is an integer (True and False are not)."""
    return isinstance(value, int) and not isinstance(value, bool)


def checked_member(seed: Any, n: Any) -> tuple[int, int]:
    """SEED and N of a member of a set as ints: TypeError for anything but an integer (a
    bool is none), ValueError for a seed beyond 32 bits or an n outside 0..MAX_EXHIBITIONS."""
    numbers = []
    for value, what in ((seed, "seed"), (n, "n")):
        if isinstance(value, (bool, np.bool_)) or not hasattr(type(value), "__index__"):
            raise TypeError(f"a member's {what} must be an integer, not {type(value).__name__}")
        numbers.append(operator.index(value))
    seed, n = numbers
    if not INT32_MIN <= seed <= INT32_MAX:
        raise ValueError(f"the seed {seed} is outside the signed 32-bit range")
    if not 0 <= n <= MAX_EXHIBITIONS:
        raise ValueError(f"the number of exhibitions {n} is outside 0..{MAX_EXHIBITIONS}")
    return seed, n


# Names ------------------------------------------------------------------------

# A name a bundle line or a set member may carry: the stem of a file name in one folder,
# without a path, a control character or a leading dot; with the longest suffix, .jsonl,
# a file name of MAX_NAME_BYTES stays within the 255 bytes that file systems take.
_NAME = re.compile(r"[^./\\\x00-\x1f\x7f][^/\\\x00-\x1f\x7f]*")
MAX_NAME_BYTES = 240


def is_name(name: Any) -> bool:
    """Whether NAME may name a bundle line or the file of a set member: the stem of a file
    name, with no path, no control character and no leading dot, whose UTF-8 (no lone
    surrogate) is at most MAX_NAME_BYTES long."""
    if not isinstance(name, str) or _NAME.fullmatch(name) is None:
        return False
    try:
        return len(name.encode("utf-8")) <= MAX_NAME_BYTES
    except UnicodeEncodeError:
        return False


# Low seeds ----------------------------------------------------------------------

# Seeds 1..18253 all step to a first state below 2147483647 / 7, so every instance drawn
# from one of them has T(1, 1) = 8.
LOW_SEEDS = range(1, 18254)


def low_seed_count(seeds: Any) -> int:
    """How many of SEEDS, each counted once, lie in LOW_SEEDS."""
    if isinstance(seeds, np.ndarray):
        return len(np.unique(seeds[(seeds >= LOW_SEEDS.start) & (seeds < LOW_SEEDS.stop)]))
    return len({seed for seed in seeds if seed in LOW_SEEDS})


# Limits --------------------------------------------------------------------------

# The most bytes read from one file of each format. A text holds no more than the largest
# instance laid out (24,024,011 bytes for n = 2000). A json or npz file has room for the
# largest instance with space to spare (it takes 27 MB as written json, 32 MB as int32
# npz, 64 MB as int64). A bundle holds a whole set, up to 1 GiB, each line no longer than a
# json file: 5,000 instances of n = 20 take 15 MB. A dzn file is about as large as the json.
MAX_TEXT_BYTES = largest_text_size(MAX_EXHIBITIONS)
MAX_JSON_BYTES = 64 << 20
MAX_NPZ_BYTES = 64 << 20
MAX_BUNDLE_BYTES = 1 << 30
MAX_DZN_BYTES = 64 << 20
# The most lists and objects in a JSON text: an instance of 2000 has 4004, a manifest one
# an entry; millions are a file made to cost memory.
MAX_JSON_CONTAINERS = 1 << 21
# A shard is a stored zip: a member, and the archive, stay below 4 GiB (no zip64).
MAX_SHARD_BYTES = 2**32 - 2**20


def read_limit(file_format: str) -> int:
    """The most bytes read from one file in FILE_FORMAT."""
    return {"text": MAX_TEXT_BYTES, "json": MAX_JSON_BYTES, "npz": MAX_NPZ_BYTES,
            "jsonl": MAX_BUNDLE_BYTES, "dzn": MAX_DZN_BYTES}[file_format]


# The most files one batch writes, and so the most entries its manifest lists; a manifest
# is read up to MAX_MANIFEST_BYTES, about 400 bytes an entry, two and a half times the
# longest entry as it is written.
MAX_BATCH_FILES = 100_000
MAX_MANIFEST_BYTES = 64 * 2**20
# The most bytes of JSON a field of the manifest holds: a field says something of the set
# as a whole, such as its suite or its seed table's master.
MAX_FIELD_BYTES = 1 << 20
# The most findings told of one set, and faults of one file; verify and validate stop at
# one more, which says so, so that a file of millions of faulty lines or entries costs no
# more than one of a hundred.
MAX_FINDINGS = 100
MAX_FAULTS = 100
# The most cells verify regenerates unless told otherwise: a few minutes of work at most.
MAX_VERIFY_CELLS = 2_000_000_000


def stack_is_valid(n: int, times: Any, travel: Any) -> bool:
    """Whether every instance of the stacked TIMES (K x n x n) and TRAVEL (K x (n + 1) x
    (n + 1)) is one, as the Instance constructor checks each: T in MIN_TIME..MAX_TIME, S
    symmetric with a zero diagonal and MIN_TRAVEL..MAX_TRAVEL off it."""
    if not len(times):
        return True
    diagonal = travel[:, np.arange(n + 1), np.arange(n + 1)]
    raised = travel + (MIN_TRAVEL * np.eye(n + 1, dtype=travel.dtype))[None]
    return bool((times >= MIN_TIME).all() and (times <= MAX_TIME).all()
                and not diagonal.any() and (raised >= MIN_TRAVEL).all()
                and (travel <= MAX_TRAVEL).all()
                and (travel == travel.transpose(0, 2, 1)).all())
