"""The command says what its transcript holds: every subcommand's status, output, error and
files, on working and failing command lines alike (command_transcript.py makes it)."""

import difflib
from pathlib import Path

import pytest

from command_transcript import transcript

KEPT = Path(__file__).with_name("command_transcript.txt")


def test_the_command_says_what_its_transcript_holds():
    pytest.importorskip("matplotlib")  # the transcript draws pictures
    made = transcript()
    kept = KEPT.read_text(encoding="utf-8")
    difference = "".join(difflib.unified_diff(kept.splitlines(True), made.splitlines(True),
                                              "command_transcript.txt", "made now", n=8))
    assert made == kept, difference[:20000]
