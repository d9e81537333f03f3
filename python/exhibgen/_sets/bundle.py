"""Writing a set as a bundle: one jsonl file, a member to a line with its seed.

The lines that the bundle holds are checked and kept as they are, new members
appended, each with the fields of the set it is written in (a seed table's
master and largest n, a suite's), and the file replaced whole, under its
folder's lock.
"""

from __future__ import annotations

import os
from pathlib import Path
from typing import Any

from exhibgen import _files, _formats, _rules, _workers
from exhibgen._core import generate
from exhibgen._faults import InstanceFileError, SetConflict, SetError
from exhibgen._sets.plan import (Finding, FirstSeen, SetMember, WriteResult, check_batch_size,
                                 held_folder)
from exhibgen._workers import each


def _line_name(seed: int, n: int, name: str | None) -> str:
    return SetMember(seed, n, name).stem()


def write_bundle(out: Path, wanted: list[SetMember], *, force: bool, jobs: int,
                  fields: dict[str, Any], progress: Any) -> WriteResult:
    # The lock is that of the folder the bundle really lies in: a symbolic link to the
    # bundle, or to a folder above it, leads every writer to the same lock.
    folder = Path(os.path.realpath(out)).parent
    if _files.is_folder(out):
        raise SetError(f"{out}: is a folder; a bundle is one file")
    if not wanted and not _files.exists(out):
        raise SetError(f"{out}: no bundle to complete, and no members to write")
    with held_folder(folder):
        try:
            old = _files.read_file(out, _rules.MAX_BUNDLE_BYTES)
        except FileNotFoundError:
            if not wanted:
                raise SetError(f"{out}: no bundle to complete, and no members to write") \
                    from None
            old = None
        except OSError as error:
            raise SetError(f"{out}: cannot read: {error.strerror}") from None

        # Each member: its seed, n and name, and for a line of the bundle its record and
        # its bytes, kept as they are when they hold what the seed makes.
        members: list[tuple[int, int, str | None, _formats.Record | None, bytes]] = []
        keys = FirstSeen()
        lines_read = zip(_formats.bundle_records(old or b""), _formats.lines_of(old or b""))
        for (number, record), text in lines_read:
            where = f"{out}:{number}"
            if isinstance(record, InstanceFileError):
                raise SetError(f"{where}: {record.reason}; nothing was written")
            if record.seed is None:
                raise SetError(f"{where}: no seed, so the line cannot be checked; "
                               "nothing was written")
            key = (record.seed, record.instance.n)
            earlier = keys.repeated(key, number)
            if earlier is not None:
                raise SetError(f"{where}: repeats seed {key[0]}, n {key[1]} of line "
                               f"{earlier}; nothing was written")
            members.append((*key, record.name, record, text.removesuffix(b"\r")))
        keys_kept = len(members)
        for member in wanted:
            if keys.repeated((member.seed, member.n), len(members) + 1) is None:
                members.append((member.seed, member.n, member.name, None, b""))

        check_batch_size(out, len(members) - keys_kept, "lines")
        total = len(members)
        lines: list[bytes] = []
        conflicts: list[Finding] = []
        written: list[str] = []
        kept: list[str] = []
        size = 0

        def line(member: tuple[int, int, str | None, _formats.Record | None, bytes]):
            seed, n, name, record, text = member
            instance = generate(seed, n)
            if record is None:
                return True, _formats.dumps_record(instance, seed, name, fields)
            if record.instance == instance:
                return True, text + b"\n"
            # Written anew, under --force, with what else the line recorded.
            return False, _formats.dumps_record(instance, seed, name,
                                                _formats.line_fields(text))

        def settle(member, result) -> None:
            nonlocal size
            seed, n, name, record, _ = member
            same, data = result
            number = len(lines) + 1
            if not same and not force:
                conflicts.append(Finding("differing", f"{out}:{number}",
                                         f"the instance differs from seed {seed}, n {n}"))
            (kept if record is not None and same else written).append(_line_name(seed, n, name))
            size += len(data)
            if size > _rules.MAX_BUNDLE_BYTES:
                raise SetError(f"{out}: the bundle would be larger than "
                               f"{_rules.MAX_BUNDLE_BYTES} bytes, the most that is read "
                               "back; write a folder instead; nothing was written")
            lines.append(data)
            if progress is not None:
                progress(number, total)

        if progress is not None:
            progress(0, total)
        # As many threads as the largest instance leaves room for in memory.
        jobs = _workers.jobs_within_memory(jobs, max((member[1] for member in members),
                                                     default=0))
        each(line, members, jobs, settle)
        if conflicts:
            raise SetConflict(out, conflicts, bundle=True)
        data = b"".join(lines)
        if data != old:
            _files.write_atomically(out, data, replace=old is not None)
    return WriteResult(out, tuple(written), tuple(kept), total)


