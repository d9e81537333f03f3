"""The file formats through the public API: load, load_all, save and their faults."""

import hashlib
import io
import os
import json
import zipfile

import numpy as np
import pytest

import exhibgen
from exhibgen import InstanceFileError, Record, generate, load, load_all, save

READABLE = ["text", "json", "npz", "jsonl"]


@pytest.mark.parametrize("name, file_format", [
    ("a.txt", "text"), ("a", "text"), ("a.JSON", "json"), ("a.json", "json"),
    ("a.jsonl", "jsonl"), ("a.NPZ", "npz"), ("dir.d/a.dzn", "dzn"), ("a.json.txt", "text"),
    ("a.npz.bak", "text"),
])
def test_the_suffix_names_the_format(name, file_format):
    assert exhibgen.format_of(name) == file_format


@pytest.mark.parametrize("file_format", READABLE)
@pytest.mark.parametrize("seed, n", [(1, 0), (1, 1), (-7, 20), (12345, 200)])
def test_save_then_load_gives_the_instance_back(tmp_path, file_format, seed, n):
    instance = generate(seed, n)
    path = tmp_path / f"inst.{file_format}"  # the suffix is not what decides here
    save(instance, path, file_format)
    assert load(path, file_format) == instance
    # A bundle's line gives its seed as a record's; the others keep it in the instance.
    recorded = seed if file_format == "jsonl" else None
    assert load_all(path, file_format) == [Record(instance, recorded)]
    assert load(path, file_format).seed == (None if file_format == "text" else seed)


@pytest.mark.parametrize("suffix", [".txt", ".json", ".npz", ".jsonl", ".dzn"])
def test_save_writes_the_format_its_suffix_names_and_no_temporary(tmp_path, suffix):
    instance = generate(3, 4)
    save(instance, tmp_path / f"inst{suffix}")
    assert [path.name for path in tmp_path.iterdir()] == [f"inst{suffix}"]
    if suffix == ".dzn":
        assert (tmp_path / "inst.dzn").read_bytes().startswith(b"% exhibgen instance")
    else:
        assert load(tmp_path / f"inst{suffix}") == instance


def test_save_leaves_an_existing_file_when_asked_to(tmp_path):
    path = tmp_path / "inst.txt"
    path.write_bytes(b"mine")
    with pytest.raises(FileExistsError):
        save(generate(1, 2), path, overwrite=False)
    assert path.read_bytes() == b"mine"
    save(generate(1, 2), path)
    assert path.read_bytes() == generate(1, 2).to_text()


def test_npz_is_what_numpy_loads_and_a_function_of_the_instance(tmp_path):
    instance = exhibgen.parse(generate(1, 2).to_text())  # no seed: the values alone
    save(instance, tmp_path / "a.npz")
    with np.load(tmp_path / "a.npz") as arrays:
        assert sorted(arrays.files) == ["n", "times", "travel"]
        assert arrays["times"].dtype == np.int32 and arrays["travel"].dtype == np.int32
        assert (arrays["times"] == instance.times).all()
        assert (arrays["travel"] == instance.travel).all()
        assert arrays["n"].shape == () and int(arrays["n"]) == 2
    with zipfile.ZipFile(tmp_path / "a.npz") as archive:
        infos = archive.infolist()
    assert [info.filename for info in infos] == ["times.npy", "travel.npy", "n.npy"]
    assert {(info.date_time, info.compress_type) for info in infos} == {
        ((1980, 1, 1, 0, 0, 0), zipfile.ZIP_STORED)}
    # A manifest records these bytes: they must not change from one release to the next.
    assert hashlib.sha256((tmp_path / "a.npz").read_bytes()).hexdigest() == (
        "7ca21d791ac26be24eaac23901dfee5d79b2c2d07a4c0bd0304f24dcfdcc3a10")


def test_dzn_layout(tmp_path):
    # Instances whose seed is unknown: the values alone.
    save(exhibgen.Instance.from_dict(generate(1, 2).to_dict()), tmp_path / "a.dzn")
    save(exhibgen.Instance.from_dict(generate(1, 0).to_dict()), tmp_path / "b.dzn")
    assert (tmp_path / "a.dzn").read_text() == (
        "% exhibgen instance: times[i, j] is T(i, j), travel[i, j] is S(i, j), 0 the start "
        "point\n"
        "n = 2;\n"
        "times = array2d(1..2, 1..2, [\n  8, 8,\n  13, 11]);\n"
        "travel = array2d(0..2, 0..2, [\n  0, 6, 3,\n  6, 0, 2,\n  3, 2, 0]);\n")
    assert (tmp_path / "b.dzn").read_text().endswith(
        "n = 0;\ntimes = array2d(1..0, 1..0, []);\ntravel = array2d(0..0, 0..0, [\n  0]);\n")


