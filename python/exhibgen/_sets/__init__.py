"""Sets of instances, entered here: write_set and verify_set, with the checks of every road.

A set is a folder, each member a file named after it (sSEED_nN.txt by
default) and manifest.json listing them all; a bundle, one jsonl file, a
member to a line with its seed; or a sharded set, a folder of stacked shards
and the manifest that lists them. write_set() makes a set, completes one that
was stopped and extends one with more members, always to the same end: every
member listed once, every file holding what its seed and n make. verify_set()
regenerates every member a set lists and compares it with the set.

Every road takes its members, fields and jobs through the same checks and the
same warning here, before anything is written; then one module does each job:
plan (what becomes of each file), folder, bundle, shards and verify. Writers
are safe against a second writer: one at a time holds the set's folder,
files are written whole through a rename, and a refusal (SetError) comes
before anything is written.
"""

from __future__ import annotations

import json
import operator
import os
import warnings
from collections.abc import Callable, Iterable, Mapping
from pathlib import Path
from typing import Any

import numpy as np

from exhibgen import _formats, _rules
from exhibgen._faults import JsonFault, SmallSeedWarning
from exhibgen._manifest import MANIFEST_NAME, SHARDS_FIELD
from exhibgen import _files
from exhibgen._seeds import Member, table_run
from exhibgen._sets.bundle import write_bundle
from exhibgen._sets.folder import write_folder
from exhibgen._sets.plan import Finding, FirstSeen, SetMember, VerifyResult, WriteResult
from exhibgen._sets.shards import SeedColumns, columns_of, recorded_shard_size, write_shards
from exhibgen._sets.verify import verify_set
from exhibgen._workers import default_jobs

__all__ = ["Finding", "SetMember", "VerifyResult", "WriteResult", "verify_set", "write_set",
           "write_sharded"]

Progress = Callable[[int, int], None]


def _members(members: Iterable[Any], file_format: str) -> list[SetMember]:
    """MEMBERS as SetMember, checked, each once: ValueError or TypeError before anything is
    done."""
    chosen: list[SetMember] = []
    by_file: FirstSeen = FirstSeen()
    by_key: FirstSeen = FirstSeen()
    for member in members:
        if isinstance(member, Member):  # of a published suite
            member = SetMember(member.seed, member.n, member.name)
        elif not isinstance(member, SetMember):
            seed, n = member
            member = SetMember(seed, n)
        member = SetMember(*_rules.checked_member(member.seed, member.n), member.name)
        if member.name is not None and not _rules.is_name(member.name):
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


def _fields(members: Any, fields: Mapping[str, Any] | None, bundle: bool) -> dict[str, Any]:
    """What the set records of itself: the fields that MEMBERS carry (a suite's, a seed
    table's), then FIELDS, checked to be written and read back as they are, on every line
    of a BUNDLE in the order of their names: ValueError or TypeError before anything is
    done."""
    checked = dict(getattr(members, "fields", {}))
    for name, value in dict(fields or {}).items():
        if name in checked and checked[name] != value:
            raise ValueError(f"the field {name!r} is {value!r}, and the members record "
                             f"{checked[name]!r}")
        checked[name] = value
    for name, value in checked.items():
        if name in ("entries", SHARDS_FIELD) or not isinstance(name, str):
            raise ValueError(f"{name!r} cannot be a field of the manifest")
        try:
            text = json.dumps(value, allow_nan=False)
        except (TypeError, ValueError, RecursionError) as error:
            raise TypeError(f"the field {name!r} cannot be written as JSON: {error}") from None
        if len(text) > _rules.MAX_FIELD_BYTES:
            raise ValueError(f"the field {name!r} is {len(text)} bytes of JSON, more than "
                             f"the {_rules.MAX_FIELD_BYTES} a field may hold")
        try:
            _formats.read_json(text.encode("ascii"))
        except JsonFault as fault:
            raise ValueError(f"the field {name!r} would not be read back: "
                             f"{fault.reason}") from None
    if bundle:
        for name in checked:
            if name in _formats.BUNDLE_LINE_KEYS:
                raise ValueError(f"{name!r} cannot be a field of a bundle's lines")
        size = len(json.dumps(checked))
        if size > _rules.MAX_FIELD_BYTES:
            raise ValueError(f"the fields are {size} bytes of JSON, more than the "
                             f"{_rules.MAX_FIELD_BYTES} that a bundle's line may hold")
        return {name: checked[name] for name in sorted(checked)}
    return checked


