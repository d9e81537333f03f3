"""Writers against hostile paths: links to a set, the command's own streams as -o, the
manifest's name, planted links, and members or fields that cannot be written.

Each case states that nothing is lost: the lines or files that were there are still there,
and a refusal comes before anything is written.
"""

import contextlib
import json
import os

import pytest

from exhibgen import SetConflict, SetError, SetMember, generate, verify_set, write_set
from exhibgen._files import lock_folder
from test_hostile_cli import JSON, PROG, TEXT, names_in, run


# A bundle reached through a link is locked as the bundle itself.

@pytest.mark.parametrize("link, target", [
    ("link.jsonl", "other/real.jsonl"),  # a link to the bundle
    ("via/real.jsonl", "other"),  # a link to its folder
])
def test_batch_through_a_link_takes_the_bundles_own_lock(tmp_path, link, target):
    (tmp_path / "other").mkdir()
    os.symlink(target, tmp_path / link.split("/")[0])
    assert run(["batch", "--seeds", "940001-940002", "--n", "5", "--out", "other/real.jsonl"],
               tmp_path).returncode == 0
    before = (tmp_path / "other" / "real.jsonl").read_bytes()
    with lock_folder(tmp_path / "other"):
        result = run(["batch", "--seeds", "950001-950002", "--n", "5", "--out", link], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, f"{PROG}: {link}: another batch is writing to this folder; nothing was written\n"
        .encode())
    assert (tmp_path / "other" / "real.jsonl").read_bytes() == before


# -o naming the command's own standard output or error appends to it.

@pytest.mark.parametrize("output, redirect", [
    ("/dev/stdout", ">>log"),
    ("/dev/stderr", "2>>log"),
    ("/proc/self/fd/1", ">>log"),
    ("/dev/fd/2", "2>>log"),
    ("/dev/fd/3", "3>>log"),
    ("log", ">>log"),  # the very file of standard output, by its name
    ("link", "2>>log"),  # ... of standard error, through a link
])
def test_convert_to_its_own_stream_appends(tmp_path, output, redirect):
    (tmp_path / "in.txt").write_bytes(TEXT)
    (tmp_path / "log").write_bytes(b"a\nb\n")
    os.symlink("log", tmp_path / "link")
    result = run(["convert", "in.txt", "--to", "json", "-o", output], tmp_path, redirect)
    assert result.returncode == 0, result.stderr
    assert (tmp_path / "log").read_bytes() == b"a\nb\n" + JSON


def test_convert_to_a_closed_descriptor_says_so(tmp_path):
    (tmp_path / "in.txt").write_bytes(TEXT)
    result = run(["convert", "in.txt", "--to", "json", "-o", "/dev/fd/7"], tmp_path)
    assert result.returncode == 1
    assert result.stderr.count(b"\n") == 1, result.stderr


# The manifest's name is never an instance's, and a planted link never leads a write out.

def a_set_of_three(folder):
    assert run(["batch", "--seed-table", "3", "--n", "5", "--out", "S"], folder).returncode == 0
    return (folder / "S" / "manifest.json").read_bytes()


@pytest.mark.parametrize("source, data", [
    ("manifest.txt", generate(1, 5).to_text()),
    ("b.jsonl", b'{"name": "manifest", "n": 0, "times": [], "travel": [[0]]}\n'),
], ids=["a file", "a bundle line"])
def test_convert_never_writes_a_sets_manifest(tmp_path, source, data):
    manifest = a_set_of_three(tmp_path)
    (tmp_path / source).write_bytes(data)
    result = run(["convert", source, "--to", "json", "--out-dir", "S", "--force"], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, b"S/manifest.json: manifest.json is the name of a set's manifest; not written\n")
    assert (tmp_path / "S" / "manifest.json").read_bytes() == manifest
    assert run(["verify", "S"], tmp_path).returncode == 0


@pytest.mark.parametrize("force", [[], ["--force"]])
def test_convert_to_a_folder_refuses_a_planted_link(tmp_path, force):
    (tmp_path / "in.txt").write_bytes(TEXT)
    (tmp_path / "od").mkdir()
    (tmp_path / "victim.json").write_bytes(b"theirs")
    os.symlink("../victim.json", tmp_path / "od" / "in.json")
    result = run(["convert", "in.txt", "--to", "json", "--out-dir", "od", *force], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, b"od/in.json: cannot write: not a regular file but a symbolic link\n")
    assert (tmp_path / "victim.json").read_bytes() == b"theirs"


