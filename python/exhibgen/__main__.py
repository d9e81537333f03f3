"""python3 -m exhibgen: the command exhibgen-tools."""

import signal
import sys


def _stop(number, frame):
    # The first SIGINT or SIGTERM stops the command, later ones are ignored.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    raise KeyboardInterrupt(number)


if __name__ == "__main__":
    # From here on a stop request ends the command with "interrupted" (the package itself
    # is loaded already); main() takes over once it runs.
    # One that the caller had ignored stays ignored.
    for number in (signal.SIGINT, signal.SIGTERM):
        if signal.getsignal(number) is not signal.SIG_IGN:
            signal.signal(number, _stop)
    try:
        from exhibgen._cli import main

        status = main(prog="python3 -m exhibgen")
    except KeyboardInterrupt as stop:
        if sys.stderr is not None:
            sys.stderr.write("python3 -m exhibgen: interrupted\n")
        status = 143 if stop.args[:1] == (signal.SIGTERM,) else 130
    sys.exit(status)
