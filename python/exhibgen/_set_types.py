"""What a set is made of and what is said about it: members, findings, results, refusals.

Shared by the parts of the sets (_set_folders, _set_bundles, _set_shards,
_set_present, _set_verify): the types they return and raise, how a member is
described, and FirstSeen, the one place where an entry or line that repeats an
earlier one is found.
"""

from __future__ import annotations

import hashlib
from collections.abc import Hashable, Sequence
from dataclasses import dataclass
from pathlib import Path
from typing import Any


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



class FirstSeen(dict):
    """The place (an entry's or a line's number, a slot) where each key was first seen."""

    def repeated(self, key: Hashable, place: Any) -> Any:
        """The place where KEY was seen before, or None after recording PLACE for it."""
        if key in self:
            return self[key]
        self[key] = place
        return None


def sha256(data: bytes) -> str:
    """The SHA-256 of DATA in lower-case hexadecimal digits."""
    return hashlib.sha256(data).hexdigest()


def describe(seed: int, n: int, file_format: str) -> str:
    """A member as messages name it: "seed S, n N (FORMAT)"."""
    return f"seed {seed}, n {n} ({file_format})"
