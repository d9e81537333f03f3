"""Sets through the public API: write_set makes, completes and extends them, verify_set
checks them."""

import hashlib
import json
import os
import warnings

import pytest

import exhibgen
from exhibgen import SetConflict, SetError, SetMember, dumps, generate, verify_set, write_set


def grid(seeds, ns=(3,)):
    return [(seed, n) for seed in seeds for n in ns]


def snapshot(folder):
    """Every file in FOLDER with its bytes, hidden ones too; a folder as None."""
    return {path.name: None if path.is_dir() else path.read_bytes()
            for path in sorted(folder.iterdir())}


def entries(folder):
    return json.loads((folder / "manifest.json").read_bytes())["entries"]


@pytest.mark.parametrize("file_format", ["text", "json", "npz", "dzn"])
def test_a_set_written_in_parts_and_with_threads_is_the_set_written_at_once(tmp_path,
                                                                             file_format):
    write_set(tmp_path / "once", grid(range(1, 9), (2, 5)), file_format, jobs=1)
    write_set(tmp_path / "parts", grid(range(1, 4), (2, 5)), file_format, jobs=2)
    result = write_set(tmp_path / "parts", grid(range(1, 9), (2, 5)), file_format, jobs=2)
    assert snapshot(tmp_path / "parts") == snapshot(tmp_path / "once")
    assert (len(result.written), len(result.kept), result.total) == (10, 6, 16)
    assert result.written[0] == f"s4_n2{exhibgen.format_suffix(file_format)}"
    for entry in entries(tmp_path / "once"):
        data = (tmp_path / "once" / entry["file"]).read_bytes()
        assert data == dumps(generate(entry["seed"], entry["n"]), file_format, provenance=False)
        assert entry["format"] == file_format
    assert verify_set(tmp_path / "once").ok


def test_resume_keeps_the_files_of_a_stopped_set_and_writes_the_rest(tmp_path):
    write_set(tmp_path / "whole", grid(range(1, 7)))
    out = tmp_path / "stopped"
    write_set(out, grid(range(1, 4)))
    os.unlink(out / "manifest.json")  # as a stopped batch leaves it: files, no manifest
    before = snapshot(out)

    with pytest.raises(SetConflict) as refused:
        write_set(out, grid(range(1, 7)))
    assert refused.value.unlisted == tuple(str(out / f"s{seed}_n3.txt") for seed in (1, 2, 3))
    assert refused.value.differing == ()
    assert snapshot(out) == before

    result = write_set(out, grid(range(1, 7)), resume=True)
    assert (result.written, result.kept) == (("s4_n3.txt", "s5_n3.txt", "s6_n3.txt"),
                                             ("s1_n3.txt", "s2_n3.txt", "s3_n3.txt"))
    assert snapshot(out) == snapshot(tmp_path / "whole")


def test_resume_alone_completes_the_set_its_manifest_lists(tmp_path):
    out = tmp_path / "set"
    write_set(out, grid(range(1, 5)))
    whole = snapshot(out)
    os.unlink(out / "s2_n3.txt")
    result = write_set(out, [], resume=True)
    assert (result.written, result.total) == (("s2_n3.txt",), 4)
    assert snapshot(out) == whole
    with pytest.raises(SetError, match="no manifest to complete"):
        write_set(tmp_path / "none", [], resume=True)
    assert not (tmp_path / "none").exists()


