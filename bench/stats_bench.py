#!/usr/bin/env python3
"""exhibgen-tools stats over growing sets: the seconds and the command's peak memory, to
show that the memory does not grow with the set.

    PYTHONPATH=build/release/python/stage /usr/bin/python3 bench/stats_bench.py

Writes bundles of COUNTS instances of N exhibitions (1,000, 10,000 and 100,000 of 10 by
default, seeds from 100001 on) and a folder of FOLDER instances (10,000 by default, the
first members of the bundles), then runs "exhibgen-tools stats --json" on each as a
process of its own and prints the instances, the seconds and the process's peak resident
memory (ru_maxrss of the process alone; the sets are written by exhibgen-tools batch in
processes of their own, so that this script stays small: a child starts with the memory
that its parent holds counted in its peak). Checks that each run counts every instance, and
that the folder and the bundle of the same members give the same figures; exit status 1
when not. The seconds depend on the machine; the memory column should stay flat.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

FIRST = 100_001


def tools(*args):
    return [sys.executable, "-m", "exhibgen", *map(str, args)]


def write(path, count, n):
    """The set of COUNT instances of N, from seed FIRST on, at PATH (a bundle by its
    suffix)."""
    subprocess.run(tools("batch", "--seeds", f"{FIRST}-{FIRST + count - 1}", "--n", n,
                         "--out", path), check=True, stdout=subprocess.DEVNULL)


def stats(path):
    """The JSON that stats prints for PATH, its seconds and its peak memory in MB."""
    start = time.perf_counter()
    process = subprocess.Popen(tools("stats", "--json", path), stdout=subprocess.PIPE)
    output = process.stdout.read()
    process.stdout.close()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise SystemExit(f"stats_bench: stats {path} ended with {process.returncode}")
    return json.loads(output), time.perf_counter() - start, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--counts", default="1000,10000,100000",
                        help="the sizes of the bundles, separated by commas")
    parser.add_argument("--folder", type=int, default=10_000,
                        help="the instances of the folder (0: none)")
    parser.add_argument("--n", type=int, default=10)
    args = parser.parse_args()
    counts = [int(count) for count in args.counts.split(",") if count]
    status = 0
    with tempfile.TemporaryDirectory() as work:
        sets = []
        for count in counts:
            bundle = Path(work) / f"set{count}.jsonl"
            write(bundle, count, args.n)
            sets.append((f"bundle of {count}", bundle, count))
        if args.folder:
            folder = Path(work) / "folder"
            write(folder, args.folder, args.n)
            sets.append((f"folder of {args.folder}", folder, args.folder))
        print(f"stats --json, n = {args.n}")
        print(f"{'set':>22} {'instances':>10} {'seconds':>9} {'per second':>11} "
              f"{'peak MB':>8}")
        found = {}
        for label, path, count in sets:
            data, seconds, peak = stats(path)
            found[label] = data
            print(f"{label:>22} {data['total']:>10} {seconds:>9.1f} {count / seconds:>11.0f} "
                  f"{peak:>8.1f}", flush=True)
            if data["total"] != count:
                print(f"stats_bench: {label}: {data['total']} instances, not {count}",
                      file=sys.stderr)
                status = 1
        if args.folder and args.folder in counts:
            if found[f"folder of {args.folder}"] != found[f"bundle of {args.folder}"]:
                print("stats_bench: the folder and the bundle of the same members differ",
                      file=sys.stderr)
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
