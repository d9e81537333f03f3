"""Sharded sets: a folder of stacked shards and the manifest that lists them.

A shard is an npz archive of the stacked instances of up to K seeds of one n:
seeds.npy (int32, K), n.npy (int32 scalar), times.npy (int8, K by n by n) and
travel.npy (int8, K by n + 1 by n + 1), every value of an instance fitting in
int8. Its members are stored uncompressed with fixed dates and headers laid
out by hand, so a shard's bytes, and its SHA-256, are a function of its seeds
and n. The manifest keeps "entries" empty and lists the shards under "shards",
one object a line: file, n, count, first_seed, last_seed, sha256 and
library_version; "shard_size" records K.

The members are taken as they come, a column of int32 seeds for each n, so a
set of any size costs four bytes a member and one shard at a time; the shards
are planned in the order of the members, grouped by n, and a set is extended
with new shards after the old ones. Writing, checking and verifying regenerate
each shard with generate_batch().
"""

from __future__ import annotations

import hashlib
import io
import operator
import os
import struct
import zipfile
import zlib
from collections.abc import Iterable, Iterator
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

import numpy as np

from exhibgen import _files, _formats, _manifest
from exhibgen._core import MAX_EXHIBITIONS, version
from exhibgen._formats import INT32_MAX, INT32_MIN
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._set_present import read_old_manifest, sort_planned
from exhibgen._set_types import (
    Finding, SetError, SetMember, VerifyResult, WriteResult, sha256)
from exhibgen._workers import each

SHARDS_FIELD = "shards"
SHARD_SIZE_FIELD = "shard_size"
# A stored zip member, and the archive, must stay below 4 GiB (no zip64).
_MAX_SHARD_BYTES = 2**32 - 2**20


def shard_name(n: int, index: int) -> str:
    """The file of the INDEX-th shard (from 0) of instances of N exhibitions."""
    return f"shard_n{n}_{index:06d}.npz"


def _npy_header(array: np.ndarray, descr: str) -> bytes:
    """The .npy header (version 1.0) of ARRAY, laid out by hand so that its bytes depend on
    nothing but the shape: padded with blanks to a multiple of 64 bytes."""
    shape = repr(tuple(int(size) for size in array.shape))
    header = f"{{'descr': '{descr}', 'fortran_order': False, 'shape': {shape}, }}"
    header += " " * (-(10 + len(header) + 1) % 64) + "\n"
    return b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode("ascii")


def shard_pieces(seeds: Any, n: int, threads: int | None = 1) -> list[Any]:
    """The bytes of the shard of the instances of N exhibitions from SEEDS, as buffers one
    after the other (the arrays are not copied into one): a zip archive of its members
    stored uncompressed, dated 1980-01-01 00:00, no attributes, as the npz files of the
    package are laid out."""
    from exhibgen._stacked import generate_batch

    batch = generate_batch(seeds, n, dtype=np.int8, threads=threads)
    members = [("seeds.npy", batch.seeds.astype("<i4"), "<i4"),
               ("n.npy", np.array(n, dtype="<i4"), "<i4"),
               ("times.npy", batch.times, "|i1"),
               ("travel.npy", batch.travel, "|i1")]
    dos_date = (0 << 9) | (1 << 5) | 1  # 1980-01-01
    pieces: list[Any] = []
    directory = bytearray()
    offset = 0
    for name, array, descr in members:
        header = _npy_header(array, descr)
        body = memoryview(np.ascontiguousarray(array).reshape(-1)).cast("B")
        size = len(header) + body.nbytes
        crc = zlib.crc32(body, zlib.crc32(header))
        raw = name.encode("ascii")
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, dos_date, crc, size,
                            size, len(raw), 0) + raw
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, dos_date,
                                 crc, size, size, len(raw), 0, 0, 0, 0, 0, offset) + raw
        pieces += [local, header, body]
        offset += len(local) + size
    pieces.append(bytes(directory) + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members),
                                                 len(members), len(directory), offset, 0))
    return pieces


def pieces_sha256(pieces: list[Any]) -> str:
    """The SHA-256 of the bytes of PIECES one after the other."""
    digest = hashlib.sha256()
    for piece in pieces:
        digest.update(piece)
    return digest.hexdigest()


