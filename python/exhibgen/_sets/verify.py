"""Verifying a set: every member regenerated and compared with its entry, file, line or shard.

A folder's manifest or a bundle is read whole; everything wrong goes into the
result as a Finding, in the order of the set, unlisted files last.
"""

from __future__ import annotations

import errno
import hashlib
import os
import zlib
from pathlib import Path
from typing import Any, BinaryIO

import numpy as np

from exhibgen import _files, _formats, _manifest, _npz, _rules
from exhibgen._core import generate
from exhibgen._faults import InstanceFileError, TooMuchWork
from exhibgen._formats import sha256
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._sets.plan import Finding, FirstSeen, VerifyResult, describe
from exhibgen._stacked import generate_batch
from exhibgen._workers import default_jobs, each


def _verify_entry(folder: Path, manifest: Path, number: int,
                  entry: dict[str, Any]) -> Finding | str:
    """The finding about ENTRY, the NUMBER-th of MANIFEST, or where it matches."""
    seed, n, file_format = entry["seed"], entry["n"], _manifest.entry_format(entry)
    what = describe(seed, n, file_format)
    where = str(folder / entry["file"]) if "file" in entry else f"{manifest}: entry {number}"
    recorded = entry["sha256"].lower()
    if sha256(_formats.dumps(generate(seed, n), file_format, provenance=False)) != recorded:
        return Finding("differing", where, f"the recorded SHA-256 is not that of {what}")
    if "file" not in entry:
        return where
    try:
        content = _files.read_file(folder / entry["file"], _rules.read_limit(file_format),
                                   inside=folder)
    except FileNotFoundError as error:
        return Finding("missing", where, f"cannot read: {error.strerror}")
    except OSError as error:
        return Finding("unreadable", where, f"cannot read: {error.strerror}")
    if sha256(content) != recorded:
        return Finding("differing", where, f"the content differs from {what}")
    return where


def _unlisted(folder: Path, manifest: Path, listed: Any) -> list[Finding]:
    """The instance files in FOLDER, by suffix, that are not in LISTED: neither hidden
    files (such as temporary ones) nor folders nor manifests count."""
    found = [name for name in _files.instance_files(folder, _formats.INSTANCE_SUFFIXES,
                                                       (manifest.name, MANIFEST_NAME))
             if name not in listed]
    return [Finding("unlisted", str(folder / name), f"not listed in {manifest.name}")
            for name in found]


def cells_to_verify(entries: list[Any]) -> tuple[int, int]:
    """How many of ENTRIES verifying regenerates (those of a valid form) and the cells of
    their instances in all, n * n + (n + 1) * (n + 1) each: the work it will do."""
    count = cells = 0
    for entry in entries:
        if _manifest.entry_problem(entry) is None:
            count += 1
            cells += entry["n"] ** 2 + (entry["n"] + 1) ** 2
    return count, cells


def shard_cells(shards: list[Any]) -> tuple[int, int]:
    """cells_to_verify() of a sharded set's SHARDS: the instances of those of a valid form,
    the count each records, and their cells."""
    count = cells = 0
    for entry in shards:
        if _manifest.shard_problem(entry) is None:
            count += entry["count"]
            cells += entry["count"] * (entry["n"] ** 2 + (entry["n"] + 1) ** 2)
    return count, cells


def _verify_folder(manifest: Path, allow_extra: bool, max_cells: int | None) -> VerifyResult:
    folder = manifest.parent
    read = _manifest.read_manifest_file(manifest)
    shards = _manifest.manifest_shards(read)
    entries = read.entries
    if max_cells is not None:
        count, cells = cells_to_verify(entries) if shards is None else shard_cells(shards)
        if cells > max_cells:
            raise TooMuchWork(manifest, count, cells, max_cells)
    if shards is not None:
        return _verify_shards(manifest, shards, allow_extra)
    findings: list[Finding] = []
    matched: list[str] = []
    files = FirstSeen()
    keys = FirstSeen()
    listed = {entry["file"] for entry in entries
              if isinstance(entry, dict) and isinstance(entry.get("file"), str)}
    for number, entry in enumerate(entries, 1):
        label = f"{manifest}: entry {number}"
        if len(findings) >= _rules.MAX_FINDINGS:
            findings.append(Finding("invalid", str(manifest), f"more than "
                                    f"{_rules.MAX_FINDINGS} entries do not match; the rest is "
                                    "not checked"))
            break
        problem = _manifest.entry_problem(entry)
        if problem is not None:
            findings.append(Finding("invalid", label, problem))
            continue
        key = (entry["seed"], entry["n"], _manifest.entry_format(entry))
        if entry.get("file") in files:
            findings.append(Finding("duplicate", label, f"repeats the file {entry['file']} of "
                                                        f"entry {files[entry['file']]}"))
            continue
        earlier = keys.repeated(key, number)
        if earlier is not None:
            findings.append(Finding("duplicate", label,
                                    f"repeats {describe(*key)} of entry {earlier}"))
            continue
        if "file" in entry:
            files[entry["file"]] = number
        result = _verify_entry(folder, manifest, number, entry)
        if isinstance(result, Finding):
            findings.append(result)
        else:
            matched.append(result)
    if listed:
        findings.extend(_unlisted(folder, manifest, listed))
    return VerifyResult(manifest, len(entries), tuple(matched), tuple(findings), allow_extra)


