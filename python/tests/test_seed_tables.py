"""Seed tables: exhibgen.seed_table, the command seeds, batch --seed-table, and the warning
for seeds whose instances all begin alike."""

import hashlib
import json
import random

import numpy as np
import pytest

import exhibgen
from exhibgen import generate, iter_seed_table, seed_table, seed_table_index

# The same tables the library's tests pin (tests/library/seed_table_test.cc).
KNOWN = [
    ((5, 20, 1), [1, 191110289, 1266388310, 851451194, 791615943]),
    ((4, 2000, 1), [1, 757971541, 2071189394, 1649638323]),
    ((3, 3, 2147483646), [2147483646, 2032675660, 641688312]),
]


@pytest.mark.parametrize("arguments, seeds", KNOWN)
def test_module_gives_the_known_tables(arguments, seeds):
    assert seed_table(*arguments) == seeds


def test_module_takes_master_1_by_default_and_any_integer_type():
    assert seed_table(5, 20) == KNOWN[0][1]
    assert seed_table(np.int64(5), n_max=np.int16(20), master=np.uint8(1)) == KNOWN[0][1]
    assert seed_table(0, 7, 9) == []


@pytest.mark.parametrize("arguments", [(5, 20, 1), (3, 3, 2147483646)])
def test_command_prints_the_same_seeds(tools, arguments):
    count, n_max, master = arguments
    result = tools("seeds", "--count", count, "--n", n_max, "--master", master)
    expected = "".join(f"{seed}\n" for seed in seed_table(*arguments)).encode()
    assert (result.returncode, result.stdout, result.stderr) == (0, expected, b"")


# Each seed is D steps after the one before: the instance of n_max drawn from seed k makes
# its last draw, S(n_max - 1, n_max), from seed k + 1 itself. The instance of 2 drawn from
# seed k + 1 stepped back 7 times makes its last three draws, S(0, 1), S(0, 2) and S(1, 2),
# from the same three states, in the same range, as the last three of the instance of n_max.
def test_each_instance_draws_up_to_the_next_seed():
    modulus = 2**31 - 1
    back = pow(16807, -7, modulus)
    n_max = 6
    table = seed_table(8, n_max, 99)
    for seed, following in zip(table, table[1:]):
        travel = generate(seed, n_max).travel
        probe = generate(following * back % modulus, 2).travel
        assert [travel[n_max - 2, n_max - 1], travel[n_max - 2, n_max],
                travel[n_max - 1, n_max]] == [probe[0, 1], probe[0, 2], probe[1, 2]]


REFUSALS = [
    ((-1, 20, 1), "the count -1 is negative"),
    ((-(10**30), 20, 1), "the count -1000000000000000000000000000000 is negative"),
    ((1, 0, 1), "the largest number of exhibitions 0 is outside 1..2000"),
    ((1, 2**40, 1), "the largest number of exhibitions 1099511627776 is outside 1..2000"),
    ((1, 20, 0), "the master seed 0 is outside 1..2147483646"),
    ((1, 20, 2**31 - 1), "the master seed 2147483647 is outside 1..2147483646"),
    ((1, 20, 2**31), "the master seed 2147483648 is outside 1..2147483646"),
    ((358, 2000, 1), "358 seeds for n up to 2000 do not fit in the generator's cycle of "
     "2147483646 states (6001000 draws each); at most 357 do"),
    ((2**31, 20, 1), "2147483648 seeds for n up to 20 do not fit in the generator's cycle of "
     "2147483646 states"),
    # Whatever the size of each argument, the faults are named in one order.
    ((2**31, 0, 1), "the largest number of exhibitions 0 is outside 1..2000"),
    ((-1, 2**40, 1), "the count -1 is negative"),
]


@pytest.mark.parametrize("arguments, message", REFUSALS)
def test_module_refusals_name_the_argument(arguments, message):
    with pytest.raises(ValueError) as raised:
        seed_table(*arguments)
    assert str(raised.value) == f"exhibgen::seed_table: {message}"


@pytest.mark.parametrize("count, n_max, master, start", [
    (7, 20, 1, 3), (0, 20, 1, 5), (23, 5, 9, 6), (9, 3, 2147483646, 0), (3, 2000, 1, 354)])
def test_a_streamed_table_from_any_index_is_the_tail_of_the_table(monkeypatch, count, n_max,
                                                                  master, start):
    # Blocks of four seeds, so that the tables cross the end of a block.
    monkeypatch.setattr(exhibgen._seeds, "_TABLE_BLOCK", 4)
    assert list(iter_seed_table(count, n_max, master, start)) == seed_table(
        start + count, n_max, master)[start:]


