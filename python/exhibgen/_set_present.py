"""What a set's folder holds of the files planned for it, and what becomes of each.

Both writers of a folder, a file a member and stacked shards, plan the files of
the set to be and then sort them here, before anything is written: a file that
exists without an entry is in the way (unless resume or force is given), a file
that exists or has an entry is checked against what it should hold, any other
is written. A check's result keeps the file, writes or replaces it, fixes its
entry, or is a finding; every finding is told of at once, in the order of the
plan, with those found while planning first.
"""

from __future__ import annotations

from collections.abc import Callable, Sequence
from pathlib import Path
from typing import Any, Protocol

from exhibgen import _files, _manifest
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._set_types import Finding, SetConflict, SetError
from exhibgen._workers import each


class Planned(Protocol):
    """A file of the set to be, as its writer plans it."""

    file: str
    entry: dict | None  # the manifest's entry, while it still holds
    # "keep", "write" (a new file), "replace", "fix" (the entry only), or one told of
    # while planning: "conflict" or "lost"
    action: str
    sha256: str | None  # what the file should hold, once checked


def read_old_manifest(path: Path) -> _manifest.Manifest | None:
    """The manifest at PATH that a writer completes, or None when there is none; a
    SetError when it cannot be read or holds no manifest."""
    try:
        data = _files.read_file(path, _manifest.MAX_MANIFEST_BYTES)
    except FileNotFoundError:
        return None
    except OSError as error:
        raise SetError(f"{path}: cannot read the manifest: {error.strerror}") from None
    try:
        return _manifest.read_manifest(data)
    except _manifest.ManifestError as error:
        raise SetError(f"{error.where(str(path))}; nothing was written") from None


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
