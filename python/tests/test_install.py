"""The package as cmake --install lays it out, under a prefix of its own."""

import os
import stat
import subprocess
import sys

import pytest

from conftest import REPOSITORY
from exhibgen import generate


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    """A prefix, with a blank in its name, holding component "python" of this build."""
    build, cmake = os.environ.get("EXHIBGEN_BUILD_DIR"), os.environ.get("EXHIBGEN_CMAKE")
    if not build or not cmake:
        pytest.skip("EXHIBGEN_BUILD_DIR and EXHIBGEN_CMAKE do not name a build with install rules")
    prefix = tmp_path_factory.mktemp("install") / "the prefix"
    subprocess.run([cmake, "--install", build, "--component", "python", "--prefix", prefix],
                   check=True, capture_output=True)
    return prefix


def test_installs_the_package_the_command_and_its_manual_page(prefix):
    package = prefix / "lib" / "python3" / "dist-packages" / "exhibgen"
    # Every module and stub of the source package, which python/CMakeLists.txt lists.
    sources = REPOSITORY / "python" / "exhibgen"
    for pattern in ["*.py", "*.pyi", "*.json", "py.typed"]:
        for source in sources.glob(pattern):
            assert (package / source.name).is_file(), source.name
    assert list(package.glob("_core.*.so"))
    assert (prefix / "share" / "man" / "man1" / "exhibgen-tools.1.gz").is_file()
    assert (prefix / "bin" / "exhibgen-tools").stat().st_mode & stat.S_IXUSR


def test_installed_command_runs_whichever_python3_comes_first(prefix, tmp_path):
    decoy = tmp_path / "decoy"
    decoy.mkdir()
    for name in ["python3", "python"]:
        (decoy / name).write_text("#!/bin/sh\necho 'the wrong python3' >&2\nexit 97\n")
        (decoy / name).chmod(0o755)
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    environment["PATH"] = f"{decoy}{os.pathsep}{environment.get('PATH', '')}"

    result = subprocess.run([prefix / "bin" / "exhibgen-tools", "show", "1", "2"],
                            env=environment, capture_output=True, check=False)
    assert (result.returncode, result.stdout, result.stderr) == (0, generate(1, 2).to_text(), b"")


def test_installed_package_runs_from_pythonpath(prefix, tmp_path):
    environment = dict(os.environ, PYTHONPATH=str(prefix / "lib" / "python3" / "dist-packages"))
    result = subprocess.run([sys.executable, "-m", "exhibgen", "batch", "--seeds", "1-2",
                             "--n", "5", "--out", "set"], env=environment, cwd=tmp_path,
                            capture_output=True, check=False)
    assert result.returncode == 0, result.stderr
    result = subprocess.run([prefix / "bin" / "exhibgen-tools", "verify", "set"],
                            env=environment, cwd=tmp_path, capture_output=True, check=False)
    assert result.returncode == 0, result.stderr
