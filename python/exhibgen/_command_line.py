"""The command line of exhibgen-tools: its parser, the types of its arguments and the help
that describes them. The subcommands themselves, which the parser hands the parsed
arguments to, are exhibgen._cli's.
"""

from __future__ import annotations

import argparse
import re
import sys
from collections.abc import Callable, Sequence
from typing import Any, NoReturn

from exhibgen import (FORMATS, MAX_EXHIBITIONS, MAX_VERIFY_CELLS, READABLE_FORMATS, SUITES,
                      integer_list, picture_suffix, version)
from exhibgen import _console
from exhibgen._console import visible
from exhibgen._seeds import bounded_integer

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1
# The most seeds identify lists for a file: enough for any instance of 2 or more
# exhibitions, and a search of about a second for one of 1, whose seeds are many.
MAX_IDENTIFY_LIMIT = 100_000
# A list of integers that argparse would take for an option, such as -5--1 or -3,4.
_LIST = re.compile(r"-?[0-9]+(?:--?[0-9]+)?(?:,-?[0-9]+(?:--?[0-9]+)?)*")


_output, _error = _console.output, _console.error


def _argument(convert: Any, *more: Any) -> Any:
    """CONVERT(text, *MORE) as argparse takes a type: its ValueError is the argument's error."""
    def checked(text: str) -> Any:
        try:
            return convert(text, *more)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error)) from None
    return checked


def _integer_of(text: str, low: int, high: int, what: str) -> int:
    if re.fullmatch(r"[-+]?[0-9]+", text.strip()) is None:
        shown = repr(text) if len(text) <= 40 else f"{text[:40]!r}..."
        raise ValueError(f"{shown} is not a {what}")
    return bounded_integer(text.strip(), low, high, what)


def _name_of(text: str, what: str = "a file") -> str:
    if not text:
        raise ValueError(f"expected {what}, not an empty name")
    return text


def _picture_of(text: str) -> str:
    """A file that a picture may be written to: .png, .svg or .pdf, told before any work."""
    try:
        picture_suffix(_name_of(text))
    except ValueError as error:
        raise ValueError(visible(str(error))) from None
    return text


def _integer(low: int, high: int, what: str) -> Any:
    return _argument(_integer_of, low, high, what)


def _table(text: str) -> tuple[int, int]:
    """--table N_MAX[:MASTER], the seed table identify gives indices in."""
    n_max, colon, master = text.partition(":")
    return (_integer_of(n_max, 1, MAX_EXHIBITIONS, "largest n"),
            _integer_of(master if colon else "1", 1, _INT32_MAX - 1, "master seed"))


def joined(argv: Sequence[str]) -> list[str]:
    """ARGV with "--seeds -5--1" as "--seeds=-5--1": argparse takes a value that starts with a
    minus sign and is not a plain negative number for an option, but not one joined to its
    option."""
    joined: list[str] = []
    at = 0
    while at < len(argv):
        if argv[at] == "--":
            return joined + list(argv[at:])
        if (argv[at] in ("--seeds", "--n") and at + 1 < len(argv)
                and argv[at + 1].startswith("-") and _LIST.fullmatch(argv[at + 1])):
            joined.append(f"{argv[at]}={argv[at + 1]}")
            at += 1
        else:
            joined.append(argv[at])
        at += 1
    return joined

class _Parser(argparse.ArgumentParser):
    """argparse's parser, with what it writes escaped (an argument may hold any byte) and a
    failure to write to standard output a failure of the command."""

    def error(self, message: str) -> NoReturn:
        super().error(visible(message))

    def _print_message(self, message: str, file: Any = None) -> None:
        # A stream closed when the command started is None: standard error, unless standard
        # output is the closed one.
        if message and (sys.stdout is not None if file is None else file is sys.stderr):
            _error(message.rstrip("\n"))
        elif message:
            _output(message)


def _command(commands: Any, run: Any, help: str) -> argparse.ArgumentParser:
    """The subcommand that RUN runs, named after it, its docstring its description."""
    command = commands.add_parser(run.__name__[1:], allow_abbrev=False, help=help,
                                  description=run.__doc__)
    command.set_defaults(run=run, parser=command)
    return command


