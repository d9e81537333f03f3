"""python3 -m exhibgen: the command exhibgen-tools."""

import sys

from exhibgen._cli import main

if __name__ == "__main__":
    sys.exit(main(prog="python3 -m exhibgen"))
