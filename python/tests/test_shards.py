"""Sharded sets: stacked npz shards and their manifest, written, completed, verified and
streamed back; --seeds-from; bundles read on the quick road give what the long one gives."""

import hashlib
import io
import json
import os

import numpy as np
import pytest

import exhibgen
from exhibgen import SetConflict, SetError, generate, verify_set, write_set
from exhibgen import _files, _formats, _npz
from exhibgen._sets.shards import shard_pieces


def grid(seeds, ns=(3,)):
    return [(seed, n) for seed in seeds for n in ns]


def snapshot(folder):
    return {path.name: path.read_bytes() for path in sorted(folder.iterdir())}


def shards(folder):
    return json.loads((folder / "manifest.json").read_bytes())["shards"]


@pytest.mark.parametrize("seeds, ns, size, counts", [
    (range(1, 18), (3,), 5, [5, 5, 5, 2]),
    (range(-4, 3), (2, 6), 3, [3, 3, 1, 3, 3, 1]),
    ([2**31 - 1, -2**31, 0, 7, 7], (0, 4), 7, [4, 4]),
])
def test_a_sharded_set_holds_its_members_in_stacked_shards(tmp_path, seeds, ns, size, counts):
    out = tmp_path / "set"
    result = write_set(out, grid(seeds, ns), shard_size=size, jobs=2)
    listed = shards(out)
    assert [entry["count"] for entry in listed] == counts
    assert result.total == sum(counts) and result.kept == ()
    members = list(dict.fromkeys(grid(seeds, ns)))
    by_n = [(seed, n) for n in ns for seed, m in members if m == n]
    records = list(exhibgen.iter_load(out))
    assert list(exhibgen.iter_load(out / "manifest.json")) == records
    assert [(record.seed, record.instance.n) for record in records] == by_n
    assert all(record.instance == generate(record.seed, record.instance.n)
               for record in records)
    for entry in listed:
        data = (out / entry["file"]).read_bytes()
        assert hashlib.sha256(data).hexdigest() == entry["sha256"]
        with np.load(out / entry["file"]) as arrays:
            batch = exhibgen.generate_batch(arrays["seeds"], entry["n"], dtype=np.int8)
            assert (arrays["times"] == batch.times).all()
            assert (arrays["travel"] == batch.travel).all()
            assert int(arrays["n"]) == entry["n"]
            assert (entry["first_seed"], entry["last_seed"]) == (arrays["seeds"][0],
                                                                 arrays["seeds"][-1])
    again = tmp_path / "again"
    write_set(again, grid(seeds, ns), shard_size=size, jobs=1)
    assert snapshot(again) == snapshot(out)
    assert verify_set(out).ok and verify_set(out / "manifest.json").ok


def test_a_sharded_set_is_completed_extended_and_forced(tmp_path):
    out = tmp_path / "set"
    write_set(tmp_path / "whole", grid(range(1, 15)), shard_size=4)
    write_set(out, grid(range(1, 15)), shard_size=4)
    os.unlink(out / "manifest.json")  # as a stopped batch leaves it
    os.unlink(out / "shard_n3_000003.npz")
    before = snapshot(out)
    with pytest.raises(SetConflict) as refused:
        write_set(out, grid(range(1, 15)), shard_size=4)
    assert len(refused.value.unlisted) == 3 and snapshot(out) == before
    result = write_set(out, grid(range(1, 15)), shard_size=4, resume=True)
    assert result.written == ("shard_n3_000003.npz",) and len(result.kept) == 3
    assert snapshot(out) == snapshot(tmp_path / "whole")

    result = write_set(out, grid(range(10, 20)), shard_size=4)
    assert result.written == ("shard_n3_000004.npz", "shard_n3_000005.npz")
    assert [entry["first_seed"] for entry in shards(out)][-2:] == [15, 19]
    assert result.total == 19

    shard = out / "shard_n3_000001.npz"
    data = bytearray(shard.read_bytes())
    data[-200] ^= 1
    shard.write_bytes(bytes(data))
    with pytest.raises(SetConflict) as refused:
        write_set(out, grid(range(1, 3)), shard_size=4)
    assert refused.value.differing[0].where == str(shard)
    write_set(out, grid(range(1, 3)), shard_size=4, force=True)
    assert verify_set(out).ok


ENTRY_WRONG = "the manifest's entry is not that of the shard"
LOST = "cannot read the shard, and its seeds are in it alone"


