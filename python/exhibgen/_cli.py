"""The command exhibgen-tools, also run as python3 -m exhibgen.

Subcommands: batch (make, complete or extend a set), seeds (a seed table),
show (one instance on standard output), validate, convert, verify, identify
(the seeds of instance files), stats (a set's figures by n) and plot (the
picture of one instance). Each parses its arguments, calls one public
function of the package (write_set, seed_table, dumps, validate, convert,
verify_set, identify, summarise, plot_instance; stats --plot plot_summary
too) and writes what it returns; this module touches no file itself, and
reads and writes the standard streams through exhibgen._streams.

Exit status:
  0    success;
  1    a failure: a file that holds no instance, a set that does not verify,
       a file that cannot be read or written (one message a fault on standard
       error, no traceback), or standard output gone, as with "| head";
  2    a usage error, before anything is done (argparse's, or arguments that
       make no command, such as a batch of too many files);
  130  stopped by SIGINT, 143 by SIGTERM ("interrupted" on standard error),
       files being written whole or not at all.
"""

from __future__ import annotations

import argparse
import json
import re
import sys
import threading
import warnings
from collections.abc import Sequence
from pathlib import Path
from typing import Any, NoReturn

import numpy as np

from exhibgen import _files, _plot, _stops, _streams
from exhibgen._convert import ConvertError, OutputExists, TooManyInstances, convert
from exhibgen._core import (MAX_EXHIBITIONS, Instance, generate, seed_table, seed_table_array,
                            seed_table_refusal, version)
from exhibgen._describe import format_summary, summarise
from exhibgen._faults import FileFault
from exhibgen._formats import (FORMATS, INT32_MAX, INT32_MIN, READABLE_FORMATS, dumps,
                               format_of, load_all)
from exhibgen._identify import identify
from exhibgen._integer_lists import LIST, _bounded_integer, parse_integer_list
from exhibgen._manifest import MANIFEST_NAME, MAX_ENTRIES, ManifestError
from exhibgen._set_shards import SeedColumns
from exhibgen._set_verify import TooMuchWork
from exhibgen._sets import (LOW_SEEDS, SetConflict, SetError, SetMember, SmallSeedWarning,
                            low_seed_warning, verify_set, write_set)
from exhibgen._suites import SUITES, suite
from exhibgen._terminal import printable, visible
from exhibgen._validate import validate

_INT32_MIN, _INT32_MAX = INT32_MIN, INT32_MAX

# The most seeds identify lists for a file: enough for any instance of 2 or more
# exhibitions, and a search of about a second for one of 1, whose seeds are many.
MAX_IDENTIFY_LIMIT = 100_000
# The most cells verify regenerates unless told otherwise: a few minutes of work at most.
MAX_VERIFY_CELLS = 2_000_000_000


class Failure(Exception):
    """A failure of the command: its message goes to standard error and the status is 1."""


class UsageError(Exception):
    """Arguments that the parser took but that make no command: status 2, as the parser's
    own errors, before anything is done."""


# Lists of integers -----------------------------------------------------------

def _list_type(low: int, high: int, what: str):
    def convert(text: str) -> Sequence[int]:
        try:
            return parse_integer_list(text, low, high, what)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error)) from None

    return convert


def _integer_type(low: int, high: int, what: str):
    def convert(text: str) -> int:
        if re.fullmatch(r"[-+]?[0-9]+", text.strip()) is None:
            raise argparse.ArgumentTypeError(f"{text!r} is not a {what}")
        value = int(text)
        if not low <= value <= high:
            raise argparse.ArgumentTypeError(f"the {what} {value} is outside {low}..{high}")
        return value

    return convert


def _name_type(what: str):
    def convert(text: str) -> str:
        if not text:
            raise argparse.ArgumentTypeError(f"expected {what}, not an empty name")
        return text

    return convert


def _picture_name(text: str) -> str:
    """A file name that a picture may be written to: .png, .svg or .pdf, told before any
    work is done."""
    if not text:
        raise argparse.ArgumentTypeError("expected a file, not an empty name")
    try:
        _plot.picture_suffix(text)
    except ValueError as error:
        raise argparse.ArgumentTypeError(visible(str(error))) from None
    return text


_LIST_OPTIONS = ("--seeds", "--n")


def _join_list_values(argv: Sequence[str]) -> list[str]:
    """ARGV with "--seeds -5--1" turned into "--seeds=-5--1".

    argparse reads a value that starts with a minus sign and is not a plain
    negative number, such as -5--1 or -3,4, as an option of its own; joined
    to its option it is read as the option's value.
    """
    joined: list[str] = []
    i = 0
    while i < len(argv):
        if argv[i] == "--":
            joined.extend(argv[i:])
            break
        if (argv[i] in _LIST_OPTIONS and i + 1 < len(argv) and argv[i + 1].startswith("-")
                and LIST.fullmatch(argv[i + 1])):
            joined.append(f"{argv[i]}={argv[i + 1]}")
            i += 2
        else:
            joined.append(argv[i])
            i += 1
    return joined


