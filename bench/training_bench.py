#!/usr/bin/env python3
"""Training at scale: instances through PyTorch's DataLoader, batched and per item, and a
sharded set read back (stats, verify, iter_load) with the memory each takes.

    PYTHONPATH=build/release/python/stage /usr/bin/python3 bench/training_bench.py

  loader      DataLoader(InstanceDataset(seeds, N, dtype=torch.int8), batch_size=1024,
              num_workers=2, collate_fn=exhibgen.collate_batch) over COUNT seeds of the seed
              table (the documented recipe: one generate_batch call a batch), against the
              per-item recipe as the docs gave it (a data set with __getitem__ alone, batches
              of 256, the default collation) over PER_ITEM seeds; every instance of the
              batched run is checked against generate() (CHECK of them, all with --check 0),
              none twice, none missing
  table       the same COUNT through table_dataset() and DataLoader(batch_size=None)
  stats       exhibgen-tools stats --no-triangles of a sharded set of COUNT instances in
              shards of SHARD (each shard measured whole), and of its first shard's
              instances one at a time (the per-instance road) for the rate; the two give the
              same figures for the first shard
  verify      exhibgen-tools verify of the set, a process of its own: seconds, peak memory
  iter_load   iter_load() of the set, every instance made and counted: seconds, peak memory
Defaults: COUNT 1,000,000, N 20, SHARD 100,000, PER_ITEM 100,000. Targets: the batched
recipe at least 20 times the per-item one and a million in at most 3 s; stats of a million
in at most 15 s; verify and iter_load under 200 MB. The figures are printed, not enforced;
exit status 1 only when a step fails or gives other instances or figures than it should.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# exhibgen, numpy and torch are imported after the processes whose memory is measured have
# run: a child's peak resident memory counts what it held as a copy of this process before
# it started its program.


def measured(args):
    """Runs ARGS in a process of its own; its seconds and peak resident memory in MB."""
    start = time.perf_counter()
    process = subprocess.Popen([str(arg) for arg in args], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"training_bench: {' '.join(map(str, args))} failed")
    return time.perf_counter() - start, usage.ru_maxrss / 1024


class PerItem:
    """The per-item recipe: items one at a time, collated by the DataLoader's default."""

    def __init__(self, data):
        self.data = data

    def __len__(self):
        return len(self.data)

    def __getitem__(self, index):
        return self.data[index]


def through_loader(torch, loader, n, check):
    import numpy as np

    import exhibgen

    """Every seed the loader gives, and the seconds it took; CHECK instances (0: all)
    compared with generate()."""
    start = time.perf_counter()
    seeds = []
    checked = 0
    for times, travel, batch_seeds in loader:
        seeds.append(batch_seeds.numpy().copy())
        if check == 0 or checked < check:
            for k, seed in enumerate(batch_seeds.tolist()[:check or None]):
                instance = exhibgen.generate(seed, n)
                if not (np.array_equal(times[k].numpy(), instance.times)
                        and np.array_equal(travel[k].numpy(), instance.travel)):
                    raise SystemExit(f"training_bench: seed {seed} is not generate()'s")
                checked += 1
    return np.concatenate(seeds), time.perf_counter() - start


