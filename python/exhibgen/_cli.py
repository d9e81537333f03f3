"""The command exhibgen-tools (python3 -m exhibgen): argparse, and one public call a subcommand.

batch, seeds, show, validate, convert, verify, identify, stats and plot each
parse their arguments, call one public function of the package (write_set,
iter_seed_table, dumps, validate, convert, verify_set, identify, summarise,
plot_instance) and write what it returns. Nothing here touches a file: the
standard streams go through exhibgen._console. The status is 0 on success;
1 for a failure, one message on standard error (a file that cannot be read
or holds no instance, a set that does not verify, standard output gone);
2 for a usage error, before anything is done; 130 or 143 after SIGINT or
SIGTERM, files being written whole or not at all (exhibgen._stops).
"""

from __future__ import annotations

import argparse
import itertools
import json
import re
import sys
import warnings
from collections.abc import Sequence
from pathlib import Path
from typing import Any, NoReturn

from exhibgen import (FORMATS, MANIFEST_NAME, MAX_BATCH_FILES, MAX_EXHIBITIONS, MAX_VERIFY_CELLS,
                      READABLE_FORMATS, SUITES, ConvertError, FileFault, ManifestError,
                      OutputExists, SeedGrid, SetConflict, SetError, SmallSeedWarning,
                      TooManyInstances, TooMuchWork, convert, dumps, format_of, format_summary,
                      generate, identify, integer_list, iter_seed_table, load_all,
                      picture_suffix, plot_instance, plot_summary, require_matplotlib,
                      seed_table_refusal, suite, summarise, validate, verify_set, version,
                      write_set)
from exhibgen import _console, _stops
from exhibgen._console import printable, visible
from exhibgen._read import seed_column
from exhibgen._seeds import bounded_integer
from exhibgen._sets.shards import recorded_shard_size

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1
# The most seeds identify lists for a file: enough for any instance of 2 or more
# exhibitions, and a search of about a second for one of 1, whose seeds are many.
MAX_IDENTIFY_LIMIT = 100_000
# A list of integers that argparse would take for an option, such as -5--1 or -3,4.
_LIST = re.compile(r"-?[0-9]+(?:--?[0-9]+)?(?:,-?[0-9]+(?:--?[0-9]+)?)*")


class Failure(Exception):
    """A failure of the command: its message goes to standard error and the status is 1."""


# Arguments ---------------------------------------------------------------------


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


def _joined(argv: Sequence[str]) -> list[str]:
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


# Output ------------------------------------------------------------------------

_output, _error = _console.output, _console.error


def _where(fault: FileFault) -> str:
    """FAULT as a line on standard error, its file's name escaped."""
    return fault.where(None if fault.path is None else printable(fault.path))


def _input(name: str) -> Any:
    """What the argument NAME stands for: standard input for '-', else the name."""
    return _console.stdin() if name == "-" else name


def _chosen(format: str) -> str | None:
    return None if format == "auto" else format


def _count(number: int, what: str) -> str:
    """NUMBER WHAT, WHAT with an s unless NUMBER is 1: "1 file", "3 files"."""
    return f"{number} {what}{'' if number == 1 else 's'}"


def _cannot(error: OSError, name: str, what: str = "read") -> Failure:
    return Failure(f"{printable(error.filename or name)}: cannot {what}: "
                   f"{error.strerror or error}")


def _draw(draw: Any, path: str) -> None:
    """Checks that pictures can be drawn, then writes the picture PATH with DRAW(), when
    DRAW is given; a Failure names what to install, or the file that cannot be written."""
    try:
        require_matplotlib()
    except ImportError as error:
        raise Failure(str(error).partition("exhibgen: ")[2] or str(error)) from None
    try:
        if draw is not None:
            draw()
    except OSError as error:
        raise _cannot(error, path, "write") from None


# Subcommands -------------------------------------------------------------------


