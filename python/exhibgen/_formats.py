"""The file formats of an instance, which one a file name means, and load, iter_load and save.

- text: the program's file format, the bytes of Instance.to_text().
- json: Instance.to_dict() as one line of JSON, ending with a line feed:
  {"n": 2, "times": [[8, 8], [13, 11]], "travel": [[0, 6, 3], [6, 0, 2], [3, 2, 0]]}
- npz: a zip archive of the uncompressed arrays times.npy (n by n), travel.npy
  (n + 1 by n + 1) and n.npy (a scalar), all little-endian int32, that
  numpy.load opens. Its members carry fixed dates and attributes, so the file is
  a function of the instance.
- jsonl: a bundle, one instance to a line: the json object with "seed" (and
  "name") in front when they are known, {"seed": 1, "n": 2, "times": ...}.
- dzn: a MiniZinc data file declaring n, times (array2d over 1..n) and travel
  (array2d over 0..n). Read back in exactly the layout written here; any other
  layout is refused.

Provenance: an instance whose seed is known (Instance.seed, set by generate)
is written in json, npz and jsonl with that seed and the generator that drew
it, "exhibgen VERSION": in json and jsonl as "seed" and "generator" in front
of the values, {"seed": 1, "generator": "exhibgen 1.2.0", "n": 2, ...}; in npz
as the members seed.npy (an int32 scalar) and generator.npy (a unicode
scalar). Reading them gives the instance with its seed. An instance without a
seed is written as it always was, and so is every member of a set, whose
manifest or bundle line records the seed.

Every written form is an exact function of the instance and its seed (and,
for a bundle, of its seeds and names), so the SHA-256 of a file says which
instance it holds.
"""

from __future__ import annotations

import io
import json
import os
import re
import struct
import zipfile
import zlib
from collections.abc import Iterable, Iterator
from pathlib import Path
from typing import Any, NamedTuple

from exhibgen import _bundle_lines, _files, _terminal
from exhibgen._faults import FileFault
from exhibgen._core import (MAX_EXHIBITIONS, Instance, ParseError, largest_text_size, parse,
                            version)

FORMATS = ("text", "json", "npz", "jsonl", "dzn")
# The formats an instance is read from: all of them (dzn in the layout written here).
READABLE_FORMATS = ("text", "json", "npz", "jsonl", "dzn")
_SUFFIXES = {"text": ".txt", "json": ".json", "npz": ".npz", "jsonl": ".jsonl", "dzn": ".dzn"}
_BY_SUFFIX = {suffix: name for name, suffix in _SUFFIXES.items() if name != "text"}
# The suffixes by which a file in a folder is taken for an instance file, and for one that
# can be read.
INSTANCE_SUFFIXES = frozenset(_SUFFIXES.values())
READABLE_SUFFIXES = frozenset(_SUFFIXES[name] for name in READABLE_FORMATS)

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


# The most bytes read from one file of each format. A text holds no more than
# the largest instance laid out (24,024,011 bytes for n = 2000). A json or npz
# file has room for the largest instance with space to spare (it takes 27 MB
# as written json, 32 MB as int32 npz, 64 MB as int64). A bundle holds a whole
# set, up to 1 GiB, each line no longer than a json file: 5,000 instances of
# n = 20 take 15 MB.
MAX_TEXT_BYTES = largest_text_size(MAX_EXHIBITIONS)
MAX_JSON_BYTES = 64 << 20
# The most lists and objects in a JSON text: an instance of 2000 has 4004, a manifest
# one an entry; millions are a file made to cost memory.
MAX_JSON_CONTAINERS = 1 << 21
MAX_NPZ_BYTES = 64 << 20
MAX_BUNDLE_BYTES = 1 << 30
# A dzn file is about as large as the json.
MAX_DZN_BYTES = 64 << 20
_READ_LIMITS = {"text": MAX_TEXT_BYTES, "json": MAX_JSON_BYTES, "npz": MAX_NPZ_BYTES,
                "jsonl": MAX_BUNDLE_BYTES, "dzn": MAX_DZN_BYTES}

