"""Sets of instances, entered here: write_set, verify_set and the check of the members asked for.

A set is either a folder, each member a file named after it (sSEED_nN.txt by
default) and manifest.json listing them all, or a bundle: one jsonl file, a
member to a line with its seed. write_set() makes a set, completes one that
was stopped and extends one with more members, always to the same end: every
member listed once, every file holding what its seed and n make. verify_set()
regenerates every member a set lists and compares it with the set.

Both are safe against a second writer: one writer at a time holds the set's
folder, files are written whole through a rename, and a refusal (SetError)
comes before anything is written.

This module owns the two entry points and the checks of the members asked
for; the folder, the bundle and verifying are parts of their own
(_set_folders, _set_bundles, _set_verify) over the types of _set_types.
"""

from __future__ import annotations

import json
import operator
import os
import warnings
from collections.abc import Callable, Iterable, Mapping
from pathlib import Path
from typing import Any

from exhibgen import _formats
from exhibgen._core import MAX_EXHIBITIONS
from exhibgen._formats import INT32_MAX, INT32_MIN
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._set_bundles import write_bundle
from exhibgen._set_folders import write_folder
from exhibgen._set_shards import write_shards
from exhibgen._set_types import (
    Finding, FirstSeen, SetConflict, SetError, SetMember, VerifyResult, WriteResult)
from exhibgen._set_verify import verify_set
from exhibgen._workers import default_jobs

__all__ = ["Finding", "SetConflict", "SetError", "SetMember", "VerifyResult", "WriteResult",
           "default_jobs", "verify_set", "write_set"]

Progress = Callable[[int, int], None]


def _members(members: Iterable[SetMember | tuple[int, int]], file_format: str) -> list[SetMember]:
    """MEMBERS as SetMember, checked, each once: ValueError or TypeError before anything is
    done."""
    chosen: list[SetMember] = []
    by_file: FirstSeen = FirstSeen()
    by_key: FirstSeen = FirstSeen()
    for member in members:
        if not isinstance(member, SetMember):
            seed, n = member
            member = SetMember(seed, n)
        numbers = []
        for value, what in ((member.seed, "seed"), (member.n, "n")):
            if isinstance(value, bool) or not hasattr(type(value), "__index__"):
                raise TypeError(f"a member's {what} must be an integer, not "
                                f"{type(value).__name__}")
            numbers.append(operator.index(value))
        member = SetMember(*numbers, member.name)
        if not INT32_MIN <= member.seed <= INT32_MAX:
            raise ValueError(f"the seed {member.seed} is outside the signed 32-bit range")
        if not 0 <= member.n <= MAX_EXHIBITIONS:
            raise ValueError(f"the number of exhibitions {member.n} is outside "
                             f"0..{MAX_EXHIBITIONS}")
        if member.name is not None and not _formats.is_name(member.name):
            raise ValueError(f"{member.name!r} is not a file name without a path")
        file = member.stem() + _formats.suffix(file_format)
        if file == MANIFEST_NAME:
            raise ValueError(f"a member may not be named {MANIFEST_NAME}")
        earlier = by_key.get((member.seed, member.n))
        if earlier == member:
            continue
        if earlier is not None:
            raise ValueError(f"seed {member.seed}, n {member.n} is listed twice, as "
                             f"{earlier.stem()} and {member.stem()}")
        if by_file.repeated(file, member) is not None:
            raise ValueError(f"{file} is the file of two members")
        by_key[(member.seed, member.n)] = member
        chosen.append(member)
    return chosen


def _fields(fields: Mapping[str, Any] | None) -> dict[str, Any]:
    """FIELDS, checked to be written in a manifest and read back as they are: ValueError
    or TypeError before anything is done."""
    checked = {}
    for name, value in dict(fields or {}).items():
        if name == "entries" or not isinstance(name, str):
            raise ValueError(f"{name!r} cannot be a field of the manifest")
        try:
            text = json.dumps(value, allow_nan=False)
        except (TypeError, ValueError, RecursionError) as error:
            raise TypeError(f"the field {name!r} cannot be written as JSON: {error}") from None
        if len(text) > _MAX_FIELD_BYTES:
            raise ValueError(f"the field {name!r} is {len(text)} bytes of JSON, more than "
                             f"the {_MAX_FIELD_BYTES} a field may hold")
        try:
            _formats.read_json(text.encode("ascii"))
        except _formats.JsonFault as fault:
            raise ValueError(f"the field {name!r} would not be read back: "
                             f"{fault.reason}") from None
        checked[name] = value
    return checked


def _line_fields(fields: dict[str, Any]) -> dict[str, Any]:
    """FIELDS, checked to ride on every line of a bundle, in the order of their names, as a
    manifest lists them: a ValueError for a name that a line gives its instance, or for
    more JSON than a line leaves room for beside the largest instance."""
    for name in fields:
        if name in _formats.BUNDLE_LINE_KEYS:
            raise ValueError(f"{name!r} cannot be a field of a bundle's lines")
    size = len(json.dumps(fields))
    if size > _MAX_FIELD_BYTES:
        raise ValueError(f"the fields are {size} bytes of JSON, more than the "
                         f"{_MAX_FIELD_BYTES} that a bundle's line may hold")
    return {name: fields[name] for name in sorted(fields)}


