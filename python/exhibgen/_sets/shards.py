"""Writing a sharded set: a folder of stacked shards and the manifest that lists them.

A shard holds the stacked instances of up to K seeds of one n (see _npz for
its layout), so a shard's bytes, and its SHA-256, are a function of its seeds
and n. The manifest keeps "entries" empty and lists the shards under "shards"
(see _manifest); "shard_size" records K.

The members are taken as they come, a column of int32 seeds for each n, so a
set of any size costs four bytes a member and one shard at a time; the shards
are planned in the order of the members, grouped by n, and a set is extended
with new shards after the old ones. Writing, checking and verifying regenerate
each shard with generate_batch().

A first batch keeps the run record .exhibgen-batch.json, as a folder's does: its
shard size, fields and seeds (a column for each n, int32 in base64), written
whole before the first shard and removed once the manifest is written, so
that resume with no members completes a first batch that was stopped, shard
for shard as the whole batch would have written it.
"""

from __future__ import annotations

import base64
import hashlib
import json
import operator
from array import array
from collections.abc import Iterable
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

import numpy as np

from exhibgen import _files, _manifest, _npz, _rules
from exhibgen._core import MAX_EXHIBITIONS, version
from exhibgen._faults import InstanceFileError, JsonFault, SetError
from exhibgen._formats import read_json, sha256
from exhibgen._manifest import MANIFEST_NAME, SHARD_SIZE_FIELD
from exhibgen._seeds import SeedGrid
from exhibgen._sets.folder import RUN_RECORD_NAME, run_record_data
from exhibgen._sets.plan import (Finding, SetMember, WriteResult, held_folder, read_old_manifest,
                                 sort_planned)
from exhibgen._stacked import _seed_array, generate_batch
from exhibgen._workers import each


def shard_name(n: int, index: int) -> str:
    """The file of the INDEX-th shard (from 0) of instances of N exhibitions."""
    return f"shard_n{n}_{index:06d}.npz"


def shard_pieces(seeds: Any, n: int, threads: int | None = 1) -> list[Any]:
    """The bytes of the shard of the instances of N exhibitions from SEEDS, as buffers one
    after the other: the arrays are not copied into one."""
    batch = generate_batch(seeds, n, dtype=np.int8, threads=threads)
    return _npz.shard_pieces(batch.seeds, n, batch.times, batch.travel)


def holds(data: bytes, pieces: list[Any]) -> bool:
    """Whether DATA is the bytes of PIECES one after the other."""
    if len(data) != sum(memoryview(piece).nbytes for piece in pieces):
        return False
    at = 0
    step = 1 << 20  # compared a MiB at a time, so no shard-sized temporary is made
    for piece in pieces:
        view = np.frombuffer(piece, np.uint8)
        for start in range(0, len(view), step):
            part = view[start:start + step]
            if not np.array_equal(np.frombuffer(data, np.uint8, len(part), at + start), part):
                return False
        at += len(view)
    return True


def shard_size_bound(count: int, n: int) -> int:
    """About the most bytes a shard of COUNT instances of N exhibitions takes."""
    return count * (4 + n * n + (n + 1) ** 2) + 4096


@dataclass
class SeedColumns:
    """The members of a sharded set as columns: for each n, in the order of first
    appearance, its seeds in order (int32)."""

    columns: dict[int, np.ndarray] = field(default_factory=dict)

    @classmethod
    def grid(cls, seeds: Any, ns: Iterable[int]) -> SeedColumns:
        """Every seed of SEEDS with every n of NS."""
        seed_array = _seed_array(seeds)
        return cls({operator.index(n): seed_array for n in dict.fromkeys(ns)})

    def count(self) -> int:
        return sum(len(seeds) for seeds in self.columns.values())


def columns_of(members: Iterable[Any]) -> SeedColumns:
    """MEMBERS (SetMember or (seed, n) pairs, a SeedGrid, or SeedColumns) as SeedColumns,
    checked, each member once: ValueError or TypeError before anything is done."""
    if isinstance(members, SeedGrid):
        members = SeedColumns.grid(members.seeds, members.ns)
    if isinstance(members, SeedColumns):
        columns = members.columns
    else:
        growing: dict[int, Any] = {}
        for member in members:
            if isinstance(member, SetMember):
                if member.name is not None:
                    raise ValueError("the members of a sharded set have no names")
                member = member.seed, member.n
            seed, n = _rules.checked_member(*member)
            growing.setdefault(n, array("i")).append(seed)
        columns = {n: np.frombuffer(seeds, dtype=np.int32) if len(seeds) else
                   np.zeros(0, np.int32) for n, seeds in growing.items()}
    for n in columns:
        if not 0 <= n <= MAX_EXHIBITIONS:
            raise ValueError(f"the number of exhibitions {n} is outside 0..{MAX_EXHIBITIONS}")
    # Each member once, at its first place.
    once = {}
    for n, seeds in columns.items():
        _, first = np.unique(seeds, return_index=True)
        once[n] = seeds if len(first) == len(seeds) else seeds[np.sort(first)]
    return SeedColumns(once)


