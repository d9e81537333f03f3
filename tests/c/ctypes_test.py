"""The shared library through Python's ctypes, with no build step, as a
Julia or R user's foreign function interface calls it: the texts against
the program's files (n up to 20) and the published hashes of the library's
texts (docs/reference.json, n up to 2000), the matrices, a batch, and the
codes of bad arguments.

EXHIBGEN_SHARED_LIBRARY names the library (libexhibgen.so.1) and
EXHIBGEN_PROGRAM the program; CTest sets both."""

import ctypes
import hashlib
import json
import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
LIBRARY = ctypes.CDLL(os.environ["EXHIBGEN_SHARED_LIBRARY"])
PROGRAM = os.environ["EXHIBGEN_PROGRAM"]

I32 = ctypes.c_int32
I32_P = ctypes.POINTER(I32)
LIBRARY.exhibgen_version.restype = ctypes.c_char_p
LIBRARY.exhibgen_version.argtypes = []
LIBRARY.exhibgen_strerror.restype = ctypes.c_char_p
LIBRARY.exhibgen_strerror.argtypes = [ctypes.c_int]
LIBRARY.exhibgen_text.argtypes = [I32, I32, ctypes.c_char_p, ctypes.c_size_t,
                                  ctypes.POINTER(ctypes.c_size_t)]
LIBRARY.exhibgen_generate.argtypes = [I32, I32, I32_P, I32_P]
LIBRARY.exhibgen_generate_ref.argtypes = [I32_P, I32_P, I32_P, I32_P, I32_P]
LIBRARY.exhibgen_generate_batch_int8.argtypes = [I32_P, ctypes.c_size_t, I32,
                                                 ctypes.POINTER(ctypes.c_int8),
                                                 ctypes.POINTER(ctypes.c_int8), I32]


class ParseFault(ctypes.Structure):
    _fields_ = [("line", ctypes.c_uint64), ("column", ctypes.c_uint64),
                ("reason", ctypes.c_char * 128)]


LIBRARY.exhibgen_parse.argtypes = [ctypes.c_char_p, ctypes.c_size_t, I32, I32_P, I32_P, I32_P,
                                   ctypes.POINTER(ParseFault)]

OK, BAD_ARGUMENT, N_OUT_OF_RANGE, BUFFER_TOO_SMALL, NO_MEMORY, PARSE_FAULT = range(6)

EDGE_SEEDS = [-2147483648, -2147483647, -1479741067, -739934420, -1, 0, 1, 12345, 127773,
              2147483646, 2147483647]


def text(seed, n):
    """The instance's text through exhibgen_text, asking for the size first."""
    length = ctypes.c_size_t(99)
    assert LIBRARY.exhibgen_text(seed, n, None, 0, ctypes.byref(length)) == BUFFER_TOO_SMALL
    buffer = ctypes.create_string_buffer(length.value)
    assert LIBRARY.exhibgen_text(seed, n, buffer, length.value, ctypes.byref(length)) == OK
    return buffer.raw[:length.value]


def matrices(seed, n):
    times = (I32 * (n * n))()
    travel = (I32 * ((n + 1) * (n + 1)))()
    assert LIBRARY.exhibgen_generate(seed, n, times, travel) == OK
    return list(times), list(travel)


def test_texts_are_the_programs_files(tmp_path):
    for seed in EDGE_SEEDS:
        for n in range(0, 21):
            subprocess.run([PROGRAM, "instance.txt", str(seed), str(n)], cwd=tmp_path,
                           check=True, stdout=subprocess.DEVNULL)
            assert text(seed, n) == (tmp_path / "instance.txt").read_bytes(), (seed, n)


def test_texts_have_the_published_hashes():
    entries = json.loads((ROOT / "docs" / "reference.json").read_text())["entries"]
    assert max(entry["n"] for entry in entries) == 2000
    for entry in entries:
        digest = hashlib.sha256(text(entry["seed"], entry["n"])).hexdigest()
        assert digest == entry["sha256"], entry


