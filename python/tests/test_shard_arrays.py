"""A sharded set read at array speed: summarise() of its shards measured whole gives the
figures of the per-instance road to the last digit, and faults as it does; iter_batches()
gives a set's instances as stacked batches."""

import json

import numpy as np
import pytest

import exhibgen
from exhibgen import generate, summarise

NS = (0, 1, 2, 3, 7, 20)


@pytest.fixture(scope="module")
def sharded(tmp_path_factory):
    out = tmp_path_factory.mktemp("sharded") / "set"
    seeds = list(range(-40, 0)) + list(range(20_000, 20_060)) + [2**31 - 1, -2**31, 0]
    exhibgen.write_set(out, exhibgen.SeedGrid(seeds, NS), shard_size=37)
    return out, seeds


@pytest.mark.parametrize("triangle", [True, False])
def test_summaries_of_shards_equal_the_per_instance_road(sharded, triangle, monkeypatch):
    out, seeds = sharded
    instances = [generate(seed, n) for n in NS for seed in seeds]
    expected = summarise(instances, triangle=triangle, progress=False).to_dict()
    # The shards are measured whole: no instance of theirs is described one at a time.
    monkeypatch.setattr(exhibgen._describe, "describe", None)
    for source in (out, out / "manifest.json", sorted(out.glob("shard_*.npz"))):
        done = []
        got = summarise(source, triangle=triangle, progress=done.append).to_dict()
        assert json.dumps(got) == json.dumps(expected)  # every float to its last bit
        assert done[-1] == len(instances) and done == sorted(done)


def test_a_shard_that_holds_no_instances_faults_as_on_the_per_instance_road(sharded,
                                                                            tmp_path):
    out, _ = sharded
    shard = sorted(out.glob("shard_n3_*.npz"))[0]
    data = bytearray(shard.read_bytes())
    times_at = data.find(b"times.npy")  # its local header, before its data
    # The first cell of T after the member's header: 15 is outside 8..14.
    header_end = data.index(b"\n", data.index(b"{", times_at)) + 1
    data[header_end] = 15
    bad = tmp_path / "bad.npz"
    bad.write_bytes(bytes(data))
    with pytest.raises(exhibgen.InstanceFileError) as per_instance:
        exhibgen.load_all(bad)
    with pytest.raises(exhibgen.InstanceFileError) as whole:
        summarise(bad, progress=False)
    assert str(whole.value) == str(per_instance.value)


@pytest.mark.parametrize("size", [1, 37, 50, 1000])
def test_iter_batches_gives_every_instance_in_order(sharded, size):
    out, seeds = sharded
    batches = list(exhibgen.iter_batches(out, size))
    assert all(len(batch.seeds) <= size for batch in batches)
    got = [(int(seed), batch.times.shape[1]) for batch in batches for seed in batch.seeds]
    assert got == [(seed, n) for n in NS for seed in seeds]
    for batch in batches[:3] + batches[-3:]:
        assert len({batch.times.shape[1:]}) == 1 and batch.times.dtype == np.int8
        for k, seed in enumerate(batch.seeds.tolist()):
            instance = generate(seed, batch.times.shape[1])
            np.testing.assert_array_equal(batch.times[k], instance.times)
            np.testing.assert_array_equal(batch.travel[k], instance.travel)


def test_iter_batches_of_a_bundle_and_refusals(tmp_path):
    bundle = tmp_path / "set.jsonl"
    exhibgen.write_set(bundle, [(seed, 4) for seed in range(100_000, 100_011)])
    batches = list(exhibgen.iter_batches(bundle, 4))
    assert [len(batch.seeds) for batch in batches] == [4, 4, 3]
    assert batches[2].seeds.tolist() == [100_008, 100_009, 100_010]
    np.testing.assert_array_equal(batches[0].travel[1], generate(100_001, 4).travel)
    with pytest.raises(ValueError, match="batch size"):
        next(exhibgen.iter_batches(bundle, 0))


@pytest.mark.parametrize("change", ["times", "travel", "container"])
def test_verify_finds_a_shard_of_other_values_that_its_entry_records(tmp_path, change):
    # A shard laid out as the package lays one out, of values the seeds do not make, with
    # its manifest's hash updated: only regenerating tells.
    from exhibgen import _npz
    from exhibgen._formats import sha256

    out = tmp_path / "set"
    exhibgen.write_set(out, exhibgen.SeedGrid(range(30_000, 30_050), [6]), shard_size=20)
    shard = out / "shard_n6_000001.npz"
    seeds, n, times, travel = _npz.read_shard(shard.read_bytes())
    times, travel = times.copy(), travel.copy()
    if change == "times":
        times[-1, 5, 4] = 8 if times[-1, 5, 4] != 8 else 9
    elif change == "travel":
        value = 2 if travel[-1, 3, 6] != 2 else 3
        travel[-1, 3, 6] = travel[-1, 6, 3] = value
    pieces = _npz.shard_pieces(seeds, n, times, travel)
    data = b"".join(bytes(piece) for piece in pieces)
    if change == "container":
        data += b"\0"
    shard.write_bytes(data)
    manifest = json.loads((out / "manifest.json").read_bytes())
    manifest["shards"][1]["sha256"] = sha256([data])
    (out / "manifest.json").write_text(json.dumps(manifest))
    result = exhibgen.verify_set(out)
    # A byte more than the shard of its entry is seen from the size, before anything is read.
    reason = (f"holds more than the {_npz.shard_bytes(20, 6)} bytes of the shard its entry "
              f"records" if change == "container"
              else "the content differs from the shard of 20 seeds, n 6")
    assert not result.ok and [finding.reason for finding in result.findings] == [reason]
