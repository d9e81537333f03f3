"""Which seeds give an instance: exhibgen.find_seeds and exhibgen-tools identify."""

import json
import random
import threading

import pytest

import exhibgen
from exhibgen import find_seeds, generate


def changed(instance, i, j):
    """INSTANCE with T(i, j) set to another time."""
    times = instance.times.copy()
    times[i - 1, j - 1] = 9 if times[i - 1, j - 1] == 8 else 8
    return exhibgen.Instance(instance.n, times, instance.travel)


# The module --------------------------------------------------------------------


@pytest.mark.parametrize("seed, n, seeds", [
    (12345, 3, (-115428, 12345)),
    (-1, 5, (-(2**31), -1, 127772)),
    (0, 4, (-1479741067, 0, 2147483647)),
])
def test_find_seeds_lists_every_seed_of_the_instance(seed, n, seeds):
    found = find_seeds(generate(seed, n))
    assert (found.count, found.seeds) == (len(seeds), seeds)
    assert all(generate(s, n) == generate(seed, n) for s in seeds)


def test_an_altered_instance_has_no_seed():
    found = find_seeds(changed(generate(873654221, 20), 20, 20))
    assert (found.count, found.seeds) == (0, ())


@pytest.mark.parametrize("limit, listed", [(0, 0), (1, 1), (10, 10), (2**80, 2484)])
def test_the_limit_bounds_the_seeds_but_not_the_count(limit, listed):
    instance = generate(1, 2)
    found = find_seeds(instance, limit)
    assert found.count == 2484
    assert len(found.seeds) == listed
    assert found.seeds == find_seeds(instance, limit=2484).seeds[:listed]


def test_the_empty_instance_has_every_seed():
    found = find_seeds(generate(7, 0), limit=2)
    assert (found.count, found.seeds) == (2**32, (-(2**31), -(2**31) + 1))
    assert repr(found) == "<exhibgen.FoundSeeds count=4294967296 seeds=(-2147483648, -2147483647)>"