# A name a bundle line or a set member may carry: the stem of a file name in
# one folder, without a path, a control character or a leading dot.
_NAME = re.compile(r"[^./\\\x00-\x1f\x7f][^/\\\x00-\x1f\x7f]*")


class InstanceFileError(FileFault):
    """Bytes that hold no instance in the format they were read as: a FileFault whose path
    names the file when it was read by load()."""


class Record(NamedTuple):
    """One instance as a file holds it: a bundle's line gives its seed and name when it
    has them; any other file gives neither (a json or npz file's recorded seed is the
    instance's own, Instance.seed)."""

    instance: Instance
    seed: int | None = None
    name: str | None = None


# The most bytes of a name in UTF-8: with the longest suffix, .jsonl, a file name
# stays within the 255 bytes that file systems take.
MAX_NAME_BYTES = 240


def is_name(name: str) -> bool:
    """Whether NAME may name a bundle line or the file of a set member: the stem of a file
    name, with no path, no control character and no leading dot, whose UTF-8 (no lone
    surrogate) is at most MAX_NAME_BYTES long."""
    if not isinstance(name, str) or _NAME.fullmatch(name) is None:
        return False
    try:
        return len(name.encode("utf-8")) <= MAX_NAME_BYTES
    except UnicodeEncodeError:
        return False


def suffix(file_format: str) -> str:
    """The file name suffix of FILE_FORMAT, such as '.txt' or '.npz'."""
    return _SUFFIXES[file_format]


def format_of(name: str | os.PathLike[str]) -> str:
    """The format a file name means by its suffix, in any case: .json, .jsonl, .npz and .dzn
    their own, any other name text."""
    return _BY_SUFFIX.get(os.path.splitext(os.fspath(name))[1].lower(), "text")


def read_limit(file_format: str) -> int:
    """The most bytes read from one file in FILE_FORMAT."""
    return _READ_LIMITS[file_format]


# Writing ---------------------------------------------------------------------


def _json_line(value: dict) -> bytes:
    return (json.dumps(value) + "\n").encode("ascii")


def _dzn(instance: Instance) -> bytes:
    n = instance.n

    def rows(matrix) -> str:
        lines = ",\n".join("  " + ", ".join(map(str, row)) for row in matrix.tolist())
        return "[\n" + lines + "]" if lines else "[]"

    return (f"% exhibgen instance: times[i, j] is T(i, j), travel[i, j] is S(i, j), "
            f"0 the start point\n"
            f"n = {n};\n"
            f"times = array2d(1..{n}, 1..{n}, {rows(instance.times)});\n"
            f"travel = array2d(0..{n}, 0..{n}, {rows(instance.travel)});\n").encode("ascii")


def _npy(array) -> bytes:
    """ARRAY (int32) in numpy's .npy format, version 1.0, laid out by hand so that the bytes
    depend on nothing but the values: the header padded with blanks to 64 bytes in all."""
    shape = repr(tuple(int(size) for size in array.shape))  # "()", "(21, 21)"
    header = f"{{'descr': '<i4', 'fortran_order': False, 'shape': {shape}, }}"
    padding = -(10 + len(header) + 1) % 64
    header = header + " " * padding + "\n"
    return (b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode("ascii")
            + array.astype("<i4").tobytes())


def _stored_zip(members: list[tuple[str, bytes]]) -> bytes:
    """A zip archive of MEMBERS, stored uncompressed, dated 1980-01-01 00:00, no
    attributes: the same members always give the same bytes."""
    archive = bytearray()
    directory = bytearray()
    dos_date = (0 << 9) | (1 << 5) | 1  # 1980-01-01
    for name, data in members:
        raw = name.encode("ascii")
        crc = zlib.crc32(data)
        offset = len(archive)
        archive += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, dos_date, crc,
                               len(data), len(data), len(raw), 0) + raw + data
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, dos_date,
                                 crc, len(data), len(data), len(raw), 0, 0, 0, 0, 0,
                                 offset) + raw
    start = len(archive)
    archive += directory
    archive += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members),
                           len(directory), start, 0)
    return bytes(archive)


