#!/usr/bin/env python3
"""exhibgen.summarise over a large set: instances per second and the peak memory as the set
grows, to show that the memory stays flat, and describe() alone at the larger sizes.

    PYTHONPATH=build/release/python/stage /usr/bin/python3 bench/summary_bench.py

Summarises COUNT instances of N exhibitions (100,000 of 10 by default; seed-table seeds,
drawn one at a time as a generator, so that nothing but summarise holds them) and prints,
at each tenth of the way, the instances done, the seconds taken and the process's peak
resident memory (ru_maxrss). Then times describe() at n = 200 and n = 2000 (or
--describe-sizes), with and without the triples of S. Checks first, on 200 instances,
that the summary's means are those of describe() summed by hand; exit status 1 when they
are not. Times depend on the machine; the memory column should not grow.
"""

import argparse
import math
import resource
import sys
import time

import exhibgen


def peak_megabytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


def instances(count, n):
    # Seeds of one table for n up to 2000 hold 357; beyond, tables of other masters.
    seeds_per_table = 357
    for start in range(0, count, seeds_per_table):
        master = 1 + start // seeds_per_table
        for seed in exhibgen.seed_table(min(seeds_per_table, count - start), 2000, master):
            yield exhibgen.generate(seed, n)


def agrees(n):
    figures = [exhibgen.describe(i) for i in instances(200, n)]
    summary = exhibgen.summarise(instances(200, n), progress=False).to_dict()
    properties = summary["sizes"][0]["properties"]
    for key in ("times_mean", "travel_std", "asymmetric_share", "triangle_share"):
        mean = sum(f[key] for f in figures) / len(figures)
        if not math.isclose(properties[key]["mean"], mean, rel_tol=1e-9):
            print(f"summary_bench: the mean of {key} is {properties[key]['mean']}, "
                  f"not {mean}", file=sys.stderr)
            return False
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--n", type=int, default=10)
    parser.add_argument("--describe-sizes", default="200,2000",
                        help="the sizes, separated by commas, at which describe() is timed")
    args = parser.parse_args()
    if not agrees(args.n):
        return 1

    start = time.perf_counter()
    marks = {max(1, args.count * k // 10) for k in range(1, 11)}
    print(f"{'instances':>10} {'seconds':>9} {'per second':>11} {'peak MB':>8}")

    def progress(done):
        if done in marks:
            elapsed = time.perf_counter() - start
            print(f"{done:>10} {elapsed:>9.1f} {done / elapsed:>11.0f} {peak_megabytes():>8.1f}",
                  flush=True)

    exhibgen.summarise(instances(args.count, args.n), progress=progress)

    for n in (int(size) for size in args.describe_sizes.split(",") if size):
        instance = exhibgen.generate(1, n)
        for triangle in (False, True):
            begin = time.perf_counter()
            exhibgen.describe(instance, triangle=triangle)
            print(f"describe(n = {n}, triangle={triangle}): "
                  f"{time.perf_counter() - begin:.2f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
