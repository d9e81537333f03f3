"""The public API over files: dumps and loads, iter_load, convert, validate,
find_instance_files, identify, the suites and the one fault type with its place."""

import hashlib
import io
import json
import pickle

import pytest

import exhibgen
from exhibgen import (
    FileFault,
    InstanceFileError,
    ManifestError,
    Record,
    convert,
    dumps,
    find_instance_files,
    generate,
    iter_load,
    loads,
    save,
    suite,
    validate,
)

GOOD = generate(5, 3)


@pytest.mark.parametrize("file_format", ["text", "json", "npz", "jsonl"])
def test_dumps_and_loads_give_the_instance_back(file_format):
    data = dumps(GOOD, file_format)
    assert isinstance(data, bytes)
    assert loads(data, file_format) == GOOD


def test_dumps_and_loads_default_to_the_program_text():
    assert dumps(GOOD) == GOOD.to_text()
    assert loads(GOOD.to_text()) == GOOD


@pytest.mark.parametrize("fault, expected", [
    (FileFault("bad"), "bad"),
    (FileFault("bad", 3), "line 3: bad"),
    (FileFault("bad", 3, 7), "line 3, column 7: bad"),
    (FileFault("bad", path="a.txt"), "a.txt: bad"),
    (FileFault("bad", 3, path="b.jsonl"), "b.jsonl:3: bad"),
    (FileFault("bad", 3, 7, path="a.txt"), "a.txt:3:7: bad"),
    (ManifestError("bad", entry=2), "entry 2: bad"),
    (ManifestError("bad", path="set/manifest.json", entry=2), "set/manifest.json: entry 2: bad"),
])
def test_a_fault_says_where_in_one_form(fault, expected):
    assert str(fault) == expected
    assert isinstance(fault, ValueError)
    copy = pickle.loads(pickle.dumps(fault))
    assert (type(copy), str(copy), copy.entry) == (type(fault), expected, fault.entry)


def test_instance_and_manifest_faults_are_file_faults():
    assert issubclass(InstanceFileError, FileFault) and issubclass(ManifestError, FileFault)
    moved = InstanceFileError("bad", 2, 5).at("x.json")
    assert type(moved) is InstanceFileError and str(moved) == "x.json:2:5: bad"


@pytest.mark.parametrize("kind, base", [
    (exhibgen.FileFault, ValueError), (exhibgen.InstanceFileError, ValueError),
    (exhibgen.ManifestError, ValueError), (exhibgen.OutputExists, ValueError),
    (exhibgen.ParseError, ValueError), (exhibgen.ConvertError, ValueError),
    (exhibgen.TooManyInstances, ValueError), (exhibgen.TooMuchWork, ValueError),
    (exhibgen.SetError, Exception), (exhibgen.SetConflict, Exception),
    (exhibgen.SmallSeedWarning, UserWarning)])
def test_every_refusal_is_an_error_of_the_package_and_keeps_its_base(kind, base):
    assert issubclass(kind, exhibgen.Error) and issubclass(kind, base)
    assert kind.__module__ == "exhibgen"


def test_one_except_clause_catches_what_the_package_refuses(tmp_path):
    (tmp_path / "bad.txt").write_bytes(b"2 2\r\n8 x\r\n")
    save(GOOD, tmp_path / "good.txt")
    for refused in (lambda: exhibgen.parse(b"x"), lambda: exhibgen.load(tmp_path / "bad.txt"),
                    lambda: exhibgen.convert([tmp_path / "good.txt"] * 2, to="npz"),
                    lambda: exhibgen.write_set(tmp_path / "bad.txt", [(100001, 2)])):
        with pytest.raises(exhibgen.Error):
            refused()


def line(seed, n):
    """The bundle line of the instance of SEED and N, with its seed."""
    return (json.dumps({"seed": seed, **generate(seed, n).to_dict()}) + "\n").encode()


def bundle(path, lines):
    path.write_bytes(b"".join(lines))
    return path


