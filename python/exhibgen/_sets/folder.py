"""Writing a set as a folder: one file per member and the manifest that lists them.

Plans the set to be from its manifest and the members asked for, checks what
the folder holds, writes what is missing and the manifest last, all under the
folder's lock.

A folder's first batch leaves a record of what it was asked for, the run
record .exhibgen-batch.json (its members, format and fields), written whole
before the first member and removed once the manifest is written; so a first
batch that was stopped is completed with resume and no members alone.
"""

from __future__ import annotations

import json
from dataclasses import dataclass
from pathlib import Path
from typing import Any

from exhibgen import _files, _formats, _manifest, _rules, _workers
from exhibgen._core import generate, version
from exhibgen._faults import JsonFault, SetError
from exhibgen._formats import sha256
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._sets.plan import (Finding, FirstSeen, SetMember, WriteResult, check_batch_size,
                                 describe, held_folder, read_old_manifest, sort_planned)
from exhibgen._workers import each

Progress = Any  # PROGRESS(done, total), as write_set() takes it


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
    slot: int = -1  # its place among the manifest's entries to be, while planned

    def what(self) -> str:
        return describe(self.seed, self.n, self.format)

    def new_entry(self) -> dict[str, Any]:
        named = {} if self.name is None else {"name": self.name}
        return {**named, "seed": self.seed, "n": self.n, "file": self.file,
                "format": self.format, "sha256": self.sha256, "library_version": version()}


def _plan(manifest_path: Path, old: _manifest.Manifest | None, wanted: list[SetMember],
          file_format: str, force: bool) -> tuple[list[Any], list[_Target], list[Finding]]:
    """The set's entries to be, in order (entries without a file as they are, the others as
    targets), the targets, and the conflicts between the manifest and the arguments."""
    slots: list[Any] = []
    by_file: dict[str, _Target] = {}
    by_key = FirstSeen()
    conflicts: list[Finding] = []
    for number, entry in enumerate(old.entries if old else [], 1):
        problem = _manifest.entry_problem(entry)
        if problem is None and entry.get("file") in by_file:
            problem = f"repeats the file {entry['file']} of an entry before it"
        key = (entry["seed"], entry["n"], _manifest.entry_format(entry)) if problem is None \
            else None
        if key is not None and by_key.repeated(key, len(slots)) is not None:
            problem = f"repeats {describe(*key)} of an entry before it"
        if problem is not None:
            raise SetError(f"{manifest_path}: entry {number}: {problem}; nothing was written")
        if "file" in entry:
            target = _Target(*key, entry["file"], entry)
            by_file[target.file] = target
            target.slot = len(slots)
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
                                         f"not {describe(*key)}"))
                target.action = "conflict"  # said once; its bytes are not looked at
                continue
            # The file becomes this member's; an entry of the member without a file
            # goes, so that the member is listed once.
            if slot is not None:
                slots[slot] = None
            del by_key[(target.seed, target.n, target.format)]
            target.seed, target.n, target.format, target.entry = *key, None
            by_key[key] = target.slot
            continue
        target = _Target(*key, file, name=member.name)
        by_file[file] = target
        if slot is None:
            by_key[key] = target.slot = len(slots)
            slots.append(target)
        else:
            target.slot = slot
            slots[slot] = target  # an entry without a file gets its file
    slots = [slot for slot in slots if slot is not None]
    return slots, [slot for slot in slots if isinstance(slot, _Target)], conflicts


def _check(out: Path, target: _Target, present: bool) -> tuple[str, str | None]:
    """The SHA-256 of what TARGET's file should hold, and what is wrong with the file when
    PRESENT (None when nothing is)."""
    expected = sha256(_formats.dumps(generate(target.seed, target.n), target.format,
                                  provenance=False))
    if not present:
        return expected, None
    try:
        data = _files.read_file(out / target.file, _rules.read_limit(target.format),
                                inside=out)
    except OSError as error:
        return expected, f"cannot read: {error.strerror}"
    if sha256(data) != expected:
        return expected, f"the content differs from {target.what()}"
    return expected, None


def _write_member(out: Path, target: _Target) -> str:
    data = _formats.dumps(generate(target.seed, target.n), target.format, provenance=False)
    # Only a regular file is ever replaced in a set (a link planted there could lead a
    # write out of it); the folder is synced once, before the manifest.
    _files.write_atomically(out / target.file, data, replace=target.action == "replace",
                            defer_folder_sync=True, inside=out)
    return sha256(data)


def _entries(slots: list[Any], unknown_sha256: str | None = None) -> list[Any]:
    """The manifest's entries for SLOTS, a hash not yet known given as UNKNOWN_SHA256."""
    entries = []
    for slot in slots:
        if not isinstance(slot, _Target):
            entries.append(slot)
        elif slot.entry is not None and slot.action in ("keep", "write"):
            entries.append(slot.entry)
        else:
            entry = slot.new_entry()
            if entry["sha256"] is None:
                entry["sha256"] = unknown_sha256
            entries.append(entry)
    return entries


RUN_RECORD_NAME = ".exhibgen-batch.json"
_RUN_RECORD_BYTES = 16 << 20


