"""The package as pip installs it: its files, its metadata and its command.

scripts/python-dist-check.sh runs the suite against the package installed in a virtual
environment by pip, from the source tree and from the wheel. Where exhibgen is imported from
anything but an installed distribution (the staged build that CTest tests), these tests are
skipped.
"""

import importlib.metadata
import re
import subprocess
import sysconfig
from pathlib import Path

import pytest

import exhibgen
from conftest import REPOSITORY

PACKAGE = Path(exhibgen.__file__).resolve().parent
SOURCE = REPOSITORY / "python" / "exhibgen"


def installed_distribution():
    """The distribution that the imported package exhibgen belongs to, or None."""
    try:
        distribution = importlib.metadata.distribution("exhibgen")
    except importlib.metadata.PackageNotFoundError:
        return None
    if Path(distribution.locate_file("exhibgen")).resolve() != PACKAGE:
        return None
    return distribution


DISTRIBUTION = installed_distribution()
pytestmark = pytest.mark.skipif(DISTRIBUTION is None,
                                reason=f"{PACKAGE} is not an installed distribution")
FILES = {file.as_posix(): file for file in DISTRIBUTION.files} if DISTRIBUTION else {}


def test_installs_every_module_and_stub_of_the_source_package_unchanged():
    sources = [path for pattern in ["*.py", "*.pyi", "*.json", "py.typed"]
               for path in SOURCE.glob(pattern)]
    assert sources
    for source in sources:
        assert f"exhibgen/{source.name}" in FILES, source.name
        assert (PACKAGE / source.name).read_bytes() == source.read_bytes(), source.name
    assert f"exhibgen/_core{sysconfig.get_config_var('EXT_SUFFIX')}" in FILES


def test_installs_nothing_beside_the_package_its_metadata_and_the_command():
    dist_info = f"exhibgen-{DISTRIBUTION.version}.dist-info"
    strays = [name for name in FILES
              if name.split("/")[0] not in ("exhibgen", dist_info)
              and not (name.startswith("../") and name.endswith("/exhibgen-tools"))]
    assert strays == []


def test_metadata_is_that_of_the_project():
    name, version, description = re.search(
        r'project\((\w+) VERSION ([0-9.]+)\s+DESCRIPTION "([^"]*)"',
        (REPOSITORY / "CMakeLists.txt").read_text(encoding="utf-8")).groups()
    python = re.search(r"find_package\(Python3 ([0-9.]+)",
                       (REPOSITORY / "python" / "CMakeLists.txt").read_text(encoding="utf-8"))[1]
    metadata = DISTRIBUTION.metadata
    assert (metadata["Name"], metadata["Version"], metadata["Summary"]) == (
        name, version, description)
    assert "MIT" in (metadata["License-Expression"], metadata["License"])
    assert metadata["Requires-Python"] == f">={python}"
    assert metadata["Description-Content-Type"] == "text/markdown"
    assert metadata.get_payload().strip() == (REPOSITORY / "README.md").read_text(
        encoding="utf-8").strip()
    assert "numpy" in DISTRIBUTION.requires
    requirements = [requirement.replace(" ;", ";").replace("'", '"')
                    for requirement in DISTRIBUTION.requires]
    assert 'tqdm; extra == "progress"' in requirements
    assert 'matplotlib; extra == "plot"' in requirements
    assert [name for name in FILES if name.endswith("/LICENSE")]


def test_command_is_the_entry_point_and_runs(tmp_path):
    entries = [entry for entry in DISTRIBUTION.entry_points if entry.group == "console_scripts"]
    assert [(entry.name, entry.value) for entry in entries] == [
        ("exhibgen-tools", "exhibgen._cli:main")]
    (script,) = [Path(DISTRIBUTION.locate_file(file)) for name, file in FILES.items()
                 if name.endswith("/exhibgen-tools")]

    result = subprocess.run([script, "show", "1", "2"], cwd=tmp_path, capture_output=True,
                            check=False)
    assert (result.returncode, result.stdout, result.stderr) == (
        0, exhibgen.generate(1, 2).to_text(), b"")
    result = subprocess.run([script, "show", "1"], cwd=tmp_path, capture_output=True, check=False)
    assert result.returncode == 2
    assert result.stderr.startswith(b"usage: exhibgen-tools show ")
