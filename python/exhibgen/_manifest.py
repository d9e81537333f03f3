"""The manifest of a set, manifest.json in its folder: its form, read, written and merged.

Its form is the JSON schema manifest.schema.json beside this module (schema()
returns it): an object whose list "entries" holds one object per instance,
with seed, n, file (a name in the manifest's folder; optional: an entry
without it records a hash alone), format (default "text"), sha256 of the
file's bytes and library_version. Any other top-level field, such as "suite"
or "master", belongs to whoever wrote it: readers pass it on unchanged, and
so do unknown keys of an entry. Written with the top-level fields first, in
the order of their names, then the entries, one to a line.

A sharded set's manifest keeps "entries" empty and lists its shards under
"shards", written after the entries, one to a line: file, n, count,
first_seed, last_seed, sha256 and library_version; "shard_size" is among the
top-level fields.
"""

from __future__ import annotations

import json
import os
import re
from collections.abc import Mapping, Sequence
from pathlib import Path
from typing import Any, NamedTuple

from exhibgen import _files, _formats, _rules
from exhibgen._core import MAX_EXHIBITIONS
from exhibgen._faults import JsonFault, ManifestError, SetError
from exhibgen._rules import INT32_MAX, INT32_MIN, is_integer

MANIFEST_NAME = "manifest.json"
SCHEMA_NAME = "manifest.schema.json"
SHARDS_FIELD = "shards"
SHARD_SIZE_FIELD = "shard_size"
# The formats an entry's file may have: a set's bundle is a file of its own,
# not a member.
ENTRY_FORMATS = ("text", "json", "npz", "dzn")

_SHA256 = re.compile(r"[0-9a-fA-F]{64}")


class Manifest(NamedTuple):
    """A manifest as read: its top-level fields but "entries", and its entries, unchecked."""

    fields: dict[str, Any]
    entries: list[Any]


def manifest_text(entries: Sequence[Mapping[str, Any]],
                  fields: Mapping[str, Any] | None = None) -> str:
    """A manifest of ENTRIES, with the top-level FIELDS, as JSON text."""
    head = "".join(f"  {json.dumps(name)}: {json.dumps(fields[name])},\n"
                   for name in sorted(fields or {}) if name not in ("entries", SHARDS_FIELD))
    shards = (fields or {}).get(SHARDS_FIELD)
    # A sharded set's shards follow the entries, one to a line as they are.
    tail = "" if shards is None else ',\n  "shards": ' + _listed(shards, "  ")
    return "{\n" + head + '  "entries": ' + _listed(entries, "  ") + tail + "\n}\n"


def _listed(items: Sequence[Any], indent: str) -> str:
    if not items:
        return "[]"
    lines = ",\n".join(indent + "  " + json.dumps(item) for item in items)
    return "[\n" + lines + "\n" + indent + "]"


def read_manifest(data: bytes) -> Manifest:
    """The manifest DATA holds, its entries unchecked; ManifestError when it holds none."""
    try:
        manifest = _formats.read_json(data)
    except JsonFault as fault:
        reason = "not JSON text" if fault.kind == "encoding" else fault.reason
        raise ManifestError(f"not a manifest: {reason}", fault.line, fault.column) from None
    if not isinstance(manifest, dict) or not isinstance(manifest.get("entries"), list):
        raise ManifestError('not a manifest: expected an object with a list "entries"')
    entries = manifest.pop("entries")
    return Manifest(manifest, entries)


def read_manifest_file(path: Path) -> Manifest:
    """The manifest in the file PATH; OSError when it cannot be read, ManifestError naming
    PATH when it holds none."""
    data = _files.read_file(path, _rules.MAX_MANIFEST_BYTES)
    try:
        return read_manifest(data)
    except ManifestError as error:
        raise error.at(str(path)) from None


