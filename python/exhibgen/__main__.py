"""python3 -m exhibgen: the command exhibgen-tools.

The package, loaded first, holds stop requests back while it loads (see
_stops.loading); _stops.start gives them their handler and lets them through,
so a stop request at any point ends the command with "interrupted" and 130
or 143, never a traceback.
"""

import sys

from exhibgen import _stops


def _main():
    from exhibgen._cli import main

    return main


if __name__ == "__main__":
    sys.exit(_stops.start("python3 -m exhibgen", _main))