@pytest.mark.parametrize("damages, findings, left_by_force", [
    ({"shard_n4_000001.npz": "hash"}, [("differing", "shard_n4_000001.npz", ENTRY_WRONG)], []),
    # The hash is right, the rest of the entry not: only the whole entry tells.
    ({"shard_n3_000002.npz": "last_seed"},
     [("differing", "shard_n3_000002.npz", ENTRY_WRONG)], []),
    ({"shard_n3_000001.npz": "count", "shard_n4_000000.npz": "hash"},
     [("differing", "shard_n3_000001.npz", ENTRY_WRONG),
      ("differing", "shard_n4_000000.npz", ENTRY_WRONG)], []),
    # A shard that is gone is told of first, before the entries checked; force fixes the
    # entries but cannot make the shard again.
    ({"shard_n3_000000.npz": "hash", "shard_n4_000001.npz": "gone"},
     [("missing", "shard_n4_000001.npz", LOST),
      ("differing", "shard_n3_000000.npz", ENTRY_WRONG)],
     [("missing", "shard_n4_000001.npz", LOST)]),
])
def test_a_sharded_set_with_wrong_entries_or_a_lost_shard_is_refused(tmp_path, damages,
                                                                    findings, left_by_force):
    out = tmp_path / "set"
    write_set(out, grid(range(1, 12), (3, 4)), shard_size=5)
    manifest = json.loads((out / "manifest.json").read_bytes())
    for entry in manifest["shards"]:
        damage = damages.get(entry["file"])
        if damage == "hash":
            entry["sha256"] = "0" * 64
        elif damage in ("last_seed", "count"):
            entry[damage] += 1
        elif damage == "gone":
            (out / entry["file"]).unlink()
    (out / "manifest.json").write_text(json.dumps(manifest))
    before = snapshot(out)
    for force, told in ((False, findings), (True, left_by_force)):
        if not told:
            continue
        with pytest.raises(SetConflict) as refused:
            write_set(out, [], shard_size=5, resume=True, force=force)
        assert [(finding.kind, finding.where, finding.reason)
                for finding in refused.value.findings] == [
            (kind, str(out / file), reason) for kind, file, reason in told]
        assert snapshot(out) == before
    if not left_by_force:
        result = write_set(out, [], shard_size=5, force=True)
        assert result.written == () and len(result.kept) == 6 and result.total == 22
        assert verify_set(out).ok


@pytest.mark.parametrize("damage, kind", [
    ("value", "differing"),
    ("seeds", "differing"),
    ("hash", "differing"),
    # The shard and its hash right, one other field of its entry not.
    ("first_seed", "differing"),
    ("last_seed", "differing"),
    ("count", "differing"),
    ("n", "differing"),
    ("gone", "missing"),
    ("extra", "unlisted"),
])
def test_verify_finds_a_tampered_shard(tmp_path, damage, kind):
    out = tmp_path / "set"
    write_set(out, grid(range(1, 12), (3, 4)), shard_size=5)
    shard = out / "shard_n4_000001.npz"
    if damage in ("value", "seeds"):
        # A value of the last instance's travel, or the first seed, with the hash made to
        # match: only regenerating the shard tells.
        data = bytearray(shard.read_bytes())
        at = data.rfind(b"travel.npy") - 50 if damage == "value" else \
            data.find(b"\x93NUMPY") + 68  # the second seed
        data[at] = 5 if data[at] != 5 else 6
        shard.write_bytes(bytes(data))
        manifest = json.loads((out / "manifest.json").read_bytes())
        for entry in manifest["shards"]:
            if entry["file"] == shard.name:
                entry["sha256"] = hashlib.sha256(data).hexdigest()
        (out / "manifest.json").write_text(json.dumps(manifest))
    elif damage == "hash":
        text = (out / "manifest.json").read_text()
        entry = next(entry for entry in shards(out) if entry["file"] == shard.name)
        (out / "manifest.json").write_text(text.replace(entry["sha256"], "0" * 64))
    elif damage in ("first_seed", "last_seed", "count", "n"):
        manifest = json.loads((out / "manifest.json").read_bytes())
        for entry in manifest["shards"]:
            if entry["file"] == shard.name:
                entry[damage] += 1
        (out / "manifest.json").write_text(json.dumps(manifest))
    elif damage == "gone":
        shard.unlink()
    else:
        (out / "stray.npz").write_bytes(shard.read_bytes())
    result = verify_set(out)
    assert not result.ok and result.sharded and result.total == 6
    assert [finding.kind for finding in result.findings] == [kind]
    if damage in ("first_seed", "last_seed", "count", "n"):
        assert result.findings[0].reason == "the shard's seeds or n are not those its entry records"
    where = str(out / "stray.npz") if damage == "extra" else str(shard)
    assert result.findings[0].where == where
    assert len(result.matched) == (6 if damage == "extra" else 5)
    if damage == "extra":
        assert verify_set(out, allow_extra=True).ok


