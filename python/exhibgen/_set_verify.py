"""Verifying a set: every member regenerated and compared with its entry, file or line.

A folder's manifest or a bundle is read whole; everything wrong goes into the
result as a Finding, in the order of the set, unlisted files last.
"""

from __future__ import annotations

import os
from pathlib import Path
from typing import Any

from exhibgen import _files, _formats, _manifest
from exhibgen._core import generate
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._set_types import Finding, FirstSeen, VerifyResult, describe, sha256


def _verify_entry(folder: Path, manifest: Path, number: int,
                  entry: dict[str, Any]) -> Finding | str:
    """The finding about ENTRY, the NUMBER-th of MANIFEST, or where it matches."""
    seed, n, file_format = entry["seed"], entry["n"], _manifest.entry_format(entry)
    what = describe(seed, n, file_format)
    where = str(folder / entry["file"]) if "file" in entry else f"{manifest}: entry {number}"
    recorded = entry["sha256"].lower()
    if sha256(_formats.dumps(generate(seed, n), file_format, provenance=False)) != recorded:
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
    if sha256(content) != recorded:
        return Finding("differing", where, f"the content differs from {what}")
    return where


def _unlisted(folder: Path, manifest: Path, listed: set[str]) -> list[Finding]:
    """The instance files in FOLDER, by suffix, that are not in LISTED: neither hidden
    files (such as temporary ones) nor folders nor manifests count."""
    found = [name for name in _files.instance_files(folder, _formats.INSTANCE_SUFFIXES,
                                                       (manifest.name, MANIFEST_NAME))
             if name not in listed]
    return [Finding("unlisted", str(folder / name), f"not listed in {manifest.name}")
            for name in sorted(found)]


def _verify_folder(manifest: Path, allow_extra: bool) -> VerifyResult:
    folder = manifest.parent
    data = _files.read_file(manifest, _manifest.MAX_MANIFEST_BYTES)
    try:
        entries = _manifest.read_manifest(data).entries
    except _manifest.ManifestError as error:
        raise error.at(str(manifest)) from None
    findings: list[Finding] = []
    matched: list[str] = []
    files = FirstSeen()
    keys = FirstSeen()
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
        earlier = keys.repeated(key, number)
        if earlier is not None:
            findings.append(Finding("duplicate", label,
                                    f"repeats {describe(*key)} of entry {earlier}"))
            continue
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
    keys = FirstSeen()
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
        earlier = keys.repeated(key, number)
        if earlier is not None:
            findings.append(Finding("duplicate", where,
                                    f"repeats seed {key[0]}, n {key[1]} of line {earlier}"))
            continue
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

    Raises OSError when the manifest or bundle cannot be read (its filename the path read),
    ManifestError (a FileFault naming the manifest) when the manifest is not one;
    everything else is in the result."""
    path = Path(path)
    if _files.is_folder(path):
        return _verify_folder(path / MANIFEST_NAME, allow_extra)
    if _formats.format_of(path) == "jsonl":
        return _verify_bundle(path)
    return _verify_folder(path, allow_extra)