# Streams -------------------------------------------------------------------


def _output(data: bytes | str) -> None:
    """Writes DATA to standard output; Failure when it cannot, BrokenPipeError when its
    reader has gone."""
    try:
        _streams.output(data)
    except _streams.OutputError as error:
        raise Failure(str(error)) from None


_error = _streams.error


def _where(fault: FileFault) -> str:
    """FAULT as a line on standard error, its file's name escaped."""
    return fault.where(None if fault.path is None else printable(fault.path))


def _input(name: str) -> Any:
    """What the argument NAME stands for: standard input for '-', else the name."""
    return _streams.stdin() if name == "-" else name


def _chosen(format: str) -> str | None:
    return None if format == "auto" else format


class _ProgressBar:
    """write_set's progress as a bar on standard error when it is a terminal and tqdm is
    there; one step more stands for the manifest."""

    def __init__(self) -> None:
        self._shown = _streams.is_terminal()
        self._bar: Any = None

    def __call__(self, done: int, total: int) -> None:
        if not self._shown:
            return
        if self._bar is None:
            try:
                from tqdm import tqdm
            except ImportError:
                self._shown = False
                return
            self._bar = tqdm(total=total + 1, unit="file", file=sys.stderr, leave=False)
        self._bar.update(done - self._bar.n)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()


class _CountBar:
    """summarise's progress, the instances done (their total is not known beforehand), as a
    bar on standard error when it is a terminal and tqdm is there, shown once a run has
    lasted a second."""

    def __init__(self) -> None:
        self._shown = _streams.is_terminal()
        self._bar: Any = None

    def __call__(self, done: int) -> None:
        if not self._shown:
            return
        if self._bar is None:
            try:
                from tqdm import tqdm
            except ImportError:
                self._shown = False
                return
            self._bar = tqdm(unit=" instances", file=sys.stderr, leave=False, delay=1.0)
        self._bar.update(done - self._bar.n)

    def close(self) -> None:
        if self._bar is not None:
            self._bar.close()


# Subcommands -----------------------------------------------------------------


def _count(number: int, what: str) -> str:
    """NUMBER WHAT, WHAT with an s unless NUMBER is 1: "1 file", "3 files"."""
    return f"{number} {what}{'' if number == 1 else 's'}"


def _some(names: Sequence[str]) -> str:
    return ", ".join(printable(name.rpartition("/")[2]) for name in names[:3]) + (
        ", ..." if len(names) > 3 else "")


def _conflict(out: str, conflict: SetConflict) -> Failure:
    """The failure of a batch that CONFLICT stopped; each differing file on a line of its
    own first."""
    for finding in conflict.differing:
        _error(printable(str(finding)))
    parts = []
    if conflict.differing:
        count = len(conflict.differing)
        unit = "line" if conflict.bundle else "file"
        whole = "the bundle" if conflict.bundle else "the set"
        parts.append(f"{_count(count, unit)} of {whole} "
                     f"{'holds' if count == 1 else 'hold'} something else")
    if conflict.unlisted:
        count = len(conflict.unlisted)
        parts.append(f"{count} of the files {'exists' if count == 1 else 'exist'} already "
                     f"({_some(conflict.unlisted)}) and {'is' if count == 1 else 'are'} not "
                     "in its manifest")
    hint = ("--resume keeps those that hold their instance, --force overwrites them"
            if conflict.unlisted else "--force overwrites them")
    return Failure(f"{printable(out)}: {' and '.join(parts)}; nothing was written; {hint}")