def _verify_bundle(path: Path) -> VerifyResult:
    data = _files.read_file(path, _rules.MAX_BUNDLE_BYTES)
    findings: list[Finding] = []
    matched: list[str] = []
    keys = FirstSeen()
    total = 0
    for number, record in _formats.bundle_records(data):
        total = number
        where = f"{path}:{number}"
        if len(findings) >= _rules.MAX_FINDINGS:
            findings.append(Finding("invalid", str(path), f"more than {_rules.MAX_FINDINGS} "
                                    "lines do not match; the rest is not checked"))
            break
        if isinstance(record, InstanceFileError):
            column = "" if record.column is None else f":{record.column}"
            findings.append(Finding("invalid", where + column, record.reason))
            continue
        if record.seed is None:
            findings.append(Finding("invalid", where, "no seed to regenerate the instance from"))
            continue
        key = (record.seed, record.instance.n)
        earlier = keys.repeated(key, number)
        if earlier is not None:
            findings.append(Finding("duplicate", where,
                                    f"repeats seed {key[0]}, n {key[1]} of line {earlier}"))
            continue
        if generate(*key) != record.instance:
            findings.append(Finding("differing", where,
                                    f"the instance differs from seed {key[0]}, n {key[1]}"))
        else:
            matched.append(where)
    return VerifyResult(path, total, tuple(matched), tuple(findings))


def verify_set(path: str | os.PathLike[str], *, allow_extra: bool = False,
               max_cells: int | None = _rules.MAX_VERIFY_CELLS) -> VerifyResult:
    """Regenerates every member of the set PATH and compares: a folder (its manifest.json),
    a manifest file, or a bundle (a name ending in .jsonl).

    For a manifest, each entry's recorded SHA-256 must be that of its seed and n in its
    format and, when it names a file, the file must hold those bytes; no file and no
    instance may be listed twice; and when the manifest names files, every instance file
    in its folder (by suffix: .txt, .json, .npz, .jsonl, .dzn) must be listed, unless
    ALLOW_EXTRA. For a bundle, each line must hold the instance of its seed and n, once.

    The work of a manifest is told before it is done: a manifest whose valid entries'
    instances hold more cells in all (n * n + (n + 1) * (n + 1) each) than MAX_CELLS
    (MAX_VERIFY_CELLS by default, as the command's verify; None for no bound) is
    TooMuchWork, nothing verified; a sharded set's instances are those its shards' counts
    record. A bundle holds its instances, so its work is bounded by its size. At most 100 findings are told; one more says
    that the rest was not checked.

    Raises OSError when the manifest or bundle cannot be read (its filename the path read),
    ManifestError (a FileFault naming the manifest) when the manifest is not one;
    everything else is in the result."""
    path = Path(path)
    if _files.is_folder(path):
        return _verify_folder(path / MANIFEST_NAME, allow_extra, max_cells)
    if _formats.format_of(path) == "jsonl":
        return _verify_bundle(path)
    return _verify_folder(path, allow_extra, max_cells)


def _verify_one(folder: Path, entry: dict[str, Any]) -> Finding | str:
    where = str(folder / entry["file"])
    count, n = entry["count"], entry["n"]
    # The shard of the seeds and n the entry records has one size: a file of another is
    # not it, and is read no further than that size.
    size = _npz.shard_bytes(count, n)
    try:
        with _files.open_regular(folder / entry["file"], size, inside=folder) as file:
            stream = _HashedReader(file, size)
            same_size = os.fstat(file.fileno()).st_size == size
            seeds = _same_shard(stream, count, n) if same_size else None
            stream.read_rest()
            if stream.hexdigest() != entry["sha256"].lower():
                return Finding("differing", where,
                               "the content differs from the recorded SHA-256")
            regenerates = seeds is not None
            found = n
            if not regenerates:
                # Not the shard of the seeds at their place: which fault is told depends on
                # what the archive's own directory holds.
                file.seek(0)
                try:
                    seeds, found = _npz.shard_seeds(file, count)
                except InstanceFileError as error:
                    return Finding("differing", where, f"not a shard: {error.reason}")
    except FileNotFoundError as error:
        return Finding("missing", where, f"cannot read: {error.strerror}")
    except OSError as error:
        if error.errno == errno.EFBIG:
            return Finding("differing", where, f"holds more than the {size} bytes of the shard "
                                               f"its entry records")
        return Finding("unreadable", where, f"cannot read: {error.strerror}")
    if (stream.size != size or found != n or len(seeds) != count or not len(seeds)
            or int(seeds[0]) != entry["first_seed"] or int(seeds[-1]) != entry["last_seed"]):
        return Finding("differing", where, "the shard's seeds or n are not those its entry "
                                           "records")
    if not regenerates:
        return Finding("differing", where, f"the content differs from the shard of "
                                           f"{len(seeds)} seeds, n {found}")
    return where


