"""The npz files of the package, read and written in one place: .npy members in a stored zip.

Written by hand, so that the bytes depend on nothing but the values: each
.npy header (version 1.0) padded with blanks to a multiple of 64 bytes, each
member stored uncompressed, dated 1980-01-01 00:00, without attributes.

- An instance: times.npy (n by n), travel.npy (n + 1 by n + 1) and n.npy (a
  scalar), little-endian int32; with its seed, seed.npy (an int32 scalar) and
  generator.npy (a unicode scalar) too.
- A shard of a sharded set: seeds.npy (int32, K), n.npy (int32 scalar),
  times.npy (int8, K by n by n) and travel.npy (int8, K by n + 1 by n + 1).

Read back against hostile bytes: the archive's directory is looked at before
it is opened, every header before its values, and any fault is an
InstanceFileError whose reason tells what is wrong; numpy.load opens both.
"""

from __future__ import annotations

import io
import os
import re
import struct
import zipfile
import zlib
from typing import Any

import numpy as np

from exhibgen import _rules
from exhibgen._core import MAX_EXHIBITIONS
from exhibgen._faults import InstanceFileError

_DOS_DATE = (0 << 9) | (1 << 5) | 1  # 1980-01-01
# The most bytes of an instance's archive directory: its members take about 300; the
# archive's reader parses every entry the directory holds, whatever count the end record
# gives.
_MAX_DIRECTORY = 1 << 16
_ZIP_FAULTS = (zipfile.BadZipFile, zlib.error, NotImplementedError, RuntimeError, EOFError)


# Writing ---------------------------------------------------------------------


def npy_header(shape: tuple[int, ...], descr: str) -> bytes:
    """The .npy header (version 1.0) of an array of SHAPE and DESCR, such as '<i4'."""
    shape_text = repr(tuple(int(size) for size in shape))  # "()", "(21, 21)"
    header = f"{{'descr': '{descr}', 'fortran_order': False, 'shape': {shape_text}, }}"
    header += " " * (-(10 + len(header) + 1) % 64) + "\n"
    return b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode("ascii")


def _npy(array: Any, descr: str = "<i4") -> list[Any]:
    """ARRAY in .npy, as its header and its values (not copied), in DESCR."""
    values = np.asarray(array).astype(descr, order="C", copy=False)
    return [npy_header(values.shape, descr), memoryview(values.reshape(-1)).cast("B")]


def local_header(name: str, crc: int, size: int) -> bytes:
    """The local header of the stored member NAME of SIZE bytes whose CRC-32 is CRC."""
    raw = name.encode("ascii")
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, _DOS_DATE, crc, size, size,
                       len(raw), 0) + raw


def zip_directory(members: list[tuple[str, int, int, int]]) -> bytes:
    """The directory and end record of an archive of stored MEMBERS, each a name, CRC-32,
    size and the offset of its local header; the directory starts where the last ends."""
    directory = bytearray()
    end = 0
    for name, crc, size, offset in members:
        raw = name.encode("ascii")
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, _DOS_DATE,
                                 crc, size, size, len(raw), 0, 0, 0, 0, 0, offset) + raw
        end = offset + 30 + len(raw) + size
    return bytes(directory) + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members),
                                          len(members), len(directory), end, 0)


def stored_zip(members: list[tuple[str, list[Any]]]) -> list[Any]:
    """A zip archive of MEMBERS, each a name and the buffers of its bytes, as buffers one
    after the other (the members' own buffers among them, not copied)."""
    pieces: list[Any] = []
    entries = []
    offset = 0
    for name, parts in members:
        size = sum(memoryview(part).nbytes for part in parts)
        crc = 0
        for part in parts:
            crc = zlib.crc32(part, crc)
        local = local_header(name, crc, size)
        entries.append((name, crc, size, offset))
        pieces += [local, *parts]
        offset += len(local) + size
    pieces.append(zip_directory(entries))
    return pieces


def instance_npz(n: int, times: Any, travel: Any, seed: int | None = None,
                 generator: str | None = None) -> bytes:
    """The npz file of an instance of N exhibitions, with SEED and GENERATOR when given."""
    members = [("times.npy", _npy(times)), ("travel.npy", _npy(travel)), ("n.npy", _npy(n))]
    if seed is not None:
        text = str(generator)
        members += [("seed.npy", _npy(seed)),
                    ("generator.npy", [npy_header((), f"<U{len(text)}"),
                                       text.encode("utf-32-le")])]
    return b"".join(bytes(piece) for piece in stored_zip(members))


def shard_pieces(seeds: Any, n: int, times: Any, travel: Any) -> list[Any]:
    """The bytes of the shard of SEEDS and N whose stacked matrices are TIMES and TRAVEL
    (int8), as buffers one after the other: the arrays are not copied into one."""
    return stored_zip([("seeds.npy", _npy(seeds)), ("n.npy", _npy(n)),
                       ("times.npy", _npy(times, "|i1")), ("travel.npy", _npy(travel, "|i1"))])


