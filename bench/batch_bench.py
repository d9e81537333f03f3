#!/usr/bin/env python3
"""Stacked generation: exhibgen.generate_batch against the serial chain, in one run.

Measures, for instances of N exhibitions (default 20) from seed-table seeds, into int8 arrays:
  serial chain   COUNT instances one after another through exhibgen.generate, each copied
                 into the stacked arrays: the yardstick
  1 thread       generate_batch(seeds, N, dtype=int8, threads=1) of COUNT instances
                 (target: at least 3 times the serial chain's instances a second)
  2 threads      the same with threads=2
  a million      generate_batch of MILLION instances with threads=1, then threads=2 (targets:
                 two threads at least 1.8 times one, and about 0.25 s on 2 cores)
Each time is the best of REPEAT runs, wall clock, with the process's processor time beside
it: on a machine shared with other work the wall clock shows the load, and the load average is
printed. First checks that generate_batch gives generate's instances for a sample of seeds,
edge seeds included, in every dtype; exits 1 when they disagree. Run it with the interpreter
the module was built for:

    PYTHONPATH=build/release/python/stage /usr/bin/python3 bench/batch_bench.py

The targets are reported, not enforced.
"""

import argparse
import os
import sys
import time

import numpy as np

import exhibgen

EDGE_SEEDS = [-2**31, -2147483647, -1479741067, -739934420, -1, 0, 1, 2147483646, 2**31 - 1]


def agrees(count, n):
    """Whether generate_batch gives generate's instances for COUNT seeds (edge seeds first,
    then random ones), for every dtype and one and two threads."""
    random = np.random.default_rng(20261214)
    seeds = np.concatenate([EDGE_SEEDS, random.integers(-2**31, 2**31, count, dtype=np.int64)])
    expected = [exhibgen.generate(int(seed), n) for seed in seeds]
    for dtype in (np.int8, np.int16, np.int32):
        for threads in (1, 2):
            batch = exhibgen.generate_batch(seeds, n, dtype=dtype, threads=threads)
            for k, instance in enumerate(expected):
                if not (np.array_equal(batch.times[k], instance.times)
                        and np.array_equal(batch.travel[k], instance.travel)):
                    print(f"batch_bench.py: seed {seeds[k]} differs ({np.dtype(dtype)}, "
                          f"{threads} threads)", file=sys.stderr)
                    return False
    return True


def best(repeat, work):
    """The shortest wall-clock time of REPEAT runs of WORK, and the processor time of that run,
    both in seconds."""
    result = None
    for _ in range(repeat):
        wall, cpu = time.perf_counter(), time.process_time()
        work()
        timing = (time.perf_counter() - wall, time.process_time() - cpu)
        result = timing if result is None or timing[0] < result[0] else result
    return result


def serial_chain(seeds, n):
    """The instances of SEEDS one after another through generate, into stacked int8 arrays."""
    times = np.empty((len(seeds), n, n), dtype=np.int8)
    travel = np.empty((len(seeds), n + 1, n + 1), dtype=np.int8)
    for k, seed in enumerate(seeds.tolist()):
        instance = exhibgen.generate(seed, n)
        times[k] = instance.times
        travel[k] = instance.travel
    return times, travel


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=100_000,
                        help="instances of the serial chain and of the runs on one and two "
                             "threads (default 100000)")
    parser.add_argument("--million", type=int, default=1_000_000,
                        help="instances of the largest runs (default 1000000)")
    parser.add_argument("--n", type=int, default=20, help="exhibitions each (default 20)")
    parser.add_argument("--repeat", type=int, default=10,
                        help="runs of each, the best counts (default 10)")
    parser.add_argument("--check", type=int, default=200,
                        help="random seeds of the agreement check (default 200)")
    args = parser.parse_args()

    if not agrees(args.check, args.n):
        return 1
    print(f"generate_batch agrees with generate on {args.check + len(EDGE_SEEDS)} seeds, "
          f"n = {args.n}, int8, int16 and int32, 1 and 2 threads")

    seeds = exhibgen.seed_table_array(max(args.count, args.million), 1)
    some = seeds[:args.count]
    runs = [
        ("serial chain", args.count, lambda: serial_chain(some, args.n)),
        ("1 thread", args.count,
         lambda: exhibgen.generate_batch(some, args.n, dtype=np.int8, threads=1)),
        ("2 threads", args.count,
         lambda: exhibgen.generate_batch(some, args.n, dtype=np.int8, threads=2)),
        (f"{args.million:,} instances, 1 thread", args.million,
         lambda: exhibgen.generate_batch(seeds[:args.million], args.n, dtype=np.int8,
                                         threads=1)),
        (f"{args.million:,} instances, 2 threads", args.million,
         lambda: exhibgen.generate_batch(seeds[:args.million], args.n, dtype=np.int8,
                                         threads=2)),
    ]
    rates = {}
    print(f"\n{'n = ' + str(args.n) + ', int8':<32} {'wall s':>9} {'cpu s':>9} "
          f"{'instances/s':>14}")
    for name, count, work in runs:
        wall, cpu = best(args.repeat, work)
        rates[name] = count / wall
        print(f"{name:<32} {wall:9.3f} {cpu:9.3f} {count / wall:14,.0f}")
    print(f"\n1 thread / serial chain: {rates['1 thread'] / rates['serial chain']:.2f} "
          f"(target at least 3)")
    # Judged on the million: a run of hundredths of a second, as on COUNT, shows the start
    # of the threads and the machine's noise as much as their work.
    two, one = (rates[f"{args.million:,} instances, {k}"] for k in ("2 threads", "1 thread"))
    print(f"2 threads / 1 thread: {two / one:.2f} on {args.million:,} instances (target at "
          f"least 1.8), {rates['2 threads'] / rates['1 thread']:.2f} on {args.count:,}")
    print(f"targets: {args.million:,} instances in about 0.25 s on 2 cores")
    print(f"cores: {os.cpu_count()}; load average before the runs' end: "
          f"{', '.join(f'{load:.2f}' for load in os.getloadavg())}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
