"""The plan of a set: its members and findings, and what becomes of each file before a write.

Shared by the writers and verify: the types they return, how a member is
described, FirstSeen (the one place where an entry or line that repeats an
earlier one is found), the set's folder held by one writer, the manifest a
writer completes, and the sorting of planned files. Both writers of a folder,
a file a member and stacked shards, plan the files of the set to be and sort
them here before anything is written: a file that exists without an entry is
in the way (unless resume or force is given), a file that exists or has an
entry is checked against what it should hold, any other is written. A
check's result keeps the file, writes or replaces it, fixes its entry, or is
a finding; every finding is told of at once, in the order of the plan, with
those found while planning first.
"""

from __future__ import annotations

import contextlib
from collections.abc import Callable, Hashable, Iterator, Sequence
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Protocol

from exhibgen import _files, _manifest, _rules
from exhibgen._faults import ManifestError, SetConflict, SetError
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._workers import each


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
    sharded: bool = False  # whether total counts the shards of a sharded set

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


class FirstSeen(dict):
    """The place (an entry's or a line's number, a slot) where each key was first seen."""

    def repeated(self, key: Hashable, place: Any) -> Any:
        """The place where KEY was seen before, or None after recording PLACE for it."""
        if key in self:
            return self[key]
        self[key] = place
        return None


def describe(seed: int, n: int, file_format: str) -> str:
    """A member as messages name it: "seed S, n N (FORMAT)"."""
    return f"seed {seed}, n {n} ({file_format})"


# Writing -----------------------------------------------------------------------


@contextlib.contextmanager
def held_folder(folder: Path) -> Iterator[None]:
    """The folder of a set, made when missing (SetError when it cannot be), held by this
    writer alone for the time of the block (BlockingIOError at once for a second one) and
    rid of the temporary files that a killed writer left."""
    try:
        _files.make_folder(folder)
    except OSError as error:
        raise SetError(f"{folder}: cannot create the folder: {error.strerror}") from None
    with _files.lock_folder(folder):
        _files.remove_stale_temporaries(folder)
        yield


def read_old_manifest(path: Path) -> _manifest.Manifest | None:
    """The manifest at PATH that a writer completes, or None when there is none; a
    SetError when it cannot be read or holds no manifest."""
    try:
        return _manifest.read_manifest_file(path)
    except FileNotFoundError:
        return None
    except OSError as error:
        raise SetError(f"{path}: cannot read the manifest: {error.strerror}") from None
    except ManifestError as error:
        raise SetError(f"{error}; nothing was written") from None


def check_batch_size(out: Path, count: int, unit: str) -> None:
    """SetError when COUNT files (lines, by UNIT) are more than one batch may write: the
    same cap for every way in, members asked for or a set to complete."""
    if count > _rules.MAX_BATCH_FILES:
        raise SetError(f"{out}: {count} {unit} to write, more than the "
                       f"{_rules.MAX_BATCH_FILES} that one batch may write; nothing was written")


class Planned(Protocol):
    """A file of the set to be, as its writer plans it."""

    file: str
    entry: dict | None  # the manifest's entry, while it still holds
    # "keep", "write" (a new file), "replace", "fix" (the entry only), or one told of
    # while planning: "conflict" or "lost"
    action: str
    sha256: str | None  # what the file should hold, once checked


# CHECK(folder, file, present): the SHA-256 of what a planned file should hold, and what
# is wrong with the file when it is present (None when nothing is).
Check = Callable[[Path, Any, bool], tuple[str, str | None]]


def sort_planned(out: Path, planned: Sequence[Planned], check: Check, *, resume: bool,
                 force: bool, jobs: int, entry_reason: Callable[[Any], str],
                 entry_differs: Callable[[Any], bool] | None = None,
                 earlier: Sequence[Finding] = ()) -> None:
    """Sets the action and SHA-256 of every file of PLANNED in the folder OUT, the files
    present or listed checked by CHECK(OUT, file, present) in up to JOBS threads. An entry
    whose hash is not that of what its file should hold, or for which ENTRY_DIFFERS(file)
    is true, is fixed with FORCE and otherwise a finding, told as ENTRY_REASON(file). Files
    whose action is "conflict" or "lost" are left as they are: their findings are among
    EARLIER. Raises SetConflict with EARLIER and every finding made here, when there is
    one."""
    conflicts = list(earlier)
    to_check = []
    for target in planned:
        if target.action in ("conflict", "lost"):
            continue  # told of already; its bytes are not looked at
        present = _files.exists(out / target.file)
        if present and target.entry is None and not (resume or force):
            conflicts.append(Finding("unlisted", str(out / target.file),
                                     f"exists already and is not in {MANIFEST_NAME}"))
        elif present or target.entry is not None:
            to_check.append((target, present))
        else:
            target.action = "write"

    def settle(item: tuple[Any, bool], result: tuple[str, str | None]) -> None:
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
        if recorded != expected or (target.entry is not None and entry_differs is not None
                                    and entry_differs(target)):
            if force:
                target.entry = None
                target.action = "fix" if target.action == "keep" else target.action
            else:
                conflicts.append(Finding("differing", str(out / target.file),
                                         entry_reason(target)))

    each(lambda item: check(out, *item), to_check, jobs, settle)
    if conflicts:
        raise SetConflict(out, conflicts)
