"""Where a file went wrong: the one fault type of instance files, bundles and manifests.

FileFault carries the reason and the place (the file, the line or the entry,
the column) and is written out here alone, as "PATH:LINE:COLUMN: REASON",
"PATH: entry K: REASON" or, without a path, "line L, column C: REASON".
InstanceFileError and ManifestError are its kinds.
"""

from __future__ import annotations

from typing import Any


class FileFault(ValueError):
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