def _batch_members(args: argparse.Namespace) -> tuple[Any, dict[str, Any]]:
    """The members of the set that ARGS asks for, and the fields that its manifest (in a
    bundle, each line) records of the set as a whole: none for --seeds, the table's master
    and n_max for --seed-table, the suite's for --suite; no members for --resume alone. A
    batch of more than MAX_ENTRIES files is a usage error before anything is made."""
    parser = args.parser
    if args.suite is not None:
        if args.n is not None or args.master is not None:
            parser.error("--suite takes neither --n nor --master")
        chosen = suite(args.suite)
        return [SetMember(seed, n, name) for name, seed, n in chosen], chosen.fields
    if args.shard_size is not None and args.format not in (None, "npz"):
        parser.error("--shard-size writes npz shards; --format takes no other format with it")
    if args.seeds_from is not None:
        args.seeds = _seeds_from(args.seeds_from, parser)
    if args.seeds is None and args.seed_table is None:
        if args.n is not None or not args.resume:
            parser.error("one of the arguments --seeds --seed-table --suite is required "
                         "(or --resume alone, to complete the set in --out)")
        return (), {}
    if args.n is None:
        parser.error("--seeds and --seed-table need --n")
    count = (len(args.seeds) if args.seed_table is None else args.seed_table) * len(args.n)
    if count > MAX_ENTRIES and args.shard_size is None:
        raise UsageError(f"the batch would write {count} files, more than the {MAX_ENTRIES} "
                         "that one batch may write")
    fields: dict[str, Any] = {}
    if args.seed_table is not None:
        n_max = max(args.n)
        master = 1 if args.master is None else args.master
        refusal = seed_table_refusal(args.seed_table, n_max, master)
        if refusal is not None:
            parser.error(refusal)
        seeds: Any = (seed_table(args.seed_table, n_max, master) if args.shard_size is None
                      else seed_table_array(args.seed_table, n_max, master))
        fields = {"master": master, "n_max": n_max}
    else:
        if args.master is not None:
            parser.error("--master goes with --seed-table")
        seeds = args.seeds
        low = (sum(1 for seed in seeds if seed in LOW_SEEDS) if args.shard_size is None else
               int(np.count_nonzero((np.asarray(seeds, np.int64) >= LOW_SEEDS.start)
                                    & (np.asarray(seeds, np.int64) < LOW_SEEDS.stop))))
        if low > 1:
            _error(f"{parser.prog}: warning: {low_seed_warning(low, '--seed-table')}")
    if args.shard_size is not None:
        return SeedColumns.grid(np.asarray(seeds, np.int64), args.n), fields
    return [SetMember(seed, n) for seed in seeds for n in args.n], fields


def _seeds_from(name: str, parser: Any) -> Any:
    """The seeds of the file NAME (standard input for '-'), one integer a line, each once in
    the order given, as --seeds takes them; a usage error names the line at fault."""
    try:
        data = (_files.read_stream(_streams.stdin(), 1 << 34) if name == "-"
                else _files.read_file(Path(name), 1 << 34))
    except OSError as error:
        parser.error(f"argument --seeds-from: {printable(name)}: cannot read: "
                     f"{error.strerror}")
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    seeds = []
    for number, line in enumerate(lines, 1):
        text = line.decode("ascii", "replace").strip()
        if _SEED_LINE.fullmatch(text) is None:
            shown = repr(text) if len(text) <= 40 else f"{text[:40]!r}..."
            parser.error(f"argument --seeds-from: line {number}: {shown} is not a seed")
        try:
            seeds.append(_bounded_integer(text, _INT32_MIN, _INT32_MAX, "seed"))
        except ValueError as error:
            parser.error(f"argument --seeds-from: line {number}: {error}")
    return list(dict.fromkeys(seeds))


_SEED_LINE = re.compile(r"[-+]?[0-9]+")


def _batch(args: argparse.Namespace) -> int:
    members, fields = _batch_members(args)
    out = _files.normal_name(args.out)
    bar = _ProgressBar()
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", SmallSeedWarning)  # said once, above
            result = write_set(out, members, args.format, resume=args.resume,
                               force=args.force, jobs=args.jobs, fields=fields, progress=bar,
                               shard_size=args.shard_size)
    except SetConflict as conflict:
        raise _conflict(out, conflict) from None
    except SetError as error:
        raise Failure(printable(str(error))) from None
    except BlockingIOError:
        raise Failure(f"{printable(out)}: another batch is writing to this folder; "
                      "nothing was written") from None
    except OSError as error:
        raise Failure(f"{printable(error.filename or out)}: cannot write: "
                      f"{error.strerror}") from None
    finally:
        bar.close()
    if args.shard_size is not None:
        _output(f"{printable(out)}: {_count(len(result.written), 'shard')} written, "
                f"{len(result.kept)} kept; {_count(result.total, 'instance')} in "
                f"{MANIFEST_NAME}\n")
        return 0
    what = "instance" if result.manifest is None else "instance file"
    where = ("in the bundle" if result.manifest is None else f"in {MANIFEST_NAME}")
    _output(f"{printable(out)}: {_count(len(result.written), what)} written, "
            f"{len(result.kept)} kept; {result.total} {where}\n")
    return 0


def _seeds(args: argparse.Namespace) -> int:
    refusal = seed_table_refusal(args.count, args.n, args.master)
    if refusal is not None:
        args.parser.error(refusal)
    # Written a block at a time: seed k + j of a table is seed j of the table whose master
    # is seed k, so no more than a block is ever held, however long the table.
    master, left = args.master, args.count
    while left > 0:
        block = min(left, _SEEDS_BLOCK)
        table = seed_table(block + (block < left), args.n, master)
        _output("".join(f"{seed}\n" for seed in table[:block]))
        left -= block
        if left:
            master = table[block]
    return 0