def _members(args: argparse.Namespace) -> Any:
    """The members of the set ARGS asks for: a suite, the grid of a seed table or of seeds
    with every n, or none for --resume alone; usage errors first, a batch of more than
    MAX_BATCH_FILES files among them."""
    parser = args.parser
    if args.suite is not None:
        if args.n is not None or args.master is not None:
            parser.error("--suite takes neither --n nor --master")
        return suite(args.suite)
    if args.shard_size is not None and args.format not in (None, "npz"):
        parser.error("--shard-size writes npz shards; --format takes no other format with it")
    if args.seeds_from is not None:
        try:
            args.seeds = seed_column(_input(args.seeds_from))
        except OSError as error:
            # A file that cannot be read, standard input closed among them, is a failure
            # rather than a usage error.
            raise Failure(f"{printable(args.seeds_from)}: cannot read: {error.strerror}"
                          ) from None
        except FileFault as fault:
            parser.error(f"argument --seeds-from: {fault.where(None)}")
    if args.seeds is None and args.seed_table is None:
        if args.n is not None or not args.resume:
            parser.error("one of the arguments --seeds --seed-table --suite is required "
                         "(or --resume alone, to complete the set in --out)")
        return ()
    if args.n is None:
        parser.error("--seeds and --seed-table need --n")
    count = (len(args.seeds) if args.seed_table is None else args.seed_table) * len(args.n)
    if count > MAX_BATCH_FILES and args.shard_size is None:
        parser.error(f"the batch would write {count} files, more than the {MAX_BATCH_FILES} "
                     "that one batch may write")
    if args.seed_table is None:
        if args.master is not None:
            parser.error("--master goes with --seed-table")
        return SeedGrid(args.seeds, tuple(args.n))
    master = 1 if args.master is None else args.master
    refusal = seed_table_refusal(args.seed_table, max(args.n), master)
    if refusal is not None:
        parser.error(refusal)
    return SeedGrid.seed_table(args.seed_table, args.n, master)


def _conflict(out: str, conflict: SetConflict) -> Failure:
    """The failure of a batch that CONFLICT stopped, each differing file told of first."""
    for finding in conflict.differing:
        _error(printable(str(finding)))
    parts = []
    if conflict.differing:
        count = len(conflict.differing)
        unit, whole = ("line", "the bundle") if conflict.bundle else ("file", "the set")
        parts.append(f"{_count(count, unit)} of {whole} {'holds' if count == 1 else 'hold'} "
                     "something else")
    if conflict.unlisted:
        count, names = len(conflict.unlisted), conflict.unlisted
        some = ", ".join(printable(name.rpartition("/")[2]) for name in names[:3])
        parts.append(f"{count} of the files {'exists' if count == 1 else 'exist'} already "
                     f"({some}{', ...' if count > 3 else ''}) and "
                     f"{'is' if count == 1 else 'are'} not in its manifest")
    hint = ("--resume keeps those that hold their instance, --force overwrites them"
            if conflict.unlisted else "--force overwrites them")
    return Failure(f"{printable(out)}: {' and '.join(parts)}; nothing was written; {hint}")


def _batch(args: argparse.Namespace) -> int:
    """Write the instance of every pair of a seed and a number of exhibitions to
    DIR/sSEED_nN.txt (or the suffix of --format) and list them in DIR/manifest.json; with
    --format jsonl (the default for an --out ending in .jsonl), write them all to the one file
    OUT, a line each. A set that exists is extended: its files are checked and kept, the
    missing ones written, the manifest merged. A file that holds anything else stops the batch
    before anything is written, unless --force; one that the manifest does not list, unless
    --resume. Each file is written whole or not at all. The seeds are those of --seeds, or the
    K seeds of a seed table (see the command seeds) for the largest n of --n with --seed-table
    K; --suite 1 writes the published suite 1, to DIR/suite1-N-MM.txt."""
    members, out = _members(args), str(Path(args.out))
    if args.shard_size is None and args.resume and members == ():
        args.shard_size = recorded_shard_size(Path(out))  # a sharded first batch stopped
    bar, shown = _console.Progress("file", steps_after=1, leave=False), warnings.showwarning

    def show(message: Any, *rest: Any, **more: Any) -> None:  # in the command's words
        if not isinstance(message, SmallSeedWarning):
            return shown(message, *rest, **more)
        _error(f"{args.parser.prog}: warning: {SmallSeedWarning(message.count, '--seed-table')}")

    try:
        with warnings.catch_warnings():
            warnings.simplefilter("always", SmallSeedWarning)
            warnings.showwarning = show
            result = write_set(out, members, args.format, resume=args.resume, force=args.force,
                               jobs=args.jobs, progress=bar, shard_size=args.shard_size)
    except SetConflict as conflict:
        raise _conflict(out, conflict) from None
    except SetError as error:
        raise Failure(printable(str(error))) from None
    except BlockingIOError:
        raise Failure(f"{printable(out)}: another batch is writing to this folder; nothing was "
                      "written") from None
    except OSError as error:
        raise Failure(f"{printable(error.filename or out)}: cannot write: "
                      f"{error.strerror}") from None
    finally:
        bar.close()
    if args.shard_size is not None:
        what, where = "shard", f"{_count(result.total, 'instance')} in {MANIFEST_NAME}"
    else:
        what = "instance" if result.manifest is None else "instance file"
        where = f"{result.total} in " + ("the bundle" if result.manifest is None else MANIFEST_NAME)
    _output(f"{printable(out)}: {_count(len(result.written), what)} written, "
            f"{len(result.kept)} kept; {where}\n")
    return 0


