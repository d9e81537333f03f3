"""Stacked generation: generate_batch() against generate() for every dtype, the seeds it takes
and refuses, seed_table_array(), and InstanceDataset, through PyTorch's DataLoader with worker
processes."""

import pickle

import numpy as np
import pytest

import exhibgen
from exhibgen import InstanceDataset, generate, generate_batch, seed_table, seed_table_array

OUTSIDE = "is outside the signed 32-bit range -2147483648..2147483647"

# The seeds whose first step is irregular (negative ones, the one that steps to -1, the one
# that steps to 0, 2**31 - 1), then ordinary ones: 21 in all, not a multiple of any lane count.
EDGE_SEEDS = [-2**31, -2147483647, -1479741067, -739934420, -894412, -127773, -1, 0, 1, 12345,
              127773, 2147483646, 2**31 - 1]
SEEDS = EDGE_SEEDS + list(range(1000, 1008))


def expect_equal_to_generate(batch, n):
    assert batch.times.shape == (len(batch.seeds), n, n)
    assert batch.travel.shape == (len(batch.seeds), n + 1, n + 1)
    for k, seed in enumerate(batch.seeds):
        instance = generate(int(seed), n)
        np.testing.assert_array_equal(batch.times[k], instance.times, err_msg=f"seed {seed}")
        np.testing.assert_array_equal(batch.travel[k], instance.travel, err_msg=f"seed {seed}")


@pytest.mark.parametrize("dtype", [np.int8, np.int16, np.int32, "int8"])
@pytest.mark.parametrize("n, threads", [(0, None), (1, 1), (3, 2), (20, None), (21, 3)])
def test_batch_equals_generate(n, dtype, threads):
    batch = generate_batch(SEEDS, n, dtype=dtype, threads=threads)
    assert batch.times.dtype == np.dtype(dtype) and batch.travel.dtype == np.dtype(dtype)
    assert batch.seeds.dtype == np.int32
    np.testing.assert_array_equal(batch.seeds, SEEDS)
    expect_equal_to_generate(batch, n)


@pytest.mark.parametrize("make_seeds, expected", [
    (lambda: np.array(SEEDS, dtype=np.int64), SEEDS),
    (lambda: np.array([5, 6, 7], dtype=np.uint32), [5, 6, 7]),
    (lambda: np.array([-3, 4], dtype=np.int8), [-3, 4]),
    (lambda: range(-5, 30), list(range(-5, 30))),
    (lambda: (seed for seed in [9, -9]), [9, -9]),
    (lambda: [np.int64(2**31 - 1), -2**31], [2**31 - 1, -2**31]),
    (lambda: np.array(SEEDS, dtype=np.int32)[::2], SEEDS[::2]),  # not contiguous
])
def test_any_integer_array_like_is_taken(make_seeds, expected):
    batch = generate_batch(make_seeds(), 4, dtype=np.int16)
    assert batch.seeds.tolist() == expected
    expect_equal_to_generate(batch, 4)


def test_no_seeds_give_empty_stacks():
    batch = generate_batch([], 7)
    assert batch.times.shape == (0, 7, 7) and batch.travel.shape == (0, 8, 8)


@pytest.mark.parametrize("seeds, error, message", [
    ([1, 2**31], ValueError, f"the seed 2147483648 {OUTSIDE}"),
    (np.array([0, -2**31 - 1], dtype=np.int64), ValueError, f"the seed -2147483649 {OUTSIDE}"),
    (np.array([2**32], dtype=np.uint64), ValueError, f"the seed 4294967296 {OUTSIDE}"),
    ([3, 2**80], ValueError, f"the seed {2**80} {OUTSIDE}"),
    ([1.0, 2.0], TypeError, "the seeds must be integers, not float64"),
    ([True], TypeError, "the seeds must be integers, not bool"),
    ([[1, 2]], ValueError, "the seeds must be one-dimensional, not of 2 dimensions"),
    (5, TypeError, "the seeds must be a sequence of integers, not int"),
])
def test_seeds_out_of_range_or_not_integers_are_refused(seeds, error, message):
    with pytest.raises(error) as raised:
        generate_batch(seeds, 3)
    assert str(raised.value) == message


def test_a_seed_out_of_range_is_refused_in_the_words_of_generate():
    with pytest.raises(ValueError) as from_generate:
        generate(2**31, 3)
    with pytest.raises(ValueError) as from_batch:
        generate_batch([2**31], 3)
    assert str(from_batch.value) == str(from_generate.value)