def build_parser(prog: str, runs: Sequence[Callable[[argparse.Namespace], int]]
                 ) -> argparse.ArgumentParser:
    """The argument parser of the command, named PROG in its messages, whose subcommands
    RUNS run (each named after its function, _batch for batch)."""
    run = {each.__name__[1:]: each for each in runs}
    parser = _Parser(prog=prog, allow_abbrev=False, description="Generate, show, check and "
                     "convert instances of the exhibition-scheduling problem; the Python "
                     "companion of exhibgen.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {version()}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    seed, count = _integer(_INT32_MIN, _INT32_MAX, "seed"), _integer(0, MAX_EXHIBITIONS,
                                                                     "number of exhibitions")
    table_length = _integer(1, _INT32_MAX, "number of seeds")
    master = _integer(1, _INT32_MAX - 1, "master seed")
    readable = ("auto", *READABLE_FORMATS)

    batch = _command(commands, run["batch"], "make, complete or extend a set: instance files and "
                     "their manifest, or a bundle")
    drawn_from = batch.add_mutually_exclusive_group()
    drawn_from.add_argument("--seeds", help="seeds and ranges, such as 1-50,100 or -5--1",
                            type=_argument(integer_list, _INT32_MIN, _INT32_MAX, "seed"))
    drawn_from.add_argument("--seeds-from", metavar="FILE",
                            help="seeds from a file, one integer a line ('-': standard input)")
    drawn_from.add_argument("--seed-table", type=table_length, metavar="K", help="the K seeds "
                            "of a seed table for the largest n of --n, whose instances share no "
                            "draw")
    drawn_from.add_argument("--suite", type=int, choices=sorted(SUITES), help="the published "
                            "suite of this number, its members named suiteNUMBER-N-MM")
    batch.add_argument("--n", help="numbers of exhibitions and ranges, such as 5,10,20",
                       type=_argument(integer_list, 0, MAX_EXHIBITIONS, "number of exhibitions"))
    batch.add_argument("--master", type=master, metavar="M",
                       help="the seed table's master seed, 1 to 2147483646 (default: 1)")
    batch.add_argument("--out", required=True, metavar="DIR", type=_argument(_name_of, "a folder"),
                       help="the folder, made if missing, or the bundle with --format jsonl")
    batch.add_argument("--format", choices=FORMATS, default=None, help="the format of the "
                       "files: text (the default), json, npz, dzn, or jsonl, one bundle (the "
                       "default for an OUT ending in .jsonl)")
    batch.add_argument("--resume", action="store_true", help="keep files that exist without "
                       "being listed when they hold their instance, as after a stopped batch; "
                       "without --seeds and --n, complete the set its manifest lists")
    batch.add_argument("--force", action="store_true",
                       help="overwrite files that hold anything else")
    batch.add_argument("--jobs", type=_integer(1, 1024, "number of jobs"), default=None,
                       metavar="N", help="write with N threads (default: one per processor)")
    batch.add_argument("--shard-size", type=_integer(1, _INT32_MAX, "shard size"), metavar="K",
                       help="write a sharded set: npz shards of up to K instances each, "
                       "stacked, and a manifest of the shards; no limit on the number of "
                       "instances")

    seeds = _command(commands, run["seeds"], "print a seed table")
    seeds.add_argument("--count", required=True, type=table_length, metavar="K")
    seeds.add_argument("--n", required=True, metavar="NMAX",
                       type=_integer(1, MAX_EXHIBITIONS, "largest number of exhibitions"),
                       help=f"the largest number of exhibitions, 1 to {MAX_EXHIBITIONS}")
    seeds.add_argument("--master", type=master, default=1, metavar="M",
                       help="the first seed, 1 to 2147483646 (default: 1)")

    show = _command(commands, run["show"], "write one instance to standard output")
    show.add_argument("seed", type=seed, metavar="SEED", help="a signed 32-bit integer")
    show.add_argument("n", type=count, metavar="N", help=f"0 to {MAX_EXHIBITIONS}")
    show.add_argument("--format", choices=FORMATS, default="text",
                      help="text, the program's bytes (the default), json, npz, jsonl or dzn")

    validate = _command(commands, run["validate"], "check instance files")
    validate.add_argument("files", nargs="+", metavar="FILE")
    validate.add_argument("--format", choices=readable, default="auto",
                          help="how to read the files (default: auto, by the name)")

    convert = _command(commands, run["convert"], "convert instance files between formats")
    convert.add_argument("files", nargs="+", metavar="FILE")
    convert.add_argument("--to", choices=FORMATS, required=True)
    convert.add_argument("--from", dest="input_format", choices=readable, default="auto",
                         help="how to read the files (default: auto, by the name)")
    target = convert.add_mutually_exclusive_group()
    target.add_argument("-o", "--output", metavar="OUT", type=_argument(_name_of),
                        help="the file to write, replaced whole")
    target.add_argument("--out-dir", metavar="DIR", type=_argument(_name_of, "a folder"),
                        help="the folder to write a file for each instance to, made if missing")
    convert.add_argument("--force", action="store_true",
                         help="with --out-dir, replace files that exist")

    verify = _command(commands, run["verify"], "check a set against its manifest")
    verify.add_argument("path", metavar="DIR", help="a set's folder, a manifest file or a bundle")
    verify.add_argument("--allow-extra", action="store_true", help="accept instance files in "
                        "the folder that the manifest does not list")
    verify.add_argument("--max-cells", type=_integer(0, 1 << 62, "number of cells"),
                        default=MAX_VERIFY_CELLS, metavar="CELLS", help="regenerate instances "
                        "of at most this many cells in all, n * n + (n + 1) * (n + 1) each "
                        f"(default: {MAX_VERIFY_CELLS}, about 250 instances of 2000); a manifest "
                        "of more is refused before any")

    identify = _command(commands, run["identify"], "tell which seeds give instance files")
    identify.add_argument("files", nargs="+", metavar="FILE")
    identify.add_argument("--json", action="store_true", help='one JSON object a line: {"file", '
                          '"n", "count", "seeds"}, with "suite", "table_index", "recorded_seed" '
                          'and "recorded_seed_agrees" when they apply, or {"file", "error"}')
    identify.add_argument("--format", choices=readable, default="auto",
                          help="how to read the files (default: auto, by the name)")
    identify.add_argument("--limit", type=_integer(0, MAX_IDENTIFY_LIMIT, "limit"), default=10,
                          help="list at most this many seeds of a file (default: 10, at most "
                          f"{MAX_IDENTIFY_LIMIT}); the count is always whole")
    identify.add_argument("--table", type=_argument(_table), metavar="N_MAX[:MASTER]",
                          help="give the index k of the instance's seed in the seed table for "
                          "N_MAX from MASTER (default master: 1), as exhibgen.seed_table_index")

    stats = _command(commands, run["stats"], "summarise a set: its figures by n")
    stats.add_argument("paths", nargs="+", metavar="PATH",
                       type=_argument(_name_of, "a file or folder"))
    stats.add_argument("--json", action="store_true", help='one JSON object: {"total", "sizes": '
                       '[{"n", "count", "properties", "times_histogram", "travel_histogram"}]}')
    stats.add_argument("--all", action="store_true",
                       help="a row for every property in the table, not only the main ones")
    stats.add_argument("--no-triangles", action="store_true", help="leave out the triples of S "
                       "that break the triangle inequality, which take most of the time at large n")
    stats.add_argument("--plot", metavar="FILE", type=_argument(_picture_of), help="also draw the "
                       "distributions over the set to FILE (.png, .svg or .pdf); needs matplotlib")

    plot = _command(commands, run["plot"], "draw an instance: T and S as heatmaps")
    plot.add_argument("input", nargs="?", metavar="INPUT", type=_argument(_name_of), help="an "
                      "instance file (a bundle or a shard of one instance, or any with --index)")
    plot.add_argument("--seed", type=seed, metavar="S", help="a signed 32-bit integer")
    plot.add_argument("--n", type=count, metavar="N", help=f"0 to {MAX_EXHIBITIONS}")
    plot.add_argument("-o", "--output", required=True, metavar="FILE", type=_argument(_picture_of),
                      help="the picture to write, .png, .svg or .pdf")
    plot.add_argument("--format", choices=readable, default="auto",
                      help="how to read INPUT (default: auto, by the name)")
    plot.add_argument("--index", type=_integer(0, _INT32_MAX, "index"), metavar="K", help="draw "
                      "instance K of INPUT, counted from 0 in the order of the file: line K + 1 of "
                      "a bundle, instance K of a shard")
    return parser