def test_npz_written_by_numpy_is_read_too(tmp_path):
    instance = generate(5, 6)
    buffer = io.BytesIO()
    np.savez_compressed(buffer, times=np.asfortranarray(instance.times.astype(np.int64)),
                        travel=instance.travel.astype(np.uint8), n=np.array([6]), note=np.ones(3))
    (tmp_path / "a.npz").write_bytes(buffer.getvalue())
    assert load(tmp_path / "a.npz") == instance


def test_a_bundle_gives_every_line_with_its_seed_and_name(tmp_path):
    lines = [
        json.dumps({"seed": 1, "n": 2, **generate(1, 2).to_dict()}),
        json.dumps({"name": "x", **generate(9, 3).to_dict()}),
        json.dumps({"n": 0, "times": [], "travel": [[0]], "note": "other keys are ignored"}),
    ]
    (tmp_path / "b.jsonl").write_bytes("\r\n".join(lines).encode())  # CR LF, no last line end
    assert load_all(tmp_path / "b.jsonl") == [
        Record(generate(1, 2), 1), Record(generate(9, 3), None, "x"), Record(generate(0, 0))]
    with pytest.raises(InstanceFileError, match="a bundle of 3 instances, not one"):
        load(tmp_path / "b.jsonl")
    (tmp_path / "empty.jsonl").write_bytes(b"")
    assert load_all(tmp_path / "empty.jsonl") == []


def npz_with(**arrays):
    buffer = io.BytesIO()
    np.savez(buffer, **arrays)
    return buffer.getvalue()


def npz_of_members(count):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for k in range(count):
            archive.writestr(f"m{k}", b"")
    return buffer.getvalue()


GOOD = generate(1, 2)


@pytest.mark.parametrize("name, data, line, reason", [
    ("a.txt", b"2 2\r\n8 8 \r\n", 3, "expected a time from 8 to 14"),
    ("a.json", b'{"n": 2}', None, "not an instance: an instance dict needs the key 'times'"),
    ("a.json", b"[1, 2", 1, "Expecting ',' delimiter"),
    ("a.json", b'{"n": ' + b"9" * 5000 + b"}", None, "not an instance: a number of 5000 digits"),
    ("a.jsonl", b"\n", 1, "an empty line"),
    ("a.jsonl", b"[]\n", 1, "not an instance: a line must hold an object"),
    ("a.jsonl", json.dumps({"seed": 2**31, **GOOD.to_dict()}).encode(), 1,
     '"seed" must be a signed 32-bit integer'),
    ("a.jsonl", json.dumps({"seed": True, **GOOD.to_dict()}).encode(), 1,
     '"seed" must be a signed 32-bit integer'),
    ("a.jsonl", json.dumps({"name": "../x", **GOOD.to_dict()}).encode(), 1,
     '"name" must be a file name without a path'),
    ("a.jsonl", json.dumps(GOOD.to_dict()).encode() + b'\n{"n": 1,', 2, "Expecting"),
    ("a.npz", b"PK not a zip", None, "not an npz file"),
    ("a.npz", GOOD.to_text(), None, "not an npz file: no zip archive"),
    ("a.npz", npz_with(times=GOOD.times, travel=GOOD.travel), None, "no array 'n'"),
    ("a.npz", npz_with(times=GOOD.times, travel=GOOD.travel, n=5), None,
     "times has shape (2, 2), not (5, 5)"),
    ("a.npz", npz_with(times=GOOD.times, travel=GOOD.travel, n=-1), None, "n is -1, outside"),
    ("a.npz", npz_with(times=GOOD.times, travel=GOOD.travel, n=2**40), None, "outside 0..2000"),
    ("a.npz", npz_with(times=GOOD.times * 1.0, travel=GOOD.travel, n=2), None,
     "times holds float64, not integers"),
    ("a.npz", npz_with(times=GOOD.times, travel=GOOD.travel, n=[2, 2]), None,
     "n has shape (2,), not one value"),
    ("a.npz", npz_with(times=GOOD.times + 10, travel=GOOD.travel, n=2), None,
     "not an instance: exhibgen::Instance: time (1, 1) is 18, outside 8..14"),
    ("a.npz", npz_of_members(17), None, "17 members in the archive"),
], ids=lambda value: value if isinstance(value, str) and len(value) < 10 else None)
def test_load_names_the_fault(tmp_path, name, data, line, reason):
    (tmp_path / name).write_bytes(data)
    with pytest.raises(InstanceFileError) as raised:
        load(tmp_path / name)
    error = raised.value
    assert reason in error.reason
    assert (error.path, error.line) == (str(tmp_path / name), line)
    assert str(error).startswith(f"{tmp_path / name}:{'' if line is None else f'{line}:'}")


