#!/usr/bin/env python3
"""Sets through exhibgen-tools: batch with one and two threads against a shell loop over
the program, convert of many files in one call against one call each, and the size of a
set on disk in each format.

    PYTHONPATH=build/release/python/stage /usr/bin/python3 bench/sets_bench.py \\
        --program build/release/exhibgen

Measures, for COUNT instances of N exhibitions (5,000 of 20 by default, seeds from
FIRST = 100001 on, clear of the seeds 1..18253 that batch warns about):
  batch        exhibgen-tools batch --jobs 1 and --jobs 2 into a new folder, and
               "for s in ...; do exhibgen DIR/sS_nN.txt S N; done" in bash; files per
               second, best of REPEAT runs, and the ratio to the loop
  convert      CONVERT text files to json: one convert --out-dir call, and one
               convert -o call per file
  size         the set as a folder of text, json and npz files (with its manifest) and
               as one jsonl bundle: bytes of the files and blocks on disk (du)
Checks first that the three ways of writing the set give the same files; exit status 1
when they do not. Times depend on the machine and its disks; the ratios less so.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def tools(*args):
    return [sys.executable, "-m", "exhibgen", *map(str, args)]


def timed(command, cwd, shell=False):
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, shell=shell, check=True, stdout=subprocess.DEVNULL,
                   executable="/bin/bash" if shell else None)
    return time.perf_counter() - start


def best(repeat, run):
    """The least time of REPEAT runs of RUN(k), each given a fresh folder name."""
    return min(run(k) for k in range(repeat))


def sizes(path):
    """Bytes of the files under PATH (or of the file) and blocks on disk, as du counts."""
    paths = [path] if path.is_file() else [p for p in path.iterdir() if p.is_file()]
    stats = [p.stat() for p in paths]
    return sum(s.st_size for s in stats), sum(s.st_blocks * 512 for s in stats)


def same_files(a, b, leave_out=()):
    names = sorted(p.name for p in a.iterdir() if p.name not in leave_out)
    return names == sorted(p.name for p in b.iterdir() if p.name not in leave_out) and all(
        (a / name).read_bytes() == (b / name).read_bytes() for name in names)


def main():
    # The commands run in folders of their own.
    if os.environ.get("PYTHONPATH"):
        os.environ["PYTHONPATH"] = os.pathsep.join(
            os.path.abspath(path) for path in os.environ["PYTHONPATH"].split(os.pathsep))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="the exhibgen program")
    parser.add_argument("--count", type=int, default=5000)
    parser.add_argument("--n", type=int, default=20)
    parser.add_argument("--convert", type=int, default=1000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    count, n = args.count, args.n

    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        first = 100001
        seeds = f"{first}-{first + count - 1}"

        def batch(jobs):
            def run(k):
                out = work / f"batch{jobs}-{k}"
                took = timed(tools("batch", "--seeds", seeds, "--n", n, "--out", out,
                                   "--jobs", jobs), work)
                if k:
                    shutil.rmtree(out)
                return took
            return best(args.repeat, run)

        def loop(k):
            out = work / f"loop-{k}"
            out.mkdir()
            took = timed(f'for s in $(seq {first} {first + count - 1}); do "{program}" '
                         f's${{s}}_n{n}.txt $s {n}; done', out, shell=True)
            if k:
                shutil.rmtree(out)
            return took

        times = {"shell loop over exhibgen": best(args.repeat, loop),
                 "batch --jobs 1": batch(1), "batch --jobs 2": batch(2)}
        made = work / "batch1-0"
        (made / "manifest.json").unlink()
        for other in ("batch2-0", "loop-0"):
            (work / other / "manifest.json").unlink(missing_ok=True)
            if not same_files(made, work / other):
                print(f"sets_bench.py: {other} differs from batch1-0", file=sys.stderr)
                return 1

        loop_time = times["shell loop over exhibgen"]
        print(f"batch of {count} instances of n = {n}, best of {args.repeat}")
        print(f"{'how':<28}{'seconds':>10}{'files/s':>10}{'x loop':>8}")
        for how, took in times.items():
            print(f"{how:<28}{took:>10.2f}{count / took:>10.0f}{loop_time / took:>8.1f}")

        sources = work / "sources"
        sources.mkdir()
        files = sorted(made.iterdir())[:args.convert]
        for path in files:
            shutil.copy(path, sources / path.name)
        one = best(args.repeat, lambda k: timed(
            tools("convert", sources, "--to", "json", "--out-dir", work / f"converted-{k}"),
            work))
        each_dir = work / "each"
        each_dir.mkdir()
        (work / "sources.list").write_text("".join(f"{path.stem}\n" for path in files))
        each = timed(f'while read -r name; do "{sys.executable}" -m exhibgen convert '
                     '"sources/$name.txt" --to json -o "each/$name.json"; done < sources.list',
                     work, shell=True)
        # The folder's manifest is --out-dir's own; the instances must be the same.
        if not same_files(work / "converted-0", each_dir, leave_out=("manifest.json",)):
            print("sets_bench.py: the two conversions differ", file=sys.stderr)
            return 1
        print(f"\nconvert of {len(files)} text files to json")
        print(f"{'one call, --out-dir':<28}{one:>10.2f} s")
        print(f"{'one call per file, -o':<28}{each:>10.2f} s{each / one:>8.1f} x")

        for file_format in ("text", "json", "npz"):
            subprocess.run(tools("batch", "--seeds", seeds, "--n", n, "--out",
                                 work / file_format, "--format", file_format),
                           check=True, stdout=subprocess.DEVNULL)
        subprocess.run(tools("batch", "--seeds", seeds, "--n", n, "--out", work / "set.jsonl"),
                       check=True, stdout=subprocess.DEVNULL)
        print(f"\nthe set of {count} instances of n = {n} on disk")
        print(f"{'as':<28}{'file bytes':>14}{'on disk':>14}")
        for how, path in (("folder of text files", work / "text"),
                          ("folder of json files", work / "json"),
                          ("folder of npz files", work / "npz"),
                          ("one jsonl bundle", work / "set.jsonl")):
            data, disk = sizes(path)
            print(f"{how:<28}{data / 1e6:>11.1f} MB{disk / 1e6:>11.1f} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