def _npz(instance: Instance) -> bytes:
    import numpy

    return _stored_zip([("times.npy", _npy(instance.times)),
                        ("travel.npy", _npy(instance.travel)),
                        ("n.npy", _npy(numpy.array(instance.n, dtype="<i4")))])


def generator() -> str:
    """The generator that files record beside a seed: "exhibgen VERSION"."""
    return f"exhibgen {version()}"


def _npy_text(text: str) -> bytes:
    """TEXT as a unicode scalar in numpy's .npy format, laid out as _npy lays out arrays."""
    header = f"{{'descr': '<U{len(text)}', 'fortran_order': False, 'shape': (), }}"
    header = header + " " * (-(10 + len(header) + 1) % 64) + "\n"
    return (b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode("ascii")
            + text.encode("utf-32-le"))


def dumps(instance: Instance, format: str = "text", *, provenance: bool = True) -> bytes:
    """The bytes of INSTANCE in FORMAT; in jsonl, a bundle of that one instance. In json,
    npz and jsonl the instance's seed, when known, is written too, with the generator
    (see generator()), unless PROVENANCE is false: then the bytes are those of the values
    alone, as the members of a set are written."""
    seed = instance.seed if provenance else None
    if format == "text":
        return instance.to_text()
    if format == "json":
        head = {} if seed is None else {"seed": seed, "generator": generator()}
        return _json_line({**head, **instance.to_dict()})
    if format == "jsonl":
        if seed is None:
            return dumps_record(instance)
        return _json_line({"seed": seed, "generator": generator(), **instance.to_dict()})
    if format == "npz":
        if seed is None:
            return _npz(instance)
        import numpy

        return _stored_zip([("times.npy", _npy(instance.times)),
                            ("travel.npy", _npy(instance.travel)),
                            ("n.npy", _npy(numpy.array(instance.n, dtype="<i4"))),
                            ("seed.npy", _npy(numpy.array(seed, dtype="<i4"))),
                            ("generator.npy", _npy_text(generator()))])
    if format == "dzn":
        return _dzn(instance)
    raise ValueError(f"unknown format {format!r}; the formats are {', '.join(FORMATS)}")


# The keys of a bundle line that say what its instance is; any other key it holds (such
# as a seed table's "master" and "n_max") readers pass over.
BUNDLE_LINE_KEYS = ("name", "seed", "n", "times", "travel")


def dumps_record(instance: Instance, seed: int | None = None, name: str | None = None,
                 fields: dict[str, Any] | None = None) -> bytes:
    """One line of a bundle: INSTANCE, with its SEED and NAME in front when given, then
    FIELDS, what the line records of the set it was written in."""
    head: dict[str, Any] = {}
    if name is not None:
        head["name"] = name
    if seed is not None:
        head["seed"] = seed
    return _json_line({**head, **(fields or {}), **instance.to_dict()})


def line_fields(line: bytes) -> dict[str, Any]:
    """The keys and values of the bundle line LINE, which holds an instance, other than
    those of its instance, in their order."""
    return {key: value for key, value in read_json(line).items()
            if key not in BUNDLE_LINE_KEYS}


# Reading ---------------------------------------------------------------------


def json_integer(digits: str) -> int:
    """The integer DIGITS, for json.loads(parse_int=...): no value of an instance or a
    manifest has more than 20 digits, and a number of thousands takes long to convert, if
    Python converts it at all."""
    if len(digits) > 40:
        raise ValueError(f"a number of {len(digits)} digits")
    return int(digits)


def _from_value(value, line: int | None = None) -> Instance:
    try:
        return Instance.from_dict(value)
    except (ValueError, TypeError) as error:
        raise InstanceFileError(f"not an instance: {error}", line) from None


