"""The one road from a path to records: files, folders, streams and sharded sets; and seeds.

A source is a file name, a folder (standing for its instance files, by
suffix, in the order of their names; its manifest left out) or a binary
stream such as standard input, read as text unless a format is given.
records() is the road every reader takes, load, load_all and iter_load, and
validate, convert, identify, summarise and the command's plot: a bundle is
read in blocks of lines as its records are taken, never whole; a shard of a
sharded set gives its instances with their seeds; any other file its one
instance. A sharded set's folder or manifest gives its shards' instances in
the order of its manifest (iter_load). What cannot be read is an OSError;
what holds no instance a FileFault naming the file, as is each faulty line
of a bundle.

read_seeds() reads a file of seeds, one a line, as batch --seeds-from does.
"""

from __future__ import annotations

import errno
import os
import re
from array import array
from collections.abc import Iterable, Iterator
from pathlib import Path
from typing import Any, BinaryIO, Union

import numpy as np

from exhibgen import _files, _formats, _manifest, _npz, _rules, _seeds
from exhibgen._console import printable
from exhibgen._core import Instance
from exhibgen._faults import FileFault, InstanceFileError, ManifestError
from exhibgen._formats import Record
from exhibgen._manifest import MANIFEST_NAME
from exhibgen._stacked import Batch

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
    return _formats.chosen(chosen, None if is_stream(source) else source)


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
    suffix names a readable format (.txt, .json, .npz, .jsonl, .dzn, in any case), hidden
    files, folders and manifest.json left out, in the order of their names; any other path
    for itself. Raises FileFault for a folder that cannot be read or holds no such file."""
    found = []
    for source in sources(paths):
        if isinstance(source, FileFault):
            raise source
        found.append(os.fspath(source))
    return found


def records(source: Source, format: str | None = None, *, unreadable_is_fault: bool = False
            ) -> Iterator[tuple[int | None, Record | FileFault]]:
    """The instances in SOURCE, a file's path or a binary stream, read in FORMAT (None: by
    its name, a stream as text, and a sharded set's manifest.json for the set): for each,
    its line in a bundle (None otherwise) and its Record, or the fault of a line or a file
    that holds none, naming the file. OSError when a file cannot be read, before any of its
    records or, for a bundle read in blocks, when it is come to; with UNREADABLE_IS_FAULT, a
    last FileFault "cannot read: REASON" instead."""
    name = label(source)
    try:
        for line, record in _records(source, format):
            if isinstance(record, FileFault) and record.path is None:
                record = record.at(name)
            yield line, record
    except OSError as error:
        if not unreadable_is_fault:
            raise
        yield None, FileFault(f"cannot read: {error.strerror}", path=name)


def _records(source: Source, format: str | None
             ) -> Iterator[tuple[int | None, Record | FileFault]]:
    file_format = input_format(source, format)
    if is_stream(source):
        data = _files.read_stream(source, _rules.read_limit(file_format))
    elif format is None and Path(source).name == MANIFEST_NAME and (
            shards := _shards_of(source)) is not None:
        yield from _set_records(Path(source), shards)
        return
    elif file_format == "jsonl":
        yield from _formats.block_records(_files.read_blocks(
            Path(source), _rules.MAX_BUNDLE_BYTES, _rules.MAX_JSON_BYTES, _formats.BLOCK_BYTES))
        return
    elif file_format == "npz" and _is_shard_file(Path(source)):
        data = shard_bytes(Path(source))
    else:
        data = _files.read_file(Path(source), _rules.read_limit(file_format))
    try:
        yield from _formats.records(data, file_format)
    except InstanceFileError as fault:  # a shard's, after the instances before it
        yield None, fault


def shard_bytes(path: Path, limit: int = _rules.MAX_SHARD_BYTES, *,
                inside: Path | None = None) -> bytes:
    """The bytes of the shard file PATH, as _files.read_file(PATH, LIMIT, inside=INSIDE)
    reads them, in one buffer of the file's size: a shard of some hundred MB is not held
    twice while it is read."""
    with _files.open_regular(path, limit, inside=inside) as file:
        size = os.fstat(file.fileno()).st_size
        data = file.read(min(size, limit + 1)) if size else b""
        rest = _files.read_stream(file, limit - len(data), str(path))
    return data + rest if rest else data


def _is_shard_file(path: Path) -> bool:
    """Whether the npz file PATH is a shard of a sharded set, which may be larger than the
    largest instance's file; an OSError when it cannot be read."""
    with _files.open_regular(path, 2**62) as file:
        return _npz.is_shard(file)


