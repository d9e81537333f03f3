"""The command's standard streams, names and messages escaped for them, and its one progress bar.

Standard output is written all of it and flushed; a reader that has gone
away is BrokenPipeError, any other failure an OutputError. A stream that was
closed when the process started is None in sys; it is told apart here.
printable() escapes a file name and visible() a message, so that each shows
as one line that nothing but itself can be read into. Progress is the bar
of a long run, drawn by tqdm on standard error when that is a terminal.
"""

from __future__ import annotations

import contextlib
import errno
import os
import re
import stat
import sys
from typing import Any, BinaryIO

from exhibgen._faults import Error

# Anything but printable ASCII, and the backslash, is looked at.
_UNPRINTABLE = re.compile(r"[^\x20-\x5b\x5d-\x7e]")


def printable(name: str | bytes | os.PathLike) -> str:
    """NAME as it may be shown on a terminal or in a log line: every character that is not
    printable (control characters such as ESC and line feed, format characters such as a
    right-to-left override, lone surrogates) and the backslash are escaped as in a Python
    string, so a name shows as one line that nothing but itself can be read into."""
    return _UNPRINTABLE.sub(lambda match: "\\\\" if match[0] == "\\" else _shown(match[0]),
                            os.fsdecode(name))


def visible(text: str) -> str:
    """TEXT, a message, with the characters that are not printable escaped as printable
    does; backslashes are left as they are."""
    return _UNPRINTABLE.sub(lambda match: _shown(match[0]), text)


def _shown(character: str) -> str:
    code = ord(character)
    if character == "\\" or character.isprintable():
        return character
    if character in "\n\r\t":
        return {"\n": "\\n", "\r": "\\r", "\t": "\\t"}[character]
    if 0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8, as os.fsdecode keeps it
        return f"\\x{code - 0xDC00:02x}"
    if code < 0x100:
        return f"\\x{code:02x}"
    return f"\\u{code:04x}" if code < 0x10000 else f"\\U{code:08x}"


class OutputError(Error):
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


# Names of a descriptor of the process itself: /dev/stdout, /dev/fd/N, /proc/self/fd/N.
_OWN_DESCRIPTOR = re.compile(r"/dev/(?:(stdin)|(stdout)|(stderr)|fd/([0-9]+))"
                             r"|/proc/(?:self|thread-self|([0-9]+))/fd/([0-9]+)")


def own_descriptor(path: str | os.PathLike[str]) -> int | None:
    """The descriptor of this process that the file name PATH stands for, when it names one
    (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) or is the very file of standard
    output or error; None otherwise. Opening such a name anew would truncate what the
    descriptor points at, as a log appended to with >>: it is written through instead."""
    text = os.path.normpath(os.fspath(path))
    match = _OWN_DESCRIPTOR.fullmatch(text)
    if match is not None:
        stdin_, stdout_, stderr_, fd, pid, proc_fd = match.groups()
        if pid is None or int(pid) == os.getpid():
            if stdin_ or stdout_ or stderr_:
                return 0 if stdin_ else 1 if stdout_ else 2
            return int(fd if fd is not None else proc_fd)
    try:
        status = os.stat(path)
    except (OSError, ValueError):
        return None
    if not stat.S_ISREG(status.st_mode):
        return None  # a device or a FIFO is written through as it is
    for descriptor in (1, 2):
        with contextlib.suppress(OSError):
            if os.path.samestat(status, os.fstat(descriptor)):
                return descriptor
    return None


def write_descriptor(descriptor: int, data: bytes, name: str) -> None:
    """Writes DATA, all of it, to the open DESCRIPTOR of this process, as the stream it is:
    appended where it was opened to append, never truncated. Standard output goes through
    output(); any other failure is an OutputError "NAME: cannot write: REASON"."""
    if descriptor == 1:
        output(data)
        return
    try:
        if descriptor == 2:
            with contextlib.suppress(OSError, ValueError, AttributeError):
                sys.stderr.flush()
        rest = memoryview(data)
        while rest:
            rest = rest[os.write(descriptor, rest):]
    except OSError as error:
        raise OutputError(f"{name}: cannot write: {error.strerror}") from None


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


class Progress:
    """A progress bar on standard error, drawn by tqdm when standard error is a terminal (or
    always, with SHOWN true) and tqdm is installed; nothing otherwise. Called as
    PROGRESS(done) or PROGRESS(done, total): the bar is made at the first call, with TOTAL
    and STEPS_AFTER more (such as a manifest written last), and OPTIONS for tqdm.
    REQUIRED makes a missing tqdm an ImportError, saying what to install, at once."""

    def __init__(self, unit: str, *, shown: bool | None = None, required: bool = False,
                 steps_after: int = 0, **options: Any) -> None:
        self._shown = is_terminal() if shown is None else shown
        self._after = steps_after
        self._options = {"unit": unit, **options}
        self._bar: Any = None
        if required:
            try:
                import tqdm  # noqa: F401
            except ImportError:
                raise ImportError("a progress bar needs tqdm: install python3-tqdm (Debian) or "
                                  "the extra exhibgen[progress]") from None

    def __call__(self, done: int, total: int | None = None) -> None:
        if not self._shown:
            return
        if self._bar is None:
            try:
                from tqdm import tqdm
            except ImportError:
                self._shown = False
                return
            self._bar = tqdm(total=None if total is None else total + self._after,
                             file=sys.stderr, **self._options)
        self._bar.update(done - self._bar.n)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()
