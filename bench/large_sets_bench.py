#!/usr/bin/env python3
"""Large sets: a sharded set of a million instances written, verified and streamed back, and
load_all of a bundle of 100,000 instances on the quick and the long road.

    PYTHONPATH=build/release/python/stage /usr/bin/python3 bench/large_sets_bench.py

Each step runs in a process of its own, whose peak resident memory is read from wait4()
when it ends (what /usr/bin/time -v reports as the maximum resident set):
  write        exhibgen-tools batch --seeds FIRST..FIRST+COUNT-1 --n N --shard-size K
  verify       exhibgen-tools verify of that set
  stream       iter_load() of the set's folder, every instance made and counted
  load_all     load_all() of a bundle of BUNDLE instances of N, with bundle lines of the
               package's layout read in the extension module (quick) and, as before it,
               through json and Python lists (long); then iter_load() of the bundle
Defaults: COUNT 1,000,000, N 20, K 20,000, BUNDLE 100,000, seeds from FIRST = 100001.
Targets: writing and verifying in seconds, each under 300 MB; load_all at least 10 times
faster on the quick road; streaming in memory that does not grow with the file. The
figures are printed, not enforced; exit status 1 only when a step fails or the two roads
give different records.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path


# The processor seconds (user and system) of the last step measured: on a busy machine they
# compare two steps better than the seconds of the clock.
processor_seconds = 0.0


def measured(args, **kwargs):
    """Runs ARGS; its seconds and peak resident memory in MB."""
    global processor_seconds
    start = time.perf_counter()
    args = [str(arg) for arg in args]
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, **kwargs)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    processor_seconds = usage.ru_utime + usage.ru_stime
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit(f"large_sets_bench: {' '.join(map(str, args))} failed with status "
                         f"{process.returncode}")
    return seconds, usage.ru_maxrss / 1024


def python(code, *args):
    return [sys.executable, "-c", code, *map(str, args)]


STREAM = """
import sys, exhibgen
count = sum(1 for record in exhibgen.iter_load(sys.argv[1]))
assert count == int(sys.argv[2]), count
"""

LOAD_ALL = """
import sys, exhibgen
from exhibgen import _formats
if sys.argv[2] == "long":
    _formats.QUICK = False
records = exhibgen.load_all(sys.argv[1])
assert len(records) == int(sys.argv[3])
"""

MAKE_BUNDLE = """
import sys, exhibgen
from exhibgen import _formats
first, count, n = map(int, sys.argv[2:5])
with open(sys.argv[1], "wb") as out:
    for seed in range(first, first + count):
        out.write(_formats.dumps_record(exhibgen.generate(seed, n), seed))
"""

AGREE = """
import sys, exhibgen, itertools
from exhibgen import _formats
data = b"".join(open(sys.argv[1], "rb").readlines()[:int(sys.argv[2])])
quick = list(_formats.bundle_records(data))
_formats.QUICK = False
long = list(_formats.bundle_records(data))
assert [(number, record, record.instance.seed) for number, record in quick] == [
    (number, record, record.instance.seed) for number, record in long], "the two roads differ"
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--n", type=int, default=20)
    parser.add_argument("--shard-size", type=int, default=20_000)
    parser.add_argument("--bundle", type=int, default=100_000)
    parser.add_argument("--first", type=int, default=100_001)
    parser.add_argument("--long", action=argparse.BooleanOptionalAction, default=True,
                        help="time load_all on the long road too (about 40 s for 100,000)")
    args = parser.parse_args()

    work = Path(tempfile.mkdtemp(prefix="exhibgen-large-"))
    try:
        out = work / "set"
        last = args.first + args.count - 1
        seconds, memory = measured([sys.executable, "-m", "exhibgen", "batch", "--seeds",
                                    f"{args.first}-{last}", "--n", args.n, "--shard-size",
                                    args.shard_size, "--out", out])
        size = sum(path.stat().st_size for path in out.iterdir())
        print(f"sharded set of {args.count:,} instances of n = {args.n}, shards of "
              f"{args.shard_size:,}: {size / 1e6:,.0f} MB on disk")
        print(f"  write     {seconds:7.2f} s  {args.count / seconds:12,.0f} instances/s  "
              f"peak {memory:5.0f} MB")
        seconds, memory = measured([sys.executable, "-m", "exhibgen", "verify", out])
        print(f"  verify    {seconds:7.2f} s  {args.count / seconds:12,.0f} instances/s  "
              f"peak {memory:5.0f} MB")
        seconds, memory = measured(python(STREAM, out, args.count))
        print(f"  iter_load {seconds:7.2f} s  {args.count / seconds:12,.0f} instances/s  "
              f"peak {memory:5.0f} MB")
        shutil.rmtree(out)

        bundle = work / "set.jsonl"
        measured(python(MAKE_BUNDLE, bundle, args.first, args.bundle, args.n))
        measured(python(AGREE, bundle, min(args.bundle, 2000)))
        print(f"bundle of {args.bundle:,} instances of n = {args.n}: "
              f"{bundle.stat().st_size / 1e6:,.0f} MB")
        roads = ["quick", "long"] if args.long else ["quick"]
        times, processor = {}, {}
        for road in roads:
            seconds, memory = measured(python(LOAD_ALL, bundle, road, args.bundle))
            times[road], processor[road] = seconds, processor_seconds
            print(f"  load_all, {road:5} road {seconds:7.2f} s  "
                  f"{args.bundle / seconds:10,.0f} instances/s  peak {memory:5.0f} MB  "
                  f"processor {processor_seconds:.2f} s")
        if "long" in times:
            print(f"  quick road {times['long'] / times['quick']:.1f} times the long one "
                  f"({processor['long'] / processor['quick']:.1f} times in processor time)")
        seconds, memory = measured(python(STREAM, bundle, args.bundle))
        print(f"  iter_load            {seconds:7.2f} s  {args.bundle / seconds:10,.0f} "
              f"instances/s  peak {memory:5.0f} MB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