def holds(data: bytes, pieces: list[Any]) -> bool:
    """Whether DATA is the bytes of PIECES one after the other."""
    if len(data) != sum(memoryview(piece).nbytes for piece in pieces):
        return False
    at = 0
    for piece in pieces:
        view = np.frombuffer(piece, np.uint8)
        if not np.array_equal(np.frombuffer(data, np.uint8, len(view), at), view):
            return False
        at += len(view)
    return True


def shard_bytes(seeds: Any, n: int, threads: int | None = 1) -> bytes:
    """The bytes of the shard of the instances of N exhibitions from SEEDS."""
    return b"".join(bytes(piece) for piece in shard_pieces(seeds, n, threads))


def shard_size_bound(count: int, n: int) -> int:
    """About the most bytes a shard of COUNT instances of N exhibitions takes."""
    return count * (4 + n * n + (n + 1) ** 2) + 4096


class ShardError(ValueError):
    """Bytes that hold no shard."""


def _array(archive: zipfile.ZipFile, key: str, data: bytes | None = None) -> np.ndarray:
    """The array KEY of ARCHIVE; with DATA, the archive's bytes, a stored member is read in
    place rather than copied."""
    try:
        info = archive.getinfo(f"{key}.npy")
    except KeyError:
        raise ShardError(f"no array {key!r}") from None
    member: Any = None
    if data is not None and info.compress_type == zipfile.ZIP_STORED:
        at = info.header_offset
        if data[at:at + 4] == b"PK\x03\x04":
            name_length, extra_length = struct.unpack_from("<HH", data, at + 26)
            start = at + 30 + name_length + extra_length
            if start + info.file_size <= len(data):
                member = memoryview(data)[start:start + info.file_size]
    if member is None:
        if info.file_size > _MAX_SHARD_BYTES:
            raise ShardError(f"{key}.npy claims {info.file_size} bytes")
        member = archive.read(info)
    stream = io.BytesIO(member)
    try:
        version = np.lib.format.read_magic(stream)
        if version == (1, 0):
            shape, fortran, dtype = np.lib.format.read_array_header_1_0(stream)
        elif version == (2, 0):
            shape, fortran, dtype = np.lib.format.read_array_header_2_0(stream)
        else:
            raise ValueError(f"unknown .npy version {version[0]}.{version[1]}")
    except (ValueError, EOFError) as error:
        raise ShardError(f"{key}.npy: {error}") from None
    if dtype.kind not in "iu" or dtype.hasobject:
        raise ShardError(f"{key} holds {dtype}, not integers")
    count = int(np.prod(shape, dtype=np.int64))
    offset = stream.tell()
    if len(member) - offset != count * dtype.itemsize:
        raise ShardError(f"{key}.npy holds {len(member) - offset} bytes of values, not "
                         f"{count * dtype.itemsize}")
    values = np.frombuffer(member, dtype=dtype, count=count, offset=offset)
    return values.reshape(shape, order="F" if fortran else "C")


def _seeds_and_n(source: Any) -> tuple[np.ndarray, int]:
    """The seeds and n of the shard SOURCE (a path or bytes), its matrices left unread."""
    if isinstance(source, (bytes, bytearray)):
        source = io.BytesIO(source)
    try:
        with zipfile.ZipFile(source) as archive:
            seeds = _array(archive, "seeds")
            n_array = _array(archive, "n")
    except (zipfile.BadZipFile, zlib.error, NotImplementedError, RuntimeError, EOFError) as error:
        raise ShardError(f"not an npz file: {error}") from None
    if n_array.shape not in ((), (1,)) or seeds.ndim != 1:
        raise ShardError("n is not one value, or the seeds not a list")
    return seeds, int(n_array.reshape(()))