def _seeds(args: argparse.Namespace) -> int:
    """Print the K seeds of a seed table for instances of up to NMAX exhibitions, one a line:
    seed k is M * 16807^(k * D) mod 2147483647 for k from 0 to K - 1, D = NMAX^2 + NMAX + NMAX *
    (NMAX - 1) / 2 being the draws of one instance of NMAX. The instances of the table, of any
    n up to NMAX, share no draw. K * D may not exceed 2147483646."""
    refusal = seed_table_refusal(args.count, args.n, args.master)
    if refusal is not None:
        args.parser.error(refusal)
    seeds = iter_seed_table(args.count, args.n, args.master)
    while block := list(itertools.islice(seeds, 1 << 16)):
        _output("".join(f"{seed}\n" for seed in block))
    return 0


def _show(args: argparse.Namespace) -> int:
    """Write the instance of SEED and N to standard output and nothing else."""
    _output(dumps(generate(args.seed, args.n), args.format))
    return 0


def _validate(args: argparse.Namespace) -> int:
    """Check that each FILE holds a valid instance (each line of a bundle one); for each one
    that does not, print FILE:LINE:COL: REASON, or FILE: REASON when the fault has no one place
    (a JSON value of the wrong shape). A folder stands for its files ending in .txt, .json,
    .npz and .jsonl; a file named manifest.json is checked as a manifest. A name is read by its
    suffix (.json, .npz, .jsonl, any other as text); - reads standard input, as text unless
    --format says otherwise."""
    status = 0
    for fault in validate([_input(name) for name in args.files], _chosen(args.format)):
        _error(_where(fault))
        status = 1
    return status


def _convert(args: argparse.Namespace) -> int:
    """Read the instances in the FILEs (- for standard input; a folder for its instance files)
    and write them in the format given by --to: one instance to standard output or to OUT, any
    number to one bundle with --to jsonl, or each to a file of its own in the folder --out-dir,
    named after the file it came from (a bundle's lines after their names or seeds)."""
    folder = args.out_dir is not None
    destination = args.out_dir if folder else None if args.output == "-" else args.output
    # A name of the command's own stream (/dev/stdout, or the very file of its standard
    # output) is written through that stream: appended to, never truncated.
    through = None if folder or destination is None else _console.own_descriptor(destination)
    try:
        result = convert([_input(name) for name in args.files],
                         destination if through is None else None, args.to,
                         from_format=_chosen(args.input_format), folder=folder, force=args.force)
    except TooManyInstances as error:
        raise Failure(f"{error.count} instances to write; --out-dir DIR writes them to a folder, "
                      "--to jsonl to one bundle") from None
    except ConvertError as error:
        raise Failure(str(error)) from None
    for fault in result.faults:
        _error(_where(fault) + ("; --force replaces it" if isinstance(fault, OutputExists) else ""))
    if result.data is not None and through not in (None, 1):
        _console.write_descriptor(through, result.data, printable(args.output))
    elif result.data is not None:
        _output(result.data)
    return 0 if result.ok else 1


