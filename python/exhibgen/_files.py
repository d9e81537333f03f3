"""Every file operation: atomic writes, bounded reads, a set folder's lock, writes of what changed.

Every file the package reads or writes goes through this module: load and
save, the sets, convert and validate; the command has none of its own.
Failures are OSError with the path in its filename.

- Reading takes regular files only, and never more bytes than the caller's
  limit: a FIFO, a device or a folder is refused before it is opened, and a
  file that is too large after LIMIT + 1 bytes at most.
- Writing goes through a temporary file in the target's folder, synced to
  the disk before a rename puts it in place and the folder synced after, so
  the target holds either what it held before or all of the new bytes, even
  after a power loss. The temporary file is locked while it is written;
  remove_stale_temporaries removes those nobody holds any more.
- A set's folder has one writer at a time (lock_folder), and its manifest
  is written only when it changes, after the files it lists
  (write_if_changed).
"""

from __future__ import annotations

import contextlib
import errno
import fcntl
import os
import re
import stat
import tempfile
from collections.abc import Iterator
from pathlib import Path
from typing import BinaryIO

from exhibgen import _stops


def file_mode() -> int:
    """The permissions a new file gets from open(): 0o666 less the umask."""
    try:
        # Read where Linux shows it: setting the umask to read it back would give files
        # that other threads make meanwhile the wrong permissions.
        with open("/proc/self/status", encoding="ascii", errors="replace") as status:
            umask = next(int(line.split()[1], 8) for line in status
                         if line.startswith("Umask:"))
    except (OSError, StopIteration, ValueError, IndexError):
        umask = os.umask(0)
        os.umask(umask)
    return 0o666 & ~umask


# The names of temporary files: ".NAME.RANDOM.exhibgen-part", NAME being (the start of)
# the name of the file it becomes.
_TEMPORARY_SUFFIX = ".exhibgen-part"
_TEMPORARY = re.compile(r"\..*\.[a-z0-9_]{8}" + re.escape(_TEMPORARY_SUFFIX), re.DOTALL)


def is_temporary(name: str) -> bool:
    """Whether NAME is that of a temporary file of write_atomically."""
    return _TEMPORARY.fullmatch(name) is not None


def _locked_temporary(folder: Path, name: str) -> tuple[int, str]:
    """A new temporary file in FOLDER for the file NAME, open for writing and locked, with
    its path. The lock tells remove_stale_temporaries that someone still writes it."""
    while True:
        handle, temporary = tempfile.mkstemp(dir=folder, prefix=f".{name[:32]}.",
                                             suffix=_TEMPORARY_SUFFIX)
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            # A remover that took the lock first has unlinked the file: take another.
            if os.fstat(handle).st_nlink > 0:
                return handle, temporary
        except BlockingIOError:
            pass
        except BaseException:
            os.close(handle)
            raise
        os.close(handle)


def sync_folder(folder: Path) -> None:
    """Syncs the entries of FOLDER to the disk where that can be done: some file systems
    cannot sync a folder, and a folder that cannot be read cannot be opened to sync it."""
    try:
        handle = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except (PermissionError, FileNotFoundError):
        return
    try:
        os.fsync(handle)
    except OSError as error:
        if error.errno not in (errno.EINVAL, errno.ENOTSUP, errno.EBADF):
            raise
    finally:
        os.close(handle)


def _write_all(handle: int, data: bytes | list) -> None:
    """Writes DATA, bytes or a list of buffers written one after the other, whole."""
    for piece in data if isinstance(data, list) else (data,):
        rest = memoryview(piece).cast("B")
        while rest:
            rest = rest[os.write(handle, rest):]


def _write_through(path: Path, data: bytes) -> bool:
    """Writes DATA to PATH if it is a FIFO or a character device, as the shell's > would,
    and returns True; returns False, writing nothing, if PATH is missing or a regular file.
    Anything else (a folder, a block device, a socket) is an OSError."""
    try:
        status = os.stat(path)
    except FileNotFoundError:
        return False
    if stat.S_ISREG(status.st_mode):
        return False
    if stat.S_ISDIR(status.st_mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), str(path))
    if not (stat.S_ISFIFO(status.st_mode) or stat.S_ISCHR(status.st_mode)):
        raise OSError(errno.EINVAL, f"not a regular file but {_kind(status.st_mode)}",
                      str(path))
    # Without a reader a FIFO refuses at once rather than waiting for one.
    try:
        handle = os.open(path, os.O_WRONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC)
    except OSError as error:
        if error.errno == errno.ENXIO and stat.S_ISFIFO(status.st_mode):
            raise OSError(errno.ENXIO, "a FIFO that no process reads", str(path)) from None
        raise
    try:
        if stat.S_ISREG(os.fstat(handle).st_mode):  # replaced meanwhile
            return False
        os.set_blocking(handle, True)
        _write_all(handle, data)
    except OSError as error:
        error.filename = str(path)
        raise
    finally:
        os.close(handle)
    return True