def test_iter_load_streams_a_bundle_and_stops_at_its_first_bad_line(tmp_path):
    lines = [line(seed, 2) for seed in (1, 2)]
    path = bundle(tmp_path / "b.jsonl", [*lines, b"{}\n", lines[0]])
    records = iter_load(path)
    assert next(records) == Record(generate(1, 2), 1)
    assert next(records) == Record(generate(2, 2), 2)
    with pytest.raises(InstanceFileError) as fault:
        next(records)
    assert (fault.value.path, fault.value.line) == (str(path), 3)


def test_iter_load_gives_the_one_instance_of_other_formats(tmp_path):
    save(GOOD, tmp_path / "a.npz")
    assert list(iter_load(tmp_path / "a.npz")) == [Record(GOOD)]


def test_iter_load_refuses_a_line_longer_than_any_instance_unparsed(tmp_path, monkeypatch):
    path = bundle(tmp_path / "b.jsonl", [line(1, 2), b"x" * 5000 + b"\n", line(2, 2)])
    monkeypatch.setattr(exhibgen._rules, "MAX_JSON_BYTES", 100)
    records = iter_load(path)
    assert next(records).seed == 1
    with pytest.raises(InstanceFileError, match="2: a line of more than 100 bytes"):
        next(records)


@pytest.mark.parametrize("ending", [b"\n", b"\r\n", b""])
def test_iter_load_agrees_with_load_all_on_line_ends(tmp_path, ending):
    lines = [line(seed, 3).rstrip(b"\n") for seed in (7, 8)]
    path = bundle(tmp_path / "b.jsonl", [lines[0] + b"\r\n", lines[1] + ending])
    assert list(iter_load(path)) == exhibgen.load_all(path)


@pytest.mark.parametrize("upper, lower", [("a.JSON", "json"), ("a.NPZ", "npz"),
                                          ("a.JsonL", "jsonl"), ("a.TXT", "text")])
def test_an_upper_case_suffix_picks_the_format_as_the_lower_case_one(tmp_path, upper, lower):
    save(GOOD, tmp_path / upper)
    assert (tmp_path / upper).read_bytes() == dumps(GOOD, lower)
    assert exhibgen.load(tmp_path / upper) == GOOD
    assert find_instance_files([tmp_path]) == [str(tmp_path / upper)]
    assert list(validate([tmp_path])) == []


def test_find_instance_files_takes_folders_by_suffix_and_other_names_as_they_are(tmp_path):
    for name in ("b.txt", "a.npz", ".hidden.txt", "manifest.json", "notes.md", "c.dzn"):
        (tmp_path / name).write_bytes(b"")
    (tmp_path / "sub.txt").mkdir()
    assert find_instance_files([tmp_path, "elsewhere.txt"]) == [
        str(tmp_path / "a.npz"), str(tmp_path / "b.txt"), str(tmp_path / "c.dzn"),
        "elsewhere.txt"]
    empty = tmp_path / "empty"
    empty.mkdir()
    with pytest.raises(FileFault, match="holds no instance files"):
        find_instance_files([empty])


def test_validate_yields_each_fault_with_its_place(tmp_path):
    (tmp_path / "good.txt").write_bytes(GOOD.to_text())
    (tmp_path / "bad.txt").write_bytes(b"2 2\r\n8 x\r\n")
    bundle(tmp_path / "b.jsonl", [line(5, 3), b"\n"])
    faults = list(validate([tmp_path, tmp_path / "missing.txt", io.BytesIO(b"1 1\r\n")]))
    places = [(type(fault), fault.path, fault.line) for fault in faults]
    assert places[:2] == [(InstanceFileError, str(tmp_path / "b.jsonl"), 2),
                          (InstanceFileError, str(tmp_path / "bad.txt"), 2)]
    assert places[2] == (FileFault, str(tmp_path / "missing.txt"), None)
    assert "cannot read" in faults[2].reason
    assert places[3][0] is InstanceFileError and places[3][1] == "<stream>"