@pytest.mark.parametrize("arguments, message", [
    ((3, 2000, 1, 355), "358 seeds for n up to 2000 do not fit"),
    ((-1, 20), "the count -1 is negative"),
    ((5, 20, 0), "the master seed 0 is outside 1..2147483646"),
    ((5, 20, 1, -1), "exhibgen::iter_seed_table: the start -1 is not an index from 0"),
])
def test_a_streamed_table_is_refused_at_once_in_the_tables_words(arguments, message):
    with pytest.raises(ValueError, match=message):
        iter_seed_table(*arguments)


@pytest.mark.parametrize("arguments", [(1.0, 20), (True, 20), (5, "20"), (5, 20, None)])
def test_module_refuses_what_is_not_an_integer(arguments):
    with pytest.raises(TypeError):
        seed_table(*arguments)


@pytest.mark.parametrize("args, message", [
    (["--count", "358", "--n", "2000"], "358 seeds for n up to 2000 do not fit"),
    (["--count", "0", "--n", "20"], "the number of seeds 0 is outside 1..2147483647"),
    (["--count", "5", "--n", "0"], "the largest number of exhibitions 0 is outside 1..2000"),
    (["--count", "5", "--n", "20", "--master", "0"], "the master seed 0 is outside"),
    (["--count", "5", "--n", "20", "--master", "2147483647"], "the master seed 2147483647 is"),
    (["--count", "5"], "the following arguments are required: --n"),
])
def test_command_usage_errors(tools, args, message):
    result = tools("seeds", *args)
    assert (result.returncode, result.stdout) == (2, b"")
    assert message.encode() in result.stderr
    assert b"Traceback" not in result.stderr


# seed_table_index ------------------------------------------------------------

CYCLE = 2**31 - 2  # the generator's states, 1..2147483646


def draws(n_max):
    return n_max * n_max + n_max + n_max * (n_max - 1) // 2


def seed_at(k, n_max, master):
    """Seed K of the table for N_MAX from MASTER, for any K, without making the table."""
    return master * pow(16807, k * draws(n_max), 2**31 - 1) % (2**31 - 1)