def _with_seed(instance: Instance, seed: int | None) -> Instance:
    """INSTANCE, knowing SEED when it is given."""
    if seed is None or instance.seed == seed:
        return instance
    return Instance(instance.n, instance.times, instance.travel, seed)


def _recorded_seed(value: dict, line: int | None = None) -> int | None:
    """The "seed" that the json object VALUE records, or None; a fault when it is not a
    signed 32-bit integer."""
    seed = value.get("seed")
    if seed is not None and (not is_integer(seed) or not INT32_MIN <= seed <= INT32_MAX):
        raise InstanceFileError('"seed" must be a signed 32-bit integer', line)
    return seed


def _load_json(data: bytes) -> Instance:
    value = _json_value(data)
    instance = _from_value(value)
    return _with_seed(instance, _recorded_seed(value) if isinstance(value, dict) else None)


class JsonFault(FileFault):
    """Bytes that hold no JSON value that may be read: kind is "syntax" (with the line and
    column), "encoding" (not UTF-8 text), "depth" (nested too deeply) or "number" (an
    integer of too many digits)."""

    def __init__(self, reason: str, line: int | None = None, column: int | None = None,
                 path: str | None = None, entry: int | None = None, kind: str = "syntax"):
        self.kind = kind
        super().__init__(reason, line, column, path, entry)


def read_json(data: bytes | str):
    """The JSON value DATA holds, read as every JSON file of the package is, against
    hostile input: no integer of more than 40 digits, nesting no deeper than Python
    allows, no more than MAX_JSON_CONTAINERS lists and objects; a JsonFault otherwise."""
    # Counted before parsing, as brackets (some may lie in strings): millions of empty
    # lists would take gigabytes as Python's objects.
    brackets = data.count(b"[" if isinstance(data, bytes) else "[") + data.count(
        b"{" if isinstance(data, bytes) else "{")
    if brackets > MAX_JSON_CONTAINERS:
        raise JsonFault(f"more than {MAX_JSON_CONTAINERS} lists and objects", kind="size")
    try:
        return json.loads(data, parse_int=json_integer)
    except json.JSONDecodeError as error:
        raise JsonFault(error.msg, error.lineno, error.colno) from None
    except UnicodeDecodeError as error:
        raise JsonFault(f"{error.reason} at byte {error.start}", kind="encoding") from None
    except RecursionError:
        raise JsonFault("values nested too deeply", kind="depth") from None
    except ValueError as error:  # from json_integer
        raise JsonFault(str(error), kind="number") from None


def _json_value(data: bytes | str):
    try:
        return read_json(data)
    except JsonFault as fault:
        if fault.kind == "syntax":
            raise InstanceFileError(fault.reason, fault.line, fault.column) from None
        if fault.kind == "encoding":
            raise InstanceFileError(f"not JSON text: {fault.reason}") from None
        raise InstanceFileError(f"not an instance: {fault.reason}") from None


def is_integer(value) -> bool:
    """Whether a JSON value is an integer (True and False are not)."""
    return isinstance(value, int) and not isinstance(value, bool)


def _record(line: bytes, number: int) -> Record:
    """The record of bundle line LINE, the NUMBER-th of its file, read the long way."""
    try:
        value = _json_value(line)
    except InstanceFileError as error:
        column = error.column if error.line == 1 else None
        raise InstanceFileError(error.reason, number, column) from None
    if not isinstance(value, dict):
        raise InstanceFileError("not an instance: a line must hold an object", number)
    seed, name = _recorded_seed(value, number), value.get("name")
    if name is not None and not is_name(name):
        raise InstanceFileError('"name" must be a file name without a path', number)
    return Record(_with_seed(_from_value(value, number), seed), seed, name)


