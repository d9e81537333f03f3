"""The manifest of a set of instance files, manifest.json in the set's folder.

A JSON object with a list "entries", one object per instance:
seed, n, file (a name in the manifest's folder; optional), format, sha256 of
the file's bytes and library_version, and for a member of a suite its name.
Written one entry to a line. A set drawn from a seed table also records,
beside "entries", the table's "master" and "n_max", and a suite its number,
"suite".
"""

from __future__ import annotations

import json
import os
import re
from collections.abc import Mapping, Sequence
from typing import Any

from exhibgen import _formats
from exhibgen._core import MAX_EXHIBITIONS

MANIFEST_NAME = "manifest.json"
INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1

# The most files one batch writes, and so the most entries its manifest
# lists; a manifest is read up to MAX_MANIFEST_BYTES, about 400 bytes an
# entry, two and a half times the longest entry as it is written.
MAX_ENTRIES = 100_000
MAX_MANIFEST_BYTES = 64 * 2**20


class ManifestError(ValueError):
    """Bytes that hold no manifest. line and column (from 1) tell where, or are None."""

    def __init__(self, reason: str, line: int | None = None, column: int | None = None):
        super().__init__(reason if line is None else f"line {line}, column {column}: {reason}")
        self.reason = reason
        self.line = line
        self.column = column


def manifest_text(entries: Sequence[dict[str, Any]],
                  fields: Mapping[str, Any] | None = None) -> str:
    """A manifest of ENTRIES as JSON text, one entry to a line, after FIELDS, what the set
    records as a whole (such as the master seed of its seed table), one to a line."""
    head = "".join(f"  {json.dumps(key)}: {json.dumps(value)},\n"
                   for key, value in (fields or {}).items())
    lines = ",\n".join("    " + json.dumps(entry) for entry in entries)
    return "{\n" + head + '  "entries": [\n' + lines + "\n  ]\n}\n"


def manifest_entries(data: bytes) -> list[Any]:
    """The entries of the manifest DATA, unchecked; ManifestError when DATA holds none."""
    try:
        manifest = json.loads(data, parse_int=_formats.json_integer)
    except json.JSONDecodeError as error:
        raise ManifestError(f"not a manifest: {error.msg}", error.lineno, error.colno) from None
    except UnicodeDecodeError:
        raise ManifestError("not a manifest: not JSON text") from None
    except RecursionError:
        raise ManifestError("not a manifest: values nested too deeply") from None
    except ValueError as error:  # from json_integer
        raise ManifestError(f"not a manifest: {error}") from None
    if not isinstance(manifest, dict) or not isinstance(manifest.get("entries"), list):
        raise ManifestError('not a manifest: expected an object with a list "entries"')
    return manifest["entries"]


def _is_integer(value: Any) -> bool:
    return isinstance(value, int) and not isinstance(value, bool)


def _is_file_name(text: str) -> bool:
    """Whether TEXT can name a file: a lone surrogate in JSON, say, cannot."""
    try:
        os.fsencode(text)
    except UnicodeError:
        return False
    return True


def entry_problem(entry: Any) -> str | None:
    """What is wrong with the form of a manifest entry, or None."""
    if not isinstance(entry, dict):
        return "an entry must be an object"
    if not _is_integer(entry.get("seed")) or not INT32_MIN <= entry["seed"] <= INT32_MAX:
        return '"seed" must be a signed 32-bit integer'
    if not _is_integer(entry.get("n")) or not 0 <= entry["n"] <= MAX_EXHIBITIONS:
        return f'"n" must be an integer from 0 to {MAX_EXHIBITIONS}'
    if entry.get("format", "text") not in _formats.FORMATS:
        return '"format" must be "text" or "json"'
    sha = entry.get("sha256")
    if not isinstance(sha, str) or re.fullmatch(r"[0-9a-fA-F]{64}", sha) is None:
        return '"sha256" must be 64 hexadecimal digits'
    if "file" in entry:
        file = entry["file"]
        if (not isinstance(file, str) or file in ("", ".", "..")
                or any(c in file for c in "/\\\0") or not _is_file_name(file)):
            return '"file" must be the name of a file in the manifest\'s folder'
    return None
