#!/usr/bin/env python3
"""The pictures that docs/python.md and the README show: docs/instance.png, an instance
drawn by plot_instance, and docs/set-summary.png, the summary of a set of seed-table
instances drawn by plot_summary.

Run it with the interpreter the module was built for, matplotlib installed:

    PYTHONPATH=build/release/python/stage /usr/bin/python3 scripts/doc-pictures.py
    ... scripts/doc-pictures.py --out DIR --count 3 --sizes 5,10   # smaller, elsewhere

Everything is drawn from fixed seeds, so with the same matplotlib the files are the same
bytes on every run.
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

import exhibgen

DOCS = Path(__file__).resolve().parents[1] / "docs"
# The instance shown: seed 1 of the table of two seeds for n up to 10.
INSTANCE_SIZE = 10
# The set summarised: COUNT seeds of one table, each drawn at every size.
MASTER = 1
DPI = 80
SUMMARY_DPI = 64


def sizes(text: str) -> list[int]:
    return [int(part) for part in text.split(",")]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", type=Path, default=DOCS, help="the folder to write to")
    parser.add_argument("--count", type=int, default=20, help="instances of each size")
    parser.add_argument("--sizes", type=sizes, default=[10, 20, 50, 100],
                        help="the sizes of the set, separated by commas")
    args = parser.parse_args()

    seed = exhibgen.seed_table(2, INSTANCE_SIZE)[1]
    instance = exhibgen.generate(seed, INSTANCE_SIZE)
    exhibgen.plot_instance(instance, args.out / "instance.png", dpi=DPI)

    seeds = exhibgen.seed_table(args.count, max(args.sizes), master=MASTER)
    summary = exhibgen.summarise((exhibgen.generate(s, n) for n in args.sizes for s in seeds),
                                 progress=False)
    exhibgen.plot_summary(summary, args.out / "set-summary.png", dpi=SUMMARY_DPI)
    return 0


if __name__ == "__main__":
    sys.exit(main())