# The seeds that seeds makes and writes at a time.
_SEEDS_BLOCK = 1 << 16


def _show(args: argparse.Namespace) -> int:
    _output(dumps(generate(args.seed, args.n), args.format))
    return 0


def _validate(args: argparse.Namespace) -> int:
    status = 0
    for fault in validate([_input(name) for name in args.files], _chosen(args.format)):
        _error(_where(fault))
        status = 1
    return status


def _convert(args: argparse.Namespace) -> int:
    folder = args.out_dir is not None
    destination = args.out_dir if folder else args.output
    if destination == "-" and not folder:
        destination = None
    # A name of the command's own stream (/dev/stdout, or the very file of its standard
    # output) is written through that stream: appended to, never truncated.
    through = None if folder or destination is None else _streams.own_descriptor(destination)
    if through is not None:
        destination = None
    try:
        result = convert([_input(name) for name in args.files], destination, args.to,
                         from_format=_chosen(args.input_format), folder=folder,
                         force=args.force)
    except TooManyInstances as error:
        raise Failure(f"{error.count} instances to write; --out-dir DIR writes them to a "
                      "folder, --to jsonl to one bundle") from None
    except ConvertError as error:
        raise Failure(str(error)) from None
    for fault in result.faults:
        hint = "; --force replaces it" if isinstance(fault, OutputExists) else ""
        _error(_where(fault) + hint)
    if result.data is not None and through not in (None, 1):
        try:
            _streams.write_descriptor(through, result.data, printable(args.output))
        except _streams.OutputError as error:
            raise Failure(str(error)) from None
    elif result.data is not None:
        _output(result.data)
    return 0 if result.ok else 1


def _verify(args: argparse.Namespace) -> int:
    try:
        result = verify_set(args.path, allow_extra=args.allow_extra, max_cells=args.max_cells)
    except ManifestError as error:
        raise Failure(_where(error)) from None
    except TooMuchWork as error:
        raise Failure(f"{printable(str(error.path))}: verifying would regenerate "
                      f"{_count(error.count, 'instance')} of {error.cells} cells in all, "
                      f"more than {error.max_cells}; --max-cells {error.cells} verifies "
                      "them") from None
    except OSError as error:
        read = error.filename or args.path
        what = "cannot read" if format_of(read) == "jsonl" else "cannot read the manifest"
        raise Failure(f"{printable(read)}: {what}: {error.strerror}") from None
    label = printable(result.path)
    unit = ("shards" if result.sharded else
            "lines" if format_of(result.path) == "jsonl" else "entries")
    for finding in result.failures:
        _error(printable(str(finding)))
    failed = result.total - len(result.matched)
    unlisted = len(result.unlisted)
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


def _identify_line(report: dict[str, Any], table: tuple[int, int] | None) -> str:
    name = printable(report["file"])
    count, seeds, n = report["count"], report["seeds"], report["n"]
    listed = ", ".join(map(str, seeds))
    if count == 0:
        line = f"{name}: no seed gives this instance"
    elif len(seeds) == count:
        line = f"{name}: {'seed' if count == 1 else 'seeds'} {listed} (n {n})"
    elif not seeds:
        line = f"{name}: {count} {'seed' if count == 1 else 'seeds'} (n {n})"
    else:
        line = f"{name}: {count} seeds, the smallest {listed}, ... (n {n})"
    if "suite" in report:
        line += f"; {report['suite']}"
    if table is not None:
        where = f"the seed table for n_max {table[0]}, master {table[1]}"
        index = report["table_index"]
        line += f"; not in {where}" if index is None else f"; k {index} in {where}"
    if report.get("recorded_seed_agrees") is False:
        line += f"; the recorded seed {report['recorded_seed']} gives another instance"
    return line


def _table_type(text: str) -> tuple[int, int]:
    """--table N_MAX[:MASTER], the seed table identify gives indices in."""
    n_max_text, colon, master_text = text.partition(":")
    n_max = _integer_type(1, MAX_EXHIBITIONS, "largest n")(n_max_text)
    master = _integer_type(1, _INT32_MAX - 1, "master seed")(master_text if colon else "1")
    return n_max, master



