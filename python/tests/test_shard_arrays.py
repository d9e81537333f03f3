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


DIFFERS = "the content differs from the shard of 20 seeds, n 6"


@pytest.mark.parametrize("change, reason", [
    ("seeds", DIFFERS),
    ("times", DIFFERS),
    ("travel", DIFFERS),
    ("container", "holds more than the 2688 bytes of the shard its entry records"),
])
def test_verify_finds_a_shard_of_other_values_that_its_entry_records(tmp_path, change,
                                                                     reason):
    # A shard laid out as the package lays one out, of values the seeds do not make, with
    # its manifest's hash updated: only regenerating tells.
    from exhibgen import _npz
    from exhibgen._formats import sha256

    out = tmp_path / "set"
    exhibgen.write_set(out, exhibgen.SeedGrid(range(30_000, 30_050), [6]), shard_size=20)
    shard = out / "shard_n6_000001.npz"
    seeds, n, times, travel = _npz.read_shard(shard.read_bytes())
    times, travel = times.copy(), travel.copy()
    if change == "seeds":
        seeds = seeds.copy()
        seeds[7] = 12
    elif change == "times":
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
    assert not result.ok and [finding.reason for finding in result.findings] == [reason]


def _values_at(data, member):
    """Where the values of MEMBER (such as b"times.npy") begin in the shard DATA."""
    npy = data.find(member) + len(member)
    return npy + 10 + int.from_bytes(data[npy + 8:npy + 10], "little")


@pytest.mark.parametrize("region, at, reason", [
    # A seed or n is read by the archive's reader, which checks its CRC-32.
    ("a seed", lambda data: _values_at(data, b"seeds.npy") + 4,
     "not a shard: not an npz file: Bad CRC-32 for file 'seeds.npy'"),
    ("n", lambda data: _values_at(data, b"n.npy"),
     "not a shard: not an npz file: Bad CRC-32 for file 'n.npy'"),
    ("a cell of times", lambda data: _values_at(data, b"times.npy") + 7, DIFFERS),
    ("a cell of travel", lambda data: _values_at(data, b"travel.npy") + 100, DIFFERS),
    # The archive's reader never looks at a local header's CRC-32.
    ("a local header's CRC-32", lambda data: data.find(b"times.npy") - 16, DIFFERS),
    ("a local header's date", lambda data: data.find(b"travel.npy") - 18, DIFFERS),
    ("the directory's CRC-32 of the seeds",
     lambda data: data.rfind(b"seeds.npy") - 30,
     "not a shard: not an npz file: Bad CRC-32 for file 'seeds.npy'"),
    ("the directory's CRC-32 of travel",
     lambda data: data.rfind(b"travel.npy") - 30, DIFFERS),
    ("the end record's count of members", lambda data: len(data) - 12, DIFFERS),
    ("the end record's last byte", lambda data: len(data) - 1, DIFFERS),
])
def test_verify_finds_a_byte_changed_in_each_region_of_a_shard(tmp_path, region, at, reason):
    # The file's hash recorded anew: only the shard its seeds make, byte for byte, tells.
    from exhibgen._formats import sha256

    out = tmp_path / "set"
    exhibgen.write_set(out, exhibgen.SeedGrid(range(30_000, 30_050), [6]), shard_size=20)
    shard = out / "shard_n6_000001.npz"
    data = bytearray(shard.read_bytes())
    data[at(data)] ^= 1
    shard.write_bytes(data)
    manifest = json.loads((out / "manifest.json").read_bytes())
    manifest["shards"][1]["sha256"] = sha256([bytes(data)])
    (out / "manifest.json").write_text(json.dumps(manifest))
    result = exhibgen.verify_set(out)
    (finding,) = result.findings
    assert (finding.kind, finding.where) == ("differing", str(shard)) and len(result.matched) == 2
    assert finding.reason == reason, region


def test_iter_load_reads_a_shard_a_few_instances_at_a_time(tmp_path, monkeypatch):
    # Slices of two instances of T and one of D: every slice's edge is crossed.
    from exhibgen import _npz

    monkeypatch.setattr(_npz, "_WHOLE_BYTES", 60)
    out = tmp_path / "set"
    exhibgen.write_set(out, exhibgen.SeedGrid(range(20_000, 20_045), [5]), shard_size=40)
    assert [(record.seed, record.instance) for record in exhibgen.iter_load(out)] == [
        (seed, generate(seed, 5)) for seed in range(20_000, 20_045)]
    # A cell outside 8..14 in the 18th instance: the 17 before it are read, then the fault.
    shard = out / "shard_n5_000000.npz"
    data = bytearray(shard.read_bytes())
    data[_values_at(data, b"times.npy") + 17 * 25] = 15
    shard.write_bytes(bytes(data))
    read = []
    with pytest.raises(exhibgen.InstanceFileError) as sliced:
        read.extend(record.seed for record in exhibgen.iter_load(out))
    with pytest.raises(exhibgen.InstanceFileError) as whole:
        exhibgen.load_all(shard)
    assert read == list(range(20_000, 20_017)) and str(sliced.value) == str(whole.value)