def write_atomically(path: Path, data: bytes, mode: int | None = None, *,
                     replace: bool = True, defer_folder_sync: bool = False,
                     inside: Path | None = None) -> None:
    """Writes DATA (bytes, or with INSIDE a list of buffers one after the other) to PATH
    through a temporary file in PATH's folder, synced before a rename
    and the folder synced after, so that PATH holds either what it held before or all of
    DATA, never a part of it, even after a crash. A stop request waits for the end, so no
    temporary file is left behind either.

    A new file gets the permissions MODE (by default those of a new file, see file_mode); a
    regular file that is replaced keeps its permissions, owner and group (PermissionError
    if they cannot be kept). A symbolic link is followed and the file it names is replaced.
    A FIFO or a character device is written to as it is, never replaced; a folder, a block
    device or a socket is an OSError. With REPLACE false an existing PATH is never replaced:
    FileExistsError, decided atomically.

    With INSIDE, the folder of a set, PATH is a member of the set and only ever a regular
    file: a symbolic link, a FIFO or a device in its place is an OSError, and is left as it
    is (a link planted in a set cannot have a file elsewhere overwritten).

    With DEFER_FOLDER_SYNC the folder is not synced: the caller does it once for many files
    (sync_folder), before anything that tells of them, such as a manifest."""
    path = Path(path)
    if inside is not None:
        with contextlib.suppress(FileNotFoundError):
            status = os.lstat(path)
            if not stat.S_ISREG(status.st_mode):
                raise OSError(errno.EINVAL, f"not a regular file but {_kind(status.st_mode)}",
                              str(path))
    elif replace:
        # Written through, as the shell does: no temporary file to remove if stopped, and a
        # stop request is taken even while a FIFO's reader keeps the write waiting.
        if _write_through(path, data):
            return
        if path.is_symlink():
            path = Path(os.path.realpath(path))
    with _stops.held():
        kept = None
        if replace:
            with contextlib.suppress(FileNotFoundError):
                kept = os.stat(path)
        elif os.path.lexists(path):
            raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), str(path))
        try:
            handle, temporary = _locked_temporary(path.parent, path.name)
        except OSError as error:
            error.filename = str(path)
            raise
        try:
            try:
                _write_all(handle, data)
                if kept is None:
                    os.fchmod(handle, file_mode() if mode is None else mode)
                else:
                    _keep_owner(handle, kept, path)
                    os.fchmod(handle, stat.S_IMODE(kept.st_mode) & 0o777)
                os.fsync(handle)
            finally:
                os.close(handle)
            if replace:
                os.replace(temporary, path)
            else:
                _link_new(temporary, path)
            if not defer_folder_sync:
                sync_folder(path.parent)
        except BaseException as error:
            with contextlib.suppress(OSError):
                os.unlink(temporary)
            if isinstance(error, OSError) and error.filename in (None, temporary):
                error.filename = str(path)
            raise


def _keep_owner(handle: int, kept: os.stat_result, path: Path) -> None:
    """Gives the file HANDLE the owner and group of KEPT, those of the file it replaces."""
    made = os.fstat(handle)
    if (made.st_uid, made.st_gid) == (kept.st_uid, kept.st_gid):
        return
    try:
        os.fchown(handle, kept.st_uid, kept.st_gid)
    except PermissionError:
        raise PermissionError(errno.EPERM, "its owner and group could not be kept",
                              str(path)) from None