def test_batch_refuses_a_symlinked_manifest_before_writing_members(tmp_path):
    (tmp_path / "S").mkdir()
    (tmp_path / "elsewhere.json").write_bytes(b'{"entries": []}\n')
    os.symlink("../elsewhere.json", tmp_path / "S" / "manifest.json")
    result = run(["batch", "--seeds", "30001-30003", "--n", "2", "--out", "S"], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, f"{PROG}: S/manifest.json: not a regular file but a symbolic link; nothing was "
        "written\n".encode())
    assert names_in(tmp_path / "S") == ["manifest.json"]


# Names and fields are checked before anything is written.

def test_convert_refuses_a_name_the_file_system_cannot_hold(tmp_path):
    lines = [{"name": "\ud800x", "n": 0, "times": [], "travel": [[0]]},
             {"name": "a" * 300, "n": 0, "times": [], "travel": [[0]]},
             {"name": "fine", "n": 0, "times": [], "travel": [[0]]}]
    (tmp_path / "b.jsonl").write_bytes(b"".join(json.dumps(line).encode() + b"\n"
                                                for line in lines))
    result = run(["convert", "b.jsonl", "--to", "text", "--out-dir", "o"], tmp_path)
    assert (result.returncode, result.stderr) == (
        1, b'b.jsonl:1: "name" must be a file name without a path\n'
        b'b.jsonl:2: "name" must be a file name without a path\n')
    assert names_in(tmp_path / "o") == ["fine.txt", "manifest.json"]


def writes(members=((100001, 2), (100002, 2)), fields=None, **options):
    def call(folder):
        write_set(folder / "S", list(members), fields=fields, **options)
    return call


@pytest.mark.parametrize("call, error, message", [
    (writes([(1, 2), SetMember(2, 2, "\ud800x")]), ValueError, "not a file name"),
    (writes([(1, 2), SetMember(2, 2, "a" * 300)]), ValueError, "not a file name"),
    (writes(fields={"a": {1, 2}}), TypeError, "cannot be written as JSON"),
    (writes(fields={"a": float("nan")}), TypeError, "cannot be written as JSON"),
    (writes(fields={"a": "x" * (70 << 20)}), ValueError, "more than the 1048576"),
    (writes(fields={"a": 10**100}), ValueError, "would not be read back"),
    (writes(fields={"shards": 1}), ValueError, "cannot be a field of the manifest"),
    (writes(fields={"a": {1, 2}}, shard_size=1), TypeError, "cannot be written as JSON"),
    (writes(fields={"a": 10**100}, shard_size=1), ValueError, "would not be read back"),
    (writes(fields={"shards": []}, shard_size=1), ValueError, "cannot be a field"),
], ids=["surrogate name", "long name", "set field", "nan field", "huge field", "long number",
        "shards field", "sharded set field", "sharded long number", "sharded shards field"])
def test_write_set_refuses_before_writing(tmp_path, call, error, message):
    with pytest.raises(error, match=message):
        call(tmp_path)
    assert not (tmp_path / "S").exists()


# A sharded set whose listed shards were replaced: each shard's seeds are checked against
# its entry, a shard that is not the one listed is never listed in its place, and what
# cannot be written is refused before anything is.

SHARDED = [(seed, 5) for seed in range(100001, 100051)]


def other_shard(out):
    """Shard 0 replaced by the shard of other seeds, a valid one."""
    write_set(out.parent / "other", [(seed, 5) for seed in range(200001, 200021)],
              shard_size=20)
    (out / "shard_n5_000000.npz").write_bytes(
        (out.parent / "other" / "shard_n5_000000.npz").read_bytes())


def cut_short(out):
    path = out / "shard_n5_000001.npz"
    path.write_bytes(path.read_bytes()[:1000])


def replaced_by(make):
    def damage(out):
        path = out / "shard_n5_000001.npz"
        path.unlink()
        make(path)
    return damage


def copied_under_a_second_entry(out):
    (out / "copy.npz").write_bytes((out / "shard_n5_000000.npz").read_bytes())
    manifest = json.loads((out / "manifest.json").read_bytes())
    manifest["shards"].append({**manifest["shards"][0], "file": "copy.npz"})
    (out / "manifest.json").write_text(json.dumps(manifest))


