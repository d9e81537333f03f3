"""A seed table as a stream: Generator against seed_table() and generate(), its end, seeking
and pickling; seed_table_array(start=); the worker-split data set through a real DataLoader
with two worker processes."""

import pickle

import numpy as np
import pytest

import exhibgen
from exhibgen import Generator, SeedTableEnd, generate, seed_table, seed_table_array


def expect_instances(batch, n):
    for k, seed in enumerate(batch.seeds.tolist()):
        instance = generate(seed, n)
        np.testing.assert_array_equal(batch.times[k], instance.times)
        np.testing.assert_array_equal(batch.travel[k], instance.travel)


@pytest.mark.parametrize("n, n_max, master", [(20, None, 1), (5, 30, 271828182), (0, 3, 7)])
def test_batches_follow_the_seed_table_in_order(n, n_max, master):
    gen = Generator(n, master, n_max=n_max, dtype=np.int8)
    table = seed_table(40, n_max or n, master)
    got = [gen(size) for size in (7, 0, 1, 32)]
    assert gen.position == 40
    assert np.concatenate([batch.seeds for batch in got]).tolist() == table
    for batch in got:
        assert batch.times.dtype == np.int8 and batch.times.shape[1:] == (n, n)
        expect_instances(batch, n)


def test_seek_pickle_and_start_resume_where_the_run_stood():
    gen = Generator(20, 99, dtype=np.int16)
    gen(10)
    copy = pickle.loads(pickle.dumps(gen))
    assert (copy.position, copy.master, copy.dtype) == (10, 99, np.int16)
    assert copy(5).seeds.tolist() == gen(5).seeds.tolist() == seed_table(15, 20, 99)[10:]
    gen.seek(3)
    assert gen(2).seeds.tolist() == Generator(20, 99, start=3)(2).seeds.tolist()
    assert repr(gen) == "<exhibgen.Generator n=20 n_max=20 master=99 position=5 dtype=int16>"


def test_the_end_of_the_table_is_an_error_naming_its_length_unless_overlap():
    assert exhibgen.seed_table_length(20) == 3_520_464 == Generator(20).limit
    for n_max in (1, 20, 2000):
        length = exhibgen.seed_table_length(n_max)
        assert exhibgen.seed_table_refusal(length, n_max) is None
        assert exhibgen.seed_table_refusal(length + 1, n_max) is not None
    gen = Generator(20, start=3_520_460)
    assert gen(4).seeds.tolist() == seed_table(3_520_464, 20)[-4:]
    with pytest.raises(SeedTableEnd) as raised:
        gen(1)
    assert isinstance(raised.value, exhibgen.Error) and gen.position == 3_520_464
    assert "holds 3520464 seeds whose instances share no draw" in str(raised.value)
    # Going on: the seeds continue along the cycle, seed j of the table from the last one.
    gen = Generator(20, start=3_520_463, overlap=True)
    last = int(seed_table_array(1, 20, start=3_520_463)[0])
    assert gen(3).seeds.tolist() == seed_table(3, 20, last)
    expect_instances(Generator(2, start=2**40, overlap=True)(3), 2)


@pytest.mark.parametrize("arguments, error", [
    ((20, 0), ValueError), ((2001,), ValueError), ((21,), None), ((20, 1, -1), ValueError),
    ((20, 1, True), TypeError), ((20, 1.5), TypeError)])
def test_arguments_out_of_range_are_refused(arguments, error):
    if arguments == (21,):
        with pytest.raises(ValueError, match="outside 0..20"):
            Generator(21, n_max=20)
        return
    with pytest.raises(error):
        Generator(*arguments)


@pytest.mark.parametrize("count, n_max, master, start", [(5, 20, 1, 3), (0, 7, 9, 11),
                                                         (70_000, 2, 5, 65_530)])
def test_seed_table_array_from_a_start_is_the_tail_of_the_longer_table(count, n_max, master,
                                                                       start):
    expected = seed_table_array(start + count, n_max, master)[start:]
    np.testing.assert_array_equal(seed_table_array(count, n_max, master, start=start), expected)
    assert list(exhibgen.iter_seed_table(count, n_max, master, start)) == expected.tolist()


@pytest.mark.parametrize("arguments, message", [
    ((1, 20, 1, 3_520_464), "3520465 seeds for n up to 20 do not fit"),
    ((1, 20, 1, -1), "the start -1 is not an index from 0"),
    ((1, 20, 1, True), "the start True is not an index from 0")])
def test_seed_table_array_refuses_a_start_beyond_the_table(arguments, message):
    with pytest.raises(ValueError, match=message):
        seed_table_array(*arguments)


def test_the_table_data_set_splits_between_two_workers_in_order():
    torch = pytest.importorskip("torch", reason="PyTorch (Debian's python3-torch) is not "
                                                "installed")
    data = exhibgen.table_dataset(6, 1000, batch_size=64, master=5, start=17, dtype=torch.int8)
    assert len(data) == 16
    loader = torch.utils.data.DataLoader(data, batch_size=None, num_workers=2,
                                         multiprocessing_context="spawn", timeout=300)
    seeds = []
    for times, travel, batch_seeds in loader:
        assert times.dtype == torch.int8 and travel.shape[1:] == (7, 7)
        batch = exhibgen.Batch(batch_seeds.numpy(), times.numpy(), travel.numpy())
        expect_instances(batch, 6)
        seeds += batch_seeds.tolist()
    assert seeds == seed_table(1017, 6, 5)[17:]
    # In the process itself, the whole stretch; its end checked before anything is drawn.
    assert sum(len(b[2]) for b in exhibgen.table_dataset(3, 130, batch_size=64)) == 130
    with pytest.raises(SeedTableEnd):
        exhibgen.table_dataset(20, 10, start=3_520_460)
    assert len(exhibgen.table_dataset(20, start=3_520_460, batch_size=3)) == 2
