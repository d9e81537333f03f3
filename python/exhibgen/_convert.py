"""Converting instance files between formats: to one output, or to a file each in a folder.

Owns how converted instances are named (a file's stem; a bundle line's own
name, else sSEED_nN, else the file's stem and its line number), which names
may not meet in one folder, and the manifest of a converted folder: every
file written there listed with the seed that gives its instance, so that
verify checks the folder as it checks a set.
"""

from __future__ import annotations

import os
from collections.abc import Iterable
from dataclasses import dataclass
from pathlib import Path

from exhibgen import _files, _formats, _manifest, _read, _rules
from exhibgen._console import printable
from exhibgen._core import find_seeds, generate, version
from exhibgen._faults import ConvertError, FileFault, OutputExists, TooManyInstances
from exhibgen._formats import Record, sha256
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._read import Source


@dataclass(frozen=True)
class ConvertResult:
    """What convert() did: data, the converted bytes when no destination was given; written,
    the files written, in order; faults, every file, line or write that went wrong, in
    order."""

    data: bytes | None
    written: tuple[str, ...]
    faults: tuple[FileFault, ...]

    @property
    def ok(self) -> bool:
        """Whether nothing went wrong."""
        return not self.faults


def _stem(source: Source, line: int | None = None) -> str:
    """The name under which the instance of SOURCE (at LINE of a bundle) is written: the
    file's stem, "stdin" for standard input, with "-LINE" after it for a bundle line."""
    stem = _read.stem(source)
    stem = stem if line is None else f"{stem}-{line}"
    return stem if _rules.is_name(stem) else f"instance-{line or 1}"


def _named(record: Record, source: Source, line: int | None) -> Record:
    """RECORD with a name: its own, else sSEED_nN when its seed is known, else the one
    _stem gives."""
    if record.name is not None:
        return record
    if record.seed is not None:
        return record._replace(name=f"s{record.seed}_n{record.instance.n}")
    return record._replace(name=_stem(source, line))


def _sources(src: Source | Iterable[Source]) -> list[Source]:
    if isinstance(src, (str, os.PathLike)) or _read.is_stream(src):
        return [src]
    return list(src)


def convert(src: Source | Iterable[Source], dst: str | os.PathLike[str] | None = None,
            to: str = "text", *, from_format: str | None = None, folder: bool = False,
            force: bool = False) -> ConvertResult:
    """Reads the instances in SRC (a file, a folder standing for its instance files, a
    binary stream, or a list of them) and writes them in the format TO.

    Without FOLDER, every instance goes to one place: the file DST, replaced whole, or,
    when DST is None, the bytes returned in the result's data. A bundle (TO jsonl) takes
    any number, each line named after its file (see below); any other format exactly one,
    else TooManyInstances. Nothing is written when a source holds a fault: the faults are
    in the result.

    With FOLDER, DST is a folder (made if missing) that gets a file for each instance
    file, named after it with TO's suffix, and for each line of a bundle (unless TO is
    jsonl) a file named after the line: its name, else sSEED_nN, else the bundle's stem and
    the line's number. A file that exists is replaced only with FORCE (OutputExists
    otherwise); each fault is in the result and the others are written all the same. Two
    instance files that would be written to one name are refused before anything is
    written. Unless TO is jsonl, the folder's manifest.json then lists every file written
    (merged with the manifest there, if any), each with a seed that gives its instance:
    the one the source records, else one find_seeds finds (a tenth of a second each); a
    file whose instance no seed gives is written but not listed, and is a fault. The files
    of such a folder hold the values alone, as a set's do (the manifest keeps the seeds),
    so that verify_set checks it.

    FROM_FORMAT reads every source so; by default each by its name, a stream as text.
    Raises ConvertError when the conversion is refused as a whole."""
    if to not in _formats.FORMATS:
        raise ValueError(f"unknown format {to!r}; the formats are {', '.join(_formats.FORMATS)}")
    if folder:
        if dst is None:
            raise ValueError("convert to a folder needs the folder, dst")
        return _to_folder(_sources(src), Path(dst), to, from_format, force)
    faults: list[FileFault] = []
    records = []
    for source in _read.sources(_sources(src)):
        try:
            if isinstance(source, FileFault):
                raise source
            for line, record in _read.records(source, from_format, unreadable_is_fault=True):
                if isinstance(record, FileFault):
                    faults.append(record)
                elif to == "jsonl" and not _read.is_stream(source):
                    records.append(_named(record, source, line))
                else:
                    records.append(record)
        except FileFault as fault:
            faults.append(fault)
    if faults:
        return ConvertResult(None, (), tuple(faults))
    if to == "jsonl":
        data = b"".join(_formats.dumps_record(*record) for record in records)
    elif len(records) != 1:
        raise TooManyInstances(len(records), to)
    else:
        data = _formats.dumps(records[0].instance, to)
    if dst is None:
        return ConvertResult(data, (), ())
    path = Path(dst)
    try:
        _files.write_atomically(path, data, replace=True)
    except OSError as error:
        raise ConvertError(f"{printable(path)}: cannot write: {error.strerror}") from None
    return ConvertResult(None, (str(path),), ())


