"""Bundles read in blocks: lines of the package's layout on the quick road (the extension
module, many lines a call) give the records and faults that the long road (json) gives, in
one block and across block boundaries, and the blocks hold the lines the file holds."""

import errno

import pytest

import exhibgen
from exhibgen import _core, _files, _formats, generate

INSTANCE = generate(5, 3)
# {"name": "a-1", "seed": 5, "n": 3, "times": [[8, 12, 13], [10, 12, 8], [9, 10, 10]],
#  "travel": [[0, 8, 10, 7], [8, 0, 3, 3], [10, 3, 0, 4], [7, 3, 4, 0]]}
LINE = _formats.dumps_record(INSTANCE, 5, "a-1").rstrip(b"\n")
SEEDED = _formats.dumps_record(INSTANCE, 5).rstrip(b"\n")


def edited(old, new, line=LINE):
    assert old in line
    return line.replace(old, new, 1)


SET = b'"seed": 5, "master": 5, "n_max": 2000, '
SUITE = b'"seed": 5, "master": 314159265, "n_max": 2000, "suite": 1, '

# Each line, and whether the quick road takes it; either way both roads must agree.
LINES = [
    ("the package's layout", LINE, True),
    ("a seed without a name", SEEDED, True),
    ("neither seed nor name", _formats.dumps_record(INSTANCE).rstrip(b"\n"), True),
    ("no exhibitions", _formats.dumps_record(generate(9, 0), 9).rstrip(b"\n"), True),
    ("the smallest seed", edited(b'"seed": 5', b'"seed": -2147483648'), True),
    ("the largest seed", edited(b'"seed": 5', b'"seed": 2147483647'), True),
    ("a name of 240 bytes", edited(b'"a-1"', b'"' + b"x" * 240 + b'"'), True),
    ("a set's fields", edited(b'"seed": 5, ', SET), True),
    ("a suite's fields", edited(b'"seed": 5, ', SUITE), True),
    ("a set's fields without a seed", edited(b'"seed": 5, ', b'"master": 1, "n_max": 3, '),
     True),
    ("a suite without a set", edited(b'"seed": 5, ', b'"seed": 5, "suite": 1, '), True),
    ("n_max before master", edited(b'"seed": 5, ', b'"seed": 5, "n_max": 3, "master": 1, '),
     True),
    ("a master with a sign", edited(b'"seed": 5, ', b'"seed": 5, "master": -1, "n_max": 3, '),
     True),
    ("a field of any name", edited(b'"seed": 5, ', b'"seed": 5, "a b": 0, "": 12, '), True),
    ("a field of 21 digits", edited(b'"seed": 5, ', b'"seed": 5, "x": ' + b"9" * 21 + b", "),
     False),
    ("a field with an escape", edited(b'"seed": 5, ', b'"seed": 5, "\\u0078": 1, '), False),
    ("a field named seed", edited(b'"seed": 5, ', b'"seed": 5, "seed": 6, '), False),
    ("a field named name", edited(b'"seed": 5, ', b'"seed": 5, "name": 6, '), False),
    ("a field named times", edited(b'"seed": 5, ', b'"seed": 5, "times": 6, '), False),
    ("a master of 41 digits",
     edited(b'"seed": 5, ', b'"seed": 5, "master": ' + b"1" * 41 + b', "n_max": 3, '), False),
    ("another key", edited(b'"seed": 5, ', b'"seed": 5, "generator": "x", '), False),
    ("a value of three digits", edited(b"[[8, 12,", b"[[8, 120,"), False),
    ("a value with a leading zero", edited(b"[[8, 12,", b"[[8, 012,"), False),
    ("a negative value", edited(b"[[0, 8, 10, 7]", b"[[0, -8, 10, 7]"), False),
    ("a value out of range", edited(b"[[8, 12,", b"[[8, 99,"), False),
    ("a travel not symmetric", edited(b"[[0, 8, 10, 7]", b"[[0, 9, 10, 7]"), False),
    ("a diagonal not 0", edited(b"[[0, 8, 10, 7]", b"[[1, 8, 10, 7]"), False),
    ("a missing space", edited(b'"n": 3', b'"n":3'), False),
    ("a missing space between values", edited(b"[[8, 12,", b"[[8,12,"), False),
    ("a space after the object", LINE + b" ", False),
    ("travel before times",
     b'{"seed": 5, "n": 3, "travel": ' + LINE.split(b'"travel": ')[1][:-1] + b', "times": '
     + LINE.split(b'"times": ')[1].split(b', "travel"')[0] + b"}", False),
    ("a name with an escape", edited(b'"a-1"', b'"a\\u0041"'), False),
    ("a name with an escaped quote", edited(b'"a-1"', b'"a\\"b"'), False),
    ("a name with a slash", edited(b'"a-1"', b'"a/b"'), False),
    ("a name with a leading dot", edited(b'"a-1"', b'".a"'), False),
    ("an empty name", edited(b'"a-1"', b'""'), False),
    ("a name of 241 bytes", edited(b'"a-1"', b'"' + b"x" * 241 + b'"'), False),
    ("a name beyond ASCII", edited(b'"a-1"', '"é"'.encode()), False),
    ("a seed out of range", edited(b'"seed": 5', b'"seed": 2147483648'), False),
    ("a seed out of range below", edited(b'"seed": 5', b'"seed": -2147483649'), False),
    ("a seed of minus zero", edited(b'"seed": 5', b'"seed": -0'), False),
    ("a seed with a leading zero", edited(b'"seed": 5', b'"seed": 05'), False),
    ("a null seed", edited(b'"seed": 5', b'"seed": null'), False),
    ("n too large", edited(b'"n": 3', b'"n": 2001'), False),
    ("n not the size", edited(b'"n": 3', b'"n": 2'), False),
    ("n far beyond the size", edited(b'"n": 3', b'"n": 2000'), False),
    ("a line cut short", LINE[:-7], False),
    ("a line cut after its object", LINE[:-1], False),
    ("a key twice", LINE[:-1] + b', "n": 4}', False),
    ("a carriage return inside", edited(b", ", b",\r "), False),
    ("an empty line", b"", False),
    ("a line of blanks", b"  \t", False),
    ("not an object", b"[1, 2]", False),
]