def test_index_of_every_seed_of_a_whole_table():
    table = seed_table(CYCLE // draws(2000), 2000, 314159265)  # suite 1's table, 357 long
    assert [seed_table_index(seed, 2000, 314159265) for seed in table] == list(range(len(table)))


def test_index_of_random_seeds_of_random_tables():
    chooser = random.Random(20261214)
    for _ in range(300):
        n_max = chooser.choice([1, 2, 3, 20, chooser.randint(1, 2000)])
        master = chooser.randint(1, CYCLE)
        longest = CYCLE // draws(n_max)
        k = chooser.choice([0, longest - 1, chooser.randrange(longest),
                            chooser.randrange(min(longest, 5000))])
        seed = seed_at(k, n_max, master)
        if k < 5000:
            assert seed_table(k + 1, n_max, master)[k] == seed
        assert seed_table_index(seed, n_max, master) == k, (n_max, master)
        assert seed_table_index(seed_at(k, n_max, 1), n_max) == k  # master 1 by default


@pytest.mark.parametrize("seed, n_max, master", [
    # One table further than the longest: 357 * 6001000 states still lie on the cycle.
    (seed_at(357, 2000, 1), 2000, 1),
    # A step after and before seed 1 of the table.
    (seed_at(1, 20, 1) * 16807 % (2**31 - 1), 20, 1),
    (seed_at(1, 20, 1) * 1407677000 % (2**31 - 1), 20, 1),
    # Seed 1 of the table for 20 in the tables for 19 and 2000, and from another master.
    (191110289, 19, 1),
    (191110289, 2000, 1),
    (191110289, 20, 2),
    # No table holds a seed outside the states 1..2147483646.
    (0, 20, 1),
    (-1, 20, 1),
    (2**31 - 1, 20, 1),
    (-(2**31), 1, 5),
])
def test_seeds_that_no_table_holds_have_no_index(seed, n_max, master):
    assert seed_table_index(seed, n_max, master) is None


def test_index_takes_any_integer_type_and_keywords():
    assert seed_table_index(np.int64(1266388310), n_max=np.int16(20), master=np.uint8(1)) == 2
    assert type(seed_table_index(1266388310, 20)) is int


INDEX_REFUSALS = [
    ((2**31, 20, 1), "the seed 2147483648 is outside the signed 32-bit range "
     "-2147483648..2147483647"),
    ((-(2**31) - 1, 0, 0), "the seed -2147483649 is outside the signed 32-bit range"),
    ((5, 0, 1), "exhibgen::seed_table_index: the largest number of exhibitions 0 is outside "
     "1..2000"),
    ((0, 2**40, 1), "exhibgen::seed_table_index: the largest number of exhibitions "
     "1099511627776 is outside 1..2000"),
    ((5, 20, 0), "exhibgen::seed_table_index: the master seed 0 is outside 1..2147483646"),
    ((5, 20, 2**31 - 1), "exhibgen::seed_table_index: the master seed 2147483647 is outside "
     "1..2147483646"),
    ((5, 20, -(2**63)), "exhibgen::seed_table_index: the master seed -9223372036854775808 is "
     "outside 1..2147483646"),
    # In the order of the arguments, whatever their size.
    ((5, 2**40, 0), "exhibgen::seed_table_index: the largest number of exhibitions"),
    ((5, 0, 2**40), "exhibgen::seed_table_index: the largest number of exhibitions"),
]


@pytest.mark.parametrize("arguments, message", INDEX_REFUSALS)
def test_index_refusals_name_the_argument(arguments, message):
    with pytest.raises(ValueError) as raised:
        seed_table_index(*arguments)
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("arguments", [(1.0, 20), (True, 20), (5, "20"), (5, 20, None),
                                       (None, 20)])
def test_index_refuses_what_is_not_an_integer(arguments):
    with pytest.raises(TypeError):
        seed_table_index(*arguments)


# batch --seed-table ------------------------------------------------------------


def manifest(folder):
    return json.loads((folder / "manifest.json").read_bytes())


@pytest.mark.parametrize("master_args, master", [([], 1), (["--master", "4242"], 4242)])
def test_batch_draws_the_table_for_the_largest_n(tools, tmp_path, master_args, master):
    out = tmp_path / "set"
    result = tools("batch", "--seed-table", "3", "--n", "4,12,0", *master_args, "--out", out)
    assert result.returncode == 0, result.stderr
    assert result.stderr == b""

    written = manifest(out)
    assert (written["master"], written["n_max"]) == (master, 12)
    pairs = [(seed, n) for seed in seed_table(3, 12, master) for n in (4, 12, 0)]
    assert [(entry["seed"], entry["n"]) for entry in written["entries"]] == pairs
    for entry in written["entries"]:
        content = (out / entry["file"]).read_bytes()
        assert entry["file"] == f"s{entry['seed']}_n{entry['n']}.txt"
        assert content == generate(entry["seed"], entry["n"]).to_text()
        assert entry["sha256"] == hashlib.sha256(content).hexdigest()
    assert tools("verify", out).returncode == 0


@pytest.mark.parametrize("args, message", [
    (["--seed-table", "358", "--n", "5,2000"], "358 seeds for n up to 2000 do not fit"),
    (["--seed-table", "3", "--n", "0"], "the largest number of exhibitions 0 is outside"),
    (["--seed-table", "3"], "--seeds and --seed-table need --n"),
    (["--seeds", "5", "--n", "3", "--master", "7"], "--master goes with --seed-table"),
    (["--seeds", "5", "--seed-table", "3", "--n", "3"], "not allowed with argument --seeds"),
    (["--suite", "1", "--n", "3"], "--suite takes neither --n nor --master"),
    (["--suite", "1", "--master", "3"], "--suite takes neither --n nor --master"),
    (["--suite", "2"], "invalid choice: 2"),
    (["--n", "3"], "one of the arguments --seeds --seed-table --suite is required"),
])
def test_batch_usage_errors_touch_nothing(tools, tmp_path, args, message):
    result = tools("batch", *args, "--out", "set", cwd=tmp_path)
    assert result.returncode == 2
    assert message.encode() in result.stderr
    assert b"Traceback" not in result.stderr
    assert not any(tmp_path.iterdir())


# The warning -----------------------------------------------------------------


@pytest.mark.parametrize("seeds, low, count", [
    ("1-3", 3, 3),
    ("-5-5", 5, 11),
    ("0,18253,1,18254", 2, 4),
    ("18253,18254", 0, 2),
    ("7", 0, 1),
    ("18254-18300", 0, 47),
])
def test_batch_warns_once_of_seeds_whose_instances_begin_alike(tools, tmp_path, seeds, low,
                                                                  count):
    out = tmp_path / "set"
    result = tools("batch", "--seeds", seeds, "--n", "1", "--out", out)
    assert result.returncode == 0, result.stderr
    warning = (f"python3 -m exhibgen batch: warning: {low} of the seeds lie in 1..18253, whose "
               "instances all have T(1, 1) = 8; see docs/instances.md, and --seed-table for "
               "seeds whose instances share no draw\n").encode()
    assert result.stderr == (warning if low else b"")
    assert len(manifest(out)["entries"]) == count  # the set is written all the same


# Runs of a seed table given as seeds ----------------------------------------------


@pytest.mark.parametrize("count, ns, shard_args", [(2000, "10,20", []),
                                                    (140_000, "20", ["--shard-size", 50_000])])
def test_seeds_of_the_command_seeds_make_the_set_of_seed_table(tools, tmp_path, count, ns,
                                                               shard_args):
    # The first 140,000 seeds of the table hold 3 of 1..18253; the first 2000 one.
    seeds = tools("seeds", "--count", count, "--n", 20).stdout
    (tmp_path / "seeds.txt").write_bytes(seeds)
    given = tools("batch", "--seeds-from", tmp_path / "seeds.txt", "--n", ns, *shard_args,
                  "--out", tmp_path / "given")
    assert given.returncode == 0 and given.stderr == b""
    table = tools("batch", "--seed-table", count, "--n", ns, *shard_args, "--out",
                  tmp_path / "table")
    assert table.returncode == 0, table.stderr
    assert (tmp_path / "given" / "manifest.json").read_bytes() == (
        tmp_path / "table" / "manifest.json").read_bytes()
    # The same seeds in another order are no run of the table.
    (tmp_path / "shuffled.txt").write_bytes(b"\n".join(seeds.split()[::-1]) + b"\n")
    shuffled = tools("batch", "--seeds-from", tmp_path / "shuffled.txt", "--n", ns,
                     *shard_args, "--out", tmp_path / "shuffled")
    assert shuffled.returncode == 0
    assert (b"warning: 3 of the seeds" in shuffled.stderr) == (count > 2000)
    assert b"master" not in (tmp_path / "shuffled" / "manifest.json").read_bytes()


@pytest.mark.parametrize("seeds, fields", [
    (seed_table(9, 20)[4:], {"master": 1, "n_max": 20, "start": 4}),
    (seed_table(3, 20, 271828182), {"master": 271828182, "n_max": 20}),
    (seed_table(9, 20)[4:][::-1], None),
    (seed_table(5, 30), None),  # a table for larger instances than the set's
    ([seed_table(1, 20)[0]] * 2, None),
])
@pytest.mark.parametrize("where, shard_size", [("set", None), ("set.jsonl", None),
                                               ("set", 2)])
def test_a_run_of_a_seed_table_is_recorded_on_every_road(tmp_path, seeds, fields, where,
                                                         shard_size):
    out = tmp_path / where
    exhibgen.write_set(out, [(seed, n) for seed in seeds for n in (3, 20)],
                       shard_size=shard_size)
    if where.endswith(".jsonl"):
        recorded = json.loads(out.read_bytes().splitlines()[0])
    else:
        recorded = manifest(out)
    assert {key: recorded[key] for key in ("master", "n_max", "start")
            if key in recorded} == (fields or {})


def test_a_set_extended_by_the_next_run_of_its_table_keeps_its_fields(tmp_path):
    table = seed_table(60, 20)
    exhibgen.write_set(tmp_path / "set", [(seed, 20) for seed in table[:50]])
    exhibgen.write_set(tmp_path / "set", [(seed, 20) for seed in table[50:]])
    recorded = manifest(tmp_path / "set")
    assert (recorded["master"], recorded["n_max"], len(recorded["entries"])) == (1, 20, 60)
    assert "start" not in recorded


@pytest.mark.parametrize("road", ["folder", "bundle", "shards", "dask"])
def test_the_warning_counts_each_low_seed_once_on_every_road(tmp_path, road):
    seeds, ns = [5, 6, 7, 100_000], (3, 4, 5)
    with pytest.warns(exhibgen.SmallSeedWarning) as warned:
        if road == "dask":
            dask = pytest.importorskip("exhibgen.dask")
            pytest.importorskip("distributed")
            import dask as dask_module
            with dask_module.config.set(scheduler="synchronous"):
                dask.write_set(tmp_path / "set", seeds, ns, shard_size=2)
        else:
            out = tmp_path / ("set.jsonl" if road == "bundle" else "set")
            exhibgen.write_set(out, [(seed, n) for seed in seeds for n in ns],
                               shard_size=2 if road == "shards" else None)
    assert [warning.message.count for warning in warned] == [3]