def _verify(args: argparse.Namespace) -> int:
    """Regenerate every entry of DIR/manifest.json, of the manifest file given, or every line of
    a bundle (a name ending in .jsonl), and compare it with the recorded SHA-256 and with the
    file, when the entry names one. No file or instance may be listed twice, and every
    instance file in the folder must be listed. Prints one line for each mismatch and exits
    with 1 if there is any."""
    try:
        result = verify_set(args.path, allow_extra=args.allow_extra, max_cells=args.max_cells)
    except ManifestError as error:
        raise Failure(_where(error)) from None
    except TooMuchWork as error:
        raise Failure(f"{printable(str(error.path))}: verifying would regenerate "
                      f"{_count(error.count, 'instance')} of {error.cells} cells in all, more "
                      f"than {error.max_cells}; --max-cells {error.cells} verifies them") from None
    except OSError as error:
        read = error.filename or args.path
        what = "cannot read" if format_of(read) == "jsonl" else "cannot read the manifest"
        raise Failure(f"{printable(read)}: {what}: {error.strerror}") from None
    label, failed = printable(result.path), result.total - len(result.matched)
    unlisted = len(result.unlisted)
    unit = ("shards" if result.sharded else "lines" if format_of(result.path) == "jsonl"
            else "entries")
    for finding in result.failures:
        _error(printable(str(finding)))
    if failed:
        _error(f"{label}: {failed} of {result.total} {unit} do not match")
    if unlisted and not args.allow_extra:
        _error(f"{label}: {_count(unlisted, 'instance file')} in its folder "
               f"{'is' if unlisted == 1 else 'are'} not listed; --allow-extra accepts them")
    if not result.ok:
        return 1
    extra = f"; {_count(unlisted, 'unlisted file')} allowed" if unlisted else ""
    _output(f"{label}: all {result.total} {unit} match{extra}\n")
    return 0


def _identify(args: argparse.Namespace) -> int:
    """For each FILE, tell which seeds give its instance: FILE: seed S (n N), FILE: seeds S, T
    (n N), or, when there are more than --limit, how many and the smallest; FILE: no seed gives
    this instance when none does. After them: the published suite member the instance is (;
    suite1-200-03), its index in the seed table of --table (; k K in the seed table for n_max
    N, master M), and, when the file records a seed that does not give its instance, that
    seed. A name is read by its suffix (.json, .npz, .jsonl holding one instance, .dzn as
    exhibgen writes it, any other as text), unless --format says otherwise. Exits with 1 when
    a file has no seed, records a seed that gives another instance, or cannot be read."""
    status = 0
    # The files are searched side by side; the reports come out in their order.
    for found in identify(args.files, _chosen(args.format), args.limit, table=args.table):
        status = status if found.ok else 1
        if args.json:
            _output(json.dumps(found.to_dict()) + "\n")
        elif found.fault is not None:
            _error(_where(found.fault))
        else:
            _output(printable(found.to_text()) + "\n")
    return status


def _stats(args: argparse.Namespace) -> int:
    """Describe every instance of the PATHs (instance files, bundles, sets' folders), one at a
    time, and print for each n the number of instances and the mean, spread (standard
    deviation), least and greatest value over them of each property: a table of the main ones,
    every one with --all, or all of them as one JSON object with --json. The memory does not
    grow with the set; a progress bar shows on a terminal when it takes more than a second."""
    if args.plot is not None:
        _draw(None, args.plot)
    bar = _console.Progress(" instances", leave=False, delay=1.0)
    try:
        data = summarise(args.paths, triangle=not args.no_triangles, progress=bar).to_dict()
    except FileFault as fault:
        raise Failure(_where(fault)) from None
    except OSError as error:
        raise _cannot(error, args.paths[0]) from None
    finally:
        bar.close()
    # --all: every property the sizes hold, in the order describe() gives them.
    every = list(dict.fromkeys(name for size in data["sizes"] for name in size["properties"]))
    _output(json.dumps(data) + "\n" if args.json
            else format_summary(data, every if args.all else None))
    if args.plot is not None:
        _draw(lambda: plot_summary(data, args.plot), args.plot)
    return 0


def _plot(args: argparse.Namespace) -> int:
    """Draw T and S of the instance in INPUT, or of --seed and --n, as heatmaps side by side
    with their colour bars, the start point's row of S framed, and write the picture to FILE,
    a .png, .svg or .pdf file by its suffix. The same instance gives the same bytes with the
    same matplotlib, which the command needs."""
    if args.input is not None:
        if args.seed is not None or args.n is not None:
            args.parser.error("INPUT takes neither --seed nor --n")
    elif args.seed is None or args.n is None:
        args.parser.error("either INPUT or both --seed and --n are required")
    elif args.index is not None:
        args.parser.error("--index takes INPUT")
    _draw(None, args.output)
    if args.input is None:
        instance = generate(args.seed, args.n)
    else:
        try:
            records = load_all(args.input, _chosen(args.format))
        except FileFault as fault:
            raise Failure(str(fault)) from None
        except OSError as error:
            raise _cannot(error, args.input) from None
        many = f"{printable(args.input)}: a bundle of {len(records)} instances"
        if args.index is None and len(records) != 1:
            raise Failure(f"{many}, not one")
        if args.index is not None and args.index >= len(records):
            raise Failure(f"{many}, none of index {args.index}")
        instance = records[args.index or 0].instance
    _draw(lambda: plot_instance(instance, args.output), args.output)
    return 0