def test_validate_checks_a_manifest_entry_by_entry(tmp_path):
    manifest = tmp_path / "manifest.json"
    manifest.write_text(json.dumps({"entries": [{"seed": 1}, {"seed": 1, "n": 2,
                                                               "sha256": "0" * 64}]}))
    faults = list(validate([manifest]))
    assert [(type(fault), fault.entry) for fault in faults] == [(ManifestError, 1)]
    assert str(faults[0]) == f'{manifest}: entry 1: "n" must be an integer from 0 to 2000'


def test_convert_to_bytes_a_file_and_a_folder(tmp_path):
    save(GOOD, tmp_path / "a.txt")
    save(generate(6, 2), tmp_path / "b.json")
    converted = convert(tmp_path / "a.txt", to="json").data
    assert converted == dumps(GOOD, "json", provenance=False)
    result = convert([tmp_path / "a.txt"], tmp_path / "a.npz", to="npz")
    assert result.written == (str(tmp_path / "a.npz"),) and exhibgen.load(tmp_path / "a.npz") == GOOD
    with pytest.raises(exhibgen.TooManyInstances) as refused:
        convert([tmp_path / "a.txt", tmp_path / "b.json"], to="text")
    assert refused.value.count == 2
    bundled = convert([tmp_path / "a.txt", tmp_path / "b.json"], to="jsonl").data
    records = exhibgen.load_all(bundle(tmp_path / "x.jsonl", [bundled]))
    assert [(record.name, record.instance) for record in records] == [("a", GOOD),
                                                                      ("b", generate(6, 2))]
    out = tmp_path / "out"
    first = convert([tmp_path / "a.txt", tmp_path / "b.json"], out, to="text", folder=True)
    assert first.ok and sorted(path.name for path in out.iterdir()) == [
        "a.txt", "b.txt", "manifest.json"]
    assert exhibgen.verify_set(out).ok
    again = convert([tmp_path / "a.txt"], out, to="text", folder=True)
    assert [type(fault) for fault in again.faults] == [exhibgen.OutputExists]
    assert convert([tmp_path / "a.txt"], out, to="text", folder=True, force=True).ok


def test_convert_writes_nothing_when_a_source_holds_a_fault(tmp_path):
    (tmp_path / "bad.json").write_text("{}")
    result = convert([tmp_path / "bad.json"], tmp_path / "out.txt", to="text")
    assert [fault.path for fault in result.faults] == [str(tmp_path / "bad.json")]
    assert not (tmp_path / "out.txt").exists()


def test_identify_reports_in_order_with_faults_in_place(tmp_path):
    save(generate(77, 4), tmp_path / "a.txt")
    (tmp_path / "b.txt").write_bytes(b"nonsense")
    found = list(exhibgen.identify([tmp_path / "a.txt", tmp_path / "b.txt"], limit=3))
    assert found[0].n == 4 and 77 in found[0].found.seeds and found[0].fault is None
    assert found[1].found is None and found[1].fault.path == str(tmp_path / "b.txt")


def test_identify_gives_its_findings_as_the_command_prints_them(tmp_path):
    exhibgen.save(generate(100002, 3), tmp_path / "a.json")
    recorded = json.loads((tmp_path / "a.json").read_bytes())
    (tmp_path / "b.json").write_text(json.dumps({**recorded, "seed": 9}))
    altered = generate(100002, 3)
    times = altered.times.copy()
    times[0, 0] = 14 if times[0, 0] != 14 else 13
    save(exhibgen.Instance(3, times, altered.travel), tmp_path / "c.txt")
    names = [str(tmp_path / name) for name in ("a.json", "b.json", "c.txt", "d.txt")]
    found = list(exhibgen.identify(names, table=(3, 1)))
    seeds = found[0].found.seeds
    assert [item.to_text() for item in found] == [
        f"{names[0]}: seeds {seeds[0]}, {seeds[1]} (n 3); not in the seed table for n_max 3, "
        "master 1",
        f"{names[1]}: seeds {seeds[0]}, {seeds[1]} (n 3); not in the seed table for n_max 3, "
        "master 1; the recorded seed 9 gives another instance",
        f"{names[2]}: no seed gives this instance; not in the seed table for n_max 3, master 1",
        f"{names[3]}: cannot read: No such file or directory"]
    assert [item.ok for item in found] == [True, False, False, False]
    assert found[1].to_dict() == {"file": names[1], "n": 3, "count": 2, "seeds": list(seeds),
                                  "table_index": None, "recorded_seed": 9,
                                  "recorded_seed_agrees": False}
    assert found[3].to_dict() == {"file": names[3], "error": "cannot read: No such file or "
                                                             "directory"}
    assert "table_index" not in next(exhibgen.identify(names[:1])).to_dict()


