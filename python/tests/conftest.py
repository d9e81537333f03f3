"""Shared fixtures: the command run as python3 -m exhibgen, and the built program.

CTest runs these tests with PYTHONPATH naming the staged package and
EXHIBGEN_PROGRAM the program built beside it (python/CMakeLists.txt);
scripts/python-dist-check.sh runs them against the package that pip installs
in a virtual environment, with EXHIBGEN_PROGRAM alone.
"""

import os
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
