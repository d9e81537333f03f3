"""The module's instances: the program's bytes, the arrays, dicts and bad arguments."""

import copy
import gc
import hashlib
import json
import pickle
import re
import subprocess

import numpy as np
import pytest

import exhibgen
from conftest import REPOSITORY
from exhibgen import Instance, generate, parse
from known_instances import KNOWN_INSTANCES

SEEDS = [1, 2, 12345, 0, -1, 7777777, 2**31 - 1, -(2**31)]


@pytest.mark.parametrize("known", [k for k in KNOWN_INSTANCES if k.n >= 0],
                         ids=lambda k: f"seed {k.seed} n {k.n}")
def test_known_instances(known):
    instance = generate(known.seed, known.n)
    assert instance.to_text() == known.text
    assert parse(known.text) == instance


@pytest.mark.parametrize("n", [0, 1, 2, 7, 20])
@pytest.mark.parametrize("seed", SEEDS)
def test_text_is_the_program_file(program, tmp_path, seed, n):
    subprocess.run([program, "out.txt", str(seed), str(n)], cwd=tmp_path, check=True,
                   capture_output=True)
    assert generate(seed, n).to_text() == (tmp_path / "out.txt").read_bytes()


@pytest.mark.parametrize("seed, n", [(1, 1), (12345, 7), (-1, 20)])
def test_arrays_and_dict_hold_the_matrices_of_the_text(seed, n):
    instance = generate(seed, n)
    lines = instance.to_text().decode("ascii").split("\r\n")
    times = [[int(v) for v in line.split()] for line in lines[1:1 + n]]
    start = [int(line.split()[0]) for line in lines[1 + n:1 + 2 * n]]
    between = [[int(v) for v in line.split()] for line in lines[1 + 2 * n:1 + 3 * n]]

    assert instance.n == n
    assert instance.times.tolist() == times
    assert instance.travel[0].tolist() == [0, *start]
    assert instance.travel[:, 0].tolist() == [0, *start]
    assert instance.travel[1:, 1:].tolist() == between
    data = instance.to_dict()
    assert data == {"n": n, "times": times, "travel": instance.travel.tolist()}
    assert json.loads(json.dumps(data)) == data


@pytest.mark.parametrize("n", [0, 1, 20, exhibgen.MAX_EXHIBITIONS])
def test_arrays_have_the_shapes_and_ranges_of_an_instance(n):
    instance = generate(2024, n)
    times, travel = instance.times, instance.travel
    assert (times.dtype, times.shape) == (np.int32, (n, n))
    assert (travel.dtype, travel.shape) == (np.int32, (n + 1, n + 1))
    assert ((times >= exhibgen.MIN_TIME) & (times <= exhibgen.MAX_TIME)).all()
    off_diagonal = travel[~np.eye(n + 1, dtype=bool)]
    assert ((off_diagonal >= exhibgen.MIN_TRAVEL) & (off_diagonal <= exhibgen.MAX_TRAVEL)).all()
    assert (travel == travel.T).all()
    assert not np.diagonal(travel).any()


@pytest.mark.parametrize("name", ["times", "travel"])
def test_arrays_are_read_only_views_that_keep_their_instance_alive(name):
    instance = generate(12345, 6)
    array = getattr(instance, name)
    expected = array.tolist()
    assert array.base is instance
    del instance
    gc.collect()
    churn = [generate(seed, 6) for seed in range(200)]  # reuses freed memory, if any
    assert array.tolist() == expected
    with pytest.raises(ValueError):
        array[0, 0] = 9
    with pytest.raises(ValueError):
        array[1:][0, 0] = 9
    with pytest.raises(ValueError):
        array.setflags(write=True)
    assert churn


def test_equal_instances_whatever_their_origin():
    instance = generate(3, 4)
    assert instance == generate(3, 4)
    assert instance == parse(instance.to_text())
    assert instance == Instance.from_dict(instance.to_dict())
    assert instance == Instance(4, instance.times, instance.travel)
    assert instance == pickle.loads(pickle.dumps(instance))
    assert instance == copy.deepcopy(instance)
    assert instance != generate(4, 4)
    assert instance != generate(3, 5)
    assert instance != instance.to_text()


def test_equal_instances_hash_alike_and_show_their_text_hash():
    instance = generate(3, 4)
    copies = [generate(3, 4), parse(instance.to_text()), pickle.loads(pickle.dumps(instance))]
    assert {hash(copy) for copy in copies} == {hash(instance)}
    assert len({instance, *copies, generate(4, 4), generate(3, 5), generate(0, 0)}) == 4
    assert {generate(3, 4): "a"}[Instance.from_dict(instance.to_dict())] == "a"
    # The first 12 digits of sha256sum of the text: exhibgen-tools show 3 4 | sha256sum
    assert repr(instance) == "<exhibgen.Instance n=4 sha256=595bf1cd6424>"
    assert repr(generate(0, 0)) == "<exhibgen.Instance n=0 sha256=" + hashlib.sha256(
        b"0 0\r\n").hexdigest()[:12] + ">"


# The seed --------------------------------------------------------------------


def test_generate_records_its_seed_and_the_other_producers_none():
    drawn = generate(12345, 3)
    alias = generate(-115428, 3)  # the same values from another seed
    assert (drawn.seed, alias.seed) == (12345, -115428)
    assert drawn == alias and hash(drawn) == hash(alias)
    assert [generate(seed, 0).seed for seed in (2**31 - 1, -(2**31))] == [2**31 - 1, -(2**31)]
    assert type(drawn.seed) is int
    for other in (parse(drawn.to_text()), Instance.from_dict(drawn.to_dict()),
                  Instance(3, drawn.times, drawn.travel), Instance(3, drawn.times, drawn.travel,
                                                                   seed=None)):
        assert other.seed is None
        assert other == drawn and hash(other) == hash(drawn)
    assert drawn.to_text() == parse(drawn.to_text()).to_text()
    with pytest.raises(AttributeError):
        drawn.seed = 7


