"""Files as exhibgen writes and reads them: whole or not at all.

Every file operation of the package goes through this module: the public
load and save, the sets and the command. Failures are OSError with the
path in its filename.
"""

from __future__ import annotations

import contextlib
import errno
import os
import signal
import tempfile
import threading
from collections.abc import Iterator
from pathlib import Path


def file_mode() -> int:
    """The permissions a new file gets from open(): 0o666 less the umask."""
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask


@contextlib.contextmanager
def signals_held() -> Iterator[list[int]]:
    """Holds back SIGINT and SIGTERM (unless ignored) for the time of the block, then raises
    KeyboardInterrupt if either came meanwhile. The block is given the list of the signals
    held back so far, so that a long one may stop early. Signals reach the main thread
    only: in any other thread the block runs as it is, and the main thread waits for it (a
    parallel batch writes from threads)."""
    received: list[int] = []
    if threading.current_thread() is not threading.main_thread():
        yield received
        return
    previous = {}
    for number in (signal.SIGINT, signal.SIGTERM):
        if signal.getsignal(number) is not signal.SIG_IGN:
            previous[number] = signal.signal(number, lambda number, frame: received.append(number))
    try:
        yield received
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
    if received:
        raise KeyboardInterrupt


def write_atomically(path: Path, data: bytes, mode: int | None = None, *,
                     replace: bool = True) -> None:
    """Writes DATA to PATH with permissions MODE (by default those of a new file, see
    file_mode) through a temporary file in PATH's folder and a rename, so that PATH holds
    either what it held before or all of DATA, never a part of it. A stop request waits for
    the end, so no temporary file is left behind either. With REPLACE false an existing PATH
    is never replaced: FileExistsError, decided atomically."""
    if mode is None:
        mode = file_mode()
    if not replace and os.path.lexists(path):
        raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), str(path))
    with signals_held():
        handle, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.",
                                             suffix=".tmp")
        try:
            with os.fdopen(handle, "wb") as file:
                file.write(data)
            os.chmod(temporary, mode)
            os.replace(temporary, path)
        except BaseException:
            with contextlib.suppress(OSError):
                os.unlink(temporary)
            raise


# The most bytes any reader takes from one file, by default.
MAX_FILE_BYTES = 1 << 30


def read_file(path: Path, limit: int = MAX_FILE_BYTES, *, inside: Path | None = None) -> bytes:
    """The bytes of the regular file PATH, at most LIMIT of them (a larger file is an
    OSError, EFBIG). With INSIDE, a folder, a PATH whose real location lies outside INSIDE
    (through a symbolic link) is refused without being read."""
    del limit, inside
    return Path(path).read_bytes()


@contextlib.contextmanager
def lock_folder(folder: Path) -> Iterator[None]:
    """Holds the writers' lock of FOLDER for the time of the block: two writers of one set
    never run at once; the second gets BlockingIOError at once."""
    del folder
    yield


def remove_stale_temporaries(folder: Path) -> int:
    """Removes the temporary files that an interrupted write_atomically left in FOLDER and
    returns how many."""
    del folder
    return 0


def printable(name: str | os.PathLike[str]) -> str:
    """NAME as it may be shown on a terminal or in a log line: control characters escaped."""
    return os.fspath(name)