class _HashedReader:
    """The file FILE read from where it is, every byte read counted into a SHA-256; a file
    of more than LIMIT bytes is an OSError (EFBIG) once they are read."""

    def __init__(self, file: BinaryIO, limit: int) -> None:
        self._file = file
        self._limit = limit
        self._digest = hashlib.sha256()
        self.size = 0

    def read(self, size: int) -> bytes:
        """The next SIZE bytes, fewer at the end of the file."""
        chunks = []
        wanted = size
        while wanted > 0:
            chunk = self._file.read(min(wanted, self._limit + 1 - self.size))
            if not chunk:
                break
            self.size += len(chunk)
            if self.size > self._limit:
                raise OSError(errno.EFBIG, f"larger than {self._limit} bytes")
            self._digest.update(chunk)
            chunks.append(chunk)
            wanted -= len(chunk)
        return b"".join(chunks)

    def read_rest(self) -> None:
        while self.read(1 << 20):
            pass

    def hexdigest(self) -> str:
        return self._digest.hexdigest()


# The most cells of instances regenerated at once while a shard is compared: a few MB.
_SLICE_CELLS = 1 << 20


def _same_shard(stream: _HashedReader, count: int, n: int) -> np.ndarray | None:
    """The seeds of the shard that STREAM, a file of the size of a shard of COUNT instances
    of N, holds when it holds that shard byte for byte: the seeds read at their place, the
    matrices compared with those generate_batch() makes of them a slice at a time, each
    member's header and CRC-32, and the directory, with those the shard's writer gives;
    None at the first byte that differs."""
    step = max(1, _SLICE_CELLS // (n + 1) ** 2)
    seeds = np.zeros(0, np.int32)
    entries = []
    offset = 0
    for name, header, size in _npz.shard_members(count, n):
        # A member's local header holds the CRC-32 of its values: compared after them.
        local = stream.read(30 + len(name))
        if stream.read(len(header)) != header:
            return None
        crc = zlib.crc32(header)
        if name in ("seeds.npy", "n.npy"):
            values = stream.read(size)
            if len(values) != size:
                return None
            if name == "seeds.npy":
                seeds = np.frombuffer(values, "<i4").astype(np.int32)
            elif values != np.int32(n).astype("<i4").tobytes():
                return None
            crc = zlib.crc32(values, crc)
        else:
            for at in range(0, count, step):
                batch = generate_batch(seeds[at:at + step], n, dtype=np.int8)
                expected = (batch.times if name == "times.npy" else batch.travel).tobytes()
                values = stream.read(len(expected))
                if values != expected:
                    return None
                crc = zlib.crc32(values, crc)
        if local != _npz.local_header(name, crc, len(header) + size):
            return None
        entries.append((name, crc, len(header) + size, offset))
        offset += len(local) + len(header) + size
    directory = _npz.zip_directory(entries)
    return seeds if stream.read(len(directory)) == directory else None


def _verify_shards(manifest: Path, shards: list[Any], allow_extra: bool) -> VerifyResult:
    """verify_set() of a sharded set whose manifest MANIFEST lists SHARDS."""
    folder = manifest.parent
    findings: list[Finding] = []
    matched: list[str] = []
    files: dict[str, int] = {}
    digests = FirstSeen()
    checked = []
    for number, entry in enumerate(shards, 1):
        label = f"{manifest}: shard {number}"
        problem = _manifest.shard_problem(entry)
        if problem is not None:
            findings.append(Finding("invalid", label, problem))
            continue
        if entry["file"] in files:
            findings.append(Finding("duplicate", label, f"repeats the file {entry['file']} of "
                                                        f"shard {files[entry['file']]}"))
            continue
        files[entry["file"]] = number
        # A shard's bytes are a function of its seeds and n: one SHA-256 twice is one shard
        # listed twice, its instances twice in the set.
        earlier = digests.repeated(entry["sha256"].lower(), number)
        if earlier is not None:
            findings.append(Finding("duplicate", label,
                                    f"repeats shard {earlier}, the same SHA-256"))
            continue
        checked.append(entry)

    def settle(entry: dict[str, Any], result: Finding | str) -> None:
        if isinstance(result, Finding):
            findings.append(result)
        else:
            matched.append(result)

    each(lambda entry: _verify_one(folder, entry), checked, min(default_jobs(), 4), settle)
    findings.extend(_unlisted(folder, manifest, files))
    return VerifyResult(manifest, len(shards), tuple(matched), tuple(findings), allow_extra,
                        sharded=True)
