"""Converting instance files between formats: to one output, or to a file each in a folder.

Owns how converted instances are named (a file's stem; a bundle line's own
name, else sSEED_nN, else the file's stem and its line number) and which
names may not meet in one folder.
"""

from __future__ import annotations

import os
from collections.abc import Iterable
from dataclasses import dataclass
from pathlib import Path

from exhibgen import _files, _formats, _inputs
from exhibgen._faults import FileFault
from exhibgen._formats import Record
from exhibgen._inputs import Source
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._terminal import printable


class ConvertError(ValueError):
    """A conversion refused as a whole: nothing was written. str() tells why."""


class TooManyInstances(ConvertError):
    """More than one instance to write to one file in a format that holds one; count says
    how many."""

    def __init__(self, count: int, to: str):
        self.count = count
        super().__init__(f"{count} instances to write, and a {to} file holds one; write them "
                         "to a folder, or to one jsonl bundle")


class OutputExists(FileFault):
    """A file to write exists already, and force was not given: it is left as it is."""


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
    stem = _inputs.stem(source)
    stem = stem if line is None else f"{stem}-{line}"
    return stem if _formats.is_name(stem) else f"instance-{line or 1}"


def _named(record: Record, source: Source, line: int | None) -> Record:
    """RECORD with a name: its own, else sSEED_nN when its seed is known, else the one
    _stem gives."""
    if record.name is not None:
        return record
    if record.seed is not None:
        return record._replace(name=f"s{record.seed}_n{record.instance.n}")
    return record._replace(name=_stem(source, line))


def _sources(src: Source | Iterable[Source]) -> list[Source]:
    if isinstance(src, (str, os.PathLike)) or _inputs.is_stream(src):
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
    written.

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
    for source in _inputs.sources(_sources(src)):
        try:
            if isinstance(source, FileFault):
                raise source
            for line, record in _inputs.records(source, from_format):
                if isinstance(record, FileFault):
                    faults.append(record)
                elif to == "jsonl" and not _inputs.is_stream(source):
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
    found = list(_inputs.sources(names))
    # Two files whose instances would go to one name stop the conversion before anything
    # is written; bundle lines are named only once read.
    targets: dict[str, Source] = {}
    for source in found:
        if isinstance(source, FileFault) or (
                _inputs.input_format(source, from_format) == "jsonl" and to != "jsonl"):
            continue
        target = _stem(source) + suffix
        if target in targets:
            raise ConvertError(f"{_inputs.label(targets[target])} and {_inputs.label(source)} "
                               f"would both be written to {printable(out / target)}; "
                               "nothing was written")
        targets[target] = source
    try:
        _files.make_folder(out)
    except OSError as error:
        raise ConvertError(f"{printable(out)}: cannot create the folder: "
                           f"{error.strerror}") from None
    faults: list[FileFault] = []
    written: dict[str, Source] = {}
    paths: list[str] = []

    def write(source: Source, stem: str, data: bytes) -> None:
        target = stem + suffix
        path = str(out / target)
        if target == MANIFEST_NAME:
            # The name of a set's manifest is never taken by an instance.
            faults.append(FileFault(f"{MANIFEST_NAME} is the name of a set's manifest; "
                                    "not written", path=path))
            return
        if target in written:
            faults.append(FileFault(f"written already from {_inputs.label(written[target])}",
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

    for source in found:
        try:
            if isinstance(source, FileFault):
                raise source
            bundle = []
            for line, record in _inputs.records(source, from_format):
                if isinstance(record, FileFault):
                    faults.append(record)
                elif to == "jsonl":
                    bundle.append(_named(record, source, line))
                else:
                    record = _named(record, source, line)
                    write(source, record.name, _formats.dumps(record.instance, to))
            if bundle:
                write(source, _stem(source),
                      b"".join(_formats.dumps_record(*record) for record in bundle))
        except FileFault as fault:
            faults.append(fault)
    return ConvertResult(None, tuple(paths), tuple(faults))