def test_an_npz_member_that_claims_too_much_is_refused_unread(tmp_path):
    save(GOOD, tmp_path / "a.npz")
    data = bytearray((tmp_path / "a.npz").read_bytes())
    # The size of times.npy as the archive's directory gives it, 28 bytes into its entry.
    entry = data.index(b"PK\x01\x02")
    data[entry + 24:entry + 28] = (2**31).to_bytes(4, "little")
    (tmp_path / "a.npz").write_bytes(bytes(data))
    with pytest.raises(InstanceFileError, match="times.npy claims 2147483648 bytes"):
        load(tmp_path / "a.npz")


def test_a_bundle_line_longer_than_any_instance_is_refused_unparsed(tmp_path, monkeypatch):
    monkeypatch.setattr(exhibgen._rules, "MAX_JSON_BYTES", 100)
    (tmp_path / "b.jsonl").write_bytes(json_line := b"[" + b"0," * 60 + b"0]\n")
    with pytest.raises(InstanceFileError, match="a line of more than 100 bytes") as raised:
        load_all(tmp_path / "b.jsonl")
    assert raised.value.line == 1 and len(json_line) > 100


@pytest.mark.parametrize("seed, n", [(1, 0), (1, 1), (-7, 20), (1739396787, 200)])
def test_dzn_round_trips(tmp_path, seed, n):
    instance = generate(seed, n)
    save(instance, tmp_path / "a.dzn")
    assert load(tmp_path / "a.dzn") == instance
    assert exhibgen.loads(exhibgen.dumps(instance, "dzn"), "dzn") == instance


# The instance of seed 1 and n = 2 in layouts MiniZinc reads, other than the one written.
HAND_LAID = b"""/* travel first, n last */
travel = array2d(0..n, 0..n, [
  0, 6, 3,   % the start point
  6, 0, 2,
  3, 2, 0,
]);
times =
  [| 8, 8
   | 13, 11 |];
n = 2
"""


@pytest.mark.parametrize("change", [
    lambda data: data.replace(b"\n", b"\r\n"),
    lambda data: data.split(b"\n", 1)[1],
    lambda data: b" ".join(data.split(b"\n")[1:]).replace(b" ", b"\t"),
    lambda data: data.replace(b"n = 2;", b"n=2; % two").replace(b"[\n", b"[ /* T */ "),
    lambda data: HAND_LAID,
    lambda data: HAND_LAID.replace(b"\n", b"\r\n"),
], ids=["crlf", "no comment", "one line of tabs", "comments", "hand laid", "hand laid crlf"])
def test_a_dzn_file_in_another_layout_loads_equal(tmp_path, change):
    original = exhibgen.dumps(generate(1, 2), "dzn", provenance=False)
    (tmp_path / "a.dzn").write_bytes(change(original))
    assert load(tmp_path / "a.dzn") == generate(1, 2)


@pytest.mark.parametrize("old, new, place, reason", [
    (b"8, 8", b"8, 99", "4:6", r"not an instance: .*time \(1, 2\) is 99, outside 8\.\.14"),
    (b"8, 8", b"8, 123456789012", "4:6", "times holds 123456789012, outside the signed 32-bit"),
    (b"8, 8", b"8, 8, 8", "5:7", "times holds 5 values, not 4"),
    (b"  8, 8,\n", b"", "3:29", "times holds 2 values, not 4"),
    (b"6, 0, 2", b"6, 0, 5", "8:9", r"travel time \(1, 2\) is 5 but \(2, 1\) is 2"),
    (b"6, 0, 2", b"6, 0, 0", "8:9", r"travel time \(1, 2\) is 0, outside 2\.\.10"),
    (b"8, 8", b"8, --8", "4:6", "'--8' is not a value"),
    (b"8, 8", b"8, 8.5", "4:6", "'8.5' is not a value"),
    (b"1..2, 1..2", b"1..3, 1..3", "3:20", r"times is indexed 1\.\.2, not 1\.\.3"),
    (b"n = 2;", b"n = 2; k = 3;", "2:8", "'k' is none of n, times and travel"),
    (b"n = 2;", b"n = 2; n = 2;", "2:8", "n is given twice"),
    (b"n = 2;", b"n = 2 /* two", "2:7", "an unclosed comment"),
    (b"n = 2;", b"n = 2001;", "2:5", r"n is 2001, outside 0\.\.2000"),
    (b"n = 2;", b"n = 2", "3:1", "expected ';', found 'times'"),
    (b"travel =", b"travel", "6:8", "expected .=., found .array2d."),
    (b"travel = array2d(0..2, 0..2, [\n  0, 6, 3,\n  6, 0, 2,\n  3, 2, 0]);\n", b"", "6:1",
     "travel is not given"),
])
def test_a_dzn_file_that_makes_no_instance_is_refused_at_its_place(tmp_path, old, new, place,
                                                                    reason):
    data = exhibgen.dumps(generate(1, 2), "dzn", provenance=False).replace(old, new, 1)
    (tmp_path / "a.dzn").write_bytes(data)
    with pytest.raises(InstanceFileError, match=reason) as raised:
        load(tmp_path / "a.dzn")
    line, column = map(int, place.split(":"))
    assert (raised.value.line, raised.value.column) == (line, column)


