"""Stop requests: what SIGINT and SIGTERM do to the package as it loads, the command, its writes.

This module owns the one rule. The first SIGINT or SIGTERM stops the command
(KeyboardInterrupt carrying the signal's number), later ones are ignored so
that nothing interrupts the way out; a signal that the caller had ignored
stays ignored. The command then says "PROG: interrupted" and ends with 128
and the signal's number: 130 for SIGINT, 143 for SIGTERM. A write that must
not be cut short holds stop requests back (held) and takes them after.

While the package loads, stop requests wait (loading): numpy turns one that
comes while it loads into an ImportError of its own. Loaded to run
python3 -m exhibgen, the package leaves them waiting until start() has
given them their handler. The command's launcher does the same from its
first statement.

It imports nothing of the package, so the command's launcher and
python3 -m exhibgen take it before anything else loads.
"""

from __future__ import annotations

import contextlib
import signal
import sys
import threading
from collections.abc import Callable, Iterator

STOPS = (signal.SIGINT, signal.SIGTERM)


def _stop(number: int, frame: object) -> None:
    """The handler of SIGINT and SIGTERM: the first one stops the command, any later one is
    ignored."""
    for each in STOPS:
        signal.signal(each, signal.SIG_IGN)
    raise KeyboardInterrupt(number)


def install() -> None:
    """Makes SIGINT and SIGTERM stop the command, but those that the caller had ignored."""
    for number in STOPS:
        if signal.getsignal(number) is not signal.SIG_IGN:
            signal.signal(number, _stop)


def ignore() -> None:
    """Ignores SIGINT and SIGTERM from here on: the command is on its way out."""
    for number in STOPS:
        signal.signal(number, signal.SIG_IGN)


def block() -> None:
    """Keeps SIGINT and SIGTERM pending until unblock(), as while modules load (numpy turns
    a stop request that comes while it loads into an ImportError of its own)."""
    signal.pthread_sigmask(signal.SIG_BLOCK, STOPS)


def unblock() -> None:
    """Delivers the stop requests that block() kept pending, and takes the next at once."""
    signal.pthread_sigmask(signal.SIG_UNBLOCK, STOPS)


@contextlib.contextmanager
def loading() -> Iterator[None]:
    """Keeps SIGINT and SIGTERM pending while the block loads modules, then puts back what
    was there before, so that a stop request is taken once they are loaded; loaded to run
    python3 -m exhibgen, they stay pending for start()."""
    previous = signal.pthread_sigmask(signal.SIG_BLOCK, STOPS)
    try:
        yield
    finally:
        if not starting_as_main():
            signal.pthread_sigmask(signal.SIG_SETMASK, previous)


def start(prog: str, load: Callable[[], Callable[..., int]]) -> int:
    """Starts the command PROG, stop requests pending (block()): gives them their handler,
    loads its main with LOAD(), lets them through and runs main(prog=PROG); returns the
    status it ends with, that of a stop request anywhere on the way included."""
    try:
        try:
            install()
            main = load()
        finally:
            unblock()
        return main(prog=prog)
    except KeyboardInterrupt as stop:
        return interrupted(prog, stop)


def run(prog: str, command: Callable[[], int]) -> int:
    """COMMAND() as the command PROG: SIGINT and SIGTERM (unless ignored when it starts) stop
    it at any point, files being written whole or not at all: "interrupted", and status 130
    or 143. Run in the main thread, it leaves both ignored when it returns, so that the
    process ends with that status."""
    in_main_thread = threading.current_thread() is threading.main_thread()
    try:
        try:
            if in_main_thread:
                install()
            return command()
        finally:
            if in_main_thread:
                ignore()
    except KeyboardInterrupt as stop:
        return interrupted(prog, stop)


def status(stop: KeyboardInterrupt) -> int:
    """The exit status after STOP: 128 and the number of the signal, SIGINT's unless STOP
    says SIGTERM."""
    return 128 + (signal.SIGTERM if stop.args[:1] == (signal.SIGTERM,) else signal.SIGINT)


def interrupted(prog: str, stop: KeyboardInterrupt) -> int:
    """Says "PROG: interrupted" on standard error, if it can, and returns the status after
    STOP."""
    with contextlib.suppress(OSError, ValueError, AttributeError):
        sys.stderr.write(f"{prog}: interrupted\n")
        sys.stderr.flush()
    return status(stop)


@contextlib.contextmanager
def held() -> Iterator[list[int]]:
    """Holds back SIGINT and SIGTERM (unless ignored) for the time of the block, then
    delivers them to the handlers that were in place before, once each. The block is given
    the list of the signals held back so far, so that a long one may stop early.

    Only the main thread can hold signals (it alone receives them in Python); in any other
    thread the block just runs, and the main thread waits for it (a parallel batch writes
    from threads)."""
    received: list[int] = []
    if threading.current_thread() is not threading.main_thread():
        yield received
        return
    previous = {}
    try:
        for number in STOPS:
            handler = signal.getsignal(number)
            # A handler set outside Python (None) could not be put back.
            if handler is not signal.SIG_IGN and handler is not None:
                previous[number] = handler
                signal.signal(number, lambda number, frame: received.append(number))
        yield received
    finally:
        for number, handler in previous.items():
            signal.signal(number, handler)
    for number in dict.fromkeys(received):
        signal.raise_signal(number)


def starting_as_main() -> bool:
    """Whether the interpreter is loading the package in order to run python3 -m exhibgen:
    it shows "-m" as sys.argv[0] until the module runs."""
    if sys.argv[:1] != ["-m"]:
        return False
    arguments = list(getattr(sys, "orig_argv", ()))
    for at, argument in enumerate(arguments[1:], 1):
        if argument == "-m":
            return arguments[at + 1:at + 2] == ["exhibgen"]
        if argument.startswith("-m"):
            return argument == "-mexhibgen"
    return False