@pytest.mark.parametrize("arguments, error, message", [
    ({"n": 2001}, ValueError,
     "exhibgen::generate_batch: the number of exhibitions 2001 is outside 0..2000"),
    ({"n": -1}, ValueError,
     "exhibgen::generate_batch: the number of exhibitions -1 is outside 0..2000"),
    ({"dtype": np.float32}, ValueError, "the dtype must be int8, int16 or int32, not float32"),
    ({"dtype": np.int64}, ValueError, "the dtype must be int8, int16 or int32, not int64"),
    ({"dtype": np.uint8}, ValueError, "the dtype must be int8, int16 or int32, not uint8"),
    ({"threads": 0}, ValueError, "the number of threads 0 is not positive"),
    ({"threads": True}, TypeError, "the number of threads must be an integer, not bool"),
])
def test_other_arguments_out_of_range_are_refused(arguments, error, message):
    call = {"n": 3, **arguments}
    with pytest.raises(error) as raised:
        generate_batch([1, 2], call.pop("n"), **call)
    assert str(raised.value) == message


@pytest.mark.parametrize("arguments", [(5, 20, 1), (4, 2000, 1), (3, 3, 2147483646), (0, 7, 9)])
def test_seed_table_array_holds_the_seed_table(arguments):
    table = seed_table_array(*arguments)
    assert table.dtype == np.int32 and table.ndim == 1
    assert table.tolist() == seed_table(*arguments)


@pytest.mark.parametrize("arguments", [(-1, 20, 1), (5, 0, 1), (5, 20, 0), (2**40, 20, 1)])
def test_seed_table_array_refuses_as_seed_table(arguments):
    with pytest.raises(ValueError) as from_list:
        seed_table(*arguments)
    with pytest.raises(ValueError) as from_array:
        seed_table_array(*arguments)
    assert str(from_array.value) == str(from_list.value)


def test_a_million_seeds_from_the_table_make_a_batch():
    seeds = seed_table_array(1_000_000, 1)
    batch = generate_batch(seeds, 2, dtype=np.int8)
    assert batch.times.shape == (1_000_000, 2, 2)
    for k in (0, 1, 499_999, 999_999):
        instance = generate(int(seeds[k]), 2)
        np.testing.assert_array_equal(batch.times[k], instance.times)
        np.testing.assert_array_equal(batch.travel[k], instance.travel)


# The data set.

@pytest.fixture
def dataset():
    return InstanceDataset(SEEDS, 5, dtype=np.int16)


def test_dataset_items_are_the_instances_of_generate(dataset):
    assert len(dataset) == len(SEEDS)
    for index in (0, 3, len(SEEDS) - 1, -1, -len(SEEDS)):
        times, travel, seed = dataset[index]
        instance = generate(SEEDS[index], 5)
        assert seed == SEEDS[index] and type(seed) is int
        assert times.dtype == np.int16 and travel.dtype == np.int16
        np.testing.assert_array_equal(times, instance.times)
        np.testing.assert_array_equal(travel, instance.travel)


@pytest.mark.parametrize("index", [len(SEEDS), -len(SEEDS) - 1])
def test_dataset_index_out_of_range_is_an_index_error(dataset, index):
    with pytest.raises(IndexError):
        dataset[index]


@pytest.mark.parametrize("part", [slice(2, 9), slice(None, None, -3), slice(5, 5)])
def test_dataset_slices_are_stacks(dataset, part):
    batch = dataset[part]
    assert batch.seeds.tolist() == SEEDS[part]
    assert batch.times.dtype == np.int16
    expect_equal_to_generate(batch, 5)


def test_dataset_pickles_as_its_seeds_n_and_dtype(dataset):
    copy = pickle.loads(pickle.dumps(dataset))
    assert (len(copy), copy.n, copy.dtype) == (len(dataset), 5, np.int16)
    np.testing.assert_array_equal(copy.seeds, dataset.seeds)
    assert repr(copy) == "<exhibgen.InstanceDataset of 21 instances, n=5, dtype=int16>"


def test_dataset_refuses_as_generate_batch():
    with pytest.raises(ValueError, match="the number of exhibitions 2001 is outside"):
        InstanceDataset([1], 2001)
    with pytest.raises(ValueError, match=OUTSIDE):
        InstanceDataset([2**31], 3)


def test_batch_and_dataset_are_found_in_exhibgen():
    assert exhibgen.Batch.__module__ == "exhibgen"
    assert exhibgen.InstanceDataset.__module__ == "exhibgen"
    batch = generate_batch([1], 2)
    assert pickle.loads(pickle.dumps(batch)).seeds.tolist() == [1]