def results(read):
    """What READ() gives as comparable values: each record with its instance's seed, and
    the fault that ends it, as text."""
    got = []
    try:
        for item in read():
            number, record = item if isinstance(item, tuple) and len(item) == 2 else (None, item)
            if isinstance(record, exhibgen.InstanceFileError):
                got.append((number, str(record)))
            else:
                got.append((number, record, record.instance.seed))
    except exhibgen.InstanceFileError as fault:
        got.append(str(fault))
    return got


def on_both_roads(monkeypatch, read):
    quick = results(read)
    monkeypatch.setattr(_formats, "QUICK", False)
    long = results(read)
    monkeypatch.setattr(_formats, "QUICK", True)
    return quick, long


@pytest.mark.parametrize("line, taken", [case[1:] for case in LINES],
                         ids=[case[0] for case in LINES])
def test_the_quick_road_takes_the_package_layout_alone(line, taken):
    first = SEEDED + b"\n"
    for end in (b"\n", b"\r\n", b"", b"\r"):
        data = first + line + end
        records, at = _core.read_bundle_lines(data, 0, len(data), len(data), _formats.Record)
        assert (len(records), at) == ((2, len(data)) if taken else (1, len(first)))


@pytest.mark.parametrize("block", [1 << 20, 1, 97, len(LINE) + 1])
@pytest.mark.parametrize("line", [case[1] for case in LINES], ids=[case[0] for case in LINES])
def test_both_roads_give_the_same_records_and_faults(monkeypatch, tmp_path, line, block):
    # The line between lines of the package's layout, so that it ends one quick run and the
    # next one begins after it; with CR LF too, and as the last line without its line feed.
    data = b"".join([SEEDED, b"\n", line, b"\n", LINE, b"\r\n", line, b"\r\n", SEEDED, b"\n",
                     line])
    path = tmp_path / "set.jsonl"
    path.write_bytes(data)
    monkeypatch.setattr(_formats, "BLOCK_BYTES", block)
    for read in (lambda: _formats.bundle_records(data), lambda: exhibgen.iter_load(path),
                 lambda: exhibgen.load_all(path)):
        quick, long = on_both_roads(monkeypatch, read)
        assert quick == long