def _to_folder(names: list[Source], out: Path, to: str, from_format: str | None,
               force: bool) -> ConvertResult:
    suffix = _formats.suffix(to)
    found = list(_read.sources(names))
    # Two files whose instances would go to one name stop the conversion before anything
    # is written; bundle lines are named only once read.
    targets: dict[str, Source] = {}
    for source in found:
        if isinstance(source, FileFault) or (
                _read.input_format(source, from_format) == "jsonl" and to != "jsonl"):
            continue
        target = _stem(source) + suffix
        if target in targets:
            raise ConvertError(f"{_read.label(targets[target])} and {_read.label(source)} "
                               f"would both be written to {printable(out / target)}; "
                               "nothing was written")
        targets[target] = source
    try:
        _files.make_folder(out)
    except OSError as error:
        raise ConvertError(f"{printable(out)}: cannot create the folder: "
                           f"{error.strerror}") from None
    # One writer of the folder at a time, from the first file to the manifest: two that
    # read, change and write the manifest at once would each drop the other's entries.
    try:
        with _files.lock_folder(out):
            if _sharded(out / MANIFEST_NAME):
                raise ConvertError(f"{printable(out / MANIFEST_NAME)}: lists the shards of a "
                                   "sharded set, not instance files; nothing was written")
            return _write_folder(found, out, to, from_format, force)
    except BlockingIOError:
        raise ConvertError(f"{printable(out)}: another writer is writing to this folder; "
                           "nothing was written") from None


def _sharded(manifest: Path) -> bool:
    """Whether MANIFEST is a sharded set's; a manifest that cannot be read is told of when
    it is to be written."""
    try:
        return _manifest.manifest_shards(_manifest.read_manifest_file(manifest)) is not None
    except (OSError, FileFault):
        return False


def _write_folder(found: list[Source | FileFault], out: Path, to: str,
                  from_format: str | None, force: bool) -> ConvertResult:
    """_to_folder() once the folder OUT is held: writes the instances of FOUND and the
    manifest."""
    suffix = _formats.suffix(to)
    faults: list[FileFault] = []
    written: dict[str, Source] = {}
    paths: list[str] = []
    entries: dict[str, dict] = {}

    def write(source: Source, stem: str, data: bytes, record: Record | None = None) -> None:
        target = stem + suffix
        path = str(out / target)
        if target == MANIFEST_NAME:
            # The name of a set's manifest is never taken by an instance.
            faults.append(FileFault(f"{MANIFEST_NAME} is the name of a set's manifest; "
                                    "not written", path=path))
            return
        if target in written:
            faults.append(FileFault(f"written already from {_read.label(written[target])}",
                                    path=path))
            return
        try:
            # Only a regular file is replaced: a link planted in the folder could lead the
            # write out of it.
            _files.write_atomically(out / target, data, replace=force, inside=out)
        except FileExistsError:
            faults.append(OutputExists("exists already", path=path))
            return
        except OSError as error:
            faults.append(FileFault(f"cannot write: {error.strerror}", path=path))
            return
        written[target] = source
        paths.append(path)
        if record is not None:
            seed = _seed_of(record)
            if seed is None:
                faults.append(FileFault("no seed gives this instance: not listed in "
                                        f"{_manifest.MANIFEST_NAME}", path=path))
                return
            entries[target] = {"seed": seed, "n": record.instance.n, "file": target,
                               "format": to, "sha256": sha256(data),
                               "library_version": version()}

    for source in found:
        try:
            if isinstance(source, FileFault):
                raise source
            bundle = []
            for line, record in _read.records(source, from_format, unreadable_is_fault=True):
                if isinstance(record, FileFault):
                    faults.append(record)
                elif to == "jsonl":
                    bundle.append(_named(record, source, line))
                else:
                    record = _named(record, source, line)
                    write(source, record.name,
                          _formats.dumps(record.instance, to, provenance=False), record)
            if bundle:
                write(source, _stem(source),
                      b"".join(_formats.dumps_record(*record) for record in bundle))
        except FileFault as fault:
            faults.append(fault)
    if entries:
        fault = _write_manifest(out, entries)
        if fault is not None:
            faults.append(fault)
    return ConvertResult(None, tuple(paths), tuple(faults))


def _seed_of(record: Record) -> int | None:
    """A seed that gives RECORD's instance: its recorded one when that gives it, else the
    largest of the first few that find_seeds finds, None when none does."""
    instance = record.instance
    for seed in (record.seed, instance.seed):
        if seed is not None and generate(seed, instance.n) == instance:
            return seed
    seeds = find_seeds(instance, 64).seeds
    return max(seeds) if seeds else None


def _write_manifest(out: Path, entries: dict[str, dict]) -> FileFault | None:
    """Writes OUT's manifest: ENTRIES, by file, over the entries of the manifest there, whose
    other entries and fields are kept; the fault that stopped it, or None."""
    path = out / MANIFEST_NAME
    fields: dict = {}
    kept: list = []
    try:
        old = _manifest.read_manifest_file(path)
    except FileNotFoundError:
        pass
    except OSError as error:
        return FileFault(f"cannot read: {error.strerror}; the manifest was not written",
                         path=str(path))
    except FileFault as fault:
        return fault
    else:
        fields = old.fields
        kept = [entry for entry in old.entries
                if not (isinstance(entry, dict) and entry.get("file") in entries)]
    text = _manifest.manifest_text([*kept, *entries.values()], fields).encode("ascii")
    try:
        _files.write_if_changed(path, text, out)
    except OSError as error:
        return FileFault(f"cannot write: {error.strerror}", path=str(path))
    return None