def read_shard(source: Any) -> tuple[np.ndarray, int, np.ndarray, np.ndarray]:
    """The seeds, n, times and travel of the shard SOURCE (a path or bytes), read whole;
    ShardError when it holds none."""
    data = bytes(source) if isinstance(source, (bytes, bytearray)) else \
        _files.read_file(Path(source), 2**32)
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            if len(archive.infolist()) > 16:
                raise ShardError(f"{len(archive.infolist())} members in the archive")
            seeds = _array(archive, "seeds", data)
            n_array = _array(archive, "n", data)
            if n_array.shape not in ((), (1,)):
                raise ShardError(f"n has shape {n_array.shape}, not one value")
            n = int(n_array.reshape(()))
            if not 0 <= n <= MAX_EXHIBITIONS:
                raise ShardError(f"n is {n}, outside 0..{MAX_EXHIBITIONS}")
            if seeds.ndim != 1:
                raise ShardError(f"seeds has shape {seeds.shape}, not a list")
            count = len(seeds)
            times = _array(archive, "times", data)
            travel = _array(archive, "travel", data)
    except (zipfile.BadZipFile, zlib.error, NotImplementedError, RuntimeError, EOFError) as error:
        raise ShardError(f"not an npz file: {error}") from None
    for key, array, shape in (("times", times, (count, n, n)),
                              ("travel", travel, (count, n + 1, n + 1))):
        if array.shape != shape:
            raise ShardError(f"{key} has shape {array.shape}, not {shape}")
    return seeds, n, times, travel


def is_shard(data_or_path: Any) -> bool:
    """Whether an npz archive (its path or bytes) holds stacked instances with their seeds."""
    if isinstance(data_or_path, (bytes, bytearray)):
        data_or_path = io.BytesIO(data_or_path)
    try:
        with zipfile.ZipFile(data_or_path) as archive:
            return "seeds.npy" in archive.namelist()
    except (zipfile.BadZipFile, OSError, EOFError, ValueError):
        return False


def shard_records(source: Any) -> Iterator[_formats.Record]:
    """The instances of the shard SOURCE (a path or bytes) as Records with their seeds, one
    at a time; the shard is read whole, the instances made as they are taken."""
    from exhibgen._core import Instance

    name = None if isinstance(source, (bytes, bytearray)) else os.fspath(source)
    try:
        seeds, n, times, travel = read_shard(source)
    except ShardError as error:
        raise _formats.InstanceFileError(f"not a shard: {error}", path=name) from None
    times = times.astype(np.int32)
    travel = travel.astype(np.int32)
    for k in range(len(seeds)):
        seed = int(seeds[k])
        try:
            instance = Instance(n, times[k], travel[k], seed)
        except (ValueError, TypeError) as error:
            raise _formats.InstanceFileError(f"not an instance: {error}", path=name) from None
        yield _formats.Record(instance, seed, None)


# Manifests --------------------------------------------------------------------


def shard_problem(entry: Any) -> str | None:
    """What is wrong with the form of a manifest's shard entry, or None."""
    if not isinstance(entry, dict):
        return "a shard must be an object"
    if not _manifest.is_file_name(entry.get("file")):
        return '"file" must be the name of a file in the manifest\'s folder'
    if not _formats.is_integer(entry.get("n")) or not 0 <= entry["n"] <= MAX_EXHIBITIONS:
        return f'"n" must be an integer from 0 to {MAX_EXHIBITIONS}'
    if not _formats.is_integer(entry.get("count")) or entry["count"] < 1:
        return '"count" must be a positive integer'
    for key in ("first_seed", "last_seed"):
        if not _formats.is_integer(entry.get(key)) or not INT32_MIN <= entry[key] <= INT32_MAX:
            return f'"{key}" must be a signed 32-bit integer'
    sha = entry.get("sha256")
    if not isinstance(sha, str) or len(sha) != 64 or any(c not in "0123456789abcdefABCDEF"
                                                         for c in sha):
        return '"sha256" must be 64 hexadecimal digits'
    return None


def manifest_shards(manifest: _manifest.Manifest) -> list[Any] | None:
    """The shard entries of MANIFEST, or None when it is not a sharded set's."""
    shards = manifest.fields.get(SHARDS_FIELD)
    return shards if isinstance(shards, list) else None


def _read_manifest(path: Path) -> _manifest.Manifest:
    data = _files.read_file(path, _manifest.MAX_MANIFEST_BYTES)
    try:
        return _manifest.read_manifest(data)
    except _manifest.ManifestError as error:
        raise error.at(str(path)) from None