# The parser and main -------------------------------------------------------------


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


def build_parser(prog: str) -> argparse.ArgumentParser:
    """The argument parser of the command, named PROG in its messages."""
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

    batch = _command(commands, _batch, "make, complete or extend a set: instance files and "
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

    seeds = _command(commands, _seeds, "print a seed table")
    seeds.add_argument("--count", required=True, type=table_length, metavar="K")
    seeds.add_argument("--n", required=True, metavar="NMAX",
                       type=_integer(1, MAX_EXHIBITIONS, "largest number of exhibitions"),
                       help=f"the largest number of exhibitions, 1 to {MAX_EXHIBITIONS}")
    seeds.add_argument("--master", type=master, default=1, metavar="M",
                       help="the first seed, 1 to 2147483646 (default: 1)")

    show = _command(commands, _show, "write one instance to standard output")
    show.add_argument("seed", type=seed, metavar="SEED", help="a signed 32-bit integer")
    show.add_argument("n", type=count, metavar="N", help=f"0 to {MAX_EXHIBITIONS}")
    show.add_argument("--format", choices=FORMATS, default="text",
                      help="text, the program's bytes (the default), json, npz, jsonl or dzn")

    validate = _command(commands, _validate, "check instance files")
    validate.add_argument("files", nargs="+", metavar="FILE")
    validate.add_argument("--format", choices=readable, default="auto",
                          help="how to read the files (default: auto, by the name)")

    convert = _command(commands, _convert, "convert instance files between formats")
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

    verify = _command(commands, _verify, "check a set against its manifest")
    verify.add_argument("path", metavar="DIR", help="a set's folder, a manifest file or a bundle")
    verify.add_argument("--allow-extra", action="store_true", help="accept instance files in "
                        "the folder that the manifest does not list")
    verify.add_argument("--max-cells", type=_integer(0, 1 << 62, "number of cells"),
                        default=MAX_VERIFY_CELLS, metavar="CELLS", help="regenerate instances "
                        "of at most this many cells in all, n * n + (n + 1) * (n + 1) each "
                        f"(default: {MAX_VERIFY_CELLS}, about 250 instances of 2000); a manifest "
                        "of more is refused before any")

    identify = _command(commands, _identify, "tell which seeds give instance files")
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

    stats = _command(commands, _stats, "summarise a set: its figures by n")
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

    plot = _command(commands, _plot, "draw an instance: T and S as heatmaps")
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


def main(argv: Sequence[str] | None = None, prog: str = "exhibgen-tools") -> int:
    """Runs the command on ARGV (the process's arguments by default) and returns the status
    the process is to exit with. SIGINT and SIGTERM (unless ignored when it starts) stop the
    command at any point, files being written whole or not at all: "interrupted", and status
    130 or 143; run in the main thread, main leaves both ignored when it returns, so that the
    process ends with that status."""
    prog = printable(prog)  # the name the command was started by is a file name too
    arguments = sys.argv[1:] if argv is None else argv
    return _stops.run(prog, lambda: _run(build_parser(prog), arguments, prog))


def _run(parser: argparse.ArgumentParser, argv: Sequence[str], prog: str) -> int:
    try:
        args = parser.parse_args(_joined(argv))
        return args.run(args)
    except SystemExit as end:  # after --help, --version or a usage error
        return end.code if isinstance(end.code, int) else 2
    except (Failure, _console.OutputError) as failure:
        _error(f"{prog}: {failure}")
    except BrokenPipeError:
        pass  # the reader of standard output has gone, as with "| head": stop in silence
    except MemoryError:
        _error(f"{prog}: out of memory")
    except OSError as error:
        _error(f"{prog}: {printable(error.filename) + ': ' if error.filename else ''}"
               f"{error.strerror or error}")
    return 1