@pytest.mark.parametrize("seed", [99, np.int64(-7), np.uint32(2**31 - 1), -(2**31)])
def test_the_constructor_records_a_seed_as_given(seed):
    drawn = generate(12345, 3)
    claimed = Instance(3, drawn.times, drawn.travel, seed)
    assert claimed.seed == int(seed) and type(claimed.seed) is int
    assert claimed == drawn  # a seed that did not draw the values is kept all the same
    assert Instance(n=3, times=drawn.times, travel=drawn.travel, seed=seed).seed == int(seed)


@pytest.mark.parametrize("seed, error, message", [
    (2**31, ValueError, "the seed 2147483648 is outside the signed 32-bit range"),
    (-(2**31) - 1, ValueError, "the seed -2147483649 is outside the signed 32-bit range"),
    (1.0, TypeError, "the seed must be an integer, not float"),
    (True, TypeError, "the seed must be an integer, not bool"),
    ("5", TypeError, "the seed must be an integer, not str"),
])
def test_the_constructor_refuses_a_seed_that_is_not_one(seed, error, message):
    with pytest.raises(error, match=message):
        Instance(1, [[8]], [[0, 2], [2, 0]], seed=seed)


@pytest.mark.parametrize("instance", [generate(-12345, 4), generate(7, 0), parse(b"0 0\r\n"),
                                      Instance(1, [[8]], [[0, 2], [2, 0]], seed=3)],
                         ids=["generated", "generated n 0", "parsed", "constructed"])
@pytest.mark.parametrize("duplicate", [lambda i: pickle.loads(pickle.dumps(i)), copy.copy,
                                       copy.deepcopy], ids=["pickle", "copy", "deepcopy"])
def test_copies_keep_the_seed(instance, duplicate):
    twin = duplicate(instance)
    assert (twin, twin.seed) == (instance, instance.seed)


def test_accepts_numpy_integers():
    assert generate(np.int64(-5), np.int32(3)) == generate(-5, 3)


@pytest.mark.parametrize("seed, n", [(2**31 - 1, 0), (-(2**31), 1)])
def test_takes_the_ends_of_the_seed_range(seed, n):
    assert generate(seed, n).n == n


@pytest.mark.parametrize("seed, n, error, message", [
    (2**31, 1, ValueError, "the seed 2147483648 is outside the signed 32-bit range"),
    (-(2**31) - 1, 1, ValueError, "the seed -2147483649 is outside the signed 32-bit range"),
    (2**80, 1, ValueError, f"the seed {2**80} is outside the signed 32-bit range"),
    (1, -1, ValueError, "the number of exhibitions -1 is outside 0..2000"),
    (1, 2001, ValueError, "the number of exhibitions 2001 is outside 0..2000"),
    (1, 2**40, ValueError, f"the number of exhibitions {2**40} is outside 0..2000"),
    (1.0, 1, TypeError, "the seed must be an integer, not float"),
    ("1", 1, TypeError, "the seed must be an integer, not str"),
    (True, 1, TypeError, "the seed must be an integer, not bool"),
    (1, None, TypeError, "the number of exhibitions must be an integer, not NoneType"),
])
def test_bad_seed_or_count(seed, n, error, message):
    with pytest.raises(error, match=message):
        generate(seed, n)


# The instance of seed 1 with 2 exhibitions, as to_dict() gives it.
DICT = {"n": 2, "times": [[8, 8], [13, 11]], "travel": [[0, 6, 3], [6, 0, 2], [3, 2, 0]]}
DELETE = object()


def changed(path, value):
    data = copy.deepcopy(DICT)
    *inner, last = path
    target = data
    for key in inner:
        target = target[key]
    if value is DELETE:
        del target[last]
    else:
        target[last] = value
    return data


def test_dict_of_the_known_instance():
    assert generate(1, 2).to_dict() == DICT


@pytest.mark.parametrize("data, error, message", [
    (changed(["travel"], DELETE), ValueError, "needs the key 'travel'"),
    (changed(["n"], 3), ValueError, "times has 2 rows, not 3"),
    (changed(["n"], -1), ValueError, "the number of exhibitions -1 is outside 0..2000"),
    (changed(["times", 1], [13]), ValueError, r"times\[1\] has 1 value, not 2"),
    (changed(["times", 0, 1], 15), ValueError, r"time \(1, 2\) is 15, outside 8..14"),
    (changed(["times", 0, 0], 2**32 + 8), ValueError, "outside the signed 32-bit range"),
    (changed(["travel", 1, 2], 4), ValueError, r"\(1, 2\) is 4 but \(2, 1\) is 2"),
    (changed(["travel", 1, 1], 2), ValueError, "not 0 on the diagonal"),
    (changed(["travel", 0, 0], 0.0), TypeError, r"travel\[0\]\[0\] must be an integer"),
    (changed(["n"], "2"), TypeError, "must be an integer, not str"),
    (changed(["n"], True), TypeError, "must be an integer, not bool"),
    (changed(["times"], "8888"), TypeError, "times must be a sequence of rows"),
    ([DICT], TypeError, "must be a mapping, not list"),
])
def test_from_dict_rejects(data, error, message):
    with pytest.raises(error, match=message):
        Instance.from_dict(data)


def test_version_is_the_project_version():
    project = re.search(r"project\(exhibgen VERSION ([0-9.]+)",
                        (REPOSITORY / "CMakeLists.txt").read_text())
    assert exhibgen.__version__ == exhibgen.version() == project[1]