def test_the_kinds_of_set_do_not_mix(tmp_path):
    write_set(tmp_path / "sharded", grid(range(1, 5)), shard_size=2)
    write_set(tmp_path / "files", grid(range(1, 5)))
    with pytest.raises(SetError, match="shards of a sharded set"):
        write_set(tmp_path / "sharded", grid(range(5, 7)))
    with pytest.raises(SetError, match="lists instance files, not shards"):
        write_set(tmp_path / "files", grid(range(5, 7)), shard_size=2)
    with pytest.raises(SetError, match='records "shard_size": 2, not 3'):
        write_set(tmp_path / "sharded", grid(range(5, 7)), shard_size=3)
    for members, size, error in [
        (grid(range(3)), 0, ValueError),
        ([exhibgen.SetMember(1, 3, "one")], 2, ValueError),
        ([(2**31, 3)], 2, ValueError),
        ([(1, 2001)], 2, ValueError),
        ([(1.0, 3)], 2, TypeError),
    ]:
        with pytest.raises(error):
            write_set(tmp_path / "refused", members, shard_size=size)
        assert not (tmp_path / "refused").exists()


def test_a_second_writer_of_a_sharded_set_is_refused(tmp_path):
    out = tmp_path / "set"
    out.mkdir()
    with _files.lock_folder(out):
        with pytest.raises(BlockingIOError):
            write_set(out, grid(range(1, 5)), shard_size=2)


def test_summaries_and_file_lists_read_a_sharded_set(tmp_path):
    out = tmp_path / "set"
    write_set(out, grid(range(1, 9), (4,)), shard_size=3)
    files = exhibgen.find_instance_files([out])
    assert [os.path.basename(name) for name in files] == [
        "shard_n4_000000.npz", "shard_n4_000001.npz", "shard_n4_000002.npz"]
    assert [record.seed for record in exhibgen.load_all(files[1])] == [4, 5, 6]
    expected = exhibgen.summarise([generate(seed, 4) for seed in range(1, 9)])
    assert exhibgen.summarise(out).to_dict() == expected.to_dict()


def test_every_reader_reads_a_shard_and_a_sharded_set_as_iter_load_does(tmp_path):
    out = tmp_path / "set"
    write_set(out, grid(range(100001, 100006), (3,)), shard_size=2)
    manifest, shard, last = out / "manifest.json", out / "shard_n3_000001.npz", \
        out / "shard_n3_000002.npz"
    records = list(exhibgen.iter_load(out))
    assert [record.seed for record in records] == list(range(100001, 100006))
    assert exhibgen.load_all(manifest) == records == list(exhibgen.iter_load(manifest))
    assert exhibgen.load_all(shard) == records[2:4]
    assert exhibgen.load(last) == generate(100005, 3) and exhibgen.load(last).seed == 100005
    with pytest.raises(exhibgen.InstanceFileError, match="a bundle of 2 instances, not one"):
        exhibgen.load(shard)
    assert list(exhibgen.validate([out, shard, manifest])) == []
    converted = exhibgen.convert([shard], to="jsonl")
    assert [json.loads(line)["seed"] for line in converted.data.splitlines()] == [100003, 100004]
    (found,) = exhibgen.identify([last])
    assert found.ok and found.found.seeds[-1] == 100005
    expected = exhibgen.summarise([record.instance for record in records]).to_dict()
    assert exhibgen.summarise(manifest).to_dict() == expected
    # A shard that holds no shard is a fault of its file, for a reader as for a set's.
    shard.write_bytes(shard.read_bytes()[:300])
    (fault,) = exhibgen.validate([shard])
    assert fault.path == str(shard) and "not an npz file" in fault.reason
    with pytest.raises(exhibgen.InstanceFileError, match="shard_n3_000001.npz: not a"):
        list(exhibgen.iter_load(out))


def test_a_file_named_like_a_manifest_is_still_read_as_its_format(tmp_path):
    path = tmp_path / "manifest.json"
    exhibgen.save(generate(4, 3), path)
    assert [record.instance for record in exhibgen.iter_load(path)] == [generate(4, 3)]


def test_folders_and_bundles_keep_their_bytes(tmp_path):
    result = write_set(tmp_path / "files", grid(range(1, 3)), "json", fields={"suite": 9})
    digests = [hashlib.sha256(_formats.dumps(generate(seed, 3), "json", provenance=False)).hexdigest()
               for seed in (1, 2)]
    version = exhibgen.version()
    assert result.manifest.read_text() == (
        '{\n  "suite": 9,\n  "entries": [\n' + ",\n".join(
            f'    {{"seed": {seed}, "n": 3, "file": "s{seed}_n3.json", "format": "json", '
            f'"sha256": "{digest}", "library_version": "{version}"}}'
            for seed, digest in zip((1, 2), digests)) + "\n  ]\n}\n")