def _line_record(line: bytes, number: int) -> Record | InstanceFileError:
    """The record of bundle line LINE, the NUMBER-th, without its line feed, read the long
    way, or the InstanceFileError that tells why it holds none."""
    if line.endswith(b"\r"):
        line = line[:-1]
    if not line.strip():
        return InstanceFileError("an empty line", number)
    if len(line) > MAX_JSON_BYTES:
        return InstanceFileError(f"a line of more than {MAX_JSON_BYTES} bytes, longer than "
                                 "any instance", number)
    try:
        return _record(line, number)
    except InstanceFileError as error:
        return error


def bundle_records(data: bytes) -> Iterator[tuple[int, Record | InstanceFileError]]:
    """Each line of the bundle DATA in turn: its number (from 1) and its record, or the
    InstanceFileError that tells why it holds none. Lines end with LF or CR LF; the last
    line end may be missing; an empty line is a fault, and so is a line longer than a json
    file may be, which is not parsed."""
    for number, item in _block_records(((data, len(data)),)):
        if isinstance(item, list):
            yield from enumerate(item, number - len(item) + 1)
        else:
            yield number, item


def lines_of(data: bytes) -> Iterator[bytes]:
    """The lines of DATA without their line feeds, one at a time (never all at once: a file
    of line feeds would be as many objects), the last one only when something follows the
    last line feed."""
    start = 0
    while start < len(data):
        end = data.find(b"\n", start)
        if end < 0:
            yield data[start:]
            return
        yield data[start:end]
        start = end + 1


def _block_records(blocks: Iterable[tuple[bytes | bytearray, int]]
                   ) -> Iterator[tuple[int, list[Record] | Record | InstanceFileError]]:
    """The records of a bundle's BLOCKS, pairs (DATA, END) whose DATA[:END] holds whole
    lines (the last block's last line may lack its line feed), numbered from 1 across them:
    lines of the package's layout as lists of records, a list at most BLOCK_BYTES of lines,
    any other line alone as its record or fault, each with the number of its last line."""
    number = 0
    for data, size in blocks:
        at = 0
        while at < size:
            stop = min(size, at + _bundle_lines.BLOCK_BYTES)
            records, at = _bundle_lines.quick_records(data, at, stop, size, Record)
            if records:
                number += len(records)
                yield number, records
            if at >= stop:
                continue
            feed = data.find(b"\n", at, size)
            line = bytes(data[at:size if feed < 0 else feed])
            at = size if feed < 0 else feed + 1
            number += 1
            yield number, _line_record(line, number)


def _npz_directory(data: bytes) -> tuple[int, int]:
    """How many members the zip archive DATA says it has and the bytes of its directory,
    read from its end record before the archive is opened, so that a crafted directory
    costs nothing; (-1, 0) for no archive."""
    end = data.rfind(b"PK\x05\x06", max(0, len(data) - 22 - 0xFFFF))
    if end < 0 or end + 22 > len(data):
        return -1, 0
    return struct.unpack_from("<H", data, end + 10)[0], struct.unpack_from("<I", data, end + 12)[0]


# The most bytes of an npz archive's directory: its three members take about 200; the
# archive's reader parses every entry the directory holds, whatever count the end record
# gives.
_MAX_NPZ_DIRECTORY = 1 << 16


def _npy_fault(error: Exception) -> str:
    """What is wrong with a .npy header, in a line of its own words: numpy's message may
    run over several lines, quote the header and tell how a pickle would load it."""
    text = str(error)
    large = re.match(r"Header info length \(([0-9]+)\)", text)
    if large is not None:
        return f"a header of {large[1]} bytes, more than may be read"
    if text.startswith("malformed node or string"):
        return "a header that is not a dictionary of plain values"
    line = (text.splitlines() or ["a header that cannot be read"])[0]
    return line if len(line) <= 200 else line[:200] + "..."


