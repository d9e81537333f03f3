"""Sets of instances: a folder of instance files with its manifest, or a bundle.

A set is either a folder, each member a file named after it (sSEED_nN.txt by
default) and manifest.json listing them all, or a bundle: one jsonl file, a
member to a line with its seed. write_set() makes a set, completes one that
was stopped and extends one with more members, always to the same end: every
member listed once, every file holding what its seed and n make. verify_set()
regenerates every member a set lists and compares it with the set.

Both are safe against a second writer: one writer at a time holds the set's
folder, files are written whole through a rename, and a refusal (SetError)
comes before anything is written.
"""

from __future__ import annotations

import hashlib
import json
import operator
import os
from collections import deque
from collections.abc import Callable, Iterable, Mapping, Sequence
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path
from typing import Any

from exhibgen import _files, _formats, _manifest
from exhibgen._core import MAX_EXHIBITIONS, generate, version
from exhibgen._formats import INT32_MAX, INT32_MIN
from exhibgen._manifest import MANIFEST_NAME

# The suffixes by which a file in a set's folder is taken for an instance file.
INSTANCE_SUFFIXES = frozenset(_formats.suffix(name) for name in _formats.FORMATS)

Progress = Callable[[int, int], None]


@dataclass(frozen=True)
class SetMember:
    """One instance of a set: its seed, its number of exhibitions and the name of its file
    without the suffix (by default sSEED_nN)."""

    seed: int
    n: int
    name: str | None = None

    def stem(self) -> str:
        """The member's file name without the suffix."""
        return f"s{self.seed}_n{self.n}" if self.name is None else self.name


@dataclass(frozen=True)
class Finding:
    """One thing wrong with a set. kind is one of "differing" (a file, an entry's hash or a
    bundle line that is not what its seed and n make), "missing", "unreadable",
    "unlisted" (an instance file in the folder that the manifest does not list),
    "duplicate" and "invalid" (an entry or line of the wrong form); where names the file,
    the entry ("MANIFEST: entry K") or the line ("BUNDLE:K"); reason tells what is wrong."""

    kind: str
    where: str
    reason: str

    def __str__(self) -> str:
        return f"{self.where}: {self.reason}"


@dataclass(frozen=True)
class WriteResult:
    """What write_set() did. path is the set's folder or bundle; written and kept name the
    members' files (a bundle's members by their names) in the order of the set; total is
    the number of members the set holds now; manifest is the folder's manifest, None for a
    bundle."""

    path: Path
    written: tuple[str, ...]
    kept: tuple[str, ...]
    total: int
    manifest: Path | None = None


@dataclass(frozen=True)
class VerifyResult:
    """What verify_set() found. path is the manifest or the bundle read; total the number
    of its entries or lines; matched the entries that hold what they should (as Finding.where
    names them); findings everything wrong, in the order of the set, unlisted files last."""

    path: Path
    total: int
    matched: tuple[str, ...]
    findings: tuple[Finding, ...]
    allow_extra: bool = False

    def _where(self, kind: str) -> tuple[str, ...]:
        return tuple(finding.where for finding in self.findings if finding.kind == kind)

    @property
    def differing(self) -> tuple[str, ...]:
        return self._where("differing")

    @property
    def missing(self) -> tuple[str, ...]:
        return self._where("missing")

    @property
    def unreadable(self) -> tuple[str, ...]:
        return self._where("unreadable")

    @property
    def unlisted(self) -> tuple[str, ...]:
        return self._where("unlisted")

    @property
    def duplicates(self) -> tuple[str, ...]:
        return self._where("duplicate")

    @property
    def invalid(self) -> tuple[str, ...]:
        return self._where("invalid")

    @property
    def failures(self) -> tuple[Finding, ...]:
        """The findings that make the set fail: all of them, but unlisted files when
        allow_extra was given."""
        return tuple(finding for finding in self.findings
                     if not (self.allow_extra and finding.kind == "unlisted"))

    @property
    def ok(self) -> bool:
        """Whether every entry matches and nothing else is wrong."""
        return not self.failures


class SetError(Exception):
    """A set that cannot be written as asked; nothing was written. str() tells why."""


