"""The manual page exhibgen-tools.1 against the command's parser: its synopsis names every
subcommand and exactly the options each one takes."""

import argparse
import re

from conftest import REPOSITORY

from exhibgen._cli import build_parser

OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z-]*)")


def synopsis():
    """{subcommand: the options its synopsis lines name}, from the page's SYNOPSIS."""
    page = (REPOSITORY / "man" / "exhibgen-tools.1").read_text()
    section = page.split(".SH SYNOPSIS\n", 1)[1].split("\n.SH ", 1)[0]
    named = {}
    for chunk in section.split("\n.br\n"):
        text = chunk.replace("\\-", "-").replace("\\&", "")
        words = re.sub(r"^\.[A-Z]+ ?", "", text, flags=re.MULTILINE).split()
        if words[0] != "exhibgen-tools":
            assert words[:3] == ["python3", "-m", "exhibgen"], chunk
            continue
        named.setdefault(words[1], set()).update(OPTION.findall(" ".join(words[2:])))
    return named


def subcommands():
    parser = build_parser("exhibgen-tools")
    (choices,) = [action.choices for action in parser._actions
                  if isinstance(action, argparse._SubParsersAction)]
    return choices


def test_the_synopsis_names_exactly_the_options_of_each_subcommand():
    named = synopsis()
    parsers = subcommands()
    assert sorted(named) == sorted(parsers)
    for name, parser in parsers.items():
        options = [action.option_strings for action in parser._actions
                   if action.option_strings and not isinstance(action, argparse._HelpAction)]
        # Each option of the parser under one of its names, and nothing it does not take.
        missing = [strings for strings in options if not set(strings) & named[name]]
        unknown = named[name] - {string for strings in options for string in strings}
        assert (name, missing, unknown) == (name, [], set())
