"""The five formats of an instance: bytes to an instance and back, and which one a file name means.

- text: the program's file format, the bytes of Instance.to_text().
- json: Instance.to_dict() as one line of JSON, ending with a line feed:
  {"n": 2, "times": [[8, 8], [13, 11]], "travel": [[0, 6, 3], [6, 0, 2], [3, 2, 0]]}
- npz: a zip archive of the uncompressed arrays times.npy (n by n), travel.npy
  (n + 1 by n + 1) and n.npy (a scalar), all little-endian int32, that
  numpy.load opens (see _npz, which also reads a sharded set's shards). Its
  members carry fixed dates and attributes, so the file is a function of the
  instance.
- jsonl: a bundle, one instance to a line: the json object with "seed" (and
  "name") in front when they are known, {"seed": 1, "n": 2, "times": ...}.
- dzn: a MiniZinc data file declaring n, times (array2d over 1..n) and travel
  (array2d over 0..n) after a comment line. Read in any layout MiniZinc reads
  of those three (_DznReader); a fault names its line and column.

Provenance: an instance whose seed is known (Instance.seed, set by generate)
is written in json, npz, jsonl and dzn with that seed and the generator that
drew it, "exhibgen VERSION": in json and jsonl as "seed" and "generator" in
front of the values, {"seed": 1, "generator": "exhibgen 1.2.0", "n": 2, ...}; in
npz as the members seed.npy (an int32 scalar) and generator.npy (a unicode
scalar); in dzn in the comment line, "% exhibgen instance: seed 1, generator
exhibgen 1.2.0; ...". Reading them gives the instance with its seed. An instance without a
seed is written as it always was, and so is every member of a set, whose
manifest or bundle line records the seed.

Every written form is an exact function of the instance and its seed (and,
for a bundle, of its seeds and names), so the SHA-256 of a file says which
instance it holds.

The lines of a bundle that the package wrote take a quick road: the
extension module reads runs of them straight into instances, many lines a
call and without the GIL; the first line of another layout, or whose values
make no instance, is read the long way, as JSON, with its messages.
"""

from __future__ import annotations

import hashlib
import json
import os
import re
from collections.abc import Iterable, Iterator
from typing import Any, NamedTuple

import numpy as np

from exhibgen import _npz, _rules
from exhibgen._core import (MAX_EXHIBITIONS, Instance, ParseError, parse, read_bundle_lines,
                            version)
from exhibgen._faults import InstanceFileError, JsonFault
from exhibgen._rules import INT32_MAX, INT32_MIN, is_integer, is_name

FORMATS = ("text", "json", "npz", "jsonl", "dzn")
# The formats an instance is read from: all of them.
READABLE_FORMATS = ("text", "json", "npz", "jsonl", "dzn")
_SUFFIXES = {"text": ".txt", "json": ".json", "npz": ".npz", "jsonl": ".jsonl", "dzn": ".dzn"}
_BY_SUFFIX = {suffix: name for name, suffix in _SUFFIXES.items() if name != "text"}
# The suffixes by which a file in a folder is taken for an instance file, and for one that
# can be read.
INSTANCE_SUFFIXES = frozenset(_SUFFIXES.values())
READABLE_SUFFIXES = frozenset(_SUFFIXES[name] for name in READABLE_FORMATS)

# The most bytes of a bundle taken at a time, from its file and by one call of the quick
# road: the memory a streamed bundle takes beside one record. A setting, so that a test can
# make it tiny; so is QUICK, False to read every line the long way and compare both.
BLOCK_BYTES = 1 << 20
QUICK = True


class Record(NamedTuple):
    """One instance as a file holds it: a bundle's line gives its seed and name when it
    has them; any other file gives neither (a json or npz file's recorded seed is the
    instance's own, Instance.seed)."""

    instance: Instance
    seed: int | None = None
    name: str | None = None