# The most bytes of JSON a field of the manifest holds: a field says something of the set as
# a whole, such as its suite or its seed table's master.
_MAX_FIELD_BYTES = 1 << 20


# Seeds 1..18253 all step to a first state below 2147483647 / 7, so every
# instance drawn from one of them has T(1, 1) = 8.
LOW_SEEDS = range(1, 18254)


class SmallSeedWarning(UserWarning):
    """A set of more than one seed of 1 to 18253, whose instances all have T(1, 1) = 8."""


def low_seed_warning(count: int, seed_tables: str) -> str:
    """The words of the warning for COUNT seeds in LOW_SEEDS, pointing to SEED_TABLES."""
    return (f"{count} of the seeds lie in 1..18253, whose instances all have T(1, 1) = 8; "
            f"see docs/instances.md, and {seed_tables} for seeds whose instances share no "
            "draw")


def _set_format(out: Path, file_format: str | None) -> str:
    if file_format is None:
        return "jsonl" if _formats.format_of(out) == "jsonl" else "text"
    if file_format not in _formats.FORMATS:
        raise ValueError(f"unknown format {file_format!r}; the formats are "
                         f"{', '.join(_formats.FORMATS)}")
    return file_format


def write_set(out: str | os.PathLike[str], members: Iterable[SetMember | tuple[int, int]],
              format: str | None = None, *, resume: bool = False, force: bool = False,
              jobs: int | None = None, fields: Mapping[str, Any] | None = None,
              progress: Progress | None = None, shard_size: int | None = None) -> WriteResult:
    """Makes, completes or extends the set OUT so that it holds every one of MEMBERS
    (SetMember, or (seed, n) pairs) besides what it holds already, and returns what was done.

    FORMAT is one of FORMATS; by default jsonl when OUT ends in .jsonl, text otherwise. In
    jsonl OUT is one file, the bundle; in any other format a folder (made when missing)
    of one file per member and manifest.json.

    What the set holds already stays: every file that holds what its seed and n make is
    kept, every missing one is written, and the manifest lists the old members in their
    order, then the new ones in the order of MEMBERS; so the result is the same whether the
    set is written at once or in parts, and whatever JOBS. A file that exists but is not in
    the manifest (as after a stopped run) is checked and kept only with RESUME; a folder's
    first batch keeps a record of its members, format and fields until its manifest is
    written, so that RESUME with no MEMBERS completes a first batch that was stopped. A
    file that
    holds anything else, or a manifest entry that says otherwise, is a SetConflict, and
    nothing is written, unless FORCE, which writes it anew. FIELDS are top-level fields of
    the manifest (such as "suite"); one that the manifest holds with another value is a
    SetError. A bundle has no manifest: each line it gains carries FIELDS between its seed
    and its n, which readers pass over, and the lines it holds keep theirs.

    More than one seed of 1 to 18253 among MEMBERS gives a SmallSeedWarning (a
    UserWarning), as the command's batch warns, and the set is written all the same.

    JOBS threads (by default one per processor) generate and write; PROGRESS, when given,
    is called as PROGRESS(done, total) as members are settled. Another writer of the same
    set at the same time is refused with BlockingIOError.

    With SHARD_SIZE K, OUT is a sharded set: a folder of npz shards of up to K instances of
    one n each (seeds, n, times and travel stacked, the matrices int8) and manifest.json
    listing the shards under "shards" with their hashes and seed ranges. Its members have
    no names, FORMAT must be None or "npz", and any number of them is taken, four bytes a
    member and one shard at a time in memory; members that the set holds already are left
    in their shards and new ones go to new shards. PROGRESS then counts shards."""
    out = Path(out)
    if shard_size is not None:
        if isinstance(shard_size, bool) or operator.index(shard_size) < 1:
            raise ValueError(f"the shard size must be a positive integer, not {shard_size!r}")
        if format not in (None, "npz"):
            raise ValueError(f"a sharded set is written in npz, not {format}")
        jobs = default_jobs() if jobs is None else operator.index(jobs)
        if jobs < 1:
            raise ValueError(f"jobs must be at least 1, not {jobs}")
        return write_shards(out, members, operator.index(shard_size), resume=resume,
                            force=force, jobs=jobs, fields=_fields(fields),
                            progress=progress)
    file_format = _set_format(out, format)
    wanted = _members(members, file_format)
    fields = _fields(fields)
    low = sum(1 for member in wanted if member.seed in LOW_SEEDS)
    if low > 1:
        warnings.warn(low_seed_warning(low, "seed_table()"), SmallSeedWarning, stacklevel=2)
    jobs = default_jobs() if jobs is None else operator.index(jobs)
    if jobs < 1:
        raise ValueError(f"jobs must be at least 1, not {jobs}")
    if file_format == "jsonl":
        return write_bundle(out, wanted, force=force, jobs=jobs, fields=_line_fields(fields),
                            progress=progress)
    return write_folder(out, wanted, file_format, resume=resume, force=force, jobs=jobs,
                         fields=fields, progress=progress)