def _run_record_text(wanted: list[SetMember], file_format: str,
                     fields: dict[str, Any]) -> bytes:
    members = [[member.seed, member.n] + ([] if member.name is None else [member.name])
               for member in wanted]
    return (json.dumps({"format": file_format, "fields": fields, "members": members},
                       separators=(",", ":")) + "\n").encode("ascii")


def run_record_data(out: Path, limit: int) -> bytes | None:
    """The bytes of the run record in OUT, at most LIMIT of them; None when there is none,
    SetError when it cannot be read."""
    path = out / RUN_RECORD_NAME
    try:
        return _files.read_file(path, limit, inside=out)
    except FileNotFoundError:
        return None
    except OSError as error:
        raise SetError(f"{path}: cannot read: {error.strerror}") from None


def _read_run_record(out: Path) -> tuple[list[SetMember], str, dict[str, Any]] | None:
    """The members, format and fields of the first batch that the run record in OUT keeps,
    or None when there is none; SetError when it is not one."""
    path = out / RUN_RECORD_NAME
    data = run_record_data(out, _RUN_RECORD_BYTES)
    if data is None:
        return None
    # Checked as the members and fields of a call are, and bounded as a batch is, before
    # anything is planned.
    from exhibgen._sets import _fields, _members
    try:
        record = _formats.read_json(data)
        file_format, fields, items = record["format"], record["fields"], record["members"]
        if (file_format not in _manifest.ENTRY_FORMATS or not isinstance(fields, dict)
                or not isinstance(items, list)):
            raise ValueError(file_format)
        check_batch_size(out, len(items), "members")
        members = []
        for item in items:
            seed, n, *name = item
            if len(name) > 1 or not all(isinstance(part, str) for part in name):
                raise ValueError(item)
            members.append(SetMember(seed, n, *name))
        members = _members(members, file_format)
        fields = _fields((), fields, False)
    except (JsonFault, KeyError, TypeError, ValueError):
        raise SetError(f"{path}: not a record of a batch; remove it and give the members "
                       "again") from None
    return members, file_format, fields


def write_folder(out: Path, wanted: list[SetMember], file_format: str, *, resume: bool,
                  force: bool, jobs: int, fields: dict[str, Any],
                  progress: Progress | None) -> WriteResult:
    manifest_path = out / MANIFEST_NAME
    if not wanted and not _files.exists(manifest_path) and not (
            resume and _files.exists(out / RUN_RECORD_NAME)):
        raise SetError(f"{manifest_path}: no manifest to complete, and no members to write")
    with held_folder(out):
        kind = _files.special_kind(manifest_path)
        if kind == "a symbolic link":
            # Refused now: the manifest could not be written after the members.
            raise SetError(f"{manifest_path}: not a regular file but {kind}; "
                           "nothing was written")
        old = read_old_manifest(manifest_path)
        if old is None and not wanted and resume:
            recorded = _read_run_record(out)
            if recorded is not None:
                wanted, file_format, fields = recorded
        if old is None and not wanted:
            raise SetError(f"{manifest_path}: no manifest to complete, and no members to write")
        if old is not None and "shards" in old.fields:
            raise SetError(f"{manifest_path}: lists the shards of a sharded set; write it "
                           "with a shard size; nothing was written")
        merged_fields = _manifest.merged_fields(manifest_path, old, fields)
        slots, targets, conflicts = _plan(manifest_path, old, wanted, file_format, force)

        # As many threads as the largest instance leaves room for in memory.
        jobs = _workers.jobs_within_memory(jobs, max((target.n for target in targets),
                                                     default=0))
        sort_planned(out, targets, _check, resume=resume, force=force, jobs=jobs,
                     entry_reason=lambda target: "the recorded SHA-256 is not that of "
                                                 f"{target.what()}",
                     earlier=conflicts)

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
        check_batch_size(out, len(to_write), "files")
        # The manifest to be must be one that is read back: its size is known before a
        # member is written, a hash being as long whatever it is.
        size = len(_manifest.manifest_text(_entries(slots, "0" * 64), merged_fields))
        if size > _rules.MAX_MANIFEST_BYTES:
            raise SetError(f"{manifest_path}: would be {size} bytes, more than the "
                           f"{_rules.MAX_MANIFEST_BYTES} that are read back; "
                           "nothing was written")
        if old is None and to_write:
            # A first batch: what it was asked for goes to the disk before its first member.
            _files.write_atomically(out / RUN_RECORD_NAME,
                                    _run_record_text(wanted, file_format, merged_fields),
                                    inside=out)
        each(lambda target: _write_member(out, target), to_write, jobs, written)

        entries = _entries(slots)
        _files.write_if_changed(
            manifest_path, _manifest.manifest_text(entries, merged_fields).encode("ascii"), out)
        try:
            (out / RUN_RECORD_NAME).unlink()
        except FileNotFoundError:
            pass
    return WriteResult(out, tuple(target.file for target in to_write),
                       tuple(target.file for target in targets
                             if target.action in ("keep", "fix")),
                       len(entries), manifest_path)