def manifest_of(path: str | os.PathLike[str]) -> tuple[Path, list[Any]] | None:
    """The manifest and shard entries of the sharded set PATH (its folder or manifest), or
    None when PATH is neither. Raises OSError and ManifestError as verify_set() does."""
    path = Path(path)
    if _files.is_folder(path):
        path = path / MANIFEST_NAME
        if not _files.exists(path):
            return None
    elif path.name != MANIFEST_NAME:
        return None
    shards = manifest_shards(_read_manifest(path))
    return None if shards is None else (path, shards)


def iter_set(path: str | os.PathLike[str]) -> Iterator[_formats.Record]:
    """The instances of a sharded set (its folder or manifest) in the order of its shards."""
    found = manifest_of(path)
    if found is None:
        raise ValueError(f"{path}: not a sharded set")
    manifest, shards = found
    for number, entry in enumerate(shards, 1):
        problem = shard_problem(entry)
        if problem is not None:
            raise _manifest.ManifestError(f"shard {number}: {problem}", path=str(manifest))
        yield from shard_records(manifest.parent / entry["file"])


# Writing ----------------------------------------------------------------------


@dataclass
class SeedColumns:
    """The members of a sharded set as columns: for each n, in the order of first
    appearance, its seeds in order (int32)."""

    columns: dict[int, np.ndarray] = field(default_factory=dict)

    @classmethod
    def grid(cls, seeds: Any, ns: Iterable[int]) -> SeedColumns:
        """Every seed of SEEDS with every n of NS."""
        from exhibgen._stacked import _seed_array

        array = _seed_array(seeds)
        return cls({operator.index(n): array for n in dict.fromkeys(ns)})

    def count(self) -> int:
        return sum(len(seeds) for seeds in self.columns.values())


def columns_of(members: Iterable[Any]) -> SeedColumns:
    """MEMBERS (SetMember or (seed, n) pairs, or SeedColumns) as SeedColumns, checked:
    ValueError or TypeError before anything is done."""
    if isinstance(members, SeedColumns):
        columns = members.columns
    else:
        from array import array

        growing: dict[int, Any] = {}
        for member in members:
            if isinstance(member, SetMember):
                if member.name is not None:
                    raise ValueError("the members of a sharded set have no names")
                seed, n = member.seed, member.n
            else:
                seed, n = member
            for value, what in ((seed, "seed"), (n, "n")):
                if isinstance(value, (bool, np.bool_)) or not hasattr(type(value), "__index__"):
                    raise TypeError(f"a member's {what} must be an integer, not "
                                    f"{type(value).__name__}")
            seed, n = operator.index(seed), operator.index(n)
            if not INT32_MIN <= seed <= INT32_MAX:
                raise ValueError(f"the seed {seed} is outside the signed 32-bit range")
            if n not in growing:
                if not 0 <= n <= MAX_EXHIBITIONS:
                    raise ValueError(f"the number of exhibitions {n} is outside "
                                     f"0..{MAX_EXHIBITIONS}")
                growing[n] = array("i")
            growing[n].append(seed)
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


def plan(old_shards: list[Any], manifest_path: Path, columns: SeedColumns,
         shard_size: int) -> list[Shard]:
    """The shards of the set to be: the old ones, then new ones of the members that no old
    shard holds, SHARD_SIZE members each, grouped by n in the order of COLUMNS."""
    folder = manifest_path.parent
    shards: list[Shard] = []
    held: dict[int, list[np.ndarray]] = {}
    files = set()
    for number, entry in enumerate(old_shards, 1):
        problem = shard_problem(entry)
        if problem is None and entry["file"] in files:
            problem = f"repeats the file {entry['file']} of a shard before it"
        if problem is not None:
            raise SetError(f"{manifest_path}: shard {number}: {problem}; nothing was written")
        files.add(entry["file"])
        seeds = None
        try:
            seeds, n = _seeds_and_n(folder / entry["file"])
            if n != entry["n"]:
                seeds = None
        except (ShardError, OSError):
            pass
        shard = Shard(entry["file"], entry["n"], seeds, entry)
        if seeds is None:
            if any(len(column) for column in columns.columns.values()):
                raise SetError(f"{folder / entry['file']}: cannot read the seeds of a shard "
                               f"that {MANIFEST_NAME} lists; nothing was written")
            shard.action = "lost"
        else:
            held.setdefault(shard.n, []).append(seeds)
        shards.append(shard)
    for n, seeds in columns.columns.items():
        if n in held:
            seeds = seeds[~np.isin(seeds, np.concatenate(held[n]))]
        index = sum(1 for shard in shards if shard.n == n)
        if len(seeds) and shard_size_bound(min(shard_size, len(seeds)), n) > _MAX_SHARD_BYTES:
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
    digest = pieces_sha256(expected)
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