def corrupt(path):
    data = bytearray(path.read_bytes())
    data[len(data) // 2] ^= 1
    path.write_bytes(data)


def set_entry(folder, file, **fields):
    manifest = json.loads((folder / "manifest.json").read_bytes())
    for entry in manifest["entries"]:
        if entry["file"] == file:
            entry.update(fields)
    (folder / "manifest.json").write_text(json.dumps(manifest))


@pytest.mark.parametrize("damage, reason", [
    (lambda out: corrupt(out / "s2_n3.txt"), "the content differs from seed 2, n 3 (text)"),
    (lambda out: (out / "s2_n3.txt").unlink() or os.mkdir(out / "s2_n3.txt"), "cannot read"),
    (lambda out: set_entry(out, "s2_n3.txt", sha256="0" * 64),
     "the recorded SHA-256 is not that of seed 2, n 3 (text)"),
    (lambda out: set_entry(out, "s2_n3.txt", seed=9), "manifest.json lists it as seed 9, n 3"),
])
def test_a_file_that_holds_anything_else_stops_the_set_unless_forced(tmp_path, damage, reason):
    out = tmp_path / "set"
    write_set(out, grid(range(1, 4)))
    damage(out)
    before = snapshot(out)
    with pytest.raises(SetConflict) as refused:
        write_set(out, grid(range(1, 5)))
    [finding] = refused.value.differing
    assert (finding.where, finding.kind) == (str(out / "s2_n3.txt"), "differing")
    assert reason in finding.reason
    assert snapshot(out) == before

    if (out / "s2_n3.txt").is_dir():
        os.rmdir(out / "s2_n3.txt")
    write_set(out, grid(range(1, 5)), force=True)
    write_set(tmp_path / "whole", grid(range(1, 5)))
    assert snapshot(out).keys() == snapshot(tmp_path / "whole").keys()
    assert verify_set(out).ok
    assert [(entry["seed"], entry["file"]) for entry in entries(out)] == [
        (seed, f"s{seed}_n3.txt") for seed in range(1, 5)]


def test_a_refused_folder_tells_its_conflicts_then_unlisted_then_differing_files(tmp_path):
    out = tmp_path / "set"
    write_set(out, grid(range(1, 4)))
    write_set(tmp_path / "other", grid([5]))
    corrupt(out / "s1_n3.txt")
    set_entry(out, "s2_n3.txt", seed=9)
    (out / "s5_n3.txt").write_bytes((tmp_path / "other" / "s5_n3.txt").read_bytes())
    with pytest.raises(SetConflict) as refused:
        write_set(out, grid(range(1, 6)))
    assert [(finding.kind, os.path.basename(finding.where), finding.reason)
            for finding in refused.value.findings] == [
        ("differing", "s2_n3.txt", "manifest.json lists it as seed 9, n 3 (text), "
                                   "not seed 2, n 3 (text)"),
        ("unlisted", "s5_n3.txt", "exists already and is not in manifest.json"),
        ("differing", "s1_n3.txt", "the content differs from seed 1, n 3 (text)"),
    ]


def test_force_keeps_the_older_members_of_the_set(tmp_path):
    out = tmp_path / "set"
    write_set(out, grid(range(1, 6)))
    corrupt(out / "s2_n3.txt")
    write_set(out, grid([2]), force=True)
    assert [entry["seed"] for entry in entries(out)] == [1, 2, 3, 4, 5]
    assert verify_set(out).ok


def test_members_may_be_numpy_integers(tmp_path):
    import numpy as np

    result = write_set(tmp_path / "set", [(np.int64(-3), np.int32(2)), SetMember(np.int16(4), 2)])
    assert result.written == ("s-3_n2.txt", "s4_n2.txt")
    assert [type(entry["seed"]) for entry in entries(tmp_path / "set")] == [int, int]


def test_members_with_names_and_fields_of_the_manifest(tmp_path):
    out = tmp_path / "suite"
    members = [SetMember(seed, 10, f"suite1-10-{k:02}") for k, seed in enumerate((7, 8), 1)]
    write_set(out, members, fields={"suite": "suite1", "master": 1})
    manifest = json.loads((out / "manifest.json").read_bytes())
    assert (manifest["suite"], manifest["master"]) == ("suite1", 1)
    assert [entry["file"] for entry in manifest["entries"]] == ["suite1-10-01.txt",
                                                                "suite1-10-02.txt"]
    assert (out / "manifest.json").read_text().startswith(
        '{\n  "master": 1,\n  "suite": "suite1",\n  "entries": [\n')

    # Another batch into the folder keeps the fields and the names, and adds no second
    # file for an instance the set holds already.
    write_set(out, [(7, 10), (9, 10)])
    manifest = json.loads((out / "manifest.json").read_bytes())
    assert manifest["suite"] == "suite1"
    assert [entry["file"] for entry in manifest["entries"]] == [
        "suite1-10-01.txt", "suite1-10-02.txt", "s9_n10.txt"]
    with pytest.raises(SetError, match='records "suite": "suite1", not "suite2"'):
        write_set(out, [], fields={"suite": "suite2"})


@pytest.mark.parametrize("members, file_format, error, message", [
    ([(1, 2001)], "text", ValueError, "outside 0..2000"),
    ([(2**31, 2)], "text", ValueError, "outside the signed 32-bit range"),
    ([(1.0, 2)], "text", TypeError, "seed must be an integer"),
    ([SetMember(1, 2, "a/b")], "text", ValueError, "not a file name"),
    ([SetMember(1, 2, ".hidden")], "text", ValueError, "not a file name"),
    ([SetMember(1, 2, "manifest")], "json", ValueError, "may not be named manifest.json"),
    ([SetMember(1, 2, "a"), SetMember(3, 2, "a")], "text", ValueError, "a.txt is the file of two"),
    ([SetMember(1, 2, "a"), SetMember(1, 2, "b")], "text", ValueError, "listed twice, as a and b"),
    ([(1, 2)], "xml", ValueError, "unknown format 'xml'"),
])
def test_bad_members_are_refused_before_anything_is_written(tmp_path, members, file_format,
                                                            error, message):
    with pytest.raises(error, match=message):
        write_set(tmp_path / "set", members, file_format)
    assert not (tmp_path / "set").exists()


def test_a_bundle_grows_and_is_checked_line_by_line(tmp_path):
    whole = tmp_path / "whole.jsonl"
    write_set(whole, grid(range(1, 7), (2, 4)))
    out = tmp_path / "set.jsonl"
    write_set(out, grid(range(1, 4), (2, 4)))
    result = write_set(out, grid(range(1, 7), (2, 4)), jobs=2)
    assert (len(result.written), len(result.kept), result.total) == (6, 6, 12)
    assert out.read_bytes() == whole.read_bytes()
    assert sorted(os.listdir(tmp_path)) == ["set.jsonl", "whole.jsonl"]
    check = verify_set(out)
    assert (check.ok, check.total, len(check.matched)) == (True, 12, 12)

    lines = out.read_bytes().splitlines(keepends=True)
    value = json.loads(lines[3])
    value["times"][0][0] = 9 if value["times"][0][0] == 8 else 8
    lines[3] = (json.dumps(value) + "\n").encode()
    out.write_bytes(b"".join(lines))
    check = verify_set(out)
    assert check.differing == (f"{out}:4",) and not check.ok
    with pytest.raises(SetConflict) as refused:
        write_set(out, [])
    assert refused.value.bundle and [f.where for f in refused.value.differing] == [f"{out}:4"]
    write_set(out, [], force=True)
    assert out.read_bytes() == whole.read_bytes()


def test_a_bundles_lines_carry_the_fields_of_their_batch(tmp_path):
    out = tmp_path / "set.jsonl"
    suite_fields = exhibgen.suite(1).fields
    write_set(out, grid([1, 2]), fields=suite_fields)
    first = out.read_bytes()
    for line, seed in zip(first.splitlines(), [1, 2]):
        assert line.startswith(b'{"seed": %d, "master": 314159265, "n_max": 2000, "suite": 1, '
                               b'"n": 3, "times": ' % seed)
    plain = tmp_path / "plain.jsonl"
    write_set(plain, grid([1, 2]))
    assert exhibgen.load_all(out) == exhibgen.load_all(plain)
    # A later batch gives its own lines its own fields; the lines there keep theirs, and a
    # line written anew under force keeps what else it held.
    lines = first.splitlines(keepends=True)
    lines[1] = dumps(generate(9, 3), "jsonl", provenance=False).replace(
        b'{"n"', b'{"seed": 2, "master": 314159265, "n_max": 2000, "suite": 1, "note": [1], "n"')
    out.write_bytes(b"".join(lines))
    write_set(out, grid([3]), fields={"master": 5, "n_max": 3}, force=True)
    grown = out.read_bytes().splitlines(keepends=True)
    assert grown[0] == lines[0]
    assert grown[1] == first.splitlines(keepends=True)[1].replace(
        b'"suite": 1, ', b'"suite": 1, "note": [1], ')
    assert grown[2].startswith(b'{"seed": 3, "master": 5, "n_max": 3, "n": 3, ')
    assert verify_set(out).ok


@pytest.mark.parametrize("fields, message", [
    ({"seed": 1}, "'seed' cannot be a field of a bundle's lines"),
    ({"times": []}, "'times' cannot be a field of a bundle's lines"),
    ({"a": "x" * 600_000, "b": "y" * 600_000}, "more than the 1048576 that a bundle's line"),
])
def test_a_bundle_refuses_fields_its_lines_cannot_carry(tmp_path, fields, message):
    with pytest.raises(ValueError, match=message):
        write_set(tmp_path / "set.jsonl", grid([1]), fields=fields)
    assert list(tmp_path.iterdir()) == []


def test_a_bundle_refuses_lines_it_cannot_check(tmp_path):
    out = tmp_path / "set.jsonl"
    out.write_bytes(dumps(generate(1, 2), "jsonl", provenance=False))  # a line without a seed
    with pytest.raises(SetError, match=":1: no seed"):
        write_set(out, grid([2]))
    (tmp_path / "folder.jsonl").mkdir()
    with pytest.raises(SetError, match="is a folder"):
        write_set(tmp_path / "folder.jsonl", grid([2]))
    with pytest.raises(SetError, match="no bundle to complete"):
        write_set(tmp_path / "new" / "set.jsonl", [])
    assert not (tmp_path / "new").exists()
    write_set(tmp_path / "new" / "set.jsonl", grid([2]))
    assert verify_set(tmp_path / "new" / "set.jsonl").ok


# verify_set ------------------------------------------------------------------


@pytest.fixture
def written(tmp_path):
    out = tmp_path / "set"
    write_set(out, grid(range(1, 5), (3, 20)))
    return out


def duplicate_entry(folder):
    manifest = json.loads((folder / "manifest.json").read_bytes())
    manifest["entries"].append(dict(manifest["entries"][1]))
    (folder / "manifest.json").write_text(json.dumps(manifest))


def duplicate_instance(folder):
    (folder / "copy.txt").write_bytes((folder / "s1_n20.txt").read_bytes())
    manifest = json.loads((folder / "manifest.json").read_bytes())
    manifest["entries"].append(dict(manifest["entries"][1], file="copy.txt"))
    (folder / "manifest.json").write_text(json.dumps(manifest))


@pytest.mark.parametrize("damage, kinds", [
    (lambda out: corrupt(out / "s3_n20.txt"), {"differing": ["s3_n20.txt"]}),
    (lambda out: (out / "s3_n20.txt").unlink(), {"missing": ["s3_n20.txt"]}),
    (lambda out: os.symlink("/etc/hostname", out / "link.txt"), {"unlisted": ["link.txt"]}),
    (lambda out: (out / "extra.npz").write_bytes(b""), {"unlisted": ["extra.npz"]}),
    (duplicate_entry, {"duplicate": ["manifest.json: entry 9"]}),
    (duplicate_instance, {"duplicate": ["manifest.json: entry 9"]}),
    (lambda out: set_entry(out, "s2_n3.txt", n=-1), {"invalid": ["manifest.json: entry 3"]}),
    # Neither hidden files (temporary ones), nor folders, nor other suffixes count.
    (lambda out: [(out / ".s1_n3.txt.x.tmp").write_bytes(b""), (out / "notes.md").write_bytes(b""),
                  (out / "sub.txt").mkdir()], {}),
])
def test_verify_set_sorts_what_it_finds(written, damage, kinds):
    damage(written)
    check = verify_set(written)
    found = {}
    for finding in check.findings:
        where = finding.where.removeprefix(f"{written}{os.sep}")
        found.setdefault(finding.kind, []).append(where)
    assert found == kinds
    assert check.ok == (not kinds)
    entry_findings = sum(len(where) for kind, where in kinds.items() if kind != "unlisted")
    assert len(check.matched) == check.total - entry_findings
    assert check.unlisted == tuple(str(written / name) for name in kinds.get("unlisted", []))


def test_allow_extra_accepts_unlisted_files_only(written):
    (written / "extra.txt").write_bytes(b"")
    assert verify_set(written, allow_extra=True).ok
    assert verify_set(written, allow_extra=True).unlisted == (str(written / "extra.txt"),)
    corrupt(written / "s1_n3.txt")
    assert not verify_set(written, allow_extra=True).ok


def test_a_manifest_of_hashes_alone_does_not_look_at_its_folder(tmp_path):
    (tmp_path / "other.txt").write_bytes(b"not an instance")
    entry = {"seed": 1, "n": 2, "sha256": hashlib.sha256(generate(1, 2).to_text()).hexdigest()}
    (tmp_path / "grid.json").write_text(json.dumps({"entries": [entry]}))
    check = verify_set(tmp_path / "grid.json")
    assert (check.ok, check.matched, check.path) == (True, (f"{tmp_path / 'grid.json'}: entry 1",),
                                                    tmp_path / "grid.json")


def test_the_schema_states_the_rules_the_readers_apply():
    schema = exhibgen.manifest_schema()
    entry = schema["$defs"]["entry"]["properties"]
    assert entry["format"]["enum"] == [name for name in exhibgen.FORMATS if name != "jsonl"]
    assert (entry["n"]["minimum"], entry["n"]["maximum"]) == (0, exhibgen.MAX_EXHIBITIONS)
    assert (entry["seed"]["minimum"], entry["seed"]["maximum"]) == (-(2**31), 2**31 - 1)
    assert entry["file"]["not"]["enum"] == [".", "..", exhibgen.MANIFEST_NAME]
    assert schema["required"] == ["entries"] and schema["additionalProperties"] is True


@pytest.mark.parametrize("out, options", [("low", {}), ("low.jsonl", {}),
                                          ("low", {"shard_size": 2})])
def test_write_set_warns_for_small_seeds_as_batch_does_on_every_road(tmp_path, out, options):
    with pytest.warns(exhibgen.SmallSeedWarning,
                      match=r"^2 of the seeds lie in 1\.\.18253, whose instances all have "
                            r"T\(1, 1\) = 8; see docs/instances\.md, and seed_table\(\) for "
                            "seeds whose instances share no draw$") as warned:
        write_set(tmp_path / out, [(1, 3), (18253, 3), (18254, 3), (1, 4)], **options)
    assert warned[0].filename == __file__ and warned[0].message.count == 2
    assert issubclass(exhibgen.SmallSeedWarning, UserWarning)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        # One small seed, with any number of n, and the seeds of a seed table or a suite,
        # which the set records, are not warned of.
        write_set(tmp_path / f"one{out}", [(1, 3), (1, 4), (18254, 3)], **options)
        write_set(tmp_path / f"table{out}", exhibgen.SeedGrid([1, 2, 3], (3,), {"master": 1}),
                  **options)
        write_set(tmp_path / f"grid{out}", exhibgen.SeedGrid.seed_table(5, (2, 3)), **options)


def test_a_grid_or_a_suite_is_written_as_its_members_with_its_fields(tmp_path):
    grid_set = write_set(tmp_path / "grid", exhibgen.SeedGrid.seed_table(3, (2, 4), master=7))
    table = exhibgen.seed_table(3, 4, 7)
    manifest = json.loads(grid_set.manifest.read_bytes())
    assert (manifest["master"], manifest["n_max"]) == (7, 4)
    assert [(entry["seed"], entry["n"]) for entry in manifest["entries"]] == [
        (seed, n) for seed in table for n in (2, 4)]
    bundle = write_set(tmp_path / "grid.jsonl", exhibgen.SeedGrid(table, (2,), {"x": 1}))
    assert all(json.loads(line)["x"] == 1 for line in bundle.path.read_bytes().splitlines())
    with pytest.raises(ValueError, match="'master' is 3, and the members record 7"):
        write_set(tmp_path / "other", exhibgen.SeedGrid.seed_table(3, (2,), 7),
                  fields={"master": 3})
    small = exhibgen.Suite(number=9, master=5, n_max=4, sizes=(2, 4), per_size=2)
    suite_set = write_set(tmp_path / "suite", small, "json")
    manifest = json.loads(suite_set.manifest.read_bytes())
    assert manifest["suite"] == 9 and [entry["file"] for entry in manifest["entries"]] == [
        f"{member.name}.json" for member in small]
