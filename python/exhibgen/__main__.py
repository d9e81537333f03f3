"""python3 -m exhibgen: the command exhibgen-tools.

The package, loaded first, holds stop requests back while it loads (see
_stops.starting_as_main); here they are given their handler and let through,
so a stop request at any point ends the command with "interrupted" and 130
or 143, never a traceback.
"""

import sys

from exhibgen import _stops

if __name__ == "__main__":
    try:
        try:
            _stops.install()
            from exhibgen._cli import main
        finally:
            _stops.unblock()
        status = main(prog="python3 -m exhibgen")
    except KeyboardInterrupt as stop:
        status = _stops.interrupted("python3 -m exhibgen", stop)
    sys.exit(status)