def loader_steps(args):
    import numpy as np
    import torch

    import exhibgen

    seeds = exhibgen.seed_table_array(args.count, args.n)
    data = exhibgen.InstanceDataset(seeds, args.n, dtype=torch.int8)
    loader = torch.utils.data.DataLoader(data, batch_size=1024, shuffle=True, num_workers=2,
                                         collate_fn=exhibgen.collate_batch,
                                         persistent_workers=False)
    got, batched = through_loader(torch, loader, args.n, args.check)
    if len(got) != len(seeds) or not np.array_equal(np.sort(got), np.sort(seeds)):
        raise SystemExit("training_bench: the batched loader gave seeds twice or left some out")
    per_item_data = PerItem(exhibgen.InstanceDataset(seeds[:args.per_item], args.n,
                                                     dtype=torch.int8))
    loader = torch.utils.data.DataLoader(per_item_data, batch_size=256, num_workers=2)
    got, per_item = through_loader(torch, loader, args.n, 1)
    if not np.array_equal(got, seeds[:args.per_item]):
        raise SystemExit("training_bench: the per-item loader gave other seeds")
    table = exhibgen.table_dataset(args.n, args.count, batch_size=1024, dtype=torch.int8)
    got, streamed = through_loader(torch, torch.utils.data.DataLoader(
        table, batch_size=None, num_workers=2), args.n, args.check)
    if not np.array_equal(got, seeds):
        raise SystemExit("training_bench: table_dataset did not give the table in order")
    batched_rate, per_item_rate = args.count / batched, args.per_item / per_item
    print(f"loader, batched recipe: {args.count} instances of n = {args.n} in {batched:.2f} s, "
          f"{batched_rate:,.0f} a second")
    print(f"loader, per-item recipe: {args.per_item} in {per_item:.2f} s, "
          f"{per_item_rate:,.0f} a second; batched {batched_rate / per_item_rate:.1f} times "
          "as fast")
    print(f"table_dataset: {args.count} in {streamed:.2f} s, {args.count / streamed:,.0f} a "
          "second, in the table's order")


STREAM = """
import sys, exhibgen
count = sum(1 for record in exhibgen.iter_load(sys.argv[1]))
assert count == int(sys.argv[2]), count
"""

PER_INSTANCE = """
import json, sys, exhibgen
instances = (record.instance for record in exhibgen.iter_load(sys.argv[1]))
summary = exhibgen.summarise(instances, triangle=False, progress=False)
print(json.dumps(summary.to_dict()))
"""


def set_steps(args, folder):
    tools = [sys.executable, "-m", "exhibgen"]
    out = folder / "set"
    seconds, memory = measured([*tools, "batch", "--seed-table", args.count, "--n", args.n,
                                "--shard-size", args.shard_size, "--out", out])
    print(f"batch --seed-table {args.count} --n {args.n} --shard-size {args.shard_size}: "
          f"{seconds:.2f} s, {memory:.0f} MB")
    seconds, memory = measured([*tools, "stats", "--no-triangles", out])
    print(f"stats --no-triangles of {args.count} in shards of {args.shard_size}: "
          f"{seconds:.2f} s, {args.count / seconds:,.0f} a second, {memory:.0f} MB")
    first = sorted(out.glob("shard_*.npz"))[0]
    whole = json.loads(subprocess.run([*tools, "stats", "--no-triangles", "--json", first],
                                      capture_output=True, check=True).stdout)
    start = time.perf_counter()
    one_by_one = json.loads(subprocess.run([sys.executable, "-c", PER_INSTANCE, first],
                                           capture_output=True, check=True).stdout)
    seconds = time.perf_counter() - start
    if whole != one_by_one:
        raise SystemExit("training_bench: a shard measured whole gives other figures than its "
                         "instances one at a time")
    count = min(args.count, args.shard_size)
    print(f"the per-instance road over one shard of {count}: {seconds:.2f} s, "
          f"{count / seconds:,.0f} a second; the same figures")
    seconds, memory = measured([*tools, "verify", out])
    print(f"verify: {seconds:.2f} s, {memory:.0f} MB")
    seconds, memory = measured([sys.executable, "-c", STREAM, out, args.count])
    print(f"iter_load: {seconds:.2f} s, {memory:.0f} MB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=1_000_000)
    parser.add_argument("--n", type=int, default=20)
    parser.add_argument("--shard-size", type=int, default=100_000)
    parser.add_argument("--per-item", type=int, default=100_000)
    parser.add_argument("--check", type=int, default=2000,
                        help="instances of the batched loader compared with generate(); 0: all")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        set_steps(args, Path(folder))
    try:
        import torch  # noqa: F401
    except ImportError:
        print("loader: skipped, PyTorch (Debian's python3-torch) is not installed")
    else:
        loader_steps(args)


if __name__ == "__main__":
    main()