def suffix(file_format: str) -> str:
    """The file name suffix of FILE_FORMAT, such as '.txt' or '.npz'."""
    return _SUFFIXES[file_format]


def format_of(name: str | os.PathLike[str]) -> str:
    """The format a file name means by its suffix, in any case: .json, .jsonl, .npz and .dzn
    their own, any other name text."""
    return _BY_SUFFIX.get(os.path.splitext(os.fspath(name))[1].lower(), "text")


def chosen(file_format: str | None, name: str | os.PathLike[str] | None = None) -> str:
    """FILE_FORMAT, checked to be one of FORMATS; when None, the one NAME means (text for
    no name)."""
    if file_format is None:
        return "text" if name is None else format_of(name)
    if file_format not in FORMATS:
        raise ValueError(f"unknown format {file_format!r}; the formats are {', '.join(FORMATS)}")
    return file_format


def sha256(data: Any) -> str:
    """The SHA-256 of DATA (bytes, or a list of buffers one after the other) in lower-case
    hexadecimal digits."""
    digest = hashlib.sha256()
    for piece in data if isinstance(data, list) else (data,):
        digest.update(piece)
    return digest.hexdigest()


def text_sha256(instance: Instance) -> str:
    """The SHA-256 of the instance's text, which sha256sum gives for its file."""
    return sha256(instance.to_text())


# Writing ---------------------------------------------------------------------


def _json_line(value: dict) -> bytes:
    return (json.dumps(value) + "\n").encode("ascii")


# What the comment line of a dzn file says of its arrays, after the seed when it is known.
_DZN_NOTE = "times[i, j] is T(i, j), travel[i, j] is S(i, j), 0 the start point\n"


def _dzn(instance: Instance, seed: int | None = None) -> bytes:
    n = instance.n

    def rows(matrix) -> str:
        lines = ",\n".join("  " + ", ".join(map(str, row)) for row in matrix.tolist())
        return "[\n" + lines + "]" if lines else "[]"

    provenance = "" if seed is None else f"seed {seed}, generator {generator()}; "
    return (f"% exhibgen instance: {provenance}{_DZN_NOTE}"
            f"n = {n};\n"
            f"times = array2d(1..{n}, 1..{n}, {rows(instance.times)});\n"
            f"travel = array2d(0..{n}, 0..{n}, {rows(instance.travel)});\n").encode("ascii")


def generator() -> str:
    """The generator that files record beside a seed: "exhibgen VERSION"."""
    return f"exhibgen {version()}"


