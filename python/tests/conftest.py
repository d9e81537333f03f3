"""Shared fixtures: the command run as python3 -m exhibgen, and the built program.

CTest runs these tests with PYTHONPATH naming the staged package and
EXHIBGEN_PROGRAM the program built beside it (python/CMakeLists.txt);
scripts/python-dist-check.sh runs them against the package that pip installs
in a virtual environment, with EXHIBGEN_PROGRAM alone.
"""

import io
import os
import signal
import subprocess
import sys
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]

# The commands run in folders of their own: the paths they are given by the
# environment must not depend on where the tests were started.
if os.environ.get("PYTHONPATH"):
    os.environ["PYTHONPATH"] = os.pathsep.join(
        os.path.abspath(path) for path in os.environ["PYTHONPATH"].split(os.pathsep))


def run_tools(*args, stdin=b"", cwd=None):
    """Runs python3 -m exhibgen with ARGS, under the interpreter running the tests, and
    returns the finished process with its bytes of standard output and error."""
    return subprocess.run([sys.executable, "-m", "exhibgen", *map(str, args)], input=stdin,
                          capture_output=True, cwd=cwd, check=False, timeout=120)


def run_in_process(*args, stdin=b"", cwd=None):
    """run_tools() in this process: the command's main() on ARGS, as python3 -m exhibgen
    runs it, its standard streams bytes in memory, in the folder CWD. For what a process
    adds nothing to: its exit status, output and files."""
    from exhibgen._cli import main
    out, err = io.BytesIO(), io.BytesIO()
    streams = sys.stdin, sys.stdout, sys.stderr
    handlers = {number: signal.getsignal(number) for number in (signal.SIGINT, signal.SIGTERM)}
    folder = os.getcwd()
    given = io.BytesIO(stdin)
    given.name = "<stdin>"
    sys.stdin = io.TextIOWrapper(given, encoding="utf-8")
    sys.stdout = io.TextIOWrapper(out, encoding="utf-8", write_through=True)
    sys.stderr = io.TextIOWrapper(err, encoding="utf-8", errors="backslashreplace",
                                  write_through=True)
    try:
        if cwd is not None:
            os.chdir(cwd)
        try:
            status = main([os.fspath(arg) for arg in args], prog="python3 -m exhibgen")
        except SystemExit as end:  # as the process would end
            status = end.code if isinstance(end.code, int) else 0 if end.code is None else 1
    finally:
        os.chdir(folder)
        for stream in (sys.stdout, sys.stderr):
            stream.flush()
            stream.detach()
        sys.stdin, sys.stdout, sys.stderr = streams
        for number, handler in handlers.items():
            signal.signal(number, handler)
    return subprocess.CompletedProcess(args, status, out.getvalue(), err.getvalue())


@pytest.fixture
def tools():
    return run_tools


@pytest.fixture(scope="session")
def program():
    """The path of the exhibgen program of this build."""
    path = os.environ.get("EXHIBGEN_PROGRAM")
    if not path:
        pytest.skip("EXHIBGEN_PROGRAM does not name the built program")
    return os.path.abspath(path)
