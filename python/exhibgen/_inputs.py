"""The instance files that names stand for, and the instances each one holds.

A source is a file name, a folder (standing for its instance files, by
suffix, in the order of their names; its manifest left out) or a binary
stream such as standard input, read as text unless a format is given. What
cannot be read is a FileFault naming the source; so is each faulty line of a
bundle.
"""

from __future__ import annotations

import os
from collections.abc import Iterable, Iterator
from pathlib import Path
from typing import Any, BinaryIO, Union

from exhibgen import _files, _formats
from exhibgen._faults import FileFault
from exhibgen._formats import Record
from exhibgen._manifest import MANIFEST_NAME

Source = Union[str, "os.PathLike[str]", BinaryIO]


def is_stream(source: Any) -> bool:
    """Whether SOURCE is a stream rather than a file's name."""
    return hasattr(source, "read")


def label(source: Source) -> str:
    """The name a source is known by in messages: its path, or a stream's name, such as
    <stdin>."""
    if is_stream(source):
        name = getattr(source, "name", None)
        return name if isinstance(name, str) and name.startswith("<") else "<stream>"
    return os.fspath(source)


def stem(source: Source) -> str:
    """The name of a source without its folder and suffix; a stream's name without <>."""
    if is_stream(source):
        return label(source).strip("<>")
    return Path(source).stem


def input_format(source: Source, chosen: str | None) -> str:
    """The format SOURCE is read in: CHOSEN, else the one its name means, text for a
    stream."""
    if chosen is not None:
        return chosen
    return "text" if is_stream(source) else _formats.format_of(source)


def sources(names: Iterable[Source]) -> Iterator[Source | FileFault]:
    """The sources NAMES stand for, in order: a folder for the files in it whose suffix
    names a readable format, the manifest excluded, in the order of their names; any other
    name, and a stream, for itself. A folder that cannot be read or holds no such file
    gives a FileFault in their place."""
    for name in names:
        if is_stream(name) or not _files.is_folder(name):
            yield name
            continue
        folder = os.fspath(name)
        try:
            found = _files.instance_files(folder, _formats.READABLE_SUFFIXES, (MANIFEST_NAME,))
        except OSError as error:
            yield FileFault(f"cannot read the folder: {error.strerror}", path=folder)
            continue
        if not found:
            yield FileFault("holds no instance files", path=folder)
        for file in found:
            yield os.path.join(folder, file)


def find_instance_files(paths: Iterable[str | os.PathLike[str]]) -> list[str]:
    """The instance files PATHS stand for, in order: each folder for the files in it whose
    suffix names a readable format (.txt, .json, .npz, .jsonl, in any case), hidden files,
    folders and manifest.json left out, in the order of their names; any other path for
    itself. Raises FileFault for a folder that cannot be read or holds no such file."""
    found = []
    for source in sources(paths):
        if isinstance(source, FileFault):
            raise source
        found.append(os.fspath(source))
    return found


def read_source(source: Source, limit: int) -> bytes:
    """The bytes of SOURCE, at most LIMIT of them; a FileFault naming it when it cannot be
    read."""
    try:
        if is_stream(source):
            return _files.read_stream(source, limit)
        return _files.read_file(Path(source), limit)
    except OSError as error:
        raise FileFault(f"cannot read: {error.strerror}", path=label(source)) from None


def records(source: Source, chosen: str | None) -> Iterator[tuple[int | None, Record | FileFault]]:
    """The instances in SOURCE read as CHOSEN (None: by its name): for each, its line in a
    bundle (None otherwise) and its Record, or the fault, naming SOURCE, of a line or file
    that holds none. Raises FileFault when SOURCE cannot be read at all."""
    file_format = input_format(source, chosen)
    name = label(source)
    data = read_source(source, _formats.read_limit(file_format))
    if file_format == "jsonl":
        for number, record in _formats.bundle_records(data):
            yield number, record.at(name) if isinstance(record, FileFault) else record
        return
    try:
        yield None, Record(_formats.loads(data, file_format))
    except FileFault as fault:
        yield None, fault.at(name)