@pytest.mark.parametrize("damage, refusal, repaired", [
    # Another shard copied over a listed one: refused, then rewritten with --force.
    (other_shard, "000000.npz: the content differs from the shard of 20 seeds, n 5", True),
    # A shard cut short: refused, then rewritten with --force.
    (cut_short, "000001.npz: the content differs from the shard of 20 seeds, n 5", True),
    # Neither a FIFO nor a link out of the folder is opened or written through.
    (replaced_by(os.mkfifo), "shard_n5_000001.npz: not a regular file but a FIFO", False),
    (replaced_by(lambda path: os.symlink("/dev/zero", path)),
     "shard_n5_000001.npz: not a regular file but a symbolic link", False),
    # One shard under two entries: its instances twice.
    (copied_under_a_second_entry, "shard 4: repeats shard 1, the same SHA-256", False),
])
def test_a_sharded_set_keeps_the_shards_its_manifest_lists(tmp_path, damage, refusal,
                                                           repaired):
    out = tmp_path / "set"
    write_set(out, SHARDED, shard_size=20)
    listed = json.loads((out / "manifest.json").read_bytes())["shards"]
    damage(out)
    before = names_in(out), (out / "manifest.json").read_bytes()
    more = SHARDED + [(seed, 5) for seed in range(100051, 100071)]
    for force in (False,) if repaired else (False, True):
        with pytest.raises((SetConflict, SetError)) as refused:
            write_set(out, more, shard_size=20, resume=True, force=force)
        told = [str(refused.value), *map(str, getattr(refused.value, "findings", ()))]
        assert any(refusal in line for line in told), told
        assert (names_in(out), (out / "manifest.json").read_bytes()) == before
    if repaired:
        result = write_set(out, SHARDED, shard_size=20, resume=True, force=True)
        assert len(result.written) == 1
        assert json.loads((out / "manifest.json").read_bytes())["shards"] == listed
        assert verify_set(out).ok
    elif damage is copied_under_a_second_entry:
        assert [(finding.kind, finding.reason) for finding in verify_set(out).findings] == [
            ("duplicate", "repeats shard 1, the same SHA-256")]


# A first batch's run record is checked as the members and fields of a call are, and
# bounded as a batch is, before anything is planned or written.

NOT_A_RECORD = "not a record of a batch; remove it and give the members again"


@pytest.mark.parametrize("record, refusal", [
    ({"format": "json", "fields": {}, "members": [[100001, 2, "manifest"]]}, NOT_A_RECORD),
    ({"format": "text", "fields": {}, "members": [[100001, 2, "a"], [100002, 2, "a"]]},
     NOT_A_RECORD),
    ({"format": "text", "fields": {"shards": []}, "members": [[100001, 2]]}, NOT_A_RECORD),
    ({"format": "text", "fields": {"entries": 5}, "members": [[100001, 2]]}, NOT_A_RECORD),
    ({"format": "text", "fields": {}, "members": [[True, 2]]}, NOT_A_RECORD),
    ({"format": "text", "fields": {}, "members": {"a": 1}}, NOT_A_RECORD),
    ({"format": "text", "fields": {}, "members": [[seed, 0] for seed in range(100_001)]},
     "100001 members to write, more than the 100000 that one batch may write; nothing was "
     "written"),
])
def test_resume_refuses_a_run_record_a_call_would_refuse(tmp_path, record, refusal):
    out = tmp_path / "set"
    out.mkdir()
    (out / ".exhibgen-batch.json").write_text(json.dumps(record))
    with pytest.raises(SetError) as refused:
        write_set(out, [], resume=True)
    assert str(refused.value).endswith(refusal)
    assert names_in(out) == [".exhibgen-batch.json"]


# convert --out-dir reads, changes and writes a folder's manifest as its one writer, and
# only in a folder of instance files.

def held_by_another_writer(out):
    return lock_folder(out)


def sharded_set(out):
    write_set(out, SHARDED[:3], shard_size=2)
    return contextlib.nullcontext()


@pytest.mark.parametrize("set_up, refusal", [
    (held_by_another_writer, "set: another writer is writing to this folder; nothing was "
                             "written"),
    (sharded_set, "set/manifest.json: lists the shards of a sharded set, not instance "
                  "files; nothing was written"),
])
def test_convert_to_a_folder_is_its_one_writer(tmp_path, set_up, refusal):
    from exhibgen import ConvertError, convert, save
    save(generate(100001, 2), tmp_path / "a.txt")
    out = tmp_path / "set"
    out.mkdir()
    with set_up(out):
        before = names_in(out)
        with pytest.raises(ConvertError) as refused:
            convert([tmp_path / "a.txt"], out, "json", folder=True)
        assert str(refused.value) == f"{tmp_path}/{refusal}"
        assert names_in(out) == before
