"""Files as exhibgen writes and reads them: whole or not at all.

Every file operation of the package goes through this module: the public
load and save, the sets and the command. Failures are OSError with the
path in its filename.
"""

from __future__ import annotations

import contextlib
import os
import signal
import tempfile
from collections.abc import Iterator
from pathlib import Path


def file_mode() -> int:
    """The permissions a new file gets from open(): 0o666 less the umask."""
    umask = os.umask(0)
    os.umask(umask)
    return 0o666 & ~umask


@contextlib.contextmanager
def signals_held() -> Iterator[None]:
    """Holds back SIGINT and SIGTERM (unless ignored) for the time of the block, then raises
    KeyboardInterrupt if either came meanwhile."""
    received = []
    previous = {}
    for number in (signal.SIGINT, signal.SIGTERM):
        if signal.getsignal(number) is not signal.SIG_IGN:
            previous[number] = signal.signal(number, lambda number, frame: received.append(number))
    try:
        yield
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
    if received:
        raise KeyboardInterrupt


def write_atomically(path: Path, data: bytes, mode: int) -> None:
    """Writes DATA to PATH with permissions MODE through a temporary file in PATH's folder
    and a rename, so that PATH holds either what it held before or all of DATA, never a part
    of it. A stop request waits for the end, so no temporary file is left behind either."""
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


def read_file(path: Path) -> bytes:
    """The bytes of the file PATH."""
    return Path(path).read_bytes()