def _npy_array(data: bytes, key: str, shape: tuple[int, ...] | None):
    """The array in the .npy bytes DATA, of integers and of SHAPE when given (a scalar n
    may also be one value of shape (1,)); InstanceFileError for anything else. The header
    is checked before the values are looked at."""
    import numpy

    stream = io.BytesIO(data)
    try:
        version = numpy.lib.format.read_magic(stream)
        if version == (1, 0):
            found, fortran, dtype = numpy.lib.format.read_array_header_1_0(stream)
        elif version == (2, 0):
            found, fortran, dtype = numpy.lib.format.read_array_header_2_0(stream)
        else:
            raise ValueError(f"unknown .npy version {version[0]}.{version[1]}")
    except (ValueError, EOFError) as error:
        raise InstanceFileError(f"not an instance: {key}.npy: {_npy_fault(error)}") from None
    if dtype.kind not in "iu" or dtype.hasobject:
        raise InstanceFileError(f"not an instance: {key} holds {dtype}, not integers")
    if shape is None:
        if found not in ((), (1,)):
            raise InstanceFileError(f"not an instance: n has shape {found}, not one value")
    elif found != shape:
        raise InstanceFileError(f"not an instance: {key} has shape {found}, not {shape}")
    count = 1
    for size in found:
        count *= size
    offset = stream.tell()
    if len(data) - offset != count * dtype.itemsize:
        raise InstanceFileError(f"not an instance: {key}.npy holds {len(data) - offset} bytes "
                                f"of values, not {count * dtype.itemsize}")
    values = numpy.frombuffer(data, dtype=dtype, count=count, offset=offset)
    return values.reshape(found, order="F" if fortran else "C")


def _load_npz(data: bytes) -> Instance:
    members, directory = _npz_directory(data)
    if members < 0:
        raise InstanceFileError("not an npz file: no zip archive")
    if members > 16:
        raise InstanceFileError(f"not an instance: {members} members in the archive")
    if directory > _MAX_NPZ_DIRECTORY:
        raise InstanceFileError(f"not an instance: a directory of {directory} bytes, more "
                                f"than {_MAX_NPZ_DIRECTORY}")
    arrays = {}
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            for key in ("n", "times", "travel"):
                try:
                    info = archive.getinfo(f"{key}.npy")
                except KeyError:
                    raise InstanceFileError(f"not an instance: no array {key!r}") from None
                if info.file_size > MAX_NPZ_BYTES:
                    raise InstanceFileError(f"not an instance: {key}.npy claims "
                                            f"{info.file_size} bytes")
                if key == "n":
                    n = _npy_array(archive.read(info), key, None).reshape(()).item()
                    if not 0 <= n <= MAX_EXHIBITIONS:
                        raise InstanceFileError(
                            f"not an instance: n is {n}, outside 0..{MAX_EXHIBITIONS}")
                    shapes = {"times": (n, n), "travel": (n + 1, n + 1)}
                else:
                    arrays[key] = _npy_array(archive.read(info), key, shapes[key])
            seed = None
            if "seed.npy" in archive.namelist():
                info = archive.getinfo("seed.npy")
                if info.file_size > 4096:
                    raise InstanceFileError(f"not an instance: seed.npy claims {info.file_size} "
                                            "bytes")
                seed = _npy_array(archive.read(info), "seed", None).reshape(()).item()
                if not INT32_MIN <= seed <= INT32_MAX:
                    raise InstanceFileError("not an instance: seed must be a signed 32-bit "
                                            "integer")
    except (zipfile.BadZipFile, zlib.error, NotImplementedError, RuntimeError, EOFError,
            OSError) as error:
        raise InstanceFileError(f"not an npz file: {error}") from None
    return _with_seed(_from_value({"n": n, "times": arrays["times"].tolist(),
                                   "travel": arrays["travel"].tolist()}), seed)


_DZN_HEAD = (b"% exhibgen instance: times[i, j] is T(i, j), travel[i, j] is S(i, j), "
             b"0 the start point\n")
_DZN_LAYOUT = re.compile(
    rb"n = (\d{1,5});\ntimes = array2d\(1\.\.(\d{1,5}), 1\.\.\2, \[([-\d, \n]*)\]\);\n"
    rb"travel = array2d\(0\.\.\1, 0\.\.\1, \[([-\d, \n]*)\]\);\n")