def write_shard(folder: str | os.PathLike[str], file: str, seeds: np.ndarray, n: int,
                replace: bool = False, threads: int | None = 1) -> dict[str, Any]:
    """Writes the shard FILE of SEEDS and N into FOLDER, whole, and returns its entry."""
    folder = Path(folder)
    pieces = shard_pieces(seeds, n, threads)
    _files.write_atomically(folder / file, pieces, replace=replace, defer_folder_sync=True,
                            inside=folder)
    shard = Shard(file, n, seeds, sha256=pieces_sha256(pieces))
    return shard.new_entry()


def manifest_bytes(shards: list[dict[str, Any]], fields: dict[str, Any]) -> bytes:
    """The manifest of a sharded set listing SHARDS, with the top-level FIELDS."""
    return _manifest.manifest_text([], {**fields, SHARDS_FIELD: shards}).encode("ascii")


def merged_fields(manifest_path: Path, old: _manifest.Manifest | None, fields: dict[str, Any],
                  shard_size: int) -> dict[str, Any]:
    """The top-level fields of the set's manifest to be, but its shards; SetError when one
    that is recorded has another value."""
    merged = {name: value for name, value in (old.fields if old else {}).items()
              if name != SHARDS_FIELD}
    for name, value in {**fields, SHARD_SIZE_FIELD: shard_size}.items():
        if name in ("entries", SHARDS_FIELD) or not isinstance(name, str):
            raise ValueError(f"{name!r} cannot be a field of the manifest")
        if name in merged and merged[name] != value:
            import json

            raise SetError(f"{manifest_path}: records {json.dumps(name)}: "
                           f"{json.dumps(merged[name])}, not {json.dumps(value)}; "
                           "nothing was written")
        merged[name] = value
    return merged


def prepare(out: Path, old: _manifest.Manifest | None, columns: SeedColumns, shard_size: int,
            fields: dict[str, Any]) -> tuple[list[Shard], dict[str, Any]]:
    """The planned shards and the manifest's fields; SetError for a manifest of another
    kind of set."""
    manifest_path = out / MANIFEST_NAME
    if old is not None and (old.entries or manifest_shards(old) is None):
        raise SetError(f"{manifest_path}: lists instance files, not shards; a sharded set "
                       "needs a folder of its own; nothing was written")
    merged = merged_fields(manifest_path, old, fields, shard_size)
    return plan(manifest_shards(old) if old else [], manifest_path, columns, shard_size), merged


def finish(out: Path, shards: list[Shard], fields: dict[str, Any]) -> None:
    """Writes the manifest of SHARDS, after syncing the folder, unless it holds it already."""
    entries = [shard.entry if shard.entry is not None and shard.action in ("keep", "write")
               else shard.new_entry() for shard in shards]
    text = manifest_bytes(entries, fields)
    manifest_path = out / MANIFEST_NAME
    try:
        unchanged = _files.read_file(manifest_path, len(text)) == text
    except OSError:
        unchanged = False
    if not unchanged:
        _files.sync_folder(out)
        _files.write_atomically(manifest_path, text, inside=out)


def _open(out: Path) -> None:
    try:
        _files.make_folder(out)
    except OSError as error:
        raise SetError(f"{out}: cannot create the folder: {error.strerror}") from None