def test_a_dzn_file_records_the_seed_and_gives_it_back(tmp_path):
    instance = generate(-7, 3)
    data = exhibgen.dumps(instance, "dzn")
    assert data.startswith(b"% exhibgen instance: seed -7, generator exhibgen "
                           + exhibgen.__version__.encode() + b"; times[i, j] is T(i, j)")
    assert exhibgen.loads(data, "dzn").seed == -7
    # A member of a set records its seed in the manifest: its bytes are the values alone.
    assert exhibgen.dumps(instance, "dzn", provenance=False) == data.replace(
        b"seed -7, generator exhibgen " + exhibgen.__version__.encode() + b"; ", b"")
    assert exhibgen.loads(data.replace(b"\n", b"\r\n"), "dzn").seed == -7


def test_unknown_formats_and_unreadable_files(tmp_path):
    with pytest.raises(ValueError, match="unknown format 'xml'"):
        load(tmp_path / "a.txt", "xml")
    with pytest.raises(ValueError, match="unknown format 'xml'"):
        save(GOOD, tmp_path / "a.txt", "xml")
    with pytest.raises(FileNotFoundError):
        load(tmp_path / "missing.txt")


def test_instance_file_error_is_a_value_error_that_pickles():
    import pickle

    error = InstanceFileError("expected a blank", 4, 3, "a.txt")
    assert isinstance(error, ValueError)
    assert str(error) == "a.txt:4:3: expected a blank"
    copy = pickle.loads(pickle.dumps(error))
    assert (copy.reason, copy.line, copy.column, copy.path) == ("expected a blank", 4, 3, "a.txt")
    assert str(InstanceFileError("r", 2, 5)) == "line 2, column 5: r"
    assert str(InstanceFileError("r", 2)) == "line 2: r"


@pytest.mark.parametrize("file_format", ["json", "npz", "jsonl"])
def test_a_file_written_from_a_seed_keeps_it_when_renamed_and_moved(tmp_path, file_format):
    save(generate(1739396787, 20), tmp_path / f"a.{file_format}")
    (tmp_path / "elsewhere").mkdir()
    moved = tmp_path / "elsewhere" / f"renamed.{file_format}"
    os.rename(tmp_path / f"a.{file_format}", moved)
    assert load(moved).seed == 1739396787
    assert next(exhibgen.iter_load(moved)).instance.seed == 1739396787
    # Written again, it is the same file: the seed and the generator are part of it.
    assert exhibgen.dumps(load(moved), file_format) == moved.read_bytes()


@pytest.mark.parametrize("file_format", ["text", "json", "npz", "jsonl", "dzn"])
def test_an_instance_without_a_seed_is_written_as_its_values_alone(file_format):
    seeded = generate(-7, 5)
    bare = exhibgen.parse(seeded.to_text())
    assert exhibgen.dumps(bare, file_format) == exhibgen.dumps(seeded, file_format,
                                                               provenance=False)
    assert exhibgen.loads(exhibgen.dumps(bare, file_format), file_format).seed is None


def test_the_recorded_seed_and_generator_as_other_readers_see_them(tmp_path):
    instance = generate(-7, 5)
    value = json.loads(exhibgen.dumps(instance, "json"))
    assert list(value)[:2] == ["seed", "generator"]
    assert (value["seed"], value["generator"]) == (-7, f"exhibgen {exhibgen.version()}")
    save(instance, tmp_path / "a.npz")
    with np.load(tmp_path / "a.npz") as arrays:
        assert int(arrays["seed"]) == -7 and arrays["seed"].dtype == np.int32
        assert str(arrays["generator"]) == f"exhibgen {exhibgen.version()}"


@pytest.mark.parametrize("data, reason", [
    (b'{"seed": "1", "n": 0, "times": [], "travel": [[0]]}', '"seed" must be a signed 32-bit'),
    (b'{"seed": 2147483648, "n": 0, "times": [], "travel": [[0]]}', '"seed" must be'),
    (b'{"seed": true, "n": 0, "times": [], "travel": [[0]]}', '"seed" must be'),
])
def test_a_recorded_seed_that_is_no_seed_is_refused(data, reason):
    with pytest.raises(InstanceFileError, match=reason):
        exhibgen.loads(data, "json")