def test_a_suite_gives_its_members_by_name_its_seeds_and_sizes():
    one = suite("1")
    assert one is suite(1)
    assert len(one) == len(one.members) == 80 and one.sizes[0] == 10
    assert one.seeds == tuple(exhibgen.seed_table(80, one.n_max, one.master))
    member = one["suite1-20-03"]
    assert (member.n, member.seed) == (20, one.seeds[12])
    assert "suite1-20-03" in one and "suite1-20-11" not in one
    with pytest.raises(KeyError):
        suite(2)


def test_a_manifest_hash_in_upper_case_is_the_same_hash(tmp_path):
    # Hexadecimal digits in either case spell one number: the set verifies and a batch
    # keeps the file, as it would with the hash in lower case.
    instance = generate(3, 5)
    (tmp_path / "s3_n5.txt").write_bytes(instance.to_text())
    digest = hashlib.sha256(instance.to_text()).hexdigest().upper()
    (tmp_path / "manifest.json").write_text(json.dumps({"entries": [
        {"seed": 3, "n": 5, "file": "s3_n5.txt", "sha256": digest}]}))
    assert list(validate([tmp_path / "manifest.json"])) == []
    assert exhibgen.verify_set(tmp_path).ok
    result = exhibgen.write_set(tmp_path, [(3, 5)])
    assert (result.written, result.kept) == ((), ("s3_n5.txt",))
    wrong = digest[:-1] + ("A" if digest[-1] != "A" else "B")
    (tmp_path / "manifest.json").write_text(json.dumps({"entries": [
        {"seed": 3, "n": 5, "file": "s3_n5.txt", "sha256": wrong}]}))
    assert exhibgen.verify_set(tmp_path).differing == (str(tmp_path / "s3_n5.txt"),)


def test_a_converted_folder_lists_its_files_and_verifies(tmp_path):
    exhibgen.save(generate(1739396787, 20), tmp_path / "seeded.json")  # records its seed
    exhibgen.save(exhibgen.parse(generate(-5, 4).to_text()), tmp_path / "bare.txt")
    times = generate(5, 4).times.copy()
    times[1, 2] = 9 if times[1, 2] == 8 else 8  # no seed gives this
    exhibgen.save(exhibgen.Instance(4, times, generate(5, 4).travel), tmp_path / "altered.txt")
    out = tmp_path / "out"
    result = convert([tmp_path / "seeded.json", tmp_path / "bare.txt"], out, to="json",
                     folder=True)
    assert result.ok
    entries = json.loads((out / "manifest.json").read_bytes())["entries"]
    assert [(entry["file"], entry["seed"], entry["format"]) for entry in entries] == [
        ("seeded.json", 1739396787, "json"), ("bare.json", entries[1]["seed"], "json")]
    assert generate(entries[1]["seed"], 4) == generate(-5, 4)
    assert exhibgen.verify_set(out).ok
    # A second conversion into the folder merges with its manifest.
    assert convert([tmp_path / "bare.txt"], out, to="npz", folder=True).ok
    assert exhibgen.verify_set(out).total == 3
    # An instance that no seed gives is written, not listed: a fault, and verify says so.
    broken = convert([tmp_path / "altered.txt"], out, to="text", folder=True)
    assert [fault.reason for fault in broken.faults] == [
        "no seed gives this instance: not listed in manifest.json"]
    assert [finding.kind for finding in exhibgen.verify_set(out).failures] == ["unlisted"]