def shard_members(count: int, n: int) -> tuple[tuple[str, bytes, int], ...]:
    """The members of a shard of COUNT instances of N exhibitions, in the order of its file:
    each a name, its .npy header and the bytes of its values."""
    return (("seeds.npy", npy_header((count,), "<i4"), 4 * count),
            ("n.npy", npy_header((), "<i4"), 4),
            ("times.npy", npy_header((count, n, n), "|i1"), count * n * n),
            ("travel.npy", npy_header((count, n + 1, n + 1), "|i1"), count * (n + 1) ** 2))


def shard_bytes(count: int, n: int) -> int:
    """The size of the file of a shard of COUNT instances of N exhibitions, as written."""
    # Each member: a local header (30 bytes and its name), its values; a directory entry
    # (46 bytes and its name); then the end record (22 bytes).
    return sum(76 + 2 * len(name) + len(header) + size
               for name, header, size in shard_members(count, n)) + 22


# Reading ---------------------------------------------------------------------


def _header_fault(error: Exception) -> str:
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


# The shape of a scalar, which may also be written as one value of shape (1,).
SCALAR = ()


class _Reader:
    """The bytes of a buffer read as from a file, without the copy of the whole buffer
    that io.BytesIO makes of anything but bytes: a header is read of a member of some
    hundred MB."""

    def __init__(self, buffer: Any) -> None:
        self._view = memoryview(buffer).cast("B")
        self._at = 0

    def read(self, size: int = -1) -> bytes:
        end = len(self._view) if size is None or size < 0 else min(len(self._view),
                                                                    self._at + size)
        chunk = bytes(self._view[self._at:end])
        self._at = max(self._at, end)
        return chunk

    def tell(self) -> int:
        return self._at


class FileBuffer:
    """The bytes of a regular file open for reading, or of a part of it, read where they lie
    when they are asked for: as a buffer (its length, slices) to the readers of members,
    and as a file (read, seek and tell as io.BytesIO does them) to the archive's reader. A
    shard's matrices are read from it a slice of instances at a time."""

    def __init__(self, file: Any, start: int = 0, size: int | None = None) -> None:
        self._file = file
        self._start = start
        self._size = os.fstat(file.fileno()).st_size - start if size is None else size
        self._at = 0

    def __len__(self) -> int:
        return self._size

    def __getitem__(self, key: slice) -> bytes:
        start, stop, _ = key.indices(self._size)
        return self._pread(start, stop - start)

    def _pread(self, start: int, size: int) -> bytes:
        chunks = []
        while size > 0:
            chunk = os.pread(self._file.fileno(), size, self._start + start)
            if not chunk:
                break
            chunks.append(chunk)
            start += len(chunk)
            size -= len(chunk)
        return b"".join(chunks)

    def part(self, key: slice) -> FileBuffer:
        """The part KEY of these bytes, sliced as a memoryview slices, not read."""
        start, stop, _ = key.indices(self._size)
        return FileBuffer(self._file, self._start + start, max(0, stop - start))

    def seekable(self) -> bool:
        return True

    def tell(self) -> int:
        return self._at

    def seek(self, offset: int, whence: int = 0) -> int:
        if whence == 0 and offset < 0:
            raise ValueError(f"negative seek value {offset}")
        self._at = max(0, offset + (0, self._at, self._size)[whence])
        return self._at

    def read(self, size: int | None = -1) -> bytes:
        end = self._size if size is None or size < 0 else min(self._size, self._at + size)
        chunk = self._pread(self._at, end - self._at) if end > self._at else b""
        self._at = max(self._at, end)
        return chunk

    def array(self, dtype: np.dtype, shape: tuple[int, ...], offset: int,
              fortran: bool) -> Any:
        """The array of DTYPE and SHAPE whose values begin at OFFSET: one of a few MB read
        at once, a larger stack of matrices read a slice of them at a time."""
        count = 1
        for size in shape:
            count *= size
        if fortran or len(shape) < 2 or count * dtype.itemsize <= _WHOLE_BYTES:
            values = np.frombuffer(self[offset:offset + count * dtype.itemsize], dtype=dtype)
            return values.reshape(shape, order="F" if fortran else "C")
        return _Rows(self.part(slice(offset, offset + count * dtype.itemsize)), dtype, shape)


# The most bytes of an array of a member read at once from a file.
_WHOLE_BYTES = 1 << 22