def test_the_text_reads_back_as_the_matrices_and_a_batch_holds_them():
    seeds = [-739934420, 12345, 2147483647]
    n = 21
    times, travel = matrices(12345, n)
    read_n = I32(-1)
    read_times = (I32 * (n * n))()
    read_travel = (I32 * ((n + 1) * (n + 1)))()
    fault = ParseFault()
    data = text(12345, n)
    assert LIBRARY.exhibgen_parse(data, len(data), n, ctypes.byref(read_n), read_times,
                                  read_travel, ctypes.byref(fault)) == OK
    assert (read_n.value, list(read_times), list(read_travel)) == (n, times, travel)

    batch_times = (ctypes.c_int8 * (3 * n * n))()
    batch_travel = (ctypes.c_int8 * (3 * (n + 1) * (n + 1)))()
    assert LIBRARY.exhibgen_generate_batch_int8((I32 * 3)(*seeds), 3, n, batch_times,
                                                batch_travel, 2) == OK
    for k, seed in enumerate(seeds):
        times, travel = matrices(seed, n)
        assert list(batch_times[k * n * n:(k + 1) * n * n]) == times
        assert list(batch_travel[k * (n + 1) ** 2:(k + 1) * (n + 1) ** 2]) == travel


def test_every_argument_by_reference():
    seed, n, code = I32(1), I32(2), I32(-1)
    times, travel = (I32 * 4)(), (I32 * 9)()
    assert LIBRARY.exhibgen_generate_ref(ctypes.byref(seed), ctypes.byref(n), times, travel,
                                         ctypes.byref(code)) == OK
    assert code.value == OK
    assert (list(times), list(travel)) == matrices(1, 2)


@pytest.mark.parametrize("n", [-1, 2001])
def test_an_n_out_of_range_gives_its_code(n):
    times, travel = (I32 * 4)(*[-5] * 4), (I32 * 9)(*[-5] * 9)
    assert LIBRARY.exhibgen_generate(1, n, times, travel) == N_OUT_OF_RANGE
    assert list(times) + list(travel) == [-5] * 13
    length = ctypes.c_size_t(99)
    buffer = ctypes.create_string_buffer(b"#" * 8, 8)
    assert LIBRARY.exhibgen_text(1, n, buffer, 8, ctypes.byref(length)) == N_OUT_OF_RANGE
    assert (buffer.raw, length.value) == (b"#" * 8, 0)


def test_a_short_buffer_gets_the_size_and_no_byte():
    expected = text(7, 20)
    # A buffer one byte short, inside a larger one whose last byte shows a
    # write past it.
    room = ctypes.create_string_buffer(b"#" * len(expected), len(expected))
    length = ctypes.c_size_t(0)
    assert LIBRARY.exhibgen_text(7, 20, room, len(expected) - 1,
                                 ctypes.byref(length)) == BUFFER_TOO_SMALL
    assert (room.raw, length.value) == (b"#" * len(expected), len(expected))


def test_null_pointers_give_their_code():
    travel = (I32 * 9)()
    assert LIBRARY.exhibgen_generate(1, 2, None, travel) == BAD_ARGUMENT
    assert LIBRARY.exhibgen_text(1, 2, None, 10, None) == BAD_ARGUMENT
    n = I32(-5)
    assert LIBRARY.exhibgen_parse(None, 4, 2, ctypes.byref(n), None, travel, None) == BAD_ARGUMENT
    assert n.value == -5


def test_a_faulty_text_says_where():
    n = I32(0)
    times, travel = (I32 * 4)(), (I32 * 9)()
    fault = ParseFault()
    data = text(1, 2)[:-4]
    assert LIBRARY.exhibgen_parse(data, len(data), 2, ctypes.byref(n), times, travel,
                                  ctypes.byref(fault)) == PARSE_FAULT
    assert (n.value, fault.line, fault.column, fault.reason) == (-1, 7, 4, b"expected a blank")


def test_version_and_sentences():
    assert LIBRARY.exhibgen_version() == b"1.2.0"
    sentences = {LIBRARY.exhibgen_strerror(code) for code in range(6)}
    assert len(sentences) == 6
    assert LIBRARY.exhibgen_strerror(42) == b"The number is not an exhibgen code."