DZN_LAYOUT_REFUSED = "not a dzn file as exhibgen writes it"


def _load_dzn(data: bytes) -> Instance:
    """The instance in DATA, a dzn file in exactly the layout dumps() writes: the values
    are read, the instance made, and its dzn compared with DATA byte for byte, so that any
    other layout, however close, is refused."""
    import numpy

    if not data.startswith(_DZN_HEAD):
        raise InstanceFileError(f"{DZN_LAYOUT_REFUSED}: it does not begin with its comment "
                                "line", 1)
    found = _DZN_LAYOUT.fullmatch(data, len(_DZN_HEAD))
    if found is None or found[1] != found[2]:
        raise InstanceFileError(f"{DZN_LAYOUT_REFUSED}: expected n, times and travel "
                                "declared as it writes them")
    n = int(found[1])
    if n > MAX_EXHIBITIONS:
        raise InstanceFileError(f"not an instance: n is {n}, outside 0..{MAX_EXHIBITIONS}")
    values = []
    for key, text, size in (("times", found[3], n * n), ("travel", found[4], (n + 1) ** 2)):
        tokens = text.replace(b",", b" ").split()
        if len(tokens) != size or any(len(token) > 11 for token in tokens):
            raise InstanceFileError(f"not an instance: {key} holds {len(tokens)} values, "
                                    f"not {size}")
        try:
            values.append(numpy.array(tokens, dtype=numpy.int64))
        except ValueError:
            raise InstanceFileError(f"{DZN_LAYOUT_REFUSED}: {key} holds a value that is "
                                    "not an integer") from None
    instance = _from_value({"n": n, "times": values[0].reshape(n, n).tolist(),
                            "travel": values[1].reshape(n + 1, n + 1).tolist()})
    written = _dzn(instance)
    if written != data:
        first = next((i for i, (a, b) in enumerate(zip(written, data)) if a != b),
                     min(len(written), len(data)))
        line = data.count(b"\n", 0, first) + 1
        raise InstanceFileError(f"{DZN_LAYOUT_REFUSED}: line {line} is laid out otherwise", line)
    return instance


def _is_shard(data: bytes) -> bool:
    from exhibgen import _set_shards

    return _set_shards.is_shard(data)


def loads_all(data: bytes, format: str = "text") -> list[Record]:
    """Every instance that DATA holds in FORMAT: a bundle's lines in order, any other
    format one record. InstanceFileError at the first fault."""
    if format == "npz" and _is_shard(data):
        from exhibgen import _set_shards

        return list(_set_shards.shard_records(data))
    if format == "jsonl":
        records = []
        for _, record in bundle_records(data):
            if isinstance(record, InstanceFileError):
                raise record
            records.append(record)
        return records
    return [Record(loads(data, format))]


def loads(data: bytes, format: str = "text") -> Instance:
    """The instance that DATA holds in FORMAT (a bundle must hold exactly one);
    InstanceFileError when it holds none."""
    if format == "text":
        try:
            return parse(data)
        except ParseError as error:
            raise InstanceFileError(error.reason, error.line, error.column) from None
    if format == "json":
        return _load_json(data)
    if format == "npz":
        return _load_npz(data)
    if format == "jsonl":
        records = loads_all(data, "jsonl")
        if len(records) != 1:
            raise InstanceFileError(f"a bundle of {len(records)} instances, not one; "
                                    "load_all() reads them all")
        return records[0].instance
    if format == "dzn":
        return _load_dzn(data)
    raise ValueError(f"unknown format {format!r}; the formats are {', '.join(FORMATS)}")


# Files ---------------------------------------------------------------------


def _chosen(path: str | os.PathLike[str], file_format: str | None) -> str:
    if file_format is None:
        return format_of(path)
    if file_format not in FORMATS:
        raise ValueError(f"unknown format {file_format!r}; the formats are {', '.join(FORMATS)}")
    return file_format