def write_shards(out: Path, members: Any, shard_size: int, *, resume: bool, force: bool,
                 jobs: int, fields: dict[str, Any], progress: Any,
                 writer: Any = None) -> WriteResult:
    """write_set() of a sharded set. WRITER, when given, writes the shards to be written
    instead of this process's threads: WRITER(out, shards) returns their entries in order."""
    columns = columns_of(members)
    manifest_path = out / MANIFEST_NAME
    if not columns.count() and not _files.exists(manifest_path):
        raise SetError(f"{manifest_path}: no manifest to complete, and no members to write")
    _open(out)
    with _files.lock_folder(out):
        _files.remove_stale_temporaries(out)
        old = read_old_manifest(manifest_path)
        if old is None and not columns.count():
            raise SetError(f"{manifest_path}: no manifest to complete, and no members to write")
        shards, merged = prepare(out, old, columns, shard_size, fields)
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

        if writer is not None and to_write:
            for shard, entry in zip(to_write, writer(out, to_write)):
                written(shard, entry)
        else:
            each(lambda shard: write_shard(out, shard.file, shard.seeds, shard.n,
                                           shard.action == "replace"),
                 to_write, jobs, written)
        finish(out, shards, merged)
    instances = sum(len(shard.seeds) if shard.seeds is not None else shard.entry["count"]
                    for shard in shards)
    return WriteResult(out, tuple(shard.file for shard in to_write),
                       tuple(shard.file for shard in shards if shard.action in ("keep", "fix")),
                       instances, manifest_path)


# Verifying --------------------------------------------------------------------


def _verify_one(folder: Path, entry: dict[str, Any]) -> Finding | str:
    where = str(folder / entry["file"])
    try:
        data = _files.read_file(folder / entry["file"],
                                shard_size_bound(entry["count"], entry["n"]), inside=folder)
    except FileNotFoundError as error:
        return Finding("missing", where, f"cannot read: {error.strerror}")
    except OSError as error:
        return Finding("unreadable", where, f"cannot read: {error.strerror}")
    if sha256(data) != entry["sha256"].lower():
        return Finding("differing", where, "the content differs from the recorded SHA-256")
    try:
        seeds, n = _seeds_and_n(data)
    except ShardError as error:
        return Finding("differing", where, f"not a shard: {error}")
    if (n != entry["n"] or len(seeds) != entry["count"] or not len(seeds)
            or int(seeds[0]) != entry["first_seed"] or int(seeds[-1]) != entry["last_seed"]):
        return Finding("differing", where, "the shard's seeds or n are not those its entry "
                                           "records")
    if not holds(data, shard_pieces(seeds, n)):
        return Finding("differing", where, f"the content differs from the shard of "
                                           f"{len(seeds)} seeds, n {n}")
    return where


def verify_shards(manifest: Path, shards: list[Any], allow_extra: bool,
                  jobs: int | None = None) -> VerifyResult:
    """verify_set() of a sharded set whose manifest MANIFEST lists SHARDS."""
    from exhibgen._workers import default_jobs

    folder = manifest.parent
    findings: list[Finding] = []
    matched: list[str] = []
    files: dict[str, int] = {}
    checked = []
    for number, entry in enumerate(shards, 1):
        label = f"{manifest}: shard {number}"
        problem = shard_problem(entry)
        if problem is not None:
            findings.append(Finding("invalid", label, problem))
            continue
        if entry["file"] in files:
            findings.append(Finding("duplicate", label, f"repeats the file {entry['file']} of "
                                                        f"shard {files[entry['file']]}"))
            continue
        files[entry["file"]] = number
        checked.append(entry)

    def settle(entry: dict[str, Any], result: Finding | str) -> None:
        if isinstance(result, Finding):
            findings.append(result)
        else:
            matched.append(result)

    each(lambda entry: _verify_one(folder, entry), checked,
         jobs or min(default_jobs(), 4), settle)
    for name in _files.instance_files(folder, _formats.INSTANCE_SUFFIXES,
                                      (manifest.name, MANIFEST_NAME)):
        if name not in files:
            findings.append(Finding("unlisted", str(folder / name),
                                    f"not listed in {manifest.name}"))
    return VerifyResult(manifest, len(shards), tuple(matched), tuple(findings), allow_extra,
                        sharded=True)
