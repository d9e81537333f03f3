"""The examples of docs/quickstart.md and docs/python.md run as written.

Each document's blocks run in order in a folder of their own: its ```python blocks in one
namespace, its ```sh blocks with bash -e, exhibgen-tools on the PATH. A block is left out when
the line before it is "<!-- not run: WHY -->" (installing, building, a run of many minutes).
A block whose line before is "<!-- run with A as B, C as D: WHY -->" runs with each text A
replaced by B (a million instances as a few thousand): each A must be in the block.
"""

import os
import re
import subprocess
import sys

import pytest

from conftest import REPOSITORY

DOCUMENTS = ["docs/quickstart.md", "docs/python.md"]
_BLOCK = re.compile(r"^(?P<before>[^\n]*)\n```(?P<language>[a-z]+)\n(?P<code>.*?)^```$",
                    re.MULTILINE | re.DOTALL)
_SMALLER = re.compile(r"<!-- run with (?P<pairs>.+? as .+?): [^:]* -->")


def blocks(document):
    """The (language, code) of the blocks of DOCUMENT that are meant to run, in order."""
    text = "\n" + (REPOSITORY / document).read_text(encoding="utf-8")
    found = []
    for block in _BLOCK.finditer(text):
        if block["language"] not in ("python", "sh"):
            continue
        if block["before"].startswith("<!-- not run"):
            continue
        code = block["code"]
        smaller = _SMALLER.fullmatch(block["before"])
        if smaller is not None:
            for pair in smaller["pairs"].split(", "):
                text, replacement = pair.split(" as ")
                assert text in code, f"{document}: {text!r} is not in the block it changes"
                code = code.replace(text, replacement)
        found.append((block["language"], code))
    return found


@pytest.fixture
def folder(tmp_path, monkeypatch):
    """An empty folder to run in, with exhibgen-tools first on the PATH."""
    bin_folder = tmp_path / "bin"
    bin_folder.mkdir()
    tools = bin_folder / "exhibgen-tools"
    tools.write_text(f'#!/bin/sh\nexec {sys.executable} -m exhibgen "$@"\n')
    tools.chmod(0o755)
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.setenv("PATH", f"{bin_folder}{os.pathsep}{os.environ['PATH']}")
    monkeypatch.setenv("MPLBACKEND", "Agg")
    monkeypatch.chdir(work)
    return work


def test_every_document_has_examples_and_marks_the_others():
    for document in DOCUMENTS:
        assert blocks(document), f"{document} has no example that runs"


@pytest.mark.parametrize("document", DOCUMENTS)
def test_the_examples_run_as_written(folder, document):
    namespace = {"__name__": "__example__"}
    for number, (language, code) in enumerate(blocks(document), 1):
        if language == "python":
            exec(compile(code, f"{document}, block {number}", "exec"), namespace)
        else:
            result = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", code],
                                    capture_output=True, cwd=folder, check=False,
                                    stdin=subprocess.DEVNULL, timeout=600)
            assert result.returncode == 0, (f"{document}, block {number}:\n{code}\n"
                                            f"{result.stderr.decode()}")


@pytest.mark.parametrize("document", DOCUMENTS + ["README.md"])
def test_the_examples_take_seed_tables_or_large_seeds(document):
    # Seeds 1..18253 all give T(1, 1) = 8: a set of them is no example to follow.
    text = (REPOSITORY / document).read_text(encoding="utf-8")
    assert not re.search(r"range\(1, \d{3,}\)|--seeds 1-\d", text)