@pytest.mark.parametrize("args, error, message", [
    ((5,), TypeError, "the instance must be an exhibgen.Instance, not int"),
    ((None,), TypeError, "the instance must be an exhibgen.Instance, not NoneType"),
    ((generate(1, 3), -1), ValueError, "the limit -1 is negative"),
    ((generate(1, 3), -(2**70)), ValueError, "the limit -1180591620717411303424 is negative"),
    ((generate(1, 3), 2.0), TypeError, "the limit must be an integer, not float"),
    ((generate(1, 3), True), TypeError, "the limit must be an integer, not bool"),
])
def test_bad_arguments(args, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        find_seeds(*args)


def test_searches_on_several_threads_agree():
    instances = [generate(seed, 6) for seed in (3, -3, 33, -33)]
    results = [None] * len(instances)

    def search(k):
        results[k] = find_seeds(instances[k]).seeds

    threads = [threading.Thread(target=search, args=(k,)) for k in range(len(instances))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [find_seeds(instance).seeds for instance in instances]
    assert all(seed in seeds for seed, seeds in zip((3, -3, 33, -33), results))


# The command -------------------------------------------------------------------


@pytest.fixture
def files(tmp_path):
    """Instance files in TMP_PATH: text and JSON, one with no seed, one that is no instance."""
    (tmp_path / "inst07.txt").write_bytes(generate(873654221, 20).to_text())
    (tmp_path / "other.json").write_text(json.dumps(generate(12345, 3).to_dict()) + "\n")
    (tmp_path / "one.txt").write_bytes(generate(1, 1).to_text())
    (tmp_path / "altered.txt").write_bytes(changed(generate(5, 4), 2, 3).to_text())
    (tmp_path / "broken.txt").write_bytes(b"3 3\r\n8 8 \r\n")
    (tmp_path / "renamed").write_text(json.dumps(generate(-1, 3).to_dict()))
    # Valid values throughout, but every one the largest: no seed draws that.
    travel = [[0 if p == q else 10 for q in range(6)] for p in range(6)]
    (tmp_path / "forged.txt").write_bytes(exhibgen.Instance(5, [[14] * 5] * 5, travel).to_text())
    return tmp_path


def test_identify_tells_the_seeds_of_every_file(tools, files):
    result = tools("identify", "inst07.txt", "other.json", "one.txt", cwd=files)
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout == (
        b"inst07.txt: seeds -1273957199, 873654221 (n 20)\n"
        b"other.json: seeds -115428, 12345 (n 3)\n"
        b"one.txt: 68174090 seeds, the smallest -2147483638, -2147483630, -2147483623, "
        b"-2147483615, -2147483600, -2147483592, -2147483585, -2147483577, -2147483562, "
        b"-2147483554, ... (n 1)\n")


@pytest.mark.parametrize("args, stdout", [
    (["renamed", "--format", "json"], b"renamed: seeds -2147483648, -1, 127772 (n 3)\n"),
    (["one.txt", "--limit", "0"], b"one.txt: 68174090 seeds (n 1)\n"),
    (["other.json", "--limit", "1"], b"other.json: 2 seeds, the smallest -115428, ... (n 3)\n"),
])
def test_identify_options(tools, files, args, stdout):
    result = tools("identify", *args, cwd=files)
    assert (result.returncode, result.stdout, result.stderr) == (0, stdout, b"")


# The status alone tells a script whether every file has a seed.
@pytest.mark.parametrize("args, status, stdout", [
    (["inst07.txt"], 0, b"inst07.txt: seeds -1273957199, 873654221 (n 20)\n"),
    (["altered.txt"], 1, b"altered.txt: no seed gives this instance\n"),
    (["forged.txt"], 1, b"forged.txt: no seed gives this instance\n"),
    (["--json", "forged.txt"], 1, b'{"file": "forged.txt", "n": 5, "count": 0, "seeds": []}\n'),
    (["forged.txt", "inst07.txt"], 1, b"forged.txt: no seed gives this instance\n"
                                      b"inst07.txt: seeds -1273957199, 873654221 (n 20)\n"),
])
def test_identify_status_says_whether_a_seed_gives_each_instance(tools, files, args, status,
                                                                  stdout):
    result = tools("identify", *args, cwd=files)
    assert (result.returncode, result.stdout, result.stderr) == (status, stdout, b"")


def test_identify_fails_for_a_file_without_seed_or_instance(tools, files):
    result = tools("identify", "altered.txt", "inst07.txt", "broken.txt", "missing.txt",
                   "inst07.txt/x", ".", cwd=files)
    assert result.returncode == 1
    assert result.stdout == (b"altered.txt: no seed gives this instance\n"
                             b"inst07.txt: seeds -1273957199, 873654221 (n 20)\n")
    assert result.stderr == (b"broken.txt:2:5: expected a time from 8 to 14\n"
                             b"missing.txt: cannot read: No such file or directory\n"
                             b"inst07.txt/x: cannot read: Not a directory\n"
                             b".: cannot read: not a regular file but a folder\n")


def test_identify_json_gives_one_line_per_file(tools, files):
    result = tools("identify", "--json", "--limit", "3", "inst07.txt", "one.txt", "altered.txt",
                   "broken.txt", "missing.txt", cwd=files)
    assert (result.returncode, result.stderr) == (1, b"")
    assert [json.loads(line) for line in result.stdout.splitlines()] == [
        {"file": "inst07.txt", "n": 20, "count": 2, "seeds": [-1273957199, 873654221]},
        {"file": "one.txt", "n": 1, "count": 68174090,
         "seeds": [-2147483638, -2147483630, -2147483623]},
        {"file": "altered.txt", "n": 4, "count": 0, "seeds": []},
        {"file": "broken.txt", "error": "line 2, column 5: expected a time from 8 to 14"},
        {"file": "missing.txt", "error": "cannot read: No such file or directory"},
    ]


@pytest.mark.parametrize("args", [["identify"], ["identify", "x.txt", "--limit", "-1"],
                                  ["identify", "x.txt", "--format", "xml"]])
def test_identify_usage_errors(tools, args):
    result = tools(*args)
    assert (result.returncode, result.stdout) == (2, b"")


# Provenance: the suite member, the seed table's index, the recorded seed ----------------


def test_identify_names_every_member_of_suite_1(tmp_path):
    members = list(exhibgen.suite(1))
    for size in sorted({member.n for member in members}):
        paths = []
        for member in members:
            if member.n == size:
                # Saved without its seed: the name comes from the values alone.
                paths.append(tmp_path / f"{member.name}.npz")
                exhibgen.save(generate(member.seed, member.n), paths[-1])
                exhibgen.save(exhibgen.parse(generate(member.seed, member.n).to_text()),
                              paths[-1])
        found = list(exhibgen.identify(paths, table=(2000, 314159265)))
        assert [item.suite for item in found] == [path.stem for path in paths]
        assert [item.table_index for item in found] == [
            members.index(exhibgen.suite(1)[path.stem]) for path in paths]
        assert {item.recorded for item in found} == {None}
        for path in paths:
            path.unlink()


def test_identify_is_an_iterator_that_refuses_a_table_at_once(tmp_path):
    exhibgen.save(generate(873654221, 20), tmp_path / "a.txt")
    found = exhibgen.identify([tmp_path / "a.txt"])
    assert iter(found) is found and not isinstance(found, list)
    assert [item.found.seeds[-1] for item in found] == [873654221]
    with pytest.raises(ValueError, match="master"):
        exhibgen.identify([tmp_path / "a.txt"], table=(20, 0))


def test_an_instance_of_no_suite_is_named_none(tmp_path):
    exhibgen.save(generate(873654221, 20), tmp_path / "a.txt")
    (found,) = exhibgen.identify([tmp_path / "a.txt"])
    assert (found.suite, found.table_index) == (None, None)


# The largest n, the master and how long the table may be.
@pytest.mark.parametrize("n_max, master, longest", [
    (20, 1, 20000), (2000, 314159265, 357), (5, 2147483646, 20000)])
def test_identify_gives_the_index_of_seed_table_members(tools, tmp_path, n_max, master,
                                                         longest):
    chosen = random.Random(f"{n_max}:{master}")
    ks = sorted(chosen.sample(range(longest), 4))
    table = exhibgen.seed_table(ks[-1] + 1, n_max, master)
    names = []
    for k in ks:
        names.append(f"k{k}.txt")
        exhibgen.save(generate(table[k], n_max), tmp_path / names[-1])
    table_arg = f"{n_max}:{master}" if master != 1 else f"{n_max}"
    result = tools("identify", "--json", "--table", table_arg, *names, cwd=tmp_path)
    assert (result.returncode, result.stderr) == (0, b"")
    assert [json.loads(line)["table_index"] for line in result.stdout.splitlines()] == ks
    text = tools("identify", "--table", table_arg, names[0], cwd=tmp_path).stdout.decode()
    assert text.endswith(f"; k {ks[0]} in the seed table for n_max {n_max}, master {master}\n")


def test_identify_tells_a_seed_outside_the_table(tools, files):
    result = tools("identify", "--table", "20:7", "inst07.txt", cwd=files)
    assert (result.returncode, result.stderr) == (0, b"")
    assert result.stdout == (b"inst07.txt: seeds -1273957199, 873654221 (n 20); not in the "
                             b"seed table for n_max 20, master 7\n")


def test_identify_names_a_suite_member_in_text_and_json(tools, tmp_path):
    member = exhibgen.suite(1)["suite1-10-03"]
    exhibgen.save(generate(member.seed, member.n), tmp_path / "x.json")
    result = tools("identify", "x.json", cwd=tmp_path)
    assert result.returncode == 0
    assert result.stdout.decode().endswith("(n 10); suite1-10-03\n")
    report = json.loads(tools("identify", "--json", "x.json", cwd=tmp_path).stdout)
    assert (report["suite"], report["recorded_seed"], report["recorded_seed_agrees"]) == (
        "suite1-10-03", member.seed, True)


@pytest.mark.parametrize("file_format", ["json", "npz", "jsonl"])
def test_identify_gives_the_recorded_seed_back_and_tells_one_that_disagrees(
        tools, tmp_path, file_format):
    exhibgen.save(generate(1739396787, 20), tmp_path / f"a.{file_format}")
    (tmp_path / "moved").mkdir()
    moved = tmp_path / "moved" / f"b.{file_format}"
    (tmp_path / f"a.{file_format}").rename(moved)
    (found,) = exhibgen.identify([moved])
    assert (found.recorded, found.recorded_agrees) == (1739396787, True)
    assert 1739396787 in found.found.seeds
    # The values of one seed under the record of another.
    lying = exhibgen.Instance(20, generate(5, 20).times, generate(5, 20).travel, 1739396787)
    exhibgen.save(lying, tmp_path / f"lying.{file_format}")
    result = tools("identify", f"lying.{file_format}", cwd=tmp_path)
    assert result.returncode == 1
    assert result.stdout.decode().endswith(
        "(n 20); the recorded seed 1739396787 gives another instance\n")
    report = json.loads(tools("identify", "--json", f"lying.{file_format}",
                              cwd=tmp_path).stdout)
    assert (report["recorded_seed"], report["recorded_seed_agrees"]) == (1739396787, False)


@pytest.mark.parametrize("table", ["0", "2001", "20:0", "20:2147483647", "x", "20:"])
def test_identify_refuses_a_table_that_cannot_be(tools, table):
    result = tools("identify", "--table", table, "x.txt")
    assert (result.returncode, result.stdout) == (2, b"")
