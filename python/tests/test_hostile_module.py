"""The module against hostile input: bounded work, one clear exception, no hang, threads.

Each case names what it calls, the exception it must raise and the shape of
the message; none may take more than an instant or hold memory beyond what n
can mean (before these checks, the first case took 33 s and 2 GB).
"""

import copy
import json
import pickle
import random
import re
import subprocess
import sys
import textwrap

import numpy as np
import pytest

from exhibgen import Instance, InstanceFileError, ParseError, dumps, generate, loads, parse

GOOD = generate(1, 2)
TRAVEL_2 = GOOD.travel.tolist()
TIMES_2 = GOOD.times.tolist()
BLANK = Instance.__new__(Instance)
HUGE = 10**5000  # beyond what Python turns into text by default

CASES = [
    # Shapes are checked against n before any cell is converted.
    ("rows for n", lambda: Instance(1, [[8] * 30000] * 30000, [[0, 2], [2, 0]]),
     ValueError, r"times has 30000 rows, not 1"),
    ("row length for n", lambda: Instance(2000, [[8] * 10**6] * 2000, [[0]]),
     ValueError, r"times\[0\] has 1000000 values, not 2000"),
    ("travel shape before cells", lambda: Instance(2, [["x", "x"]] * 2, [[0]]),
     ValueError, r"travel has 1 row, not 3"),
    ("dict rows for n", lambda: Instance.from_dict(
        {"n": 2, "times": [[8, 8]] * 10**6, "travel": TRAVEL_2}),
     ValueError, r"times has 1000000 rows, not 2"),
    ("array shape", lambda: Instance(2, np.zeros((3, 3), np.int32), TRAVEL_2),
     ValueError, r"times has 3 rows, not 2"),
    ("n beyond int", lambda: Instance(2**70, [], []),
     ValueError, r"exhibgen::Instance: the number of exhibitions \d{22} is outside 0..2000"),
    # Integers of any length, with a message of bounded length.
    ("huge seed", lambda: generate(HUGE, 1),
     ValueError, r"the seed, an integer of 16610 bits, is outside the signed 32-bit range "
     r"-2147483648..2147483647"),
    ("huge n", lambda: generate(1, -HUGE),
     ValueError, r"exhibgen::generate: the number of exhibitions, an integer of 16610 bits, "
     r"is outside 0..2000"),
    ("huge cell", lambda: Instance(2, [[HUGE, 8], [8, 8]], TRAVEL_2),
     ValueError, r"times\[0\]\[0\] is an integer of 16610 bits, outside the signed 32-bit range"),
    # numpy's bool is refused as Python's is.
    ("numpy bool seed", lambda: generate(np.bool_(True), 2),
     TypeError, r"the seed must be an integer, not numpy.bool_"),
    ("numpy bool n", lambda: Instance(np.bool_(True), [[8]], [[0, 2], [2, 0]]),
     TypeError, r"the number of exhibitions must be an integer, not numpy.bool_"),
    ("numpy bool cells", lambda: Instance(2, np.ones((2, 2), bool), TRAVEL_2),
     TypeError, r"times\[0\]\[0\] must be an integer, not numpy.bool_"),
    # A type error names the type, never the argument itself.
    ("parse a list", lambda: parse(["8" * 100000]),
     TypeError, r"the text must be bytes, bytearray or str, not list"),
    ("parse None", lambda: parse(None),
     TypeError, r"the text must be bytes, bytearray or str, not NoneType"),
    ("parse a lone surrogate", lambda: parse("2 2\ud800"),
     UnicodeEncodeError, r".*surrogates not allowed"),
    ("rows as text", lambda: Instance(1, "8" * 100000, [[0, 2], [2, 0]]),
     TypeError, r"times must be a sequence of rows, not str"),
    ("cell as text", lambda: Instance(1, [["8" * 100000]], [[0, 2], [2, 0]]),
     TypeError, r"times\[0\]\[0\] must be an integer, not str"),
    # An Instance made by __new__ alone holds nothing to read.
    *[(f"__new__ then {name}", call, TypeError, r"this Instance was made by __new__ alone and "
       r"holds no instance: make one with Instance\(n, times, travel\), generate\(\) or parse\(\)")
      for name, call in [
          ("n", lambda: BLANK.n),
          ("times", lambda: BLANK.times),
          ("travel", lambda: BLANK.travel),
          ("to_text", lambda: BLANK.to_text()),
          ("to_dict", lambda: BLANK.to_dict()),
          ("==", lambda: BLANK == GOOD),
          ("repr", lambda: repr(BLANK)),
          ("pickle", lambda: pickle.dumps(BLANK)),
          ("copy", lambda: copy.copy(BLANK)),
      ]],
]


