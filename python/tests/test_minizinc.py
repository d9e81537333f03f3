"""dzn files as MiniZinc reads them: a model that declares n, times and travel with the
index sets the files give them, solved by Gecode, prints their sums.

CTest names the minizinc program in EXHIBGEN_MINIZINC when the build found one;
scripts/install-deps.sh installs it.
"""

import os
import subprocess

import pytest

from exhibgen import generate, save

MODEL = r"""
int: n;
array[1..n, 1..n] of int: times;
array[0..n, 0..n] of int: travel;
solve satisfy;
output ["\(n) \(sum(times)) \(sum(travel))\n"];
"""


@pytest.fixture(scope="module")
def minizinc(tmp_path_factory):
    program = os.environ.get("EXHIBGEN_MINIZINC")
    if not program:
        pytest.skip("EXHIBGEN_MINIZINC does not name the minizinc program")
    model = tmp_path_factory.mktemp("model") / "sums.mzn"
    model.write_text(MODEL)

    def run(data):
        return subprocess.run([program, "--solver", "gecode", model, data],
                              capture_output=True, check=False, timeout=120)

    return run


@pytest.mark.parametrize("seed, n", [(1, 0), (1, 1), (1, 2), (12345, 3), (-7, 20), (5, 200)])
def test_minizinc_reads_the_three_parameters(minizinc, tmp_path, seed, n):
    instance = generate(seed, n)
    save(instance, tmp_path / "instance.dzn")
    result = minizinc(tmp_path / "instance.dzn")
    assert result.returncode == 0, result.stderr
    expected = f"{n} {int(instance.times.sum())} {int(instance.travel.sum())}\n"
    assert result.stdout.decode().splitlines(keepends=True)[0] == expected


def test_minizinc_refuses_a_file_whose_index_sets_do_not_fit(minizinc, tmp_path):
    data = generate(1, 3).to_dict()
    (tmp_path / "bad.dzn").write_text(
        "n = 2;\n"
        f"times = array2d(1..3, 1..3, {sum(data['times'], [])});\n"
        f"travel = array2d(0..3, 0..3, {sum(data['travel'], [])});\n")
    assert minizinc(tmp_path / "bad.dzn").returncode != 0


def test_minizinc_reads_the_other_layouts_exhibgen_reads(minizinc, tmp_path):
    from test_formats import HAND_LAID

    instance = generate(1, 2)
    for name, data in (("hand.dzn", HAND_LAID), ("crlf.dzn", HAND_LAID.replace(b"\n", b"\r\n"))):
        (tmp_path / name).write_bytes(data)
        result = minizinc(tmp_path / name)
        assert result.returncode == 0, result.stderr
        expected = f"2 {int(instance.times.sum())} {int(instance.travel.sum())}\n"
        assert result.stdout.decode().splitlines(keepends=True)[0] == expected