def _shards_of(manifest: str | os.PathLike[str]) -> list[Any] | None:
    """The shard entries of the sharded set whose manifest is MANIFEST; None when it is not
    a sharded set's, or cannot be read."""
    try:
        return _manifest.manifest_shards(_manifest.read_manifest_file(Path(manifest)))
    except (FileFault, OSError):
        return None


def _set_records(manifest: Path, shards: list[Any]
                 ) -> Iterator[tuple[int | None, Record | FileFault]]:
    """The instances of the shards SHARDS of the sharded set of MANIFEST, in their order;
    the first fault, naming its shard (or the manifest, for a shard's entry), ends them."""
    for number, entry in enumerate(shards, 1):
        problem = _manifest.shard_problem(entry)
        if problem is not None:
            yield None, ManifestError(f"shard {number}: {problem}", path=str(manifest))
            return
        shard = manifest.parent / entry["file"]
        # No further than the shard its entry records, its matrices read from the file a
        # few MB at a time as the records are made.
        records = _shard_file_records(shard, _npz.shard_bytes(entry["count"], entry["n"]))
        try:
            yield from ((None, record) for record in records)
        except InstanceFileError as fault:
            yield None, fault.at(str(shard))
            return


def _shard_file_records(path: Path, limit: int) -> Iterator[Record]:
    """_formats.shard_records() of the shard file PATH, refused as shard_bytes(PATH, LIMIT)
    refuses it, read from the file as the records are taken."""
    with _files.open_regular(path, limit) as file:
        yield from _formats.shard_records(_npz.FileBuffer(file))


def _raised(path: str | os.PathLike[str], format: str | None) -> Iterator[Record]:
    """The records of the file PATH, its first fault raised, naming its file as a message
    shows it."""
    for _, record in records(os.fspath(path), format):
        if isinstance(record, FileFault):
            raise record.at(printable(record.path))
        yield record


def load(path: str | os.PathLike[str], format: str | None = None) -> Instance:
    """The instance in the file PATH, read in FORMAT, by default the one its name means (see
    format_of). A bundle (jsonl) or a shard must hold exactly one instance; load_all reads
    any number.

    Raises InstanceFileError (a ValueError, with path, line, column and reason) when the
    file holds no instance, and OSError when it cannot be read: a file that is not a
    regular one, or larger than the most a valid file of its format can be."""
    try:
        return _formats.one_of(load_all(path, format)).instance
    except InstanceFileError as error:
        raise error if error.path is not None else error.at(printable(path)) from None


def load_all(path: str | os.PathLike[str], format: str | None = None) -> list[Record]:
    """Every instance in the file PATH as a Record (instance, seed, name): the lines of a
    bundle in order, with the seed and name each line gives; a shard's instances with their
    seeds; one record, without either, for any other format. Raises as load() does."""
    return list(_raised(path, format))


def iter_load(path: str | os.PathLike[str], format: str | None = None) -> Iterator[Record]:
    """The instances in the file PATH as Records, one at a time: a bundle (jsonl) is read
    in blocks of lines (about a MiB) as the records are taken, never whole, so a bundle of
    any size costs the memory of a block and of its longest line; any other format gives
    its one record. Raises as load() does, a bundle's InstanceFileError when the faulty line
    is reached, after the records before it.

    A sharded set (its folder or manifest.json) and one shard of it (an npz file of stacked
    instances) give their instances with their seeds, a shard at a time."""
    if format is None and _files.is_folder(path) and _shards_of(
            Path(path) / MANIFEST_NAME) is not None:
        path = Path(path) / MANIFEST_NAME
    yield from _raised(path, format)