def _identify(args: argparse.Namespace) -> int:
    status = 0
    # The files are searched side by side; the reports come out in their order.
    for found in identify(args.files, _chosen(args.format), args.limit, table=args.table):
        if found.fault is not None:
            report: dict[str, Any] = {"file": found.path, "error": found.fault.where(None)}
        else:
            report = {"file": found.path, "n": found.n, "count": found.found.count,
                      "seeds": list(found.found.seeds)}
            if found.suite is not None:
                report["suite"] = found.suite
            if args.table is not None:
                report["table_index"] = found.table_index
            if found.recorded is not None:
                report["recorded_seed"] = found.recorded
                report["recorded_seed_agrees"] = found.recorded_agrees
        if (found.fault is not None or report["count"] == 0
                or report.get("recorded_seed_agrees") is False):
            status = 1
        if args.json:
            _output(json.dumps(report) + "\n")
        elif found.fault is not None:
            _error(_where(found.fault))
        else:
            _output(_identify_line(report, args.table) + "\n")
    return status


def _read_failure(error: OSError, name: str) -> Failure:
    return Failure(f"{printable(error.filename or name)}: cannot read: "
                   f"{error.strerror or error}")


def _needs_matplotlib() -> None:
    """Failure, naming the package to install, when pictures cannot be drawn: told before
    any work is done."""
    try:
        _plot.needs_matplotlib()
    except ImportError as error:
        raise Failure(str(error).partition("exhibgen: ")[2] or str(error)) from None


def _picture(draw: Any, path: str) -> None:
    """DRAW() writes the picture PATH; a file it cannot write is a Failure naming it."""
    try:
        draw()
    except OSError as error:
        raise Failure(f"{printable(error.filename or path)}: cannot write: "
                      f"{error.strerror or error}") from None


def _every_property(data: dict[str, Any]) -> list[str]:
    """The properties that a summary's sizes hold, in the order describe() gives them."""
    names: dict[str, None] = {}
    for size in data["sizes"]:
        names.update(dict.fromkeys(size["properties"]))
    return list(names)


def _stats(args: argparse.Namespace) -> int:
    if args.plot is not None:
        _needs_matplotlib()
    bar = _CountBar()
    try:
        summary = summarise(args.paths, triangle=not args.no_triangles, progress=bar)
    except FileFault as fault:
        raise Failure(_where(fault)) from None
    except OSError as error:
        raise _read_failure(error, args.paths[0]) from None
    finally:
        bar.close()
    data = summary.to_dict()
    if args.json:
        _output(json.dumps(data) + "\n")
    else:
        _output(format_summary(data, _every_property(data) if args.all else None))
    if args.plot is not None:
        _picture(lambda: _plot.plot_summary(data, args.plot), args.plot)
    return 0


def _instance_in(name: str, file_format: str | None) -> Instance:
    """The one instance of the file NAME, with the seed its bundle line gives."""
    try:
        records = load_all(name, file_format)
    except FileFault as fault:
        raise Failure(_where(fault)) from None
    except OSError as error:
        raise _read_failure(error, name) from None
    if len(records) != 1:
        raise Failure(f"{printable(name)}: a bundle of {len(records)} instances, not one")
    instance, seed = records[0].instance, records[0].seed
    if seed is not None and instance.seed is None:
        instance = Instance(instance.n, instance.times, instance.travel, seed=seed)
    return instance


def _plot_command(args: argparse.Namespace) -> int:
    parser = args.parser
    if args.input is not None:
        if args.seed is not None or args.n is not None:
            parser.error("INPUT takes neither --seed nor --n")
    elif args.seed is None or args.n is None:
        parser.error("either INPUT or both --seed and --n are required")
    _needs_matplotlib()
    if args.input is None:
        instance = generate(args.seed, args.n)
    else:
        instance = _instance_in(args.input, _chosen(args.format))
    _picture(lambda: _plot.plot_instance(instance, args.output), args.output)
    return 0


# The parser and main -------------------------------------------------------------


class _Parser(argparse.ArgumentParser):
    """argparse's parser, with what it writes escaped (an argument may hold any byte) and a
    failure to write to standard output a Failure."""

    def error(self, message: str) -> NoReturn:
        super().error(visible(message))

    def _print_message(self, message: str, file: Any = None) -> None:
        if not message:
            return
        if file is None:
            # A stream closed when the command started is None: standard error, unless
            # standard output is the closed one.
            to_error = sys.stdout is not None
        else:
            to_error = file is sys.stderr
        if to_error:
            _error(message.rstrip("\n"))
        else:
            _output(message)