@dataclass
class Shard:
    """A shard of the set to be: its file, n and seeds, and what is to be done with it."""

    file: str
    n: int
    seeds: np.ndarray | None
    entry: dict | None = None  # the manifest's entry, while it holds
    action: str = "keep"  # "keep", "write", "replace", "fix" or "lost"
    sha256: str | None = None

    def new_entry(self) -> dict[str, Any]:
        assert self.seeds is not None
        return {"file": self.file, "n": self.n, "count": len(self.seeds),
                "first_seed": int(self.seeds[0]), "last_seed": int(self.seeds[-1]),
                "sha256": self.sha256, "library_version": version()}


def _listed_seeds(folder: Path, entry: dict[str, Any]) -> np.ndarray | None:
    """The seeds of the shard ENTRY lists, read from its file when it is that shard: it
    holds the seeds and n the entry records, or the bytes of the SHA-256 it records (the
    rest of the entry being wrong); None otherwise, and for a file that cannot be read."""
    try:
        with _files.open_regular(folder / entry["file"], _rules.MAX_SHARD_BYTES,
                                 inside=folder) as file:
            seeds, n = _npz.shard_seeds(file, entry["count"])
            if (n == entry["n"] and len(seeds) == entry["count"]
                    and int(seeds[0]) == entry["first_seed"]
                    and int(seeds[-1]) == entry["last_seed"]):
                return seeds
            file.seek(0)
            digest = hashlib.sha256()
            while chunk := file.read(1 << 20):
                digest.update(chunk)
    except (InstanceFileError, OSError):
        return None
    return seeds if n == entry["n"] and digest.hexdigest() == entry["sha256"].lower() else None


def _recovered_seeds(entry: dict[str, Any], columns: SeedColumns) -> np.ndarray | None:
    """The seeds of the shard ENTRY lists, found among the members COLUMNS: the run of
    its count from its first seed to its last, taken only if the shard they make has the
    SHA-256 the entry records; None otherwise."""
    column = columns.columns.get(entry["n"])
    if column is None:
        return None
    first = np.flatnonzero(column == entry["first_seed"])
    if not len(first) or first[0] + entry["count"] > len(column):
        return None
    seeds = column[first[0]:first[0] + entry["count"]]
    if int(seeds[-1]) != entry["last_seed"]:
        return None
    if sha256(shard_pieces(seeds, entry["n"])) != entry["sha256"].lower():
        return None
    return seeds


def plan(old_shards: list[Any], manifest_path: Path, columns: SeedColumns,
         shard_size: int) -> list[Shard]:
    """The shards of the set to be: the old ones, then new ones of the members that no old
    shard holds, SHARD_SIZE members each, grouped by n in the order of COLUMNS. An old
    shard's seeds are read from its file when it holds those its entry records, else found
    among the members (a file that holds another shard, or a part of one, is then replaced
    with --force); a shard whose seeds are found nowhere is lost."""
    folder = manifest_path.parent
    shards: list[Shard] = []
    held: dict[int, list[np.ndarray]] = {}
    files: set[str] = set()
    digests: dict[str, int] = {}
    for number, entry in enumerate(old_shards, 1):
        problem = _manifest.shard_problem(entry)
        if problem is None and entry["file"] in files:
            problem = f"repeats the file {entry['file']} of a shard before it"
        if problem is None and entry["sha256"].lower() in digests:
            problem = f"repeats shard {digests[entry['sha256'].lower()]}, the same SHA-256"
        if problem is not None:
            raise SetError(f"{manifest_path}: shard {number}: {problem}; nothing was written")
        files.add(entry["file"])
        digests[entry["sha256"].lower()] = number
        seeds = _listed_seeds(folder, entry)
        if seeds is None:
            seeds = _recovered_seeds(entry, columns)
        shard = Shard(entry["file"], entry["n"], seeds, entry)
        if seeds is None:
            if any(len(column) for column in columns.columns.values()):
                raise SetError(f"{folder / entry['file']}: cannot read the seeds of a shard "
                               f"that {MANIFEST_NAME} lists, nor find them among the members; "
                               "nothing was written")
            shard.action = "lost"
        else:
            held.setdefault(shard.n, []).append(seeds)
        shards.append(shard)
    for n, seeds in columns.columns.items():
        if n in held:
            seeds = seeds[~np.isin(seeds, np.concatenate(held[n]))]
        index = sum(1 for shard in shards if shard.n == n)
        if len(seeds) and shard_size_bound(min(shard_size, len(seeds)), n) > _rules.MAX_SHARD_BYTES:
            raise ValueError(f"a shard of {shard_size} instances of n {n} would pass 4 GiB; "
                             "choose a smaller shard size")
        for start in range(0, len(seeds), shard_size):
            file = shard_name(n, index)
            while file in files:
                index += 1
                file = shard_name(n, index)
            files.add(file)
            shards.append(Shard(file, n, seeds[start:start + shard_size]))
            index += 1
    return shards