def iter_batches(path: str | os.PathLike[str], batch_size: int) -> Iterator[Batch]:
    """The instances of PATH as Batches of up to BATCH_SIZE, stacked (int8 matrices): a
    sharded set (its folder or manifest.json) or a shard, sliced from its shards' arrays a
    shard at a time, a batch never across two shards; a bundle or any other file, its
    records in order, a batch ending where n changes. Raises as iter_load() does; ValueError
    for a batch size below 1 or an instance without its seed (a text file's)."""
    if isinstance(batch_size, bool) or int(batch_size) != batch_size or batch_size < 1:
        raise ValueError(f"the batch size must be a positive integer, not {batch_size!r}")
    size = int(batch_size)
    if _files.is_folder(path) and _shards_of(Path(path) / MANIFEST_NAME) is not None:
        path = Path(path) / MANIFEST_NAME
    if Path(path).name == MANIFEST_NAME and (shards := _shards_of(path)) is not None:
        for number, entry in enumerate(shards, 1):
            problem = _manifest.shard_problem(entry)
            if problem is not None:
                raise ManifestError(f"shard {number}: {problem}", path=printable(path))
            yield from _shard_batches(Path(path).parent / entry["file"], size)
        return
    if _formats.format_of(path) == "npz" and _is_shard_file(Path(path)):
        yield from _shard_batches(Path(path), size)
        return
    pending: list[Record] = []
    for record in _raised(path, None):
        if record.seed is None:
            raise ValueError(f"{printable(path)}: an instance without its seed cannot go "
                             "into a batch")
        if pending and (len(pending) == size or record.instance.n != pending[0].instance.n):
            yield _stacked(pending)
            pending = []
        pending.append(record)
    if pending:
        yield _stacked(pending)


def _stacked(records: list[Record]) -> Batch:
    return Batch(np.array([record.seed for record in records], dtype=np.int32),
                 np.stack([record.instance.times for record in records]).astype(np.int8),
                 np.stack([record.instance.travel for record in records]).astype(np.int8))


def _shard_batches(shard: Path, size: int) -> Iterator[Batch]:
    """The instances of the shard file SHARD in Batches of up to SIZE, views of its
    arrays; the fault of the first that makes no instance, as iter_load() tells it."""
    data = shard_bytes(shard)
    try:
        seeds, n, times, travel = _npz.read_shard(data)
    except InstanceFileError as fault:
        raise InstanceFileError(f"not a shard: {fault.reason}", path=printable(shard)) from None
    if not _rules.stack_is_valid(n, times, travel):
        for _ in _raised(shard, "npz"):  # raises at the first that is no instance
            pass
    for at in range(0, len(seeds), size):
        yield Batch(seeds[at:at + size], times[at:at + size], travel[at:at + size])


def save(instance: Instance, path: str | os.PathLike[str], format: str | None = None, *,
         overwrite: bool = True) -> None:
    """Writes INSTANCE to PATH in FORMAT, by default the one its name means (see format_of),
    whole or not at all: through a temporary file in the same folder and a rename. With
    OVERWRITE false an existing PATH is left alone and FileExistsError raised."""
    data = _formats.dumps(instance, _formats.chosen(format, path))
    _files.write_atomically(Path(path), data, replace=overwrite)


def validate(paths: Iterable[Source], format: str | None = None) -> Iterator[FileFault]:
    """The faults of the files PATHS stand for (see find_instance_files; a binary stream
    stands for itself), in order, each naming its file in path and, where it has one, its
    line and column, or its entry: an InstanceFileError for each file, or line of a
    bundle, that holds no valid instance, a ManifestError for a file named manifest.json
    that is not a valid manifest (unless FORMAT is given), a FileFault for a file or folder
    that cannot be read. FORMAT (one of READABLE_FORMATS) reads every file so; by default
    each by its name, a stream as text. Nothing is yielded for files that are valid."""
    for source in sources(paths):
        if isinstance(source, FileFault):
            yield source
            continue
        if format is None and not is_stream(source) and os.path.basename(source) == MANIFEST_NAME:
            try:
                data = _files.read_file(Path(source), _rules.MAX_MANIFEST_BYTES)
            except OSError as error:
                yield FileFault(f"cannot read: {error.strerror}", path=label(source))
                continue
            for fault in _manifest.manifest_faults(data):
                yield fault.at(label(source))
            continue
        faults = (record for _, record in records(source, format, unreadable_is_fault=True)
                  if isinstance(record, FileFault))
        for found, fault in enumerate(faults, 1):
            if found > _rules.MAX_FAULTS:
                yield FileFault(f"more than {_rules.MAX_FAULTS} faults; the rest of the file "
                                "is not checked", path=label(source))
                break
            yield fault


# Seeds ---------------------------------------------------------------------------