@pytest.mark.parametrize("call, error, message", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_hostile_argument_raises_one_clear_error(call, error, message):
    with pytest.raises(error) as caught:
        call()
    assert caught.type is error
    assert re.fullmatch(message, str(caught.value)), str(caught.value)


def test_parse_error_made_by_hand_has_no_place():
    error = ParseError("x")
    assert (error.line, error.column, error.reason, str(error)) == (None, None, None, "x")
    with pytest.raises(ParseError) as caught:
        parse(b"1 1\r\n")
    assert (caught.value.line, caught.value.column) == (2, 1)


def test_threads_that_first_touch_the_views_at_once():
    # In a fresh interpreter: the first touch of a view is what once deadlocked.
    program = textwrap.dedent("""
        import threading
        import exhibgen

        jobs = [(seed, n) for seed in range(-4, 4) for n in (0, 1, 7, 50)]
        barrier = threading.Barrier(8)
        results = {}

        def work(worker):
            instances = [exhibgen.generate(s, n) for s, n in jobs[worker::8]]
            barrier.wait()
            for (s, n), instance in zip(jobs[worker::8], instances):
                seen = (instance.times.tolist(), instance.travel.tolist(),
                        exhibgen.parse(instance.to_text()) == instance)
                results[s, n] = seen

        threads = [threading.Thread(target=work, args=(w,)) for w in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        expected = {(s, n): (exhibgen.generate(s, n).times.tolist(),
                             exhibgen.generate(s, n).travel.tolist(), True) for s, n in jobs}
        print("same" if results == expected else "different")
    """)
    result = subprocess.run([sys.executable, "-c", program], capture_output=True, timeout=60,
                            check=False)
    assert (result.returncode, result.stdout, result.stderr) == (0, b"same\n", b"")


# Random mutations of valid files: every one is an instance or one InstanceFileError.

def _mutations(data: bytes, rng: random.Random):
    """DATA changed in one of the ways a damaged or hostile file differs from a good one."""
    size = len(data)
    at = rng.randrange(size)
    end = min(size, at + rng.randrange(1, 40))
    choices = [
        lambda: data[:at] + bytes([data[at] ^ (1 << rng.randrange(8))]) + data[at + 1:],
        lambda: data[:at] + data[end:],
        lambda: data[:at] + bytes(rng.randrange(256) for _ in range(rng.randrange(1, 9)))
        + data[at:],
        lambda: data[:at] + data[at:end] * rng.randrange(2, 50) + data[end:],
        lambda: data[:at] + b"9" * rng.choice([11, 300, 5000]) + data[at:],
        lambda: data[:at] + b"[" * rng.choice([10, 100000]) + data[at:],
        lambda: data[:at] + rng.choice([b"\\ud800", b"\x00", b"\r", b"-", b"1e999", b"NaN",
                                        b'"n"', b"true", b"{}", b"\xff"]) + data[end:],
    ]
    return rng.choice(choices)()


@pytest.mark.parametrize("file_format", ["text", "json"])
def test_random_mutations_load_or_fail_cleanly(file_format):
    rng = random.Random(20261213)
    bases = [dumps(generate(seed, n), file_format) for seed, n in [(1, 0), (7, 1), (3, 4)]]
    outcomes = {"instance": 0, "error": 0}
    for _ in range(3000):
        data = _mutations(rng.choice(bases), rng)
        try:
            instance = loads(data, file_format)
        except InstanceFileError as error:
            assert error.reason and "\n" not in error.reason
            assert error.line is None or error.line >= 1
            outcomes["error"] += 1
        else:
            if file_format == "text":  # one spelling of each instance, but for line ends
                assert data.replace(b"\r\n", b"\n") == instance.to_text().replace(b"\r\n", b"\n")
            outcomes["instance"] += 1
    assert outcomes["error"] > 1000  # the mutations do reach the readers' errors


def test_json_oddities_are_instance_file_errors():
    cases = {
        b'{"n": ' + b"9" * 5000 + b"}": "not an instance: a number of 5000 digits",
        b'{"n": "\\ud800", "times": [], "travel": []}':
            "not an instance: the number of exhibitions must be an integer, not str",
        b"[" * 100000 + b"]" * 100000: "not an instance: values nested too deeply",
        json.dumps({"n": 2, "times": [[8, 8]] * 10**6, "travel": []}).encode():
            "not an instance: times has 1000000 rows, not 2",
        b'{"n": 2.0, "times": [], "travel": []}':
            "not an instance: the number of exhibitions must be an integer, not float",
        b"[1, 2]": "not an instance: an instance dict must be a mapping, not list",
    }
    for data, reason in cases.items():
        with pytest.raises(InstanceFileError) as caught:
            loads(data, "json")
        assert (caught.value.reason, caught.value.line) == (reason, None)