@pytest.mark.parametrize("line", [
    b'{"seed": 5, "n": 2, "times": [[8, 9], [13, 11]], "travel": [[0, 6, 3], [6, 0, 2], '
    b'[3, 2, 0]]}',
    b'{"n": 0, "times": [], "travel": [[0]]}',
    b'{"name": "a b", "seed": -7, "n": 1, "times": [[14]], "travel": [[0, 10], [10, 0]]}',
    # Another layout, or values that make no instance: the long road and its words.
    b'{"seed":5,"n":1,"times":[[8]],"travel":[[0,6],[6,0]]}',
    b'{"seed": 5, "n": 1, "times": [[08]], "travel": [[0, 6], [6, 0]]}',
    b'{"seed": 5, "n": 1, "times": [[8]], "travel": [[0, 6], [7, 0]]}',
    b'{"seed": 5, "n": 1, "times": [[15]], "travel": [[0, 6], [6, 0]]}',
    b'{"seed": 5, "n": 1, "times": [[8, 8]], "travel": [[0, 6], [6, 0]]}',
    b'{"seed": 2147483648, "n": 1, "times": [[8]], "travel": [[0, 6], [6, 0]]}',
    b'{"seed": 5, "n": 1, "times": [[8]], "travel": [[0, 6], [6, 0]], "n": 2}',
])
def test_a_bundle_line_reads_the_same_on_either_road(monkeypatch, line):
    def read(data):
        try:
            return _formats.loads_all(data, "jsonl")
        except exhibgen.InstanceFileError as error:
            return str(error)

    quick = read(line + b"\n")
    monkeypatch.setattr(_formats, "QUICK", False)
    assert quick == read(line + b"\n")


def test_a_bundle_streams_as_it_loads(tmp_path):
    path = tmp_path / "set.jsonl"
    write_set(path, grid(range(-3, 40), (0, 5)))
    records = exhibgen.load_all(path)
    assert list(exhibgen.iter_load(path)) == records
    assert [(record.seed, record.instance) for record in records] == [
        (seed, generate(seed, n)) for seed, n in grid(range(-3, 40), (0, 5))]


@pytest.mark.parametrize("source", ["file", "stdin"])
def test_seeds_from_a_file_or_standard_input(tools, tmp_path, source):
    seeds = [5, -3, 2**31 - 1, -2**31, 5, 40]
    text = "".join(f"{seed}\n" for seed in seeds).encode()
    (tmp_path / "seeds.txt").write_bytes(text)
    name = "-" if source == "stdin" else tmp_path / "seeds.txt"
    result = tools("batch", "--seeds-from", name, "--n", "2", "--out", tmp_path / "files",
                   stdin=text)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"{tmp_path / 'files'}: 5 instance files written, 0 kept; 5 in " \
                            "manifest.json\n".encode()
    listed = json.loads((tmp_path / "files" / "manifest.json").read_bytes())["entries"]
    assert [entry["seed"] for entry in listed] == [5, -3, 2**31 - 1, -2**31, 40]
    result = tools("batch", "--seeds-from", name, "--n", "2,3", "--shard-size", "3",
                   "--out", tmp_path / "shards", stdin=text)
    assert result.returncode == 0, result.stderr
    assert result.stdout == f"{tmp_path / 'shards'}: 4 shards written, 0 kept; 10 instances " \
                            "in manifest.json\n".encode()
    result = tools("verify", tmp_path / "shards")
    assert result.stdout == f"{tmp_path / 'shards' / 'manifest.json'}: all 4 shards " \
                            "match\n".encode()