def _read_as(path: str | os.PathLike[str], format: str | None, reader):
    """READER(data, format) of the bytes of the file PATH, read in FORMAT (by default the one
    its name means); its InstanceFileError names PATH."""
    file_format = _chosen(path, format)
    data = _files.read_file(Path(path), read_limit(file_format))
    try:
        return reader(data, file_format)
    except InstanceFileError as error:
        raise error.at(_terminal.printable(path)) from None


def load(path: str | os.PathLike[str], format: str | None = None) -> Instance:
    """The instance in the file PATH, read in FORMAT, by default the one its name means (see
    format_of). A bundle (jsonl) must hold exactly one instance; load_all reads any number.

    Raises InstanceFileError (a ValueError, with path, line, column and reason) when the
    file holds no instance, and OSError when it cannot be read: a file that is not a
    regular one, or larger than the most a valid file of its format can be."""
    return _read_as(path, format, loads)


def load_all(path: str | os.PathLike[str], format: str | None = None) -> list[Record]:
    """Every instance in the file PATH as a Record (instance, seed, name): the lines of a
    bundle in order, with the seed and name each line gives; one record, without either,
    for any other format. Raises as load() does."""
    if _chosen(path, format) == "jsonl":
        # In blocks, as iter_load() reads it: the same records and faults, without the
        # whole file and its lines in memory beside the instances.
        records: list[Record] = []
        for item in _bundle_items(path):
            if isinstance(item, list):
                records += item
            else:
                records.append(item)
        return records
    return _read_as(path, format, loads_all)


def iter_load(path: str | os.PathLike[str], format: str | None = None) -> Iterator[Record]:
    """The instances in the file PATH as Records, one at a time: a bundle (jsonl) is read
    in blocks of lines (about a MiB) as the records are taken, never whole, so a bundle of
    any size costs the memory of a block and of its longest line; any other format gives
    its one record. Raises as load() does, a bundle's InstanceFileError when the faulty line
    is reached, after the records before it.

    A sharded set (its folder or manifest.json) and one shard of it (an npz file of stacked
    instances) give their instances with their seeds, a shard at a time."""
    from exhibgen import _set_shards

    if format is None and (_files.is_folder(path) or Path(path).name == "manifest.json"):
        try:
            sharded = _set_shards.manifest_of(path) is not None
        except (FileFault, OSError):
            sharded = False  # read as before: no sharded set's manifest
        if sharded:
            yield from _set_shards.iter_set(path)
            return
    file_format = _chosen(path, format)
    if file_format == "npz" and _set_shards.is_shard(path):
        yield from _set_shards.shard_records(path)
        return
    if file_format != "jsonl":
        yield from load_all(path, file_format)
        return
    for item in _bundle_items(path):
        if isinstance(item, list):
            yield from item
        else:
            yield item


def _bundle_items(path: str | os.PathLike[str]) -> Iterator[list[Record] | Record]:
    """The records of the bundle PATH, read in blocks of bounded size: lists of records, or
    one record; a fault raised, naming PATH, after the records before it."""
    blocks = _files.read_blocks(Path(path), read_limit("jsonl"), MAX_JSON_BYTES,
                                _bundle_lines.BLOCK_BYTES)
    for _, item in _block_records(blocks):
        if isinstance(item, InstanceFileError):
            raise item.at(_terminal.printable(path))
        yield item


def save(instance: Instance, path: str | os.PathLike[str], format: str | None = None, *,
         overwrite: bool = True) -> None:
    """Writes INSTANCE to PATH in FORMAT, by default the one its name means (see format_of),
    whole or not at all: through a temporary file in the same folder and a rename. With
    OVERWRITE false an existing PATH is left alone and FileExistsError raised."""
    data = dumps(instance, _chosen(path, format))
    _files.write_atomically(Path(path), data, replace=overwrite)