def test_dataloader_with_two_workers_gets_the_instances_of_generate():
    torch = pytest.importorskip("torch", reason="PyTorch (Debian's python3-torch) is not "
                                                "installed")
    seeds = SEEDS + list(range(-40, -20))
    data = InstanceDataset(seeds, 6, dtype=np.int8)
    loader = torch.utils.data.DataLoader(data, batch_size=8, num_workers=2,
                                         multiprocessing_context="spawn", timeout=300)
    seen = []
    for times, travel, batch_seeds in loader:
        assert times.shape[1:] == (6, 6) and travel.shape[1:] == (7, 7)
        assert times.dtype == torch.int8
        for k, seed in enumerate(batch_seeds.tolist()):
            instance = generate(seed, 6)
            np.testing.assert_array_equal(times[k].numpy(), instance.times)
            np.testing.assert_array_equal(travel[k].numpy(), instance.travel)
            seen.append(seed)
    assert seen == seeds


@pytest.mark.parametrize("indices", [[3, 0, -1, 3], np.array([20, 1], dtype=np.int64), []])
def test_dataset_gives_the_batch_of_a_sequence_of_indices(dataset, indices):
    batch = dataset[indices]
    assert batch.seeds.tolist() == [SEEDS[k] for k in list(indices)]
    expect_equal_to_generate(batch, 5)
    items = dataset.__getitems__(indices)
    assert len(items) == len(batch.seeds)
    for k, (times, travel, seed) in enumerate(items):
        assert seed == SEEDS[list(indices)[k]]
        np.testing.assert_array_equal(times, batch.times[k])
        np.testing.assert_array_equal(travel, batch.travel[k])


@pytest.mark.parametrize("indices, error", [([0, len(SEEDS)], IndexError),
                                            ([-len(SEEDS) - 1], IndexError),
                                            ([1.0], TypeError), ([[1]], TypeError)])
def test_dataset_refuses_indices_out_of_range_or_not_integers(dataset, indices, error):
    with pytest.raises(error):
        dataset.__getitems__(indices)


def loader_seeds(loader, n, torch):
    """Every seed the loader gives, in order, each instance checked against generate()."""
    seen = []
    for times, travel, batch_seeds in loader:
        assert times.dtype == torch.int8 and times.shape[1:] == (n, n)
        assert travel.shape[1:] == (n + 1, n + 1)
        for k, seed in enumerate(batch_seeds.tolist()):
            instance = generate(seed, n)
            np.testing.assert_array_equal(times[k].numpy(), instance.times)
            np.testing.assert_array_equal(travel[k].numpy(), instance.travel)
            seen.append(seed)
    return seen


def test_dataloader_with_batched_fetch_and_two_workers_gives_each_instance_once():
    torch = pytest.importorskip("torch", reason="PyTorch (Debian's python3-torch) is not "
                                                "installed")
    seeds = list(range(-700, -100)) + SEEDS
    data = InstanceDataset(seeds, 6, dtype=torch.int8)
    loader = torch.utils.data.DataLoader(data, batch_size=64, shuffle=True, num_workers=2,
                                         collate_fn=exhibgen.collate_batch,
                                         multiprocessing_context="spawn", timeout=300)
    seen = loader_seeds(loader, 6, torch)
    assert sorted(seen) == sorted(seeds)
    # A batch sampler with batch_size=None hands the data set each batch's indices.
    sampler = torch.utils.data.BatchSampler(torch.utils.data.SequentialSampler(data), 100,
                                            drop_last=False)
    loader = torch.utils.data.DataLoader(data, batch_size=None, sampler=sampler,
                                         collate_fn=exhibgen.collate_batch)
    assert loader_seeds(loader, 6, torch) == seeds


def test_collate_batch_stacks_items_of_any_list():
    torch = pytest.importorskip("torch", reason="PyTorch (Debian's python3-torch) is not "
                                                "installed")
    data = InstanceDataset(SEEDS, 4, dtype=np.int16)
    times, travel, seeds = exhibgen.collate_batch([data[2], data[0]])
    assert seeds.tolist() == [SEEDS[2], SEEDS[0]] and times.dtype == torch.int16
    np.testing.assert_array_equal(travel.numpy(), data[[2, 0]].travel)


def test_torch_dtypes_name_the_numpy_dtype_of_their_width():
    torch = pytest.importorskip("torch", reason="PyTorch (Debian's python3-torch) is not "
                                                "installed")
    for dtype, expected in [(torch.int8, np.int8), (torch.int16, np.int16),
                            (torch.int32, np.int32)]:
        assert generate_batch([1, 2], 3, dtype=dtype).times.dtype == expected
    with pytest.raises(ValueError, match="the dtype must be int8, int16 or int32, not "
                                         "'torch.float32'"):
        generate_batch([1], 3, dtype=torch.float32)
