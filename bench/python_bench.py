#!/usr/bin/env python3
"""Generation through the module exhibgen against plain Python.

Generates COUNT instances of N exhibitions (by default 10,000 of 20, seeds
1..COUNT) through exhibgen.generate and through a plain-Python version of the
same generator, checks that both give the same matrices, and prints both
times and their ratio. Run it with the interpreter the module was built for:

    PYTHONPATH=build/release/python/stage /usr/bin/python3 bench/python_bench.py

Exit status 1 when the two disagree on any instance.
"""

import argparse
import sys
import time

import exhibgen

MODULUS = 2147483647  # 2^31 - 1


def unif(seed, low, high):
    """One step of the Park-Miller minimal standard generator from SEED, by
    Schrage's factorisation, and a draw in LOW..HIGH: (new seed, draw).

    The quotient truncates toward zero and the remainder is taken
    non-negative, so for a negative seed the two do not recombine to it; the
    difference then wraps to a signed 32-bit value, as the program's does.
    """
    q = seed // 127773 if seed >= 0 else -(-seed // 127773)
    r = seed % 127773
    t = 16807 * r - 2836 * q
    t = (t + 2**31) % 2**32 - 2**31
    if t < 0:
        t += MODULUS
    product = t * (high - low + 1)
    # The draw truncates toward zero; t is negative only for a state that
    # wrapped to -2^31 and came back as -1.
    k = product // MODULUS if product >= 0 else -(-product // MODULUS)
    return t, low + k


def generate(seed, n):
    """The matrices (T, S) of the instance of N exhibitions from SEED as lists of rows:
    T n by n, S n + 1 by n + 1 with row and column 0 the start point."""
    times = [[0] * n for _ in range(n)]
    travel = [[0] * (n + 1) for _ in range(n + 1)]
    for i in range(n):
        row = times[i]
        for j in range(n):
            seed, row[j] = unif(seed, 8, 14)
    for i in range(1, n + 1):
        seed, d = unif(seed, 2, 10)
        travel[0][i] = travel[i][0] = d
    for i in range(1, n):
        for j in range(i + 1, n + 1):
            seed, d = unif(seed, 2, 10)
            travel[i][j] = travel[j][i] = d
    return times, travel


def best_time(repeat, generator, seeds, n):
    """The shortest of REPEAT runs of GENERATOR over SEEDS, in seconds, and the instances of
    the last run. Later runs reuse the memory that earlier ones freed; the first pays for
    new pages too."""
    best = None
    for _ in range(repeat):
        instances = None
        start = time.perf_counter()
        instances = [generator(seed, n) for seed in seeds]
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, instances


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=10_000, help="instances (default 10000)")
    parser.add_argument("--n", type=int, default=20, help="exhibitions each (default 20)")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each, the best counts "
                        "(default 3)")
    args = parser.parse_args()
    # The first seeds, and the edges of the seed range, where the
    # factorisation's negative branch and its wrap are taken.
    seeds = list(range(1, args.count + 1))
    seeds[-4:] = [0, -1, 2**31 - 1, -(2**31)][: min(4, len(seeds))]

    module_time, module_instances = best_time(args.repeat, exhibgen.generate, seeds, args.n)
    python_time, python_instances = best_time(args.repeat, generate, seeds, args.n)

    for seed, instance, (times, travel) in zip(seeds, module_instances, python_instances):
        if instance.times.tolist() != times or instance.travel.tolist() != travel:
            print(f"seed {seed}: the module and plain Python disagree", file=sys.stderr)
            return 1

    print(f"{len(seeds)} instances of {args.n} exhibitions, the same from both; "
          f"best of {args.repeat} runs")
    print(f"module exhibgen: {module_time:9.4f} s  {module_time / len(seeds) * 1e6:9.2f} us each")
    print(f"plain Python:    {python_time:9.4f} s  {python_time / len(seeds) * 1e6:9.2f} us each")
    print(f"ratio: the module is {python_time / module_time:.0f} times as fast")
    return 0


if __name__ == "__main__":
    sys.exit(main())