def _table_fields(out: Path, seeds: Any, n_max: int, fields: dict[str, Any],
                  bundle: bool) -> tuple[dict[str, Any], bool]:
    """FIELDS, with the master, n_max and start of the seed table when SEEDS (distinct, in
    order) are a consecutive run of one for N_MAX and the caller recorded no master; and
    whether they are. A set that has a manifest already keeps its fields as they are: the
    run is recognised, and not recorded, when it extends one."""
    if "master" in fields:
        return fields, False
    run = table_run(seeds, n_max)
    if run is None:
        return fields, False
    if bundle:
        merged = {**run, **fields}
        return {name: merged[name] for name in sorted(merged)}, True
    if _files.exists(out / MANIFEST_NAME):
        return fields, True
    return {**run, **fields}, True


def _warn_of_low_seeds(count: int, fields: Mapping[str, Any], stacklevel: int,
                       table: bool = False) -> None:
    """The one warning of every road: more than one seed of 1 to 18253 among the members,
    counted once each whatever their n, unless the set records the master of the seed table
    its seeds come from or they are a run of one (TABLE). STACKLEVEL counts the calls up to
    the caller of the public function, this one's included."""
    if count > 1 and "master" not in fields and not table:
        warnings.warn(SmallSeedWarning(count), stacklevel=stacklevel + 1)


def _jobs(jobs: int | None) -> int:
    jobs = default_jobs() if jobs is None else operator.index(jobs)
    if jobs < 1:
        raise ValueError(f"jobs must be at least 1, not {jobs}")
    return jobs