def _link_new(temporary: str, path: Path) -> None:
    """Gives the file TEMPORARY the name PATH, which must not exist, and removes TEMPORARY."""
    try:
        os.link(temporary, path)
    except FileExistsError:
        raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), str(path)) from None
    except OSError as error:
        # A file system without hard links: a rename that checks first, which is not
        # atomic against other writers, but the writers of a set hold its lock.
        if error.errno not in (errno.EPERM, errno.EOPNOTSUPP, errno.EMLINK, errno.ENOSYS):
            raise
        if os.path.lexists(path):
            raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), str(path)) from None
        os.rename(temporary, path)
        return
    os.unlink(temporary)


def _kind(mode: int) -> str:
    kinds = [(stat.S_ISLNK, "a symbolic link"), (stat.S_ISDIR, "a folder"),
             (stat.S_ISFIFO, "a FIFO"),
             (stat.S_ISCHR, "a character device"), (stat.S_ISBLK, "a block device"),
             (stat.S_ISSOCK, "a socket")]
    return next((kind for test, kind in kinds if test(mode)), "not a regular file")


def special_kind(path: str | os.PathLike[str]) -> str | None:
    """What is at PATH when it is there and not a regular file ("a symbolic link", "a
    FIFO", ...), looked at without following a link; None otherwise."""
    try:
        status = os.lstat(path)
    except FileNotFoundError:
        return None
    return None if stat.S_ISREG(status.st_mode) else _kind(status.st_mode)


# The most bytes any reader takes from one file, by default.
MAX_FILE_BYTES = 1 << 30


class OutsideFolderError(PermissionError):
    """A file that a symbolic link takes out of the folder it must lie in."""


def _too_large(path: Path | str, limit: int) -> OSError:
    return OSError(errno.EFBIG, f"larger than {limit} bytes, the most it may hold", str(path))


def read_stream(stream, limit: int = MAX_FILE_BYTES, name: str = "<stdin>") -> bytes:
    """The bytes STREAM (a binary file object) holds up to its end, at most LIMIT of them:
    more is an OSError (EFBIG) once LIMIT + 1 bytes have been read. NAME is the filename of
    the OSError."""
    chunks = []
    size = 0
    while size <= limit:
        chunk = stream.read(min(limit + 1 - size, 1 << 20))
        if not chunk:
            break
        chunks.append(chunk)
        size += len(chunk)
    if size > limit:
        raise _too_large(name, limit)
    return b"".join(chunks)


def read_file(path: Path, limit: int = MAX_FILE_BYTES, *, inside: Path | None = None) -> bytes:
    """The bytes of the regular file PATH, at most LIMIT of them: a larger file is an
    OSError (EFBIG), after LIMIT + 1 bytes at most. A folder, a FIFO, a device or a socket
    is an OSError without being opened, so reading never waits for a writer. With INSIDE, a
    folder, a PATH whose real location lies outside INSIDE (through a symbolic link) is an
    OutsideFolderError, and the file it leads to is not looked at."""
    with open_regular(path, limit, inside=inside) as file:
        return read_stream(file, limit, str(path))


@contextlib.contextmanager
def open_regular(path: Path, limit: int = MAX_FILE_BYTES, *,
                 inside: Path | None = None) -> Iterator[BinaryIO]:
    """The regular file PATH open for reading, unbuffered, for the time of the block; it is
    refused as read_file() refuses it, a file larger than LIMIT before it is opened. Its
    OSErrors name PATH, not the real path a link led to."""
    path = Path(path)
    target: Path | str = path
    flags = os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_CLOEXEC
    try:
        if inside is not None:
            target = os.path.realpath(path)
            folder = os.path.realpath(inside)
            if os.path.commonpath([folder, target]) != folder:
                raise OutsideFolderError(errno.EACCES, "a symbolic link out of its folder")
            flags |= os.O_NOFOLLOW  # the real path is checked: no link may take its place
        status = os.stat(target)
        if not stat.S_ISREG(status.st_mode):
            number = errno.EISDIR if stat.S_ISDIR(status.st_mode) else errno.EINVAL
            raise OSError(number, f"not a regular file but {_kind(status.st_mode)}")
        if status.st_size > limit:
            raise _too_large(path, limit)
        file = os.fdopen(os.open(target, flags), "rb", buffering=0)
        if not stat.S_ISREG(os.fstat(file.fileno()).st_mode):  # replaced since the check
            file.close()
            raise OSError(errno.EINVAL, "not a regular file")
    except OSError as error:
        error.filename = str(path)
        raise
    with file:
        try:
            yield file
        except OSError as error:
            error.filename = str(path)
            raise