_SEED_LINE = re.compile(r"[-+]?[0-9]+")
_PLAIN_SEEDS = re.compile(rb"(?:-?[0-9]{1,10}\n)*(?:-?[0-9]{1,10})?")
# The most seeds read from one file, and the most bytes: a seed's line takes 12 bytes at
# most ("-2147483648" and its line feed), and blanks around it are allowed, so a line
# has room for twice that on average. A file of a seed repeated without end is refused
# after these many, in a few seconds and a few bytes of memory a seed.
MAX_SEEDS_READ = 1 << 24
_SEED_LINE_BYTES = 24
# The longest line read whole: a longer one is not a seed (its start is shown).
_LONGEST_SEED_LINE = 1 << 16


def _stream_blocks(stream: BinaryIO, limit: int, longest: int
                   ) -> Iterator[tuple[bytes, int]]:
    """The bytes of STREAM in blocks of whole lines, as _files.read_blocks gives a file's,
    a line longer than LONGEST + 1 bytes its start alone, and the last; more than LIMIT
    bytes is an OSError (EFBIG)."""
    rest = b""
    size = 0
    while True:
        chunk = stream.read(1 << 20)
        size += len(chunk or b"")
        if size > limit:
            raise OSError(errno.EFBIG, f"larger than {limit} bytes, the most it may hold",
                          label(stream))
        if not chunk:
            if rest:
                yield rest, len(rest)
            return
        rest += chunk
        end = rest.rfind(b"\n") + 1
        if end:
            yield rest, end
            rest = rest[end:]
        if len(rest) > longest:  # a line too long to hold: its start alone
            yield rest[:longest + 1], longest + 1
            return


def seed_column(source: str | os.PathLike[str] | BinaryIO) -> Any:
    """read_seeds() as an int32 array: each seed once, in the order given."""
    limit = MAX_SEEDS_READ * _SEED_LINE_BYTES
    if is_stream(source):
        blocks = _stream_blocks(source, limit, _LONGEST_SEED_LINE)
    else:
        blocks = _files.read_blocks(Path(source), limit, _LONGEST_SEED_LINE, 1 << 20)
    seeds = array("i")
    number = 0
    for buffer, end in blocks:
        block = bytes(buffer[:end])
        if end > _LONGEST_SEED_LINE and b"\n" not in block:  # the start of a longer line
            raise FileFault(f"{block[:40].decode('ascii', 'replace')!r}... is not a seed",
                            number + 1, path=label(source))
        lines = block.split(b"\n")
        if lines[-1] == b"":
            lines.pop()
        if number + len(lines) <= MAX_SEEDS_READ and _PLAIN_SEEDS.fullmatch(block):
            # The common form, a seed of up to 10 digits a line, read at once.
            values = np.array(lines).astype(np.int64)
            if not len(values) or (values.min() >= _rules.INT32_MIN
                                   and values.max() <= _rules.INT32_MAX):
                seeds.extend(values.astype(np.int32))
                number += len(lines)
                continue
        for line in lines:
            number += 1
            if number > MAX_SEEDS_READ:
                raise FileFault(f"more than {MAX_SEEDS_READ} seeds", number,
                                path=label(source))
            text = line.decode("ascii", "replace").strip()
            if len(line) > _LONGEST_SEED_LINE or _SEED_LINE.fullmatch(text) is None:
                shown = repr(text) if len(text) <= 40 else f"{text[:40]!r}..."
                raise FileFault(f"{shown} is not a seed", number, path=label(source))
            try:
                seeds.append(_seeds.bounded_integer(text, _rules.INT32_MIN, _rules.INT32_MAX,
                                                    "seed"))
            except ValueError as error:
                raise FileFault(str(error), number, path=label(source)) from None
    column = np.frombuffer(seeds, dtype=np.int32) if len(seeds) else np.zeros(0, np.int32)
    _, first = np.unique(column, return_index=True)
    return column[np.sort(first)]


def read_seeds(source: str | os.PathLike[str] | BinaryIO) -> list[int]:
    """The seeds in SOURCE, a file's path or a binary stream (such as standard input's):
    one integer a line (a sign allowed, blanks around it), the last line feed optional,
    each seed once in the order given, as exhibgen-tools batch --seeds-from reads them.
    Raises OSError when SOURCE cannot be read, and FileFault, with its line, for a line
    that holds no seed or one beyond the signed 32-bit range, and for more than
    MAX_SEEDS_READ lines."""
    return seed_column(source).tolist()