def _check(folder: Path, shard: Shard, present: bool) -> tuple[str, str | None]:
    """The SHA-256 of what SHARD's file should hold, and what is wrong with the file."""
    expected = shard_pieces(shard.seeds, shard.n)
    digest = sha256(expected)
    if not present:
        return digest, None
    try:
        data = _files.read_file(folder / shard.file,
                                shard_size_bound(len(shard.seeds), shard.n), inside=folder)
    except OSError as error:
        return digest, f"cannot read: {error.strerror}"
    if not holds(data, expected):
        return digest, (f"the content differs from the shard of {len(shard.seeds)} seeds, "
                        f"n {shard.n}")
    return digest, None


def write_shard(folder: str, file: str, seeds: np.ndarray, n: int, replace: bool = False,
                threads: int | None = 1) -> dict[str, Any]:
    """Writes the shard FILE of SEEDS and N into FOLDER, whole, and returns its entry."""
    folder = Path(folder)
    pieces = shard_pieces(seeds, n, threads)
    try:
        _files.write_atomically(folder / file, pieces, replace=replace, defer_folder_sync=True,
                                inside=folder)
    except FileExistsError:
        # A task run again (its worker lost) finds the shard it wrote: that one is kept.
        try:
            data = _files.read_file(folder / file, _npz.shard_bytes(len(seeds), n),
                                    inside=folder)
        except OSError:
            data = b""
        if not holds(data, pieces):
            raise
    shard = Shard(file, n, seeds, sha256=sha256(pieces))
    return shard.new_entry()


def prepare(out: Path, old: _manifest.Manifest | None, columns: SeedColumns, shard_size: int,
            fields: dict[str, Any]) -> tuple[list[Shard], dict[str, Any]]:
    """The planned shards and the manifest's fields; SetError for a manifest of another
    kind of set."""
    manifest_path = out / MANIFEST_NAME
    if old is not None and (old.entries or _manifest.manifest_shards(old) is None):
        raise SetError(f"{manifest_path}: lists instance files, not shards; a sharded set "
                       "needs a folder of its own; nothing was written")
    merged = _manifest.merged_fields(manifest_path, old, {**fields, SHARD_SIZE_FIELD: shard_size})
    shards = plan(_manifest.manifest_shards(old) if old else [], manifest_path, columns,
                  shard_size)
    return shards, merged


def finish(out: Path, shards: list[Shard], fields: dict[str, Any]) -> None:
    """Writes the manifest of SHARDS, after syncing the folder, unless it holds it already."""
    entries = [shard.entry if shard.entry is not None and shard.action in ("keep", "write")
               else shard.new_entry() for shard in shards]
    text = _manifest.manifest_text([], {**fields, _manifest.SHARDS_FIELD: entries})
    _files.write_if_changed(out / MANIFEST_NAME, text.encode("ascii"), out)


# A run record's seeds take 16/3 bytes each: this holds some 200 million.
_RUN_RECORD_BYTES = 1 << 30


def _run_record_text(columns: SeedColumns, shard_size: int, fields: dict[str, Any]) -> bytes:
    record = {"shard_size": shard_size, "fields": fields, "columns": [
        {"n": n, "seeds": base64.b64encode(seeds.astype("<i4").tobytes()).decode("ascii")}
        for n, seeds in columns.columns.items()]}
    return (json.dumps(record, separators=(",", ":")) + "\n").encode("ascii")


def recorded_shard_size(out: Path) -> int | None:
    """The shard size that the run record in OUT keeps, or None when OUT keeps no record of
    a sharded batch (a folder's record, or none)."""
    try:
        data = _files.read_file(out / RUN_RECORD_NAME, _RUN_RECORD_BYTES, inside=out)
        size = read_json(data).get("shard_size")
    except (OSError, JsonFault, AttributeError):
        return None
    return size if isinstance(size, int) and not isinstance(size, bool) and size > 0 else None