class _Rows:
    """A stack of matrices in a file, read a few MB of them at a time as they are asked for
    in order: its shape, and its matrices one by one."""

    def __init__(self, buffer: FileBuffer, dtype: np.dtype, shape: tuple[int, ...]) -> None:
        self._buffer = buffer
        self.dtype = dtype
        self.shape = shape
        self.ndim = len(shape)
        self._row = dtype.itemsize
        for size in shape[1:]:
            self._row *= size
        self._step = max(1, _WHOLE_BYTES // max(1, self._row))
        self._first = 0
        self._rows = np.zeros((0, *shape[1:]), dtype)

    def __len__(self) -> int:
        return self.shape[0]

    def __getitem__(self, index: int) -> np.ndarray:
        if not 0 <= index < self.shape[0]:
            raise IndexError(index)
        if not self._first <= index < self._first + len(self._rows):
            stop = min(self.shape[0], index + self._step)
            values = self._buffer[index * self._row:stop * self._row]
            self._rows = np.frombuffer(values, self.dtype).reshape((-1, *self.shape[1:]))
            self._first = index
        return self._rows[index - self._first]


def _array(member: Any, key: str, shape: tuple[int, ...] | None = None) -> np.ndarray:
    """The array of integers in the .npy bytes MEMBER, the member KEY of its archive,
    without a copy, of SHAPE when given; its header is checked before the values are
    looked at."""
    stream = member if isinstance(member, FileBuffer) else _Reader(member)
    try:
        version = np.lib.format.read_magic(stream)
        if version == (1, 0):
            found, fortran, dtype = np.lib.format.read_array_header_1_0(stream)
        elif version == (2, 0):
            found, fortran, dtype = np.lib.format.read_array_header_2_0(stream)
        else:
            raise ValueError(f"unknown .npy version {version[0]}.{version[1]}")
    except (ValueError, EOFError) as error:
        raise InstanceFileError(f"{key}.npy: {_header_fault(error)}") from None
    if dtype.kind not in "iu" or dtype.hasobject:
        raise InstanceFileError(f"{key} holds {dtype}, not integers")
    if shape == SCALAR and found not in ((), (1,)):
        raise InstanceFileError(f"{key} has shape {found}, not one value")
    if shape not in (None, SCALAR) and found != shape:
        raise InstanceFileError(f"{key} has shape {found}, not {shape}")
    count = 1
    for size in found:
        count *= size
    offset = stream.tell()
    if len(member) - offset != count * dtype.itemsize:
        raise InstanceFileError(f"{key}.npy holds {len(member) - offset} bytes of values, not "
                                f"{count * dtype.itemsize}")
    if isinstance(member, FileBuffer):
        return member.array(dtype, found, offset, fortran)
    values = np.frombuffer(member, dtype=dtype, count=count, offset=offset)
    return values.reshape(found, order="F" if fortran else "C")


# The most bytes a compressed member of a shard may claim: a shard is written stored, its
# members read in place; one that is compressed is inflated whole, and a few hundred KB
# of deflated zeros may claim gigabytes.
MAX_INFLATED_BYTES = 64 << 20


def _member(archive: zipfile.ZipFile, key: str, limit: int, data: Any = None,
            inflated: int | None = None) -> Any:
    """The bytes of the member KEY.npy of ARCHIVE, which may claim no more than LIMIT, and
    no more than INFLATED when it is compressed; with DATA, the archive's bytes, a stored
    member is read in place rather than copied."""
    try:
        info = archive.getinfo(f"{key}.npy")
    except KeyError:
        raise InstanceFileError(f"no array {key!r}") from None
    if data is not None and info.compress_type == zipfile.ZIP_STORED:
        at = info.header_offset
        if data[at:at + 4] == b"PK\x03\x04":
            if isinstance(data, FileBuffer):
                name_length, extra_length = struct.unpack("<HH", data[at + 26:at + 30])
            else:
                name_length, extra_length = struct.unpack_from("<HH", data, at + 26)
            start = at + 30 + name_length + extra_length
            if start + info.file_size <= len(data):
                if isinstance(data, FileBuffer):
                    return data.part(slice(start, start + info.file_size))
                return memoryview(data)[start:start + info.file_size]
    if info.file_size > limit or (inflated is not None and info.file_size > inflated
                                  and info.compress_type != zipfile.ZIP_STORED):
        raise InstanceFileError(f"{key}.npy claims {info.file_size} bytes")
    return archive.read(info)


def _scalar(array: np.ndarray) -> int:
    return int(array.reshape(()))


def read_instance(data: bytes) -> tuple[dict[str, Any], int | None]:
    """The values of the instance in the npz bytes DATA, as Instance.from_dict takes them,
    and its seed (None for none); InstanceFileError, its reason as a file's, for bytes that
    hold none."""
    end = data.rfind(b"PK\x05\x06", max(0, len(data) - 22 - 0xFFFF))
    if end < 0 or end + 22 > len(data):
        raise InstanceFileError("not an npz file: no zip archive")
    members, directory = struct.unpack_from("<HI", data, end + 10)
    if members > 16:
        raise InstanceFileError(f"not an instance: {members} members in the archive")
    if directory > _MAX_DIRECTORY:
        raise InstanceFileError(f"not an instance: a directory of {directory} bytes, more "
                                f"than {_MAX_DIRECTORY}")
    try:
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            n = _scalar(_array(_member(archive, "n", _rules.MAX_NPZ_BYTES), "n", SCALAR))
            if not 0 <= n <= MAX_EXHIBITIONS:
                raise InstanceFileError(f"n is {n}, outside 0..{MAX_EXHIBITIONS}")
            value: dict[str, Any] = {"n": n}
            for key, side in (("times", n), ("travel", n + 1)):
                member = _member(archive, key, _rules.MAX_NPZ_BYTES)
                value[key] = _array(member, key, (side, side)).tolist()
            seed = None
            if "seed.npy" in archive.namelist():
                seed = _scalar(_array(_member(archive, "seed", 4096), "seed", SCALAR))
                if not _rules.INT32_MIN <= seed <= _rules.INT32_MAX:
                    raise InstanceFileError("seed must be a signed 32-bit integer")
    except InstanceFileError as error:
        raise InstanceFileError(f"not an instance: {error.reason}") from None
    except (*_ZIP_FAULTS, OSError) as error:
        raise InstanceFileError(f"not an npz file: {error}") from None
    return value, seed


def is_shard(source: Any) -> bool:
    """Whether an npz archive (its bytes, or a binary file open at its start) holds stacked
    instances with their seeds."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        source = io.BytesIO(source)
    try:
        with zipfile.ZipFile(source) as archive:
            return "seeds.npy" in archive.namelist()
    except (zipfile.BadZipFile, OSError, EOFError, ValueError):
        return False


def shard_seeds(source: Any, count: int | None = None) -> tuple[np.ndarray, int]:
    """The seeds and n of the shard SOURCE (its bytes, or a binary file open at its start),
    its matrices left unread; InstanceFileError when it holds no shard, or, with COUNT, when
    its seeds claim room for more than COUNT of them."""
    if isinstance(source, (bytes, bytearray, memoryview)):
        source = io.BytesIO(source)
    try:
        with zipfile.ZipFile(source) as archive:
            seeds_bytes = _rules.MAX_SHARD_BYTES if count is None else 4096 + 8 * count
            seeds = _array(_member(archive, "seeds", seeds_bytes, inflated=MAX_INFLATED_BYTES),
                           "seeds")
            n_array = _array(_member(archive, "n", 4096), "n")
    except _ZIP_FAULTS as error:
        raise InstanceFileError(f"not an npz file: {error}") from None
    if n_array.shape not in ((), (1,)) or seeds.ndim != 1:
        raise InstanceFileError("n is not one value, or the seeds not a list")
    return seeds, _scalar(n_array)


def read_shard(data: Any) -> tuple[np.ndarray, int, Any, Any]:
    """The seeds, n, times and travel of the shard DATA, its arrays read in place: of bytes,
    views of them; of a FileBuffer, its stacks of matrices read from the file a slice at a
    time as they are indexed in order. InstanceFileError when it holds none."""
    try:
        with zipfile.ZipFile(data if isinstance(data, FileBuffer) else io.BytesIO(data)) as archive:
            if len(archive.infolist()) > 16:
                raise InstanceFileError(f"{len(archive.infolist())} members in the archive")
            seeds = _array(_member(archive, "seeds", _rules.MAX_SHARD_BYTES, data,
                                   MAX_INFLATED_BYTES), "seeds")
            n_array = _array(_member(archive, "n", 4096, data), "n")
            if n_array.shape not in ((), (1,)):
                raise InstanceFileError(f"n has shape {n_array.shape}, not one value")
            n = _scalar(n_array)
            if not 0 <= n <= MAX_EXHIBITIONS:
                raise InstanceFileError(f"n is {n}, outside 0..{MAX_EXHIBITIONS}")
            if seeds.ndim != 1:
                raise InstanceFileError(f"seeds has shape {seeds.shape}, not a list")
            times = _array(_member(archive, "times", _rules.MAX_SHARD_BYTES, data,
                                   MAX_INFLATED_BYTES), "times")
            travel = _array(_member(archive, "travel", _rules.MAX_SHARD_BYTES, data,
                                    MAX_INFLATED_BYTES), "travel")
    except _ZIP_FAULTS as error:
        raise InstanceFileError(f"not an npz file: {error}") from None
    count = len(seeds)
    for key, array, shape in (("times", times, (count, n, n)),
                              ("travel", travel, (count, n + 1, n + 1))):
        if array.shape != shape:
            raise InstanceFileError(f"{key} has shape {array.shape}, not {shape}")
    return seeds, n, times, travel