def merged_fields(path: Path, old: Manifest | None, fields: Mapping[str, Any]) -> dict[str, Any]:
    """The top-level fields of the manifest PATH to be, its shards left out: those of OLD
    (None for none), then FIELDS; SetError for one that OLD records with another value."""
    merged = {name: value for name, value in (old.fields if old else {}).items()
              if name != SHARDS_FIELD}
    for name, value in fields.items():
        if name in merged and merged[name] != value:
            raise SetError(f"{path}: records {json.dumps(name)}: {json.dumps(merged[name])}, "
                           f"not {json.dumps(value)}; nothing was written")
        merged[name] = value
    return merged


def is_file_name(name: Any) -> bool:
    """Whether NAME may be an entry's file: a name in the manifest's folder, no path, that
    the file system can hold (a lone surrogate in JSON cannot be)."""
    if (not isinstance(name, str) or name in ("", ".", "..", MANIFEST_NAME)
            or any(c in name for c in "/\\\0")):
        return False
    try:
        os.fsencode(name)
    except UnicodeError:
        return False
    return True


def entry_problem(entry: Any) -> str | None:
    """What is wrong with the form of a manifest entry, or None."""
    if not isinstance(entry, dict):
        return "an entry must be an object"
    if not is_integer(entry.get("seed")) or not INT32_MIN <= entry["seed"] <= INT32_MAX:
        return '"seed" must be a signed 32-bit integer'
    if not is_integer(entry.get("n")) or not 0 <= entry["n"] <= MAX_EXHIBITIONS:
        return f'"n" must be an integer from 0 to {MAX_EXHIBITIONS}'
    if entry.get("format", "text") not in ENTRY_FORMATS:
        return '"format" must be one of ' + ", ".join(f'"{name}"' for name in ENTRY_FORMATS)
    sha = entry.get("sha256")
    if not isinstance(sha, str) or _SHA256.fullmatch(sha) is None:
        return '"sha256" must be 64 hexadecimal digits'
    if "file" in entry and not is_file_name(entry["file"]):
        return '"file" must be the name of a file in the manifest\'s folder'
    if "library_version" in entry and not isinstance(entry["library_version"], str):
        return '"library_version" must be a string'
    return None


def shard_problem(entry: Any) -> str | None:
    """What is wrong with the form of a manifest's shard entry, or None."""
    if not isinstance(entry, dict):
        return "a shard must be an object"
    if not is_file_name(entry.get("file")):
        return '"file" must be the name of a file in the manifest\'s folder'
    if not is_integer(entry.get("n")) or not 0 <= entry["n"] <= MAX_EXHIBITIONS:
        return f'"n" must be an integer from 0 to {MAX_EXHIBITIONS}'
    if not is_integer(entry.get("count")) or entry["count"] < 1:
        return '"count" must be a positive integer'
    for key in ("first_seed", "last_seed"):
        if not is_integer(entry.get(key)) or not INT32_MIN <= entry[key] <= INT32_MAX:
            return f'"{key}" must be a signed 32-bit integer'
    sha = entry.get("sha256")
    if not isinstance(sha, str) or _SHA256.fullmatch(sha) is None:
        return '"sha256" must be 64 hexadecimal digits'
    return None


def manifest_shards(manifest: Manifest) -> list[Any] | None:
    """The shard entries of MANIFEST, or None when it is not a sharded set's."""
    shards = manifest.fields.get(SHARDS_FIELD)
    return shards if isinstance(shards, list) else None


def manifest_faults(data: bytes) -> list[ManifestError]:
    """Everything wrong with the manifest DATA: the fault that keeps it from being one, or
    the faults of the form of its entries, each with its entry's number."""
    try:
        entries = read_manifest(data).entries
    except ManifestError as error:
        return [error]
    faults = []
    for number, entry in enumerate(entries, 1):
        problem = entry_problem(entry)
        if problem is not None:
            faults.append(ManifestError(problem, entry=number))
    return faults


def entry_format(entry: Mapping[str, Any]) -> str:
    """The format of a well-formed entry's file."""
    return entry.get("format", "text")


def schema() -> dict[str, Any]:
    """The JSON schema of a manifest (draft 2020-12), as a dict."""
    return json.loads(_files.read_file(Path(__file__).with_name(SCHEMA_NAME)))
