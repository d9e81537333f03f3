"""Every exception and the warning of the package, under the one root Error.

Each kind keeps the built-in base it has always had besides Error: a FileFault
and a ConvertError are ValueErrors, so an except clause written for those
still catches them. FileFault is written out here alone, as
"PATH:LINE:COLUMN: REASON", "PATH: entry K: REASON" or, without a path,
"line L, column C: REASON". ParseError, the library's own, is made by the
extension module under Error too.
"""

from __future__ import annotations

from collections.abc import Sequence
from typing import Any


class Error(Exception):
    """exhibgen refused this: a file, a set, a conversion or a piece of work. The root of
    every exception the package raises on purpose; a wrong argument is a ValueError or
    TypeError as anywhere in Python, and a file that cannot be read an OSError."""


class FileFault(Error, ValueError):
    """Bytes that do not hold what they were read as.

    reason tells why; line and column (both from 1) tell where, or are None when the fault
    has no one place (a bundle's faults have a line and no column); entry is the number of
    a manifest's entry (from 1) when the fault is in one; path names the file, when known.
    """

    def __init__(self, reason: str, line: int | None = None, column: int | None = None,
                 path: str | None = None, entry: int | None = None):
        self.reason = reason
        self.line = line
        self.column = column
        self.path = path
        self.entry = entry
        super().__init__(self.where(path))

    def where(self, label: str | None) -> str:
        """The fault as a message about the file LABEL (None: no file named)."""
        if label is None:
            if self.entry is not None:
                return f"entry {self.entry}: {self.reason}"
            if self.line is None:
                return self.reason
            if self.column is None:
                return f"line {self.line}: {self.reason}"
            return f"line {self.line}, column {self.column}: {self.reason}"
        if self.entry is not None:
            return f"{label}: entry {self.entry}: {self.reason}"
        where = label
        if self.line is not None:
            where += f":{self.line}"
            if self.column is not None:
                where += f":{self.column}"
        return f"{where}: {self.reason}"

    def at(self, path: str | None) -> Any:
        """The same fault, of the same type, in the file PATH (None: no file named)."""
        return type(self)(self.reason, self.line, self.column, path, self.entry)

    def __reduce__(self):
        return (type(self), (self.reason, self.line, self.column, self.path, self.entry))


class InstanceFileError(FileFault):
    """Bytes that hold no instance in the format they were read as: a FileFault whose path
    names the file when it was read by load()."""


class ManifestError(FileFault):
    """Bytes that hold no manifest: a FileFault, with the line and column of a fault in its
    JSON text, or the entry whose form is wrong."""


class JsonFault(FileFault):
    """Bytes that hold no JSON value that may be read: kind is "syntax" (with the line and
    column), "encoding" (not UTF-8 text), "depth" (nested too deeply), "number" (an
    integer of too many digits) or "size" (too many lists and objects)."""

    def __init__(self, reason: str, line: int | None = None, column: int | None = None,
                 path: str | None = None, entry: int | None = None, kind: str = "syntax"):
        self.kind = kind
        super().__init__(reason, line, column, path, entry)


class OutputExists(FileFault):
    """A file to write exists already, and force was not given: it is left as it is."""


class ConvertError(Error, ValueError):
    """A conversion refused as a whole: nothing was written. str() tells why."""


class TooManyInstances(ConvertError):
    """More than one instance to write to one file in a format that holds one; count says
    how many."""

    def __init__(self, count: int, to: str):
        self.count = count
        super().__init__(f"{count} instances to write, and a {to} file holds one; write them "
                         "to a folder, or to one jsonl bundle")


class SetError(Error):
    """A set that cannot be written as asked; nothing was written. str() tells why."""


class SetConflict(SetError):
    """Files of the set (lines of a bundle) hold something other than what the set says
    (differing), or exist without being listed while resume was not asked for (unlisted);
    nothing was written. bundle tells whether the set is a bundle."""

    def __init__(self, path: Any, findings: Sequence[Any], bundle: bool = False):
        self.path = path
        self.findings = tuple(findings)
        self.bundle = bundle
        super().__init__(f"{path}: {len(self.findings)} files of the set are in the way "
                         f"({', '.join(finding.where for finding in self.findings[:3])}"
                         f"{', ...' if len(self.findings) > 3 else ''}); nothing was written")

    @property
    def differing(self) -> tuple[Any, ...]:
        return tuple(finding for finding in self.findings if finding.kind != "unlisted")

    @property
    def unlisted(self) -> tuple[str, ...]:
        return tuple(finding.where for finding in self.findings if finding.kind == "unlisted")


class TooMuchWork(Error, ValueError):
    """A manifest whose instances hold more cells than verify_set was allowed to regenerate:
    nothing was verified. path, count (the instances), cells and max_cells tell how much."""

    def __init__(self, path: Any, count: int, cells: int, max_cells: int):
        self.path, self.count, self.cells, self.max_cells = path, count, cells, max_cells
        super().__init__(f"{path}: verifying regenerates {count} instances of {cells} cells "
                         f"in all, more than the {max_cells} allowed")


class SmallSeedWarning(Error, UserWarning):
    """A set of more than one seed of 1 to 18253, whose instances all have T(1, 1) = 8.
    count is how many; the text points to SEED_TABLES for seeds whose instances share no
    draw."""

    def __init__(self, count: int, seed_tables: str = "seed_table()"):
        self.count, self.seed_tables = count, seed_tables
        super().__init__(f"{count} of the seeds lie in 1..18253, whose instances all have "
                         f"T(1, 1) = 8; see docs/instances.md, and {seed_tables} for seeds "
                         "whose instances share no draw")

    def __reduce__(self):
        return (type(self), (self.count, self.seed_tables))


class SeedTableEnd(Error, IndexError):
    """A Generator asked for seeds beyond the end of its seed table, the count seeds for n up
    to n_max whose instances share no draw; position is where it stood, wanted how many it was
    asked for. Nothing was drawn."""

    def __init__(self, count: int, n_max: int, position: int, wanted: int):
        self.count, self.n_max, self.position, self.wanted = count, n_max, position, wanted
        super().__init__(f"the seed table for n up to {n_max} holds {count} seeds whose "
                         f"instances share no draw; {wanted} from position {position} go beyond "
                         "it (overlap=True goes on into seeds whose instances share draws)")

    def __reduce__(self):
        return (type(self), (self.count, self.n_max, self.position, self.wanted))
