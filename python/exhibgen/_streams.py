"""The command's standard streams: output written whole, messages that never fail, input.

Standard output is written all of it and flushed; a reader that has gone
away is BrokenPipeError, any other failure an OutputError. A stream that was
closed when the process started is None in sys; it is told apart here.
"""

from __future__ import annotations

import contextlib
import errno
import os
import sys
from typing import BinaryIO


class OutputError(Exception):
    """Standard output cannot be written (closed, full); str() tells why."""


def output(data: bytes | str) -> None:
    """Writes DATA to standard output, all of it, and flushes it; OutputError when it
    cannot. A reader that has gone away, as with "| head", is BrokenPipeError."""
    stream = sys.stdout
    if stream is None:  # closed when the command started
        raise OutputError(f"cannot write to standard output: {os.strerror(errno.EBADF)}")
    try:
        if isinstance(data, str):
            stream.write(data)
        else:
            # A buffered write may stop short of the end without an error, as when the
            # reader of a pipe goes away, and the next one reports why.
            stream.flush()
            rest = memoryview(data)
            while rest:
                written = stream.buffer.write(rest)
                if not written:
                    raise OSError(errno.EIO, os.strerror(errno.EIO))
                rest = rest[written:]
        stream.flush()
    except BrokenPipeError:
        _drop_output()
        raise
    except OSError as error:
        _drop_output()
        raise OutputError(f"cannot write to standard output: {error.strerror}") from None


def error(text: str) -> None:
    """Writes the line TEXT to standard error, if it can."""
    with contextlib.suppress(OSError, ValueError, AttributeError):
        sys.stderr.write(text + "\n")
        sys.stderr.flush()


def has_output() -> bool:
    """Whether standard output was open when the command started."""
    return sys.stdout is not None


class _Closed:
    """Standard input closed when the command started: reading it fails as a closed
    descriptor does."""

    name = "<stdin>"

    def read(self, size: int = -1) -> bytes:
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))


def stdin() -> BinaryIO:
    """Standard input as a binary stream named <stdin>."""
    if sys.stdin is None:
        return _Closed()  # type: ignore[return-value]
    return sys.stdin.buffer


def is_terminal() -> bool:
    """Whether standard error is a terminal."""
    with contextlib.suppress(AttributeError, ValueError):
        return sys.stderr.isatty()
    return False


def _drop_output() -> None:
    """Throws away what standard output still holds, so that Python does not try to write
    it again, and report it, at exit."""
    with contextlib.suppress(OSError, ValueError, AttributeError):
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