def write_set(out: str | os.PathLike[str], members: Iterable[Any], format: str | None = None,
              *, resume: bool = False, force: bool = False, jobs: int | None = None,
              fields: Mapping[str, Any] | None = None, progress: Progress | None = None,
              shard_size: int | None = None) -> WriteResult:
    """Makes, completes or extends the set OUT so that it holds every one of MEMBERS besides
    what it holds already, and returns what was done. MEMBERS are SetMember, (seed, n)
    pairs, a Suite (its members by their names, its fields recorded), or a SeedGrid (every
    seed with every n; SeedGrid.seed_table records its master and n_max).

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
    file that holds anything else, or a manifest entry that says otherwise, is a
    SetConflict, and nothing is written, unless FORCE, which writes it anew. FIELDS are
    top-level fields of the manifest (such as "suite"), with those the members carry; one
    that the manifest holds with another value is a SetError. A bundle has no manifest:
    each line it gains carries FIELDS between its seed and its n, which readers pass over,
    and the lines it holds keep theirs. Fields that cannot be written and read back as
    they are, members that are not a signed 32-bit seed and an n of 0..MAX_EXHIBITIONS,
    are a ValueError or TypeError before anything is written, on every road.

    More than one seed of 1 to 18253 among MEMBERS gives a SmallSeedWarning (a
    UserWarning), as the command's batch warns, and the set is written all the same; a
    set that records the master of its seed table is not warned of, nor one whose seeds are
    a consecutive run of a seed table for its largest n, which records that table's master,
    n_max and start (the index of its first seed, when not 0) as a SeedGrid.seed_table
    does, unless it has a manifest already.

    JOBS threads (by default one per processor) generate and write; PROGRESS, when given,
    is called as PROGRESS(done, total) as members are settled. Another writer of the same
    set at the same time is refused with BlockingIOError.

    With SHARD_SIZE K, OUT is a sharded set: a folder of npz shards of up to K instances of
    one n each (seeds, n, times and travel stacked, the matrices int8) and manifest.json
    listing the shards under "shards" with their hashes and seed ranges. Its members have
    no names, FORMAT must be None or "npz", and any number of them is taken, four bytes a
    member and one shard at a time in memory; members that the set holds already are left
    in their shards and new ones go to new shards; a first batch keeps a record of its
    members, so that RESUME with no members (and no SHARD_SIZE) completes it. PROGRESS then
    counts shards."""
    out = Path(out)
    if (shard_size is None and resume and format in (None, "npz")
            and isinstance(members, (tuple, list)) and not members):
        # Resume alone completes a sharded first batch from its record as well.
        shard_size = recorded_shard_size(out)
    if shard_size is not None:
        if format not in (None, "npz"):
            raise ValueError(f"a sharded set is written in npz, not {format}")
        return write_sharded(out, members, shard_size, resume=resume, force=force, jobs=jobs,
                             fields=fields, progress=progress)
    file_format = (("jsonl" if _formats.format_of(out) == "jsonl" else "text") if format is None
                   else _formats.chosen(format))
    wanted = _members(members, file_format)
    checked = _fields(members, fields, file_format == "jsonl")
    checked, table = _table_fields(out, list(dict.fromkeys(member.seed for member in wanted)),
                                   max((member.n for member in wanted), default=0), checked,
                                   file_format == "jsonl")
    _warn_of_low_seeds(_rules.low_seed_count(member.seed for member in wanted), checked, 2,
                       table)
    jobs = _jobs(jobs)
    if file_format == "jsonl":
        return write_bundle(out, wanted, force=force, jobs=jobs, fields=checked,
                            progress=progress)
    return write_folder(out, wanted, file_format, resume=resume, force=force, jobs=jobs,
                        fields=checked, progress=progress)


def write_sharded(out: str | os.PathLike[str], members: Any, shard_size: int, *,
                  resume: bool = False, force: bool = False, jobs: int | None = None,
                  fields: Mapping[str, Any] | None = None, progress: Progress | None = None,
                  writer: Any = None) -> WriteResult:
    """write_set() of a sharded set, through the checks and the warning of every road.
    WRITER, when given, writes the shards to be written instead of this process's threads
    (as exhibgen.dask does): WRITER(out, shards) returns their entries in order."""
    if isinstance(shard_size, bool) or operator.index(shard_size) < 1:
        raise ValueError(f"the shard size must be a positive integer, not {shard_size!r}")
    columns: SeedColumns = columns_of(members)
    checked = _fields(members, fields, False)
    low = [seeds[(seeds >= _rules.LOW_SEEDS.start) & (seeds < _rules.LOW_SEEDS.stop)]
           for seeds in columns.columns.values()]
    checked, table = _table_fields(Path(out), _distinct_seeds(columns),
                                   max(columns.columns, default=0), checked, False)
    _warn_of_low_seeds(_rules.low_seed_count(np.concatenate([np.zeros(0, np.int32), *low])),
                       checked, 3, table)
    return write_shards(Path(out), columns, operator.index(shard_size), resume=resume,
                        force=force, jobs=_jobs(jobs), fields=checked, progress=progress,
                        writer=writer)


def _distinct_seeds(columns: SeedColumns) -> np.ndarray:
    """The seeds of COLUMNS, each once, in the order of the columns: a grid's seeds."""
    arrays = list(columns.columns.values())
    if all(seeds is arrays[0] or np.array_equal(seeds, arrays[0]) for seeds in arrays[1:]):
        return arrays[0] if arrays else np.zeros(0, np.int32)
    every = np.concatenate(arrays)
    _, first = np.unique(every, return_index=True)
    return every[np.sort(first)]