class SetConflict(SetError):
    """Files of the set (lines of a bundle) hold something other than what the set says
    (differing), or exist without being listed while resume was not asked for (unlisted);
    nothing was written. bundle tells whether the set is a bundle."""

    def __init__(self, path: Path, findings: Sequence[Finding], bundle: bool = False):
        self.path = path
        self.findings = tuple(findings)
        self.bundle = bundle
        super().__init__(f"{path}: {len(self.findings)} files of the set are in the way "
                         f"({', '.join(finding.where for finding in self.findings[:3])}"
                         f"{', ...' if len(self.findings) > 3 else ''}); nothing was written")

    @property
    def differing(self) -> tuple[Finding, ...]:
        return tuple(finding for finding in self.findings if finding.kind != "unlisted")

    @property
    def unlisted(self) -> tuple[str, ...]:
        return tuple(finding.where for finding in self.findings if finding.kind == "unlisted")


# Helpers -------------------------------------------------------------------------


def _sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def _what(seed: int, n: int, file_format: str) -> str:
    return f"seed {seed}, n {n} ({file_format})"


def default_jobs() -> int:
    """The number of processors this process may run on."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def _each(function: Callable[[Any], Any], items: Sequence[Any], jobs: int,
          done: Callable[[Any, Any], None]) -> None:
    """Calls FUNCTION on every item, in up to JOBS threads, and DONE(item, result) in this
    thread, in the order of ITEMS. An exception, or a stop request, cancels what has not
    started and waits for what has, so that no write is cut short. While threads run, a
    stop request is held back and checked between items (an interrupt that lands inside
    the wait for a result could leave its lock broken), then raised as KeyboardInterrupt."""
    if jobs <= 1 or len(items) <= 1:
        for item in items:
            done(item, function(item))
        return
    pool = ThreadPoolExecutor(max_workers=jobs)
    pending: deque = deque()
    with _files.signals_held() as stopped:
        try:
            for item in items:
                if stopped:
                    break
                pending.append((item, pool.submit(function, item)))
                if len(pending) >= 4 * jobs:
                    first, future = pending.popleft()
                    done(first, future.result())
            while pending and not stopped:
                first, future = pending.popleft()
                done(first, future.result())
        finally:
            for _, future in pending:
                future.cancel()
            pool.shutdown(wait=True)


def _members(members: Iterable[SetMember | tuple[int, int]], file_format: str) -> list[SetMember]:
    """MEMBERS as SetMember, checked, each once: ValueError or TypeError before anything is
    done."""
    chosen: list[SetMember] = []
    by_file: dict[str, SetMember] = {}
    by_key: dict[tuple[int, int], SetMember] = {}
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
        key = (member.seed, member.n)
        if by_key.get(key) == member:
            continue
        if key in by_key:
            raise ValueError(f"seed {member.seed}, n {member.n} is listed twice, as "
                             f"{by_key[key].stem()} and {member.stem()}")
        if file in by_file:
            raise ValueError(f"{file} is the file of two members")
        by_key[key] = by_file[file] = member
        chosen.append(member)
    return chosen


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
              progress: Progress | None = None) -> WriteResult:
    """Makes, completes or extends the set OUT so that it holds every one of MEMBERS
    (SetMember, or (seed, n) pairs) besides what it holds already, and returns what was done.

    FORMAT is one of FORMATS; by default jsonl when OUT ends in .jsonl, text otherwise. In
    jsonl OUT is one file, the bundle; in any other format a folder (made when missing)
    of one file per member and manifest.json.

    What the set holds already stays: every file that holds what its seed and n make is
    kept, every missing one is written, and the manifest lists the old members in their
    order, then the new ones in the order of MEMBERS; so the result is the same whether the
    set is written at once or in parts, and whatever JOBS. A file that exists but is not in
    the manifest (as after a stopped run) is checked and kept only with RESUME. A file that
    holds anything else, or a manifest entry that says otherwise, is a SetConflict, and
    nothing is written, unless FORCE, which writes it anew. FIELDS are top-level fields of
    the manifest (such as "suite"); one that the manifest holds with another value is a
    SetError.

    JOBS threads (by default one per processor) generate and write; PROGRESS, when given,
    is called as PROGRESS(done, total) as members are settled. Another writer of the same
    set at the same time is refused with BlockingIOError."""
    out = Path(out)
    file_format = _set_format(out, format)
    wanted = _members(members, file_format)
    jobs = default_jobs() if jobs is None else operator.index(jobs)
    if jobs < 1:
        raise ValueError(f"jobs must be at least 1, not {jobs}")
    if file_format == "jsonl":
        if fields:
            raise ValueError("a bundle has no manifest to hold fields")
        return _write_bundle(out, wanted, force=force, jobs=jobs, progress=progress)
    return _write_folder(out, wanted, file_format, resume=resume, force=force, jobs=jobs,
                         fields=dict(fields or {}), progress=progress)


# Folders ---------------------------------------------------------------------


@dataclass
class _Target:
    """A member of the folder's set as it will be: from the manifest, from the arguments,
    or both."""

    seed: int
    n: int
    format: str
    file: str
    entry: dict | None = None  # the manifest's entry, while it still holds
    # "keep", "write" (a new file), "replace", "fix" (the entry only) or "conflict"
    action: str = "keep"
    sha256: str | None = None
    name: str | None = None  # a member's own name, recorded in its entry

    def what(self) -> str:
        return _what(self.seed, self.n, self.format)

    def new_entry(self) -> dict[str, Any]:
        named = {} if self.name is None else {"name": self.name}
        return {**named, "seed": self.seed, "n": self.n, "file": self.file,
                "format": self.format, "sha256": self.sha256, "library_version": version()}


def _read_manifest(path: Path) -> _manifest.Manifest | None:
    try:
        data = _files.read_file(path, _manifest.MAX_MANIFEST_BYTES)
    except FileNotFoundError:
        return None
    except OSError as error:
        raise SetError(f"{path}: cannot read the manifest: {error.strerror}") from None
    try:
        return _manifest.read_manifest(data)
    except _manifest.ManifestError as error:
        where = "" if error.line is None else f":{error.line}:{error.column}"
        raise SetError(f"{path}{where}: {error.reason}; nothing was written") from None


def _plan(manifest_path: Path, old: _manifest.Manifest | None, wanted: list[SetMember],
          file_format: str, force: bool) -> tuple[list[Any], list[_Target], list[Finding]]:
    """The set's entries to be, in order (entries without a file as they are, the others as
    targets), the targets, and the conflicts between the manifest and the arguments."""
    slots: list[Any] = []
    by_file: dict[str, _Target] = {}
    by_key: dict[tuple[int, int, str], int] = {}
    conflicts: list[Finding] = []
    for number, entry in enumerate(old.entries if old else [], 1):
        problem = _manifest.entry_problem(entry)
        if problem is None and entry.get("file") in by_file:
            problem = f"repeats the file {entry['file']} of an entry before it"
        key = (entry["seed"], entry["n"], _manifest.entry_format(entry)) if problem is None \
            else None
        if key in by_key:
            problem = f"repeats {_what(*key)} of an entry before it"
        if problem is not None:
            raise SetError(f"{manifest_path}: entry {number}: {problem}; nothing was written")
        by_key[key] = len(slots)
        if "file" in entry:
            target = _Target(*key, entry["file"], entry)
            by_file[target.file] = target
            slots.append(target)
        else:
            slots.append(entry)
    for member in wanted:
        key = (member.seed, member.n, file_format)
        file = member.stem() + _formats.suffix(file_format)
        slot = by_key.get(key)
        if slot is not None and isinstance(slots[slot], _Target):
            continue  # in the set already, perhaps under another name
        if file in by_file:
            target = by_file[file]
            if not force:
                conflicts.append(Finding("differing", str(manifest_path.parent / file),
                                         f"{MANIFEST_NAME} lists it as {target.what()}, "
                                         f"not {_what(*key)}"))
                target.action = "conflict"  # said once; its bytes are not looked at
                continue
            # The file becomes this member's; an entry of the member without a file
            # goes, so that the member is listed once.
            if slot is not None:
                slots[slot] = None
            del by_key[(target.seed, target.n, target.format)]
            target.seed, target.n, target.format, target.entry = *key, None
            by_key[key] = slots.index(target)
            continue
        target = _Target(*key, file, name=member.name)
        by_file[file] = target
        if slot is None:
            by_key[key] = len(slots)
            slots.append(target)
        else:
            slots[slot] = target  # an entry without a file gets its file
    slots = [slot for slot in slots if slot is not None]
    return slots, [slot for slot in slots if isinstance(slot, _Target)], conflicts


def _check(out: Path, target: _Target, present: bool) -> tuple[str, str | None]:
    """The SHA-256 of what TARGET's file should hold, and what is wrong with the file when
    PRESENT (None when nothing is)."""
    expected = _sha256(_formats.dumps(generate(target.seed, target.n), target.format))
    if not present:
        return expected, None
    try:
        data = _files.read_file(out / target.file, _formats.read_limit(target.format),
                                inside=out)
    except OSError as error:
        return expected, f"cannot read: {error.strerror}"
    if _sha256(data) != expected:
        return expected, f"the content differs from {target.what()}"
    return expected, None


def _write_member(out: Path, target: _Target) -> str:
    data = _formats.dumps(generate(target.seed, target.n), target.format)
    # Only a regular file is ever replaced in a set (a link planted there could lead a
    # write out of it); the folder is synced once, before the manifest.
    _files.write_atomically(out / target.file, data, replace=target.action == "replace",
                            defer_folder_sync=True, inside=out)
    return _sha256(data)


def _merged_fields(manifest_path: Path, old: _manifest.Manifest | None,
                   fields: dict[str, Any]) -> dict[str, Any]:
    merged = dict(old.fields) if old else {}
    for name, value in fields.items():
        if name == "entries" or not isinstance(name, str):
            raise ValueError(f"{name!r} cannot be a field of the manifest")
        if name in merged and merged[name] != value:
            raise SetError(f"{manifest_path}: records {json.dumps(name)}: "
                           f"{json.dumps(merged[name])}, not {json.dumps(value)}; "
                           "nothing was written")
        merged[name] = value
    return merged


def _write_folder(out: Path, wanted: list[SetMember], file_format: str, *, resume: bool,
                  force: bool, jobs: int, fields: dict[str, Any],
                  progress: Progress | None) -> WriteResult:
    manifest_path = out / MANIFEST_NAME
    if not wanted and not os.path.lexists(manifest_path):
        raise SetError(f"{manifest_path}: no manifest to complete, and no members to write")
    try:
        out.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise SetError(f"{out}: cannot create the folder: {error.strerror}") from None
    with _files.lock_folder(out):
        _files.remove_stale_temporaries(out)
        old = _read_manifest(manifest_path)
        if old is None and not wanted:
            raise SetError(f"{manifest_path}: no manifest to complete, and no members to write")
        merged_fields = _merged_fields(manifest_path, old, fields)
        slots, targets, conflicts = _plan(manifest_path, old, wanted, file_format, force)

        to_check = []
        for target in targets:
            if target.action == "conflict":
                continue
            present = os.path.lexists(out / target.file)
            if present and target.entry is None and not (resume or force):
                conflicts.append(Finding("unlisted", str(out / target.file),
                                         f"exists already and is not in {MANIFEST_NAME}"))
            elif present or target.entry is not None:
                to_check.append((target, present))
            else:
                target.action = "write"

        def settle(item: tuple[_Target, bool], result: tuple[str, str | None]) -> None:
            target, present = item
            expected, problem = result
            target.sha256 = expected
            recorded = target.entry["sha256"].lower() if target.entry is not None else expected
            if problem is not None:
                if not force:
                    conflicts.append(Finding("differing", str(out / target.file), problem))
                    return  # one finding a file
                target.action = "replace"
            elif not present:
                target.action = "write"
            if recorded != expected:
                if force:
                    target.entry = None
                    target.action = "fix" if target.action == "keep" else target.action
                else:
                    conflicts.append(Finding("differing", str(out / target.file),
                                             f"the recorded SHA-256 is not that of "
                                             f"{target.what()}"))

        _each(lambda item: _check(out, *item), to_check, jobs, settle)
        if conflicts:
            raise SetConflict(out, conflicts)

        total = len(targets)
        done = sum(target.action in ("keep", "fix") for target in targets)
        if progress is not None:
            progress(done, total)

        def written(target: _Target, sha: str) -> None:
            nonlocal done
            target.sha256 = sha
            done += 1
            if progress is not None:
                progress(done, total)

        to_write = [target for target in targets if target.action in ("write", "replace")]
        _each(lambda target: _write_member(out, target), to_write, jobs, written)

        entries = []
        for slot in slots:
            if not isinstance(slot, _Target):
                entries.append(slot)
            elif slot.entry is not None and slot.action in ("keep", "write"):
                entries.append(slot.entry)
            else:
                entries.append(slot.new_entry())
        text = _manifest.manifest_text(entries, merged_fields).encode("ascii")
        try:
            unchanged = _files.read_file(manifest_path, len(text)) == text
        except OSError:
            unchanged = False
        if not unchanged:
            # The files are on the disk before the manifest that lists them.
            _files.sync_folder(out)
            _files.write_atomically(manifest_path, text, inside=out)
    return WriteResult(out, tuple(target.file for target in to_write),
                       tuple(target.file for target in targets
                             if target.action in ("keep", "fix")),
                       len(entries), manifest_path)


# Bundles ---------------------------------------------------------------------


def _line_name(seed: int, n: int, name: str | None) -> str:
    return SetMember(seed, n, name).stem()


def _write_bundle(out: Path, wanted: list[SetMember], *, force: bool, jobs: int,
                  progress: Progress | None) -> WriteResult:
    folder = out.parent
    if out.is_dir():
        raise SetError(f"{out}: is a folder; a bundle is one file")
    if not wanted and not os.path.lexists(out):
        raise SetError(f"{out}: no bundle to complete, and no members to write")
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise SetError(f"{folder}: cannot create the folder: {error.strerror}") from None
    with _files.lock_folder(folder):
        _files.remove_stale_temporaries(folder)
        try:
            old = _files.read_file(out, _formats.MAX_BUNDLE_BYTES)
        except FileNotFoundError:
            if not wanted:
                raise SetError(f"{out}: no bundle to complete, and no members to write") \
                    from None
            old = None
        except OSError as error:
            raise SetError(f"{out}: cannot read: {error.strerror}") from None

        members: list[tuple[int, int, str | None, _formats.Record | None]] = []
        keys: dict[tuple[int, int], int] = {}
        for number, record in _formats.bundle_records(old or b""):
            where = f"{out}:{number}"
            if isinstance(record, _formats.InstanceFileError):
                raise SetError(f"{where}: {record.reason}; nothing was written")
            if record.seed is None:
                raise SetError(f"{where}: no seed, so the line cannot be checked; "
                               "nothing was written")
            key = (record.seed, record.instance.n)
            if key in keys:
                raise SetError(f"{where}: repeats seed {key[0]}, n {key[1]} of line "
                               f"{keys[key]}; nothing was written")
            keys[key] = number
            members.append((*key, record.name, record))
        for member in wanted:
            if (member.seed, member.n) not in keys:
                keys[(member.seed, member.n)] = len(members) + 1
                members.append((member.seed, member.n, member.name, None))

        total = len(members)
        lines: list[bytes] = []
        conflicts: list[Finding] = []
        written: list[str] = []
        kept: list[str] = []
        size = 0

        def line(member: tuple[int, int, str | None, _formats.Record | None]):
            seed, n, name, record = member
            instance = generate(seed, n)
            same = record is None or record.instance == instance
            return same, _formats.dumps_record(instance, seed, name)

        def settle(member, result) -> None:
            nonlocal size
            seed, n, name, record = member
            same, data = result
            number = len(lines) + 1
            if not same and not force:
                conflicts.append(Finding("differing", f"{out}:{number}",
                                         f"the instance differs from seed {seed}, n {n}"))
            (kept if record is not None and same else written).append(_line_name(seed, n, name))
            size += len(data)
            if size > _formats.MAX_BUNDLE_BYTES:
                raise SetError(f"{out}: the bundle would be larger than "
                               f"{_formats.MAX_BUNDLE_BYTES} bytes, the most that is read "
                               "back; write a folder instead; nothing was written")
            lines.append(data)
            if progress is not None:
                progress(number, total)

        if progress is not None:
            progress(0, total)
        _each(line, members, jobs, settle)
        if conflicts:
            raise SetConflict(out, conflicts, bundle=True)
        data = b"".join(lines)
        if data != old:
            _files.write_atomically(out, data, replace=old is not None)
    return WriteResult(out, tuple(written), tuple(kept), total)


# Verifying -------------------------------------------------------------------


def _verify_entry(folder: Path, manifest: Path, number: int,
                  entry: dict[str, Any]) -> Finding | str:
    """The finding about ENTRY, the NUMBER-th of MANIFEST, or where it matches."""
    seed, n, file_format = entry["seed"], entry["n"], _manifest.entry_format(entry)
    what = _what(seed, n, file_format)
    where = str(folder / entry["file"]) if "file" in entry else f"{manifest}: entry {number}"
    recorded = entry["sha256"].lower()
    if _sha256(_formats.dumps(generate(seed, n), file_format)) != recorded:
        return Finding("differing", where, f"the recorded SHA-256 is not that of {what}")
    if "file" not in entry:
        return where
    try:
        content = _files.read_file(folder / entry["file"], _formats.read_limit(file_format),
                                   inside=folder)
    except FileNotFoundError as error:
        return Finding("missing", where, f"cannot read: {error.strerror}")
    except OSError as error:
        return Finding("unreadable", where, f"cannot read: {error.strerror}")
    if _sha256(content) != recorded:
        return Finding("differing", where, f"the content differs from {what}")
    return where


def _unlisted(folder: Path, manifest: Path, listed: set[str]) -> list[Finding]:
    """The instance files in FOLDER, by suffix, that are not in LISTED: neither hidden
    files (such as temporary ones) nor folders nor manifests count."""
    found = []
    with os.scandir(folder) as entries:
        for item in entries:
            name = item.name
            if (name.startswith(".") or name in listed or name in (manifest.name, MANIFEST_NAME)
                    or os.path.splitext(name)[1].lower() not in INSTANCE_SUFFIXES
                    or item.is_dir(follow_symlinks=False)):
                continue
            found.append(name)
    return [Finding("unlisted", str(folder / name), f"not listed in {manifest.name}")
            for name in sorted(found)]


def _verify_folder(manifest: Path, allow_extra: bool) -> VerifyResult:
    folder = manifest.parent
    data = _files.read_file(manifest, _manifest.MAX_MANIFEST_BYTES)
    entries = _manifest.read_manifest(data).entries
    findings: list[Finding] = []
    matched: list[str] = []
    files: dict[str, int] = {}
    keys: dict[tuple[int, int, str], int] = {}
    listed = {entry["file"] for entry in entries
              if isinstance(entry, dict) and isinstance(entry.get("file"), str)}
    for number, entry in enumerate(entries, 1):
        label = f"{manifest}: entry {number}"
        problem = _manifest.entry_problem(entry)
        if problem is not None:
            findings.append(Finding("invalid", label, problem))
            continue
        key = (entry["seed"], entry["n"], _manifest.entry_format(entry))
        if entry.get("file") in files:
            findings.append(Finding("duplicate", label, f"repeats the file {entry['file']} of "
                                                        f"entry {files[entry['file']]}"))
            continue
        if key in keys:
            findings.append(Finding("duplicate", label,
                                    f"repeats {_what(*key)} of entry {keys[key]}"))
            continue
        keys[key] = number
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
    data = _files.read_file(path, _formats.MAX_BUNDLE_BYTES)
    findings: list[Finding] = []
    matched: list[str] = []
    keys: dict[tuple[int, int], int] = {}
    total = 0
    for number, record in _formats.bundle_records(data):
        total = number
        where = f"{path}:{number}"
        if isinstance(record, _formats.InstanceFileError):
            column = "" if record.column is None else f":{record.column}"
            findings.append(Finding("invalid", where + column, record.reason))
            continue
        if record.seed is None:
            findings.append(Finding("invalid", where, "no seed to regenerate the instance from"))
            continue
        key = (record.seed, record.instance.n)
        if key in keys:
            findings.append(Finding("duplicate", where,
                                    f"repeats seed {key[0]}, n {key[1]} of line {keys[key]}"))
            continue
        keys[key] = number
        if generate(*key) != record.instance:
            findings.append(Finding("differing", where,
                                    f"the instance differs from seed {key[0]}, n {key[1]}"))
        else:
            matched.append(where)
    return VerifyResult(path, total, tuple(matched), tuple(findings))


def verify_set(path: str | os.PathLike[str], *, allow_extra: bool = False) -> VerifyResult:
    """Regenerates every member of the set PATH and compares: a folder (its manifest.json),
    a manifest file, or a bundle (a name ending in .jsonl).

    For a manifest, each entry's recorded SHA-256 must be that of its seed and n in its
    format and, when it names a file, the file must hold those bytes; no file and no
    instance may be listed twice; and when the manifest names files, every instance file
    in its folder (by suffix: .txt, .json, .npz, .jsonl, .dzn) must be listed, unless
    ALLOW_EXTRA. For a bundle, each line must hold the instance of its seed and n, once.

    Raises OSError when the manifest or bundle cannot be read, ManifestError (a ValueError)
    when the manifest is not one; everything else is in the result."""
    path = Path(path)
    if path.is_dir():
        return _verify_folder(path / MANIFEST_NAME, allow_extra)
    if _formats.format_of(path) == "jsonl":
        return _verify_bundle(path)
    return _verify_folder(path, allow_extra)