@pytest.mark.parametrize("text, seeds", [
    (b"5\n-3\n+7\n5\n", [5, -3, 7]),
    (b" 2147483647 \r\n-2147483648", [2**31 - 1, -2**31]),
    (b"", []),
    (b"5\nx\n", (2, "'x' is not a seed")),
    (b"\n", (1, "'' is not a seed")),
    (b"1," + b"9" * 50 + b"\n", (1, "'1," + "9" * 38 + "'... is not a seed")),
    (b"-2147483649\n", (1, "the seed -2147483649 is outside -2147483648..2147483647")),
    # Leading zeros, however many, and a number of thousands of digits cut short.
    (b"-" + b"0" * 5000 + b"5\n+" + b"0" * 5000 + b"6\n", [-5, 6]),
    (b"7\n" + b"1" * 5000, (2, "the seed 111111111111... is outside -2147483648..2147483647")),
    (b"7\n" + b"0" * 70000 + b"5\n", (2, "'" + "0" * 40 + "'... is not a seed")),
])
def test_read_seeds_takes_a_file_or_a_stream(tmp_path, text, seeds):
    path = tmp_path / "seeds.txt"
    path.write_bytes(text)
    for source, name in ((path, str(path)), (io.BytesIO(text), "<stream>")):
        if isinstance(seeds, list):
            assert exhibgen.read_seeds(source) == seeds
            continue
        with pytest.raises(exhibgen.FileFault) as refused:
            exhibgen.read_seeds(source)
        assert (refused.value.line, refused.value.reason, refused.value.path) == (
            *seeds, name)
    with pytest.raises(FileNotFoundError):
        exhibgen.read_seeds(tmp_path / "missing.txt")


def test_read_seeds_stops_at_its_most_seeds(tmp_path, monkeypatch):
    from exhibgen import _read
    monkeypatch.setattr(_read, "MAX_SEEDS_READ", 3)
    (tmp_path / "seeds.txt").write_bytes(b"1\n1\n1\n1\n")
    for source in (tmp_path / "seeds.txt", io.BytesIO(b"1\n1\n1\n1\n")):
        with pytest.raises(exhibgen.FileFault) as refused:
            exhibgen.read_seeds(source)
        assert (refused.value.line, refused.value.reason) == (4, "more than 3 seeds")


@pytest.mark.parametrize("text, message", [
    (b"5\nx\n", b"argument --seeds-from: line 2: 'x' is not a seed"),
    (b"5\n\n6\n", b"argument --seeds-from: line 2: '' is not a seed"),
    (b"1-5\n", b"argument --seeds-from: line 1: '1-5' is not a seed"),
    (b"2147483648\n", b"argument --seeds-from: line 1: the seed 2147483648 is outside "
                      b"-2147483648..2147483647"),
])
def test_seeds_from_refuses_what_is_not_a_seed(tools, tmp_path, text, message):
    result = tools("batch", "--seeds-from", "-", "--n", "2", "--out", tmp_path / "out",
                   stdin=text)
    assert result.returncode == 2
    assert result.stderr.endswith(message + b"\n")
    assert not (tmp_path / "out").exists()


def test_a_sharded_batch_takes_more_members_than_files_may_be(tools, tmp_path):
    text = "".join(f"{seed}\n" for seed in range(1, 100_002)).encode()
    result = tools("batch", "--seeds-from", "-", "--n", "1", "--out", tmp_path / "files",
                   stdin=text)
    assert result.returncode == 2 and b"more than the 100000" in result.stderr
    result = tools("batch", "--seeds-from", "-", "--n", "1", "--shard-size", "40000",
                   "--out", tmp_path / "shards", stdin=text)
    assert result.returncode == 0, result.stderr
    assert [entry["count"] for entry in shards(tmp_path / "shards")] == [40000, 40000, 20001]
    assert tools("verify", tmp_path / "shards").returncode == 0


def shard_bytes(seeds, n, threads=1):
    return b"".join(bytes(piece) for piece in shard_pieces(seeds, n, threads))


def test_shard_bytes_depend_on_the_seeds_and_n_alone():
    seeds = np.array([3, 1, 2], np.int32)
    data = shard_bytes(seeds, 5)
    assert data == shard_bytes(seeds.astype(np.int64), 5, threads=2)
    assert _npz.is_shard(data) and not _npz.is_shard(_formats.dumps(generate(3, 5), "npz"))
    # The layout of the package's npz files, the arrays int8 but the seeds and n, which
    # numpy reads as it is.
    batch = exhibgen.generate_batch(seeds, 5, dtype=np.int8)
    members = [("seeds.npy", seeds, "<i4"), ("n.npy", np.array(5, np.int32), "<i4"),
               ("times.npy", batch.times, "|i1"), ("travel.npy", batch.travel, "|i1")]
    assert data == b"".join(_npz.stored_zip([
        (name, [_npz.npy_header(array.shape, descr), array.tobytes()])
        for name, array, descr in members]))
    with np.load(io.BytesIO(data)) as archive:
        assert all(np.array_equal(archive[name[:-4]], array) for name, array, _ in members)
    read_seeds, n, times, travel = _npz.read_shard(data)
    assert n == 5 and list(read_seeds) == [3, 1, 2]
    assert all(exhibgen.Instance(5, times[k], travel[k]) == generate(int(seed), 5)
               for k, seed in enumerate(seeds))