def write_if_changed(path: Path, data: bytes, inside: Path) -> None:
    """Writes DATA to PATH, a file of the folder INSIDE that lists others (a manifest), unless
    it holds DATA already; the folder is synced first, so that the files it lists are on
    the disk before it."""
    try:
        unchanged = read_file(path, len(data)) == data
    except OSError:
        unchanged = False
    if not unchanged:
        sync_folder(inside)
        write_atomically(path, data, inside=inside)


def read_blocks(path: Path, limit: int = MAX_FILE_BYTES, longest: int = MAX_FILE_BYTES,
                size: int = 4 << 20) -> Iterator[tuple[bytes | bytearray, int]]:
    """The regular file PATH in blocks of whole lines, as it is read: pairs (BUFFER, END)
    whose BUFFER[:END] is the block, about SIZE bytes (more when one line is longer) ending
    with a line feed, but the last of the file when its last line has none. BUFFER is
    reused: it holds the block only until the next one is asked for. A line longer than
    LONGEST + 1 bytes comes as a block of its own, its first LONGEST + 1 bytes without the
    line feed (the rest of it is skipped unread into memory). The file is refused as
    read_file() refuses it, a file larger than LIMIT before a block is read; one that grows
    beyond LIMIT while it is read gives the lines that end within LIMIT, then the OSError."""
    with open_regular(path, limit) as file:
        def read_into(buffer: bytearray, start: int) -> int:
            with memoryview(buffer) as view, view[start:] as rest:
                return file.readinto(rest)

        def ended(end: int) -> int:
            """END, or the end of the last line that ends within LIMIT when END is beyond."""
            return end if offset + end <= limit else buffer.rfind(b"\n", 0, limit - offset) + 1

        # BUFFER[:FILLED] is read and not given yet, its last line not whole; it begins at
        # OFFSET in the file.
        buffer = bytearray(max(1, min(size, longest)))
        filled = offset = 0
        while True:
            count = read_into(buffer, filled)
            filled += count
            if count == 0:
                if ended(filled) > 0:
                    yield buffer, ended(filled)
                if offset + filled > limit:
                    raise _too_large(path, limit)
                return
            if buffer.find(b"\n", 0, min(filled, longest + 2)) >= 0:
                end = buffer.rfind(b"\n", 0, filled) + 1
                if ended(end) > 0:
                    yield buffer, ended(end)
                if offset + end > limit:
                    raise _too_large(path, limit)
                buffer[:filled - end] = buffer[end:filled]
                offset, filled = offset + end, filled - end
            elif filled > longest + 1:  # a line too long to hold: its start alone
                line = bytes(buffer[:longest + 1])
                feed = buffer.find(b"\n", longest + 1, filled)
                if feed >= 0:
                    rest = buffer[feed + 1:filled]
                    offset += feed + 1
                else:
                    offset, rest = _skip_line(file, offset + filled, len(buffer))
                buffer[:len(rest)] = rest
                filled = len(rest)
                if offset > limit:
                    raise _too_large(path, limit)
                yield line, len(line)
            elif offset + filled > limit:
                raise _too_large(path, limit)
            elif filled == len(buffer):  # a line longer than the buffer
                buffer.extend(bytes(min(len(buffer), longest + 2 - len(buffer))))


def _skip_line(file: BinaryIO, offset: int, size: int) -> tuple[int, bytes]:
    """Reads FILE, at OFFSET, SIZE bytes at a time through the rest of a line: the offset
    after its line feed and what was read after it, or the offset at the end of the file
    and nothing when the file ends first."""
    while True:
        chunk = file.read(size)
        feed = chunk.find(b"\n")
        if feed >= 0:
            return offset + feed + 1, chunk[feed + 1:]
        offset += len(chunk)
        if not chunk:
            return offset, b""