def _read_run_record(out: Path) -> tuple[SeedColumns, int, dict[str, Any]] | None:
    """The members, shard size and fields of the first batch that the run record in OUT
    keeps, or None when there is none; SetError when it is not one."""
    path = out / RUN_RECORD_NAME
    data = run_record_data(out, _RUN_RECORD_BYTES)
    if data is None:
        return None
    try:
        record = read_json(data)
        shard_size, fields = record["shard_size"], record["fields"]
        if (not isinstance(shard_size, int) or isinstance(shard_size, bool) or shard_size < 1
                or not isinstance(fields, dict)):
            raise ValueError(shard_size)
        columns = {}
        for column in record["columns"]:
            n, text = column["n"], column["seeds"]
            if not isinstance(n, int) or isinstance(n, bool) or n in columns:
                raise ValueError(n)
            seeds = np.frombuffer(base64.b64decode(text.encode("ascii"), validate=True), "<i4")
            columns[n] = seeds.astype(np.int32)
        members = columns_of(SeedColumns(columns))
    except (JsonFault, KeyError, TypeError, ValueError, AttributeError):
        raise SetError(f"{path}: not a record of a sharded batch; remove it and give the "
                       "members again") from None
    return members, shard_size, fields


def write_shards(out: Path, columns: SeedColumns, shard_size: int, *, resume: bool,
                 force: bool, jobs: int, fields: dict[str, Any], progress: Any,
                 writer: Any = None) -> WriteResult:
    """write_set() of a sharded set of the members COLUMNS (from columns_of). WRITER, when
    given, writes the shards to be written instead of this process's threads:
    WRITER(out, shards) returns their entries in order."""
    manifest_path = out / MANIFEST_NAME
    if not columns.count() and not _files.exists(manifest_path) and not (
            resume and _files.exists(out / RUN_RECORD_NAME)):
        raise SetError(f"{manifest_path}: no manifest to complete, and no members to write")
    with held_folder(out):
        old = read_old_manifest(manifest_path)
        if old is None and not columns.count() and resume:
            recorded = _read_run_record(out)
            if recorded is not None:
                columns, shard_size, fields = recorded
        if old is None and not columns.count():
            raise SetError(f"{manifest_path}: no manifest to complete, and no members to write")
        shards, merged = prepare(out, old, columns, shard_size, fields)
        # A shard's file is only ever a regular one (see write_atomically): anything else
        # in its place is refused before a shard is written.
        for shard in shards:
            kind = _files.special_kind(out / shard.file)
            if kind is not None:
                raise SetError(f"{out / shard.file}: not a regular file but {kind}; "
                               "nothing was written")
        # A shard that cannot be read is missing: its seeds are nowhere else. Only an old
        # shard is lost, and the old ones come first, so these are told of first.
        lost = [Finding("missing", str(out / shard.file),
                        "cannot read the shard, and its seeds are in it alone")
                for shard in shards if shard.action == "lost"]
        sort_planned(out, shards, _check, resume=resume, force=force, jobs=jobs,
                     entry_reason=lambda shard: "the manifest's entry is not that of the shard",
                     entry_differs=lambda shard: shard.entry != {
                         **shard.new_entry(), "library_version": shard.entry.get(
                             "library_version")},
                     earlier=lost)

        total = len(shards)
        done = sum(shard.action in ("keep", "fix") for shard in shards)
        if progress is not None:
            progress(done, total)
        to_write = [shard for shard in shards if shard.action in ("write", "replace")]

        def written(shard: Shard, entry: dict[str, Any]) -> None:
            nonlocal done
            shard.sha256 = entry["sha256"]
            done += 1
            if progress is not None:
                progress(done, total)

        if old is None and to_write:
            # A first batch: what it was asked for goes to the disk before its first shard.
            _files.write_atomically(out / RUN_RECORD_NAME,
                                    _run_record_text(columns, shard_size, fields), inside=out)
        if writer is not None and to_write:
            for shard, entry in zip(to_write, writer(out, to_write)):
                written(shard, entry)
        else:
            each(lambda shard: write_shard(str(out), shard.file, shard.seeds, shard.n,
                                           shard.action == "replace"),
                 to_write, jobs, written)
        finish(out, shards, merged)
        try:
            (out / RUN_RECORD_NAME).unlink()
        except FileNotFoundError:
            pass
    instances = sum(len(shard.seeds) if shard.seeds is not None else shard.entry["count"]
                    for shard in shards)
    return WriteResult(out, tuple(shard.file for shard in to_write),
                       tuple(shard.file for shard in shards if shard.action in ("keep", "fix")),
                       instances, manifest_path)