def dumps(instance: Instance, format: str = "text", *, provenance: bool = True) -> bytes:
    """The bytes of INSTANCE in FORMAT; in jsonl, a bundle of that one instance. In json,
    npz, jsonl and dzn the instance's seed, when known, is written too, with the generator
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
        return _npz.instance_npz(instance.n, instance.times, instance.travel, seed,
                                 None if seed is None else generator())
    if format == "dzn":
        return _dzn(instance, seed)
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


def read_json(data: bytes | str):
    """The JSON value DATA holds, read as every JSON file of the package is, against
    hostile input: no integer of more than 40 digits, nesting no deeper than Python
    allows, no more than MAX_JSON_CONTAINERS lists and objects; a JsonFault otherwise."""
    # Counted before parsing, as brackets (some may lie in strings): millions of empty
    # lists would take gigabytes as Python's objects.
    brackets = data.count(b"[" if isinstance(data, bytes) else "[") + data.count(
        b"{" if isinstance(data, bytes) else "{")
    if brackets > _rules.MAX_JSON_CONTAINERS:
        raise JsonFault(f"more than {_rules.MAX_JSON_CONTAINERS} lists and objects",
                        kind="size")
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
    if len(line) > _rules.MAX_JSON_BYTES:
        return InstanceFileError(f"a line of more than {_rules.MAX_JSON_BYTES} bytes, longer "
                                 "than any instance", number)
    try:
        return _record(line, number)
    except InstanceFileError as error:
        return error


def bundle_records(data: bytes) -> Iterator[tuple[int, Record | InstanceFileError]]:
    """Each line of the bundle DATA in turn: its number (from 1) and its record, or the
    InstanceFileError that tells why it holds none. Lines end with LF or CR LF; the last
    line end may be missing; an empty line is a fault, and so is a line longer than a json
    file may be, which is not parsed."""
    return block_records(((data, len(data)),))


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


def block_records(blocks: Iterable[tuple[bytes | bytearray, int]]
                  ) -> Iterator[tuple[int, Record | InstanceFileError]]:
    """The records of a bundle's BLOCKS, pairs (DATA, END) whose DATA[:END] holds whole
    lines (the last block's last line may lack its line feed), as bundle_records() gives
    them, numbered from 1 across the blocks. Runs of lines of the package's layout, at most
    BLOCK_BYTES of them a call, take the quick road; any other line is read the long way."""
    number = 0
    for data, size in blocks:
        at = 0
        while at < size:
            stop = min(size, at + BLOCK_BYTES)
            taken, at = (read_bundle_lines(data, at, stop, size, Record) if QUICK
                         else ([], at))
            yield from enumerate(taken, number + 1)
            number += len(taken)
            if at >= stop:
                continue
            feed = data.find(b"\n", at, size)
            line = bytes(data[at:size if feed < 0 else feed])
            at = size if feed < 0 else feed + 1
            number += 1
            yield number, _line_record(line, number)


# The comment line of a dzn file whose seed is known, as dumps() writes it; a reader takes
# the seed from it (in any line of the file).
_DZN_SEED = re.compile(rb"% exhibgen instance: seed (-?\d{1,11}), generator ([^;\r\n]*);")
DZN_REFUSED = "not a dzn file of n, times and travel"
# A dzn file's comments, blanked before it is read, so that every byte keeps its line and
# column; an unclosed comment is left for the reader to refuse.
_DZN_COMMENT = re.compile(rb"%[^\n]*|/\*.*?\*/", re.DOTALL)
_DZN_TOKEN = re.compile(rb"\s*(?:(\[\||\|\]|\.\.|[=;(),\[\]|])|(-?\d+)|([A-Za-z]\w*)|(\S))")
# The values of a flat list and of a row of a two-dimensional one: integers and commas, a
# comma after the last value allowed.
_DZN_VALUES = re.compile(rb"\s*(?:-?\d+\s*,\s*)*(?:-?\d+\s*)?")
_DZN_VALUE = re.compile(rb"-?\d+")
_DZN_CELL = re.compile(rb"(travel time|time) \((\d+), (\d+)\)")


_DZN_MISPLACED = re.compile(rb",\s*,|\d-|-(?!\d)")


def _plain_values(row: bytes) -> bool:
    """Whether ROW is integers separated by commas, a comma after the last one allowed, as
    _DZN_VALUES.fullmatch() says, but a few times faster on a large list; False may mean
    only that the slow road must tell."""
    if row.translate(None, b"0123456789-, \t\r\n\f\v"):
        return False
    values = len(row.replace(b",", b" ").split())
    commas = row.count(b",")
    stripped = row.strip()
    trailing = stripped.endswith(b",")
    return (not stripped.startswith(b",") and commas == values - 1 + trailing
            and (values > 0 or not stripped) and _DZN_MISPLACED.search(row) is None)


class _DznReader:
    """The three parameters of a dzn file: n, times and travel assigned in any order, in any
    layout MiniZinc reads (comments anywhere, any white space and line ends), each array as
    array2d(LOW..HIGH, LOW..HIGH, [...]) of a flat or a two-dimensional list, or times as a
    bare two-dimensional list [| ... | ... |]. Every fault names its line and column."""

    def __init__(self, data: bytes):
        self.data = data
        self.text = _DZN_COMMENT.sub(
            lambda found: re.sub(rb"[^\n]", b" ", found[0]), data)
        self.at = 0

    def place(self, at: int) -> tuple[int, int]:
        """The line and column of byte AT, both from 1."""
        return (self.data.count(b"\n", 0, at) + 1,
                at - (self.data.rfind(b"\n", 0, at) + 1) + 1)

    def fault(self, reason: str, at: int) -> InstanceFileError:
        return InstanceFileError(f"{DZN_REFUSED}: {reason}", *self.place(at))

    def token(self) -> tuple[bytes, int]:
        """The next token and where it starts; b"" at the end."""
        found = _DZN_TOKEN.match(self.text, self.at)
        if found is None:
            self.at = len(self.text)
            return b"", self.at
        self.at = found.end()
        start = found.start(found.lastindex)
        if found[4] is not None:
            what = "an unclosed comment" if self.text.startswith(b"/*", start) else (
                f"an unexpected {found[4].decode('ascii', 'replace')!r}")
            raise self.fault(what, start)
        return found[found.lastindex], start

    def expect(self, wanted: bytes) -> int:
        token, at = self.token()
        if token != wanted:
            raise self.fault(f"expected {wanted.decode()!r}, found "
                             f"{token.decode('ascii', 'replace')!r}" if token
                             else f"expected {wanted.decode()!r} before the end", at)
        return at

    def bound(self) -> tuple[int | str, int]:
        token, at = self.token()
        if _DZN_VALUE.fullmatch(token) and len(token) <= 6:
            return int(token), at
        if token == b"n":
            return "n", at
        raise self.fault("an index bound must be a number or n", at)

    def values(self, two_dimensional: bool) -> tuple[bool, list[bytes], list[int], int]:
        """The list that begins here: whether it is two-dimensional, its rows (a flat list is
        one row) each as its bytes, where each starts, and where the list begins."""
        token, at = self.token()
        if token == (b"[|" if two_dimensional else b"[") or (
                not two_dimensional and token == b"[|"):
            two_dimensional = token == b"[|"
        else:
            raise self.fault("expected a list of values", at)
        close = b"|]" if two_dimensional else b"]"
        end = self.text.find(close, self.at)
        if end < 0:
            raise self.fault("a list that is not closed", at)
        body, start = self.text[self.at:end], self.at
        self.at = end + len(close)
        rows, starts = (body.split(b"|") if two_dimensional else [body]), []
        for row in rows:
            starts.append(start)
            if not _plain_values(row) and not _DZN_VALUES.fullmatch(row):
                # Where the row stops being values and commas.
                good = _DZN_VALUES.match(row).end()
                while good and row[good - 1:good] not in b" \t\r\n\f\v,":
                    good -= 1
                bad = re.match(rb"[^\s,]*", row[good:])[0] or row[good:good + 1]
                raise self.fault(f"{bad.decode('ascii', 'replace')!r} is not a value", start + good)
            start += len(row) + 1
        if two_dimensional and rows == [b""]:
            rows, starts = [], []
        return two_dimensional, rows, starts, at

    def read(self) -> Instance:
        given: dict[bytes, Any] = {}
        while True:
            name, at = self.token()
            if not name:
                break
            if name not in (b"n", b"times", b"travel"):
                raise self.fault(f"{name.decode('ascii', 'replace')!r} is none of n, times "
                                 "and travel", at)
            if name in given:
                raise self.fault(f"{name.decode()} is given twice", at)
            self.expect(b"=")
            if name == b"n":
                token, where = self.token()
                if not _DZN_VALUE.fullmatch(token):
                    raise self.fault("n must be a number", where)
                given[name] = (token, where)
            else:
                token, where = self.token()
                if token == b"array2d":
                    self.expect(b"(")
                    bounds = [self.bound()]
                    self.expect(b"..")
                    bounds.append(self.bound())
                    self.expect(b",")
                    bounds.append(self.bound())
                    self.expect(b"..")
                    bounds.append(self.bound())
                    self.expect(b",")
                    rows = self.values(False)
                    self.expect(b")")
                else:
                    self.at = where
                    bounds = None
                    rows = self.values(True)
                given[name] = (bounds, rows, where)
            token, where = self.token()
            if token == b"":
                break
            if token != b";":
                raise self.fault(f"expected ';', found {token.decode('ascii', 'replace')!r}",
                                 where)
        for name in (b"n", b"times", b"travel"):
            if name not in given:
                raise self.fault(f"{name.decode()} is not given", len(self.data))
        digits, where = given[b"n"]
        n = int(digits) if len(digits) <= 6 else MAX_EXHIBITIONS + 1
        if not 0 <= n <= MAX_EXHIBITIONS:
            raise self.fault(f"n is {digits.decode()}, outside 0..{MAX_EXHIBITIONS}", where)
        matrices = {}
        for name, first in ((b"times", 1), (b"travel", 0)):
            bounds, (two_dimensional, rows, starts, at), where = given[name]
            key = name.decode()
            last = first + n - 1 if name == b"times" else n
            if bounds is None:
                if first != 1:
                    raise self.fault(f"{key} is indexed 0..n: give it as array2d(0..{n}, "
                                     f"0..{n}, [...])", where)
                bounds = [(1, where), (len(rows), where)] * 2
            for k, (bound, at_bound) in enumerate(bounds):
                value = n if bound == "n" else bound
                if value != (first, last)[k % 2]:
                    raise self.fault(f"{key} is indexed {first}..{last}, not "
                                     f"{bounds[k - k % 2][0]}..{bounds[k - k % 2 + 1][0]}",
                                     at_bound)
            side = last - first + 1
            # Every row holds values and commas alone (values()): split, not parsed one at a
            # time; where a value lies is looked for only when it is at fault.
            counts, values = [], []
            for row in rows:
                tokens = row.replace(b",", b" ").split()
                counts.append(len(tokens))
                values += tokens

            def place(k: int, rows=rows, starts=starts) -> int:
                """Where the K-th value of the list lies."""
                for row, start in zip(rows, starts):
                    for found in _DZN_VALUE.finditer(row):
                        if k == 0:
                            return start + found.start()
                        k -= 1
                return at

            for row, count, start in zip(rows, counts, starts):
                if two_dimensional and count != side:
                    raise self.fault(f"a row of {key} holds {count} values, not {side}", start)
            if two_dimensional and len(rows) != side:
                raise self.fault(f"{key} holds {len(rows)} rows, not {side}", at)
            if len(values) != side * side:
                # At the first value too many, or at the list that holds too few.
                raise self.fault(f"{key} holds {len(values)} values, not {side * side}",
                                 place(side * side) if len(values) > side * side else at)
            lengths = np.fromiter(map(len, values), dtype=np.int64, count=len(values))
            long = np.flatnonzero(lengths > 11)
            array = np.array(values[:long[0]] if len(long) else values,
                             dtype=np.int64).reshape(-1)
            wide = np.flatnonzero((array < INT32_MIN) | (array > INT32_MAX))
            if len(wide) or len(long):
                k = int(wide[0]) if len(wide) else int(long[0])
                raise self.fault(f"{key} holds {values[k].decode()}, outside the signed "
                                 "32-bit range", place(k))
            matrices[key] = (array.reshape(side, side), place, side)
        try:
            instance = Instance(n, matrices["times"][0].astype(np.int32),
                                matrices["travel"][0].astype(np.int32))
        except (ValueError, TypeError) as error:
            cell = _DZN_CELL.search(str(error).encode())
            at = len(self.data)
            if cell:
                key = "travel" if cell[1] == b"travel time" else "times"
                _, place, side = matrices[key]
                first = 1 if key == "times" else 0
                at = place((int(cell[2]) - first) * side + int(cell[3]) - first)
            raise InstanceFileError(f"not an instance: {error}", *self.place(at)) from None
        return instance


def _load_dzn(data: bytes) -> Instance:
    """The instance in DATA, a dzn file that assigns n, times and travel (_DznReader), with
    its seed when a comment records it as dumps() writes it."""
    instance = _DznReader(data).read()
    for found in _DZN_SEED.finditer(data):
        seed = int(found[1])
        if not INT32_MIN <= seed <= INT32_MAX:
            line = data.count(b"\n", 0, found.start()) + 1
            raise InstanceFileError("the seed of the comment must be a signed 32-bit integer",
                                    line)
        return _with_seed(instance, seed)
    return instance


def _int32(values: np.ndarray) -> np.ndarray:
    """VALUES, an instance's matrix, for Instance: as int32 when they fit whatever they
    are, as they are otherwise, so that Instance refuses a value beyond the signed 32-bit
    range as load does rather than a conversion wrapping it."""
    if values.dtype.itemsize < 4 or values.dtype == np.int32:
        return values.astype(np.int32)
    return values


def shard_records(data: bytes) -> Iterator[Record]:
    """The instances of the shard DATA as Records with their seeds, one at a time, made as
    they are taken; InstanceFileError when it holds no shard."""
    try:
        seeds, n, times, travel = _npz.read_shard(data)
    except InstanceFileError as error:
        raise InstanceFileError(f"not a shard: {error.reason}") from None
    # Each instance's matrices are read where they lie: a shard is never widened whole.
    for k in range(len(seeds)):
        seed = int(seeds[k])
        try:
            instance = Instance(n, _int32(times[k]), _int32(travel[k]), seed)
        except (ValueError, TypeError) as error:
            raise InstanceFileError(f"not an instance: {error}") from None
        yield Record(instance, seed, None)


def loads_all(data: bytes, format: str = "text") -> list[Record]:
    """Every instance that DATA holds in FORMAT: a bundle's lines and a shard's instances in
    order, any other format one record. InstanceFileError at the first fault."""
    return [record for _, record in records(data, format, raise_faults=True)]


def records(data: bytes, format: str, *, raise_faults: bool = False
            ) -> Iterator[tuple[int | None, Record | InstanceFileError]]:
    """The instances DATA holds in FORMAT: for each, its line in a bundle (None otherwise)
    and its Record, or the InstanceFileError of a line or of bytes that hold none, raised
    at once with RAISE_FAULTS."""
    if format == "jsonl":
        for number, record in bundle_records(data):
            if raise_faults and isinstance(record, InstanceFileError):
                raise record
            yield number, record
    elif format == "npz" and _npz.is_shard(data):
        yield from ((None, record) for record in shard_records(data))
    elif raise_faults:
        yield None, Record(loads(data, format))
    else:
        try:
            yield None, Record(loads(data, format))
        except InstanceFileError as fault:
            yield None, fault


def loads(data: bytes, format: str = "text") -> Instance:
    """The instance that DATA holds in FORMAT (a bundle or a shard must hold exactly one);
    InstanceFileError when it holds none."""
    if format == "text":
        try:
            return parse(data)
        except ParseError as error:
            raise InstanceFileError(error.reason, error.line, error.column) from None
    if format == "json":
        return _load_json(data)
    if format == "npz" and not _npz.is_shard(data):
        value, seed = _npz.read_instance(data)
        return _with_seed(_from_value(value), seed)
    if format in ("jsonl", "npz"):
        return one_of(loads_all(data, format)).instance
    if format == "dzn":
        return _load_dzn(data)
    raise ValueError(f"unknown format {format!r}; the formats are {', '.join(FORMATS)}")


def one_of(found: list[Record]) -> Record:
    """The one record of FOUND, those of a bundle; InstanceFileError for more or none."""
    if len(found) != 1:
        raise InstanceFileError(f"a bundle of {len(found)} instances, not one; "
                                "load_all() reads them all")
    return found[0]