def build_parser(prog: str) -> argparse.ArgumentParser:
    """The argument parser of the command, named PROG in its messages."""
    parser = _Parser(
        prog=prog, allow_abbrev=False,
        description="Generate, show, check and convert instances of the exhibition-scheduling "
        "problem; the Python companion of exhibgen.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {version()}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    seed = _integer_type(_INT32_MIN, _INT32_MAX, "seed")
    count = _integer_type(0, MAX_EXHIBITIONS, "number of exhibitions")
    table_length = _integer_type(1, _INT32_MAX, "number of seeds")
    master = _integer_type(1, _INT32_MAX - 1, "master seed")

    batch = commands.add_parser(
        "batch", allow_abbrev=False,
        help="make, complete or extend a set: instance files and their manifest, or a bundle",
        description="Write the instance of every pair of a seed and a number of exhibitions to "
        f"DIR/sSEED_nN.txt (or the suffix of --format) and list them in DIR/{MANIFEST_NAME}; "
        "with --format jsonl (the default for an --out ending in .jsonl), write them all to "
        "the one file OUT, a line each. A set that exists is extended: its files are checked "
        "and kept, the missing ones written, the manifest merged. A file that holds anything "
        "else stops the batch before anything is written, unless --force; one that the "
        "manifest does not list, unless --resume. Each file is written whole or not at all. "
        "The seeds are those of --seeds, or the K seeds of a seed table (see the command "
        "seeds) for the largest n of --n with --seed-table K; --suite 1 writes the published "
        "suite 1, to DIR/suite1-N-MM.txt.")
    drawn_from = batch.add_mutually_exclusive_group()
    drawn_from.add_argument("--seeds", type=_list_type(_INT32_MIN, _INT32_MAX, "seed"),
                            help="seeds and ranges, such as 1-50,100 or -5--1")
    drawn_from.add_argument("--seeds-from", metavar="FILE",
                            help="seeds from a file, one integer a line ('-': standard input)")
    drawn_from.add_argument("--seed-table", type=table_length, metavar="K",
                            help="the K seeds of a seed table for the largest n of --n, "
                            "whose instances share no draw")
    drawn_from.add_argument("--suite", type=int, choices=sorted(SUITES),
                            help="the published suite of this number, its members named "
                            "suiteNUMBER-N-MM")
    batch.add_argument("--n", type=_list_type(0, MAX_EXHIBITIONS, "number of exhibitions"),
                       help="numbers of exhibitions and ranges, such as 5,10,20")
    batch.add_argument("--master", type=master, metavar="M",
                       help="the seed table's master seed, 1 to 2147483646 (default: 1)")
    batch.add_argument("--out", required=True, metavar="DIR", type=_name_type("a folder"),
                       help="the folder, made if missing, or the bundle with --format jsonl")
    batch.add_argument("--format", choices=FORMATS, default=None,
                       help="the format of the files: text (the default), json, npz, dzn, or "
                       "jsonl, one bundle (the default for an OUT ending in .jsonl)")
    batch.add_argument("--resume", action="store_true",
                       help="keep files that exist without being listed when they hold their "
                       "instance, as after a stopped batch; without --seeds and --n, complete "
                       "the set its manifest lists")
    batch.add_argument("--force", action="store_true",
                       help="overwrite files that hold anything else")
    batch.add_argument("--jobs", type=_integer_type(1, 1024, "number of jobs"), default=None,
                       metavar="N", help="write with N threads (default: one per processor)")
    batch.add_argument("--shard-size", type=_integer_type(1, _INT32_MAX, "shard size"),
                       metavar="K", help="write a sharded set: npz shards of up to K instances "
                       "each, stacked, and a manifest of the shards; no limit on the number of "
                       "instances")
    batch.set_defaults(run=_batch, parser=batch)

    seeds = commands.add_parser(
        "seeds", allow_abbrev=False, help="print a seed table",
        description="Print the K seeds of a seed table for instances of up to NMAX "
        "exhibitions, one a line: seed k is M * 16807^(k * D) mod 2147483647 for k from 0 to "
        "K - 1, D = NMAX^2 + NMAX + NMAX * (NMAX - 1) / 2 being the draws of one instance of "
        "NMAX. The instances of the table, of any n up to NMAX, share no draw. K * D may not "
        "exceed 2147483646.")
    seeds.add_argument("--count", required=True, type=table_length, metavar="K")
    seeds.add_argument("--n", required=True, metavar="NMAX",
                       type=_integer_type(1, MAX_EXHIBITIONS, "largest number of exhibitions"),
                       help=f"the largest number of exhibitions, 1 to {MAX_EXHIBITIONS}")
    seeds.add_argument("--master", type=master, default=1, metavar="M",
                       help="the first seed, 1 to 2147483646 (default: 1)")
    seeds.set_defaults(run=_seeds, parser=seeds)

    show = commands.add_parser(
        "show", allow_abbrev=False, help="write one instance to standard output",
        description="Write the instance of SEED and N to standard output and nothing else.")
    show.add_argument("seed", type=seed, metavar="SEED", help="a signed 32-bit integer")
    show.add_argument("n", type=count, metavar="N", help=f"0 to {MAX_EXHIBITIONS}")
    show.add_argument("--format", choices=FORMATS, default="text",
                      help="text, the program's bytes (the default), json, npz, jsonl or dzn")
    show.set_defaults(run=_show)

    readable = ("auto", *READABLE_FORMATS)
    validate = commands.add_parser(
        "validate", allow_abbrev=False, help="check instance files",
        description="Check that each FILE holds a valid instance (each line of a bundle one); "
        "for each one that does not, print FILE:LINE:COL: REASON, or FILE: REASON when the "
        "fault has no one place (a JSON value of the wrong shape). A folder stands for its "
        "files ending in .txt, .json, .npz and .jsonl; a file named manifest.json is checked "
        "as a manifest. A name is read by its suffix (.json, .npz, .jsonl, any other as text); "
        "- reads standard input, as text unless --format says otherwise.")
    validate.add_argument("files", nargs="+", metavar="FILE")
    validate.add_argument("--format", choices=readable, default="auto",
                          help="how to read the files (default: auto, by the name)")
    validate.set_defaults(run=_validate)

    convert = commands.add_parser(
        "convert", allow_abbrev=False, help="convert instance files between formats",
        description="Read the instances in the FILEs (- for standard input; a folder for its "
        "instance files) and write them in the format given by --to: one instance to standard "
        "output or to OUT, any number to one bundle with --to jsonl, or each to a file of its "
        "own in the folder --out-dir, named after the file it came from (a bundle's lines "
        "after their names or seeds).")
    convert.add_argument("files", nargs="+", metavar="FILE")
    convert.add_argument("--to", choices=FORMATS, required=True)
    convert.add_argument("--from", dest="input_format", choices=readable, default="auto",
                         help="how to read the files (default: auto, by the name)")
    target = convert.add_mutually_exclusive_group()
    target.add_argument("-o", "--output", metavar="OUT", type=_name_type("a file"),
                        help="the file to write, replaced whole")
    target.add_argument("--out-dir", metavar="DIR", type=_name_type("a folder"),
                        help="the folder to write a file for each instance to, made if missing")
    convert.add_argument("--force", action="store_true",
                         help="with --out-dir, replace files that exist")
    convert.set_defaults(run=_convert)

    verify = commands.add_parser(
        "verify", allow_abbrev=False, help="check a set against its manifest",
        description=f"Regenerate every entry of DIR/{MANIFEST_NAME}, of the manifest file "
        "given, or every line of a bundle (a name ending in .jsonl), and compare it with the "
        "recorded SHA-256 and with the file, when the entry names one. No file or instance "
        "may be listed twice, and every instance file in the folder must be listed. Prints "
        "one line for each mismatch and exits with 1 if there is any.")
    verify.add_argument("path", metavar="DIR", help="a set's folder, a manifest file or a bundle")
    verify.add_argument("--allow-extra", action="store_true",
                        help="accept instance files in the folder that the manifest does not "
                        "list")
    verify.add_argument("--max-cells", type=_integer_type(0, 1 << 62, "number of cells"),
                        default=MAX_VERIFY_CELLS, metavar="CELLS",
                        help="regenerate instances of at most this many cells in all, n * n + "
                        f"(n + 1) * (n + 1) each (default: {MAX_VERIFY_CELLS}, about 250 "
                        "instances of 2000); a manifest of more is refused before any")
    verify.set_defaults(run=_verify)

    identify = commands.add_parser(
        "identify", allow_abbrev=False, help="tell which seeds give instance files",
        description="For each FILE, tell which seeds give its instance: FILE: seed S (n N), "
        "FILE: seeds S, T (n N), or, when there are more than --limit, how many and the "
        "smallest; FILE: no seed gives this instance when none does. After them: the "
        "published suite member the instance is (; suite1-200-03), its index in the seed "
        "table of --table (; k K in the seed table for n_max N, master M), and, when the "
        "file records a seed that does not give its instance, that seed. A name is read by "
        "its suffix (.json, .npz, .jsonl holding one instance, .dzn as exhibgen writes it, "
        "any other as text), unless --format says otherwise. Exits with 1 when a file has "
        "no seed, records a seed that gives another instance, or cannot be read.")
    identify.add_argument("files", nargs="+", metavar="FILE")
    identify.add_argument("--json", action="store_true",
                          help='one JSON object a line: {"file", "n", "count", "seeds"}, with '
                          '"suite", "table_index", "recorded_seed" and "recorded_seed_agrees" '
                          'when they apply, or {"file", "error"}')
    identify.add_argument("--format", choices=("auto", *READABLE_FORMATS),
                          default="auto",
                          help="how to read the files (default: auto, by the name)")
    identify.add_argument("--limit", type=_integer_type(0, MAX_IDENTIFY_LIMIT, "limit"),
                          default=10, help="list at most this many seeds of a file (default: "
                          f"10, at most {MAX_IDENTIFY_LIMIT}); the count is always whole")
    identify.add_argument("--table", type=_table_type, metavar="N_MAX[:MASTER]",
                          help="give the index k of the instance's seed in the seed table for "
                          "N_MAX from MASTER (default master: 1), as exhibgen.seed_table_index")
    identify.set_defaults(run=_identify)

    stats = commands.add_parser(
        "stats", allow_abbrev=False, help="summarise a set: its figures by n",
        description="Describe every instance of the PATHs (instance files, bundles, sets' "
        "folders), one at a time, and print for each n the number of instances and the "
        "mean, spread (standard deviation), least and greatest value over them of each "
        "property: a table of the main ones, every one with --all, or all of them as one "
        "JSON object with --json. The memory does not grow with the set; a progress bar "
        "shows on a terminal when it takes more than a second.")
    stats.add_argument("paths", nargs="+", metavar="PATH", type=_name_type("a file or folder"))
    stats.add_argument("--json", action="store_true",
                       help='one JSON object: {"total", "sizes": [{"n", "count", '
                       '"properties", "times_histogram", "travel_histogram"}]}')
    stats.add_argument("--all", action="store_true",
                       help="a row for every property in the table, not only the main ones")
    stats.add_argument("--no-triangles", action="store_true",
                       help="leave out the triples of S that break the triangle inequality, "
                       "which take most of the time at large n")
    stats.add_argument("--plot", metavar="FILE", type=_picture_name,
                       help="also draw the distributions over the set to FILE (.png, .svg or "
                       ".pdf); needs matplotlib")
    stats.set_defaults(run=_stats)

    plot = commands.add_parser(
        "plot", allow_abbrev=False, help="draw an instance: T and S as heatmaps",
        description="Draw T and S of the instance in INPUT, or of --seed and --n, as heatmaps "
        "side by side with their colour bars, the start point's row of S framed, and write "
        "the picture to FILE, a .png, .svg or .pdf file by its suffix. The same instance "
        "gives the same bytes with the same matplotlib, which the command needs.")
    plot.add_argument("input", nargs="?", metavar="INPUT", type=_name_type("a file"),
                      help="an instance file (a bundle of one instance)")
    plot.add_argument("--seed", type=seed, metavar="S", help="a signed 32-bit integer")
    plot.add_argument("--n", type=count, metavar="N", help=f"0 to {MAX_EXHIBITIONS}")
    plot.add_argument("-o", "--output", required=True, metavar="FILE", type=_picture_name,
                      help="the picture to write, .png, .svg or .pdf")
    plot.add_argument("--format", choices=readable, default="auto",
                      help="how to read INPUT (default: auto, by the name)")
    plot.set_defaults(run=_plot_command, parser=plot)
    return parser


def main(argv: Sequence[str] | None = None, prog: str = "exhibgen-tools") -> int:
    """Runs the command on ARGV (the process's arguments by default) and returns the status
    the process is to exit with.

    SIGINT and SIGTERM (unless ignored when it starts) stop the command at any point, files
    being written whole or not at all: "interrupted", and status 130 or 143. Run in the
    main thread, main leaves both ignored when it returns, so that the process ends with
    that status."""
    prog = printable(prog)  # the name the command was started by is a file name too
    in_main_thread = threading.current_thread() is threading.main_thread()
    try:
        try:
            if in_main_thread:
                _stops.install()
            status = _run(build_parser(prog), sys.argv[1:] if argv is None else argv, prog)
        finally:
            if in_main_thread:
                _stops.ignore()
    except KeyboardInterrupt as stop:
        status = _stops.interrupted(prog, stop)
    return status


def _run(parser: argparse.ArgumentParser, argv: Sequence[str], prog: str) -> int:
    try:
        try:
            args = parser.parse_args(_join_list_values(argv))
        except SystemExit as end:  # after --help, --version or a usage error
            return end.code if isinstance(end.code, int) else 2
        try:
            return args.run(args)
        except UsageError as error:
            usage = getattr(args, "parser", parser)
            usage.print_usage(sys.stderr)
            _error(f"{usage.prog}: error: {error}")
            return 2
    except Failure as failure:
        _error(f"{prog}: {failure}")
        return 1
    except BrokenPipeError:
        # The reader of standard output has gone, as with "| head": stop in
        # silence.
        return 1
    except MemoryError:
        _error(f"{prog}: out of memory")
        return 1
    except OSError as error:
        name = f"{printable(error.filename)}: " if error.filename else ""
        _error(f"{prog}: {name}{error.strerror or error}")
        return 1