@contextlib.contextmanager
def lock_folder(folder: Path) -> Iterator[None]:
    """Holds the writers' lock of FOLDER for the time of the block: two writers of one set
    never run at once; the second gets BlockingIOError at once. The lock is the folder's
    own (no file is made for it) and ends with the process, however it ends. Where the file
    system has no such locks, the block runs without one."""
    handle = os.open(folder, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError as error:
            error.filename = str(folder)
            raise
        except OSError as error:
            if error.errno not in (errno.ENOLCK, errno.EOPNOTSUPP, errno.EBADF, errno.EINVAL):
                raise
        yield
    finally:
        os.close(handle)


# Writers in other processes that write into a held folder for its holder (the tasks of a
# cluster) write while a lease file of the holder's is there, each holding it shared; the
# holder ends the lease by taking it whole, which waits for the writes under way, and
# removing it. A lease whose holder was killed is removed by the next holder.
_LEASE_PREFIX = ".exhibgen-lease."


class LeaseEnded(OSError):
    """The lease a writer was to write under has ended: the call that asked is over."""


@contextlib.contextmanager
def lease(folder: Path) -> Iterator[str]:
    """A lease on FOLDER, which the caller holds (lock_folder), for the time of the block:
    its path, for writers elsewhere to pass to under_lease(). When the block ends, however
    it ends, the writes under the lease that are under way are waited for and no other
    begins."""
    for name in os.listdir(folder):
        if name.startswith(_LEASE_PREFIX):
            _end_lease(os.path.join(folder, name), wait=False)
    handle, path = tempfile.mkstemp(dir=folder, prefix=_LEASE_PREFIX)
    os.close(handle)
    try:
        yield path
    finally:
        _end_lease(path, wait=True)


def _end_lease(path: str, wait: bool) -> None:
    try:
        handle = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | (0 if wait else fcntl.LOCK_NB))
        os.unlink(path)
    except OSError:
        pass
    finally:
        os.close(handle)


@contextlib.contextmanager
def under_lease(path: str) -> Iterator[None]:
    """The time of the block under the lease PATH (see lease()); LeaseEnded, before the
    block, when the lease has ended or is ending."""
    try:
        handle = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except FileNotFoundError:
        raise LeaseEnded(errno.ENOENT, "the call that asked for this write has ended",
                         path) from None
    try:
        try:
            fcntl.flock(handle, fcntl.LOCK_SH | fcntl.LOCK_NB)
        except BlockingIOError:
            raise LeaseEnded(errno.EAGAIN, "the call that asked for this write is ending",
                             path) from None
        if os.fstat(handle).st_nlink == 0:
            raise LeaseEnded(errno.ENOENT, "the call that asked for this write has ended",
                             path)
        yield
    finally:
        os.close(handle)


def remove_stale_temporaries(folder: Path) -> int:
    """Removes the temporary files that an interrupted write_atomically left in FOLDER (one
    killed before it could clean up) and returns how many. A temporary file that some
    process still writes is locked, and left alone."""
    removed = 0
    try:
        names = [entry.name for entry in os.scandir(folder)
                 if is_temporary(entry.name) and entry.is_file(follow_symlinks=False)]
    except FileNotFoundError:
        return 0
    for name in names:
        path = os.path.join(folder, name)
        try:
            handle = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:
            continue
        try:
            fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
            if os.path.samestat(os.fstat(handle), os.lstat(path)):
                os.unlink(path)
                removed += 1
        except OSError:
            pass
        finally:
            os.close(handle)
    return removed


# Folders ---------------------------------------------------------------------


def normal_name(path: str | os.PathLike[str]) -> str:
    """PATH as the package names it in messages and results: as pathlib spells it, without
    a trailing slash, doubled slashes or "." parts."""
    return str(Path(path))


def exists(path: str | os.PathLike[str]) -> bool:
    """Whether anything is at PATH, a broken symbolic link included."""
    return os.path.lexists(path)


def is_folder(path: str | os.PathLike[str]) -> bool:
    """Whether PATH is a folder, or a symbolic link to one."""
    return os.path.isdir(path)


def make_folder(path: str | os.PathLike[str]) -> None:
    """Makes the folder PATH and those above it that are missing; none if it exists."""
    Path(path).mkdir(parents=True, exist_ok=True)


def instance_files(folder: str | os.PathLike[str], suffixes: frozenset[str],
                   skip: tuple[str, ...] = ()) -> list[str]:
    """The names, in order, of the files in FOLDER whose suffix, in any case, is one of
    SUFFIXES: neither hidden files (such as temporary ones) nor folders nor the names in
    SKIP (such as the manifest). OSError when FOLDER cannot be read."""
    with os.scandir(folder) as entries:
        return sorted(entry.name for entry in entries
                      if not entry.name.startswith(".") and entry.name not in skip
                      and os.path.splitext(entry.name)[1].lower() in suffixes
                      and not entry.is_dir(follow_symlinks=False))