def test_a_record_comes_in_order_across_many_blocks(monkeypatch, tmp_path):
    records = [(generate(seed, seed % 7), seed, f"m{seed}") for seed in range(-50, 250)]
    path = tmp_path / "set.jsonl"
    path.write_bytes(b"".join(_formats.dumps_record(*record) for record in records))
    for block in (1, 500, 1 << 20):
        monkeypatch.setattr(_formats, "BLOCK_BYTES", block)
        loaded = exhibgen.load_all(path)
        assert [(r.instance, r.seed, r.name) for r in loaded] == records
        assert [r.instance.seed for r in loaded] == [seed for _, seed, _ in records]
        assert list(exhibgen.iter_load(path)) == loaded


def lines_of(data, longest):
    """The lines of DATA as the blocks must hold them: split at line feeds, the last one
    only when something follows the last line feed, a line of LONGEST + 2 bytes or more cut
    to its first LONGEST + 1."""
    lines = data.split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    return [line[:longest + 1] if len(line) > longest + 1 else line for line in lines]


def lines_in(buffer, end):
    """The lines of a block: it ends with a line feed but for the last of the file or a cut
    line, whose end is a line too."""
    assert end > 0
    pieces = bytes(buffer[:end]).split(b"\n")
    return pieces if pieces[-1] else pieces[:-1]


def block_lines(path, limit, longest, size):
    return [line for buffer, end in _files.read_blocks(path, limit, longest, size)
            for line in lines_in(buffer, end)]


@pytest.mark.parametrize("data", [
    b"", b"\n", b"\n\n", b"a", b"a\n", b"a\nb", b"ab\r\ncd\r\n", b"\n\nabc\n\n",
    b"12345678\n1234567\n123456789\nab\n", b"1234567890123\n", b"x" * 40 + b"\ny\n",
    b"short\n" + b"z" * 30, b"z" * 9 + b"\r\n" + b"z" * 10 + b"\r\n",
], ids=repr)
@pytest.mark.parametrize("size", [1, 2, 3, 5, 8, 64])
def test_blocks_hold_the_lines_of_the_file(tmp_path, data, size):
    path = tmp_path / "set.jsonl"
    path.write_bytes(data)
    longest = 8
    assert block_lines(path, 1 << 20, longest, size) == lines_of(data, longest)


@pytest.mark.parametrize("size", [1, 3, 1 << 20])
@pytest.mark.parametrize("appended, limit, lines, refused", [
    (b"cd\nefgh\nij\n", 9, [b"ab", b"cd"], True),  # efgh ends at byte 11
    (b"x" * 20 + b"\ncd\n", 20, [b"ab"], True),  # a cut line that ends at byte 24
    (b"x" * 20 + b"\ncd\n", 30, [b"ab", b"x" * 9, b"cd"], False),
    (b"cd", 4, [b"ab"], True),  # a last line without its line feed
    (b"c", 4, [b"ab", b"c"], False),
])
def test_a_file_that_grows_beyond_the_limit_gives_the_lines_within_it(
        tmp_path, size, appended, limit, lines, refused):
    path = tmp_path / "set.jsonl"
    path.write_bytes(b"ab\n")
    blocks = _files.read_blocks(path, limit, 8, size)
    got = lines_in(*next(blocks))  # the size is checked before the first block
    with open(path, "ab") as more:
        more.write(appended)
    try:
        for buffer, end in blocks:
            got += lines_in(buffer, end)
    except OSError as error:
        assert refused and (error.errno, error.filename) == (errno.EFBIG, str(path))
    else:
        assert not refused
    assert got == lines
