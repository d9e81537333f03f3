#!/usr/bin/env python3
"""Planning a set under --force: the time grows with the manifest's entries, not their square.

For each size K (default 2,500, 5,000, 10,000 and 20,000), writes a set of K members of n = 1
from seed-table seeds, then edits its manifest so that each entry lists its file under
another seed, one not asked for, and times write_set(..., force=True) of the same members:
each member's file is listed under a seed that is not its own, so every entry is taken over
by its member. Prints the seconds for each K and the ratio to the size before it (near 2 when
the work is linear, 4 when it is quadratic; writing the files takes its share at every size),
and checks that the forced set verifies. Run it with the interpreter the module was built
for:

    PYTHONPATH=build/release/python/stage /usr/bin/python3 bench/force_plan_bench.py

The figures are printed, not enforced; exit status 1 only when a forced set does not verify.
"""

import argparse
import json
import shutil
import sys
import tempfile
import time
import warnings
from pathlib import Path

import exhibgen


def listed_under(folder: Path, seeds: list[int]) -> None:
    """Lists, in FOLDER's manifest, the K-th entry's file under the K-th of SEEDS."""
    path = folder / "manifest.json"
    manifest = json.loads(path.read_bytes())
    for entry, seed in zip(manifest["entries"], seeds):
        entry["seed"] = seed
    path.write_text(json.dumps(manifest))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--sizes", default="2500,5000,10000,20000",
                        help="numbers of entries, comma-separated "
                             "(default 2500,5000,10000,20000)")
    args = parser.parse_args()
    sizes = [int(size) for size in args.sizes.split(",")]

    seeds = exhibgen.seed_table(2 * max(sizes), 1)
    warnings.simplefilter("ignore", exhibgen.SmallSeedWarning)  # the table's first seed
    work = Path(tempfile.mkdtemp(prefix="exhibgen-force-"))
    print(f"{'entries':>8} {'seconds':>9} {'× the size before':>18}")
    before = None
    try:
        for size in sizes:
            folder = work / f"set{size}"
            members = [(seed, 1) for seed in seeds[:size]]
            exhibgen.write_set(folder, members, jobs=1)
            listed_under(folder, seeds[size:2 * size])
            start = time.perf_counter()
            exhibgen.write_set(folder, members, force=True, jobs=1)
            seconds = time.perf_counter() - start
            if not exhibgen.verify_set(folder).ok:
                print(f"force_plan_bench.py: the forced set of {size} does not verify",
                      file=sys.stderr)
                return 1
            ratio = "" if before is None else f"{seconds / before:18.2f}"
            print(f"{size:8,} {seconds:9.2f} {ratio}")
            before = seconds
            shutil.rmtree(folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
