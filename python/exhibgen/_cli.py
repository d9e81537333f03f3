"""The command exhibgen-tools, also run as python3 -m exhibgen.

Subcommands: batch (make, complete or extend a set), seeds (a seed table),
show (one instance on standard output), validate, convert, verify, and
identify (the seeds of instance files). Each is a thin layer over the
package's modules. Exit status: 0 on success, 1 on a failure (one message on
standard error, no traceback), 2
"""

from __future__ import annotations

import argparse
import concurrent.futures
import contextlib
import errno
import json
import os
import re
import sys
import threading
from collections.abc import Iterator, Sequence
from pathlib import Path
from typing import Any, NoReturn

from exhibgen import _files, _formats, _manifest, _sets, _stops, _suites
from exhibgen._core import MAX_EXHIBITIONS, Instance, find_seeds, generate, seed_table, version
from exhibgen._terminal import printable, visible
from exhibgen._integer_lists import LIST, parse_integer_list
from exhibgen._manifest import INT32_MAX as _INT32_MAX
from exhibgen._manifest import INT32_MIN as _INT32_MIN
from exhibgen._manifest import MANIFEST_NAME, MAX_ENTRIES

_STDIN_LABEL = "<stdin>"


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


# Files ---------------------------------------------------------------------


def _output(data: bytes | str) -> None:
    """Writes DATA to standard output, all of it, and flushes it; Failure when it cannot
    (closed, full). A reader that has gone away, as with "| head", is BrokenPipeError."""
    stream = sys.stdout
    if stream is None:  # closed when the command started
        raise Failure(f"cannot write to standard output: {os.strerror(errno.EBADF)}")
    try:
        if isinstance(data, str):
            stream.write(data)
        else:
            # A buffered write may stop short of the end without an error, as when the
            # reader of a pipe goes away, and the next one reports why.
            stream.flush()
            rest = memoryview(data)
            while rest:
                written = stream.buffer.write(rest)
                if not written:
                    raise OSError(errno.EIO, os.strerror(errno.EIO))
                rest = rest[written:]
        stream.flush()
    except BrokenPipeError:
        _drop_output()
        raise
    except OSError as error:
        _drop_output()
        raise Failure(f"cannot write to standard output: {error.strerror}") from None


def _error(text: str) -> None:
    """Writes the line TEXT to standard error, if it can."""
    with contextlib.suppress(OSError, ValueError, AttributeError):
        sys.stderr.write(text + "\n")
        sys.stderr.flush()


def _read_input(name: str, limit: int) -> bytes:
    """The bytes of the file NAME, or of standard input for '-', at most LIMIT of them;
    Failure if unreadable."""
    try:
        if name != "-":
            return _files.read_file(Path(name), limit)
        if sys.stdin is None:  # closed when the command started
            raise OSError(errno.EBADF, os.strerror(errno.EBADF))
        return _files.read_stream(sys.stdin.buffer, limit)
    except OSError as error:
        raise Failure(f"{printable(_label(name))}: cannot read: {error.strerror}") from None


def _label(name: str) -> str:
    return _STDIN_LABEL if name == "-" else name


def _where(label: str, error: _formats.InstanceFileError) -> str:
    label = printable(label)
    if error.line is None:
        return f"{label}: {error.reason}"
    if error.column is None:
        return f"{label}:{error.line}: {error.reason}"
    return f"{label}:{error.line}:{error.column}: {error.reason}"


def _input_format(name: str, chosen: str) -> str:
    if chosen != "auto":
        return chosen
    return "text" if name == "-" else _formats.format_of(name)


# The suffixes of the files a folder named to validate or convert stands for.
_READABLE_SUFFIXES = frozenset(_formats.suffix(name) for name in _formats.READABLE_FORMATS)


def _input_files(names: Sequence[str]) -> Iterator[str | Failure]:
    """The files NAMES stand for, in order: a folder for the files in it whose suffix names
    a readable format, the manifest excluded, in the order of their names; any other name
    for itself. A folder without such files gives a Failure in their place."""
    for name in names:
        if name == "-" or not os.path.isdir(name):
            yield name
            continue
        try:
            with os.scandir(name) as entries:
                found = sorted(entry.name for entry in entries
                               if not entry.name.startswith(".") and entry.name != MANIFEST_NAME
                               and os.path.splitext(entry.name)[1].lower() in _READABLE_SUFFIXES
                               and not entry.is_dir(follow_symlinks=False))
        except OSError as error:
            yield Failure(f"{printable(name)}: cannot read the folder: {error.strerror}")
            continue
        if not found:
            yield Failure(f"{printable(name)}: holds no instance files")
        for file in found:
            yield os.path.join(name, file)


def _read_records(name: str, chosen: str) -> Iterator[tuple[int | None, Any]]:
    """The instances in the file NAME read as CHOSEN (auto: by its name): for each, its line
    in a bundle (None otherwise) and its Record, or the InstanceFileError of a line or file
    that holds none. Failure when the file cannot be read at all."""
    file_format = _input_format(name, chosen)
    if file_format == "dzn":
        raise Failure(f"{printable(_label(name))}: {_formats.DZN_WRITTEN_ONLY}")
    data = _read_input(name, _formats.read_limit(file_format))
    if file_format == "jsonl":
        yield from _formats.bundle_records(data)
        return
    try:
        yield None, _formats.Record(_formats.loads(data, file_format))
    except _formats.InstanceFileError as error:
        yield None, error


class _ProgressBar:
    """write_set's progress as a bar on standard error when it is a terminal and tqdm is
    there; one step more stands for the manifest."""

    def __init__(self) -> None:
        self._shown = sys.stderr.isatty()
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


# Subcommands -----------------------------------------------------------------


def _count(number: int, what: str) -> str:
    """NUMBER WHAT, WHAT with an s unless NUMBER is 1: "1 file", "3 files"."""
    return f"{number} {what}{'' if number == 1 else 's'}"


def _some(names: Sequence[str]) -> str:
    return ", ".join(printable(os.path.basename(name)) for name in names[:3]) + (
        ", ..." if len(names) > 3 else "")


def _conflict(out: Path, conflict: _sets.SetConflict) -> Failure:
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


# Seeds 1..18253 all step to a first state below 2147483647 / 7, so every
# instance drawn from one of them has T(1, 1) = 8.
_LOW_SEEDS = range(1, 18254)


def _batch_members(args: argparse.Namespace) -> tuple[Any, dict[str, Any]]:
    """The members of the set that ARGS asks for, and the fields its manifest records as a
    whole: none for --seeds, the table's master and n_max for --seed-table, the suite's for
    --suite; no members for --resume alone. A batch of more than MAX_ENTRIES files is a
    usage error before anything is made."""
    parser = args.parser
    if args.suite is not None:
        if args.n is not None or args.master is not None:
            parser.error("--suite takes neither --n nor --master")
        members = [_sets.SetMember(seed, n, name)
                   for name, seed, n in _suites.suite_members(args.suite)]
        return members, _suites.suite_fields(args.suite)
    if args.seeds is None and args.seed_table is None:
        if args.n is not None or not args.resume:
            parser.error("one of the arguments --seeds --seed-table --suite is required "
                         "(or --resume alone, to complete the set in --out)")
        return (), {}
    if args.n is None:
        parser.error("--seeds and --seed-table need --n")
    count = (len(args.seeds) if args.seed_table is None else args.seed_table) * len(args.n)
    if count > MAX_ENTRIES:
        raise UsageError(f"the batch would write {count} files, more than the {MAX_ENTRIES} "
                         "that one batch may write")
    fields: dict[str, Any] = {}
    if args.seed_table is not None:
        n_max = max(args.n)
        master = 1 if args.master is None else args.master
        try:
            seeds: Any = seed_table(args.seed_table, n_max, master)
        except ValueError as error:
            parser.error(_without_library_prefix(error))
        fields = {"master": master, "n_max": n_max}
    else:
        if args.master is not None:
            parser.error("--master goes with --seed-table")
        seeds = args.seeds
        low = sum(1 for seed in seeds if seed in _LOW_SEEDS)
        if low > 1:
            _error(f"{parser.prog}: warning: {low} of the seeds lie in 1..18253, whose "
                   "instances all have T(1, 1) = 8; see docs/instances.md, and --seed-table "
                   "for seeds whose instances share no draw")
    return [_sets.SetMember(seed, n) for seed in seeds for n in args.n], fields


def _without_library_prefix(error: ValueError) -> str:
    return str(error).removeprefix("exhibgen::seed_table: ")


def _batch(args: argparse.Namespace) -> int:
    members, fields = _batch_members(args)
    out = Path(args.out)
    bar = _ProgressBar()
    try:
        result = _sets.write_set(out, members, args.format, resume=args.resume,
                                 force=args.force, jobs=args.jobs, fields=fields, progress=bar)
    except _sets.SetConflict as conflict:
        raise _conflict(out, conflict) from None
    except _sets.SetError as error:
        raise Failure(printable(str(error))) from None
    except BlockingIOError:
        raise Failure(f"{printable(out)}: another batch is writing to this folder; "
                      "nothing was written") from None
    except OSError as error:
        raise Failure(f"{printable(error.filename or out)}: cannot write: "
                      f"{error.strerror}") from None
    finally:
        bar.close()
    what = "instance" if result.manifest is None else "instance file"
    where = ("in the bundle" if result.manifest is None else f"in {MANIFEST_NAME}")
    _output(f"{printable(out)}: {_count(len(result.written), what)} written, "
            f"{len(result.kept)} kept; {result.total} {where}\n")
    return 0


def _seeds(args: argparse.Namespace) -> int:
    try:
        table = seed_table(args.count, args.n, args.master)
    except ValueError as error:
        args.parser.error(_without_library_prefix(error))
    _output("".join(f"{seed}\n" for seed in table))
    return 0


def _show(args: argparse.Namespace) -> int:
    _output(_formats.dumps(generate(args.seed, args.n), args.format))
    return 0


def _manifest_problems(name: str) -> list[str]:
    """What is wrong with the manifest file NAME: its form and that of each entry."""
    data = _read_input(name, _manifest.MAX_MANIFEST_BYTES)
    try:
        entries = _manifest.read_manifest(data).entries
    except _manifest.ManifestError as error:
        return [_where(_label(name), _formats.InstanceFileError(error.reason, error.line,
                                                                 error.column))]
    problems = []
    for number, entry in enumerate(entries, 1):
        problem = _manifest.entry_problem(entry)
        if problem is not None:
            problems.append(f"{_label(name)}: entry {number}: {problem}")
    return problems


def _validate(args: argparse.Namespace) -> int:
    status = 0
    for name in _input_files(args.files):
        try:
            if isinstance(name, Failure):
                raise name
            if (args.format == "auto" and name != "-"
                    and os.path.basename(name) == MANIFEST_NAME):
                problems = _manifest_problems(name)
            else:
                problems = [_where(_label(name), record)
                            for _, record in _read_records(name, args.format)
                            if isinstance(record, _formats.InstanceFileError)]
        except Failure as failure:
            problems = [str(failure)]
        for problem in problems:
            _error(problem)
            status = 1
    return status


def _stem(name: str, line: int | None = None) -> str:
    """The name under which the instance of file NAME (at LINE of a bundle) is written:
    the file's stem, "stdin" for standard input, with "-LINE" after it for a bundle line."""
    stem = "stdin" if name == "-" else Path(name).stem
    stem = stem if line is None else f"{stem}-{line}"
    return stem if _formats.is_name(stem) else f"instance-{line or 1}"


def _named(record: _formats.Record, name: str, line: int | None) -> _formats.Record:
    """RECORD with a name: its own, else sSEED_nN when its seed is known, else the one
    _stem gives."""
    if record.name is not None:
        return record
    if record.seed is not None:
        return record._replace(name=f"s{record.seed}_n{record.instance.n}")
    return record._replace(name=_stem(name, line))


def _write_file(path: Path, data: bytes, replace: bool) -> str | None:
    """Writes DATA to PATH; what went wrong, or None."""
    try:
        _files.write_atomically(path, data, replace=replace)
    except FileExistsError:
        return f"{printable(path)}: exists already; --force replaces it"
    except OSError as error:
        return f"{printable(path)}: cannot write: {error.strerror}"
    return None


def _convert(args: argparse.Namespace) -> int:
    if args.out_dir is not None:
        return _convert_to_folder(args)
    status = 0
    records = []
    for name in _input_files(args.files):
        try:
            if isinstance(name, Failure):
                raise name
            for line, record in _read_records(name, args.input_format):
                if isinstance(record, _formats.InstanceFileError):
                    _error(_where(_label(name), record))
                    status = 1
                elif args.to == "jsonl" and name != "-":
                    records.append(_named(record, name, line))
                else:
                    records.append(record)
        except Failure as failure:
            _error(str(failure))
            status = 1
    if status:
        return status
    if args.to == "jsonl":
        data = b"".join(_formats.dumps_record(*record) for record in records)
    elif len(records) != 1:
        raise Failure(f"{len(records)} instances to write; --out-dir DIR writes them to a "
                      "folder, --to jsonl to one bundle")
    else:
        data = _formats.dumps(records[0].instance, args.to)
    if args.output is None or args.output == "-":
        _output(data)
        return 0
    problem = _write_file(Path(args.output), data, replace=True)
    if problem is not None:
        raise Failure(problem)
    return 0


def _convert_to_folder(args: argparse.Namespace) -> int:
    """convert --out-dir: a file for each instance file given, and for each line of a bundle
    unless --to jsonl, named after it; nothing is replaced without --force."""
    out = Path(args.out_dir)
    suffix = _formats.suffix(args.to)
    names = list(_input_files(args.files))
    # Two files whose instances would go to one name stop the command before anything is
    # written; bundle lines are named only once read.
    sources: dict[str, str] = {}
    for name in names:
        if isinstance(name, Failure) or (_input_format(name, args.input_format) == "jsonl"
                                         and args.to != "jsonl"):
            continue
        target = _stem(name) + suffix
        if target in sources:
            raise Failure(f"{_label(sources[target])} and {_label(name)} would both be written "
                          f"to {printable(out / target)}; nothing was written")
        sources[target] = name
    try:
        out.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise Failure(f"{printable(out)}: cannot create the folder: "
                      f"{error.strerror}") from None
    status = 0
    written: dict[str, str] = {}

    def write(name: str, stem: str, data: bytes) -> None:
        nonlocal status
        target = stem + suffix
        problem = None
        if target in written:
            problem = (f"{printable(out / target)}: written already from "
                       f"{_label(written[target])}")
        else:
            problem = _write_file(out / target, data, replace=args.force)
        if problem is not None:
            _error(problem)
            status = 1
        else:
            written[target] = name

    for name in names:
        try:
            if isinstance(name, Failure):
                raise name
            bundle = []
            for line, record in _read_records(name, args.input_format):
                if isinstance(record, _formats.InstanceFileError):
                    _error(_where(_label(name), record))
                    status = 1
                elif args.to == "jsonl":
                    bundle.append(_named(record, name, line))
                else:
                    record = _named(record, name, line)
                    write(name, record.name, _formats.dumps(record.instance, args.to))
            if bundle:
                write(name, _stem(name),
                      b"".join(_formats.dumps_record(*record) for record in bundle))
        except Failure as failure:
            _error(str(failure))
            status = 1
    return status


def _verify(args: argparse.Namespace) -> int:
    path = Path(args.path)
    bundle = not path.is_dir() and _formats.format_of(path) == "jsonl"
    read = path if bundle else path / MANIFEST_NAME if path.is_dir() else path
    try:
        result = _sets.verify_set(path, allow_extra=args.allow_extra)
    except _manifest.ManifestError as error:
        where = "" if error.line is None else f":{error.line}:{error.column}"
        raise Failure(f"{printable(read)}{where}: {error.reason}") from None
    except OSError as error:
        what = "cannot read" if bundle else "cannot read the manifest"
        raise Failure(f"{printable(read)}: {what}: {error.strerror}") from None
    label = printable(result.path)
    unit = "lines" if bundle else "entries"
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


def _instance_in(name: str, file_format: str) -> Instance:
    """The instance in the file NAME, read as FILE_FORMAT ('auto': by the name): OSError when
    the file cannot be read, _formats.InstanceFileError when it holds no instance."""
    try:
        return _formats.load(name, None if file_format == "auto" else file_format)
    except _formats.InstanceFileError as error:
        # Told where by the caller: the fault alone.
        raise _formats.InstanceFileError(error.reason, error.line, error.column) from None


def _seeds_of(name: str, file_format: str, limit: int) -> tuple[dict[str, Any], str | None]:
    """What identify reports on the file NAME: its n, the count of its seeds and the smallest
    LIMIT of them; or the error that kept it from being read, with its message."""
    label = printable(name)
    try:
        instance = _instance_in(name, file_format)
    except OSError as error:
        reason = f"cannot read: {error.strerror or error}"
        return {"file": name, "error": reason}, f"{label}: {reason}"
    except _formats.InstanceFileError as error:
        return {"file": name, "error": str(error)}, _where(label, error)
    found = find_seeds(instance, limit)
    return {"file": name, "n": instance.n, "count": found.count, "seeds": list(found.seeds)}, None


def _identify_line(report: dict[str, Any]) -> str:
    name = printable(report["file"])
    count, seeds, n = report["count"], report["seeds"], report["n"]
    listed = ", ".join(map(str, seeds))
    if count == 0:
        return f"{name}: no seed gives this instance"
    if len(seeds) == count:
        return f"{name}: {'seed' if count == 1 else 'seeds'} {listed} (n {n})"
    if not seeds:
        return f"{name}: {count} {'seed' if count == 1 else 'seeds'} (n {n})"
    return f"{name}: {count} seeds, the smallest {listed}, ... (n {n})"


def _identify(args: argparse.Namespace) -> int:
    status = 0
    # The searches let other threads run, so files are searched side by side; the reports
    # come out in the order of the files all the same.
    workers = min(len(args.files), os.cpu_count() or 1)
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers)
    try:
        for report, message in pool.map(lambda name: _seeds_of(name, args.format, args.limit),
                                        args.files):
            if message is not None or report["count"] == 0:
                status = 1
            if args.json:
                _output(json.dumps(report) + "\n")
            elif message is not None:
                _error(message)
            else:
                _output(_identify_line(report) + "\n")
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
    return status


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
    drawn_from.add_argument("--seed-table", type=table_length, metavar="K",
                            help="the K seeds of a seed table for the largest n of --n, "
                            "whose instances share no draw")
    drawn_from.add_argument("--suite", type=int, choices=sorted(_suites.SUITES),
                            help="the published suite of this number, its members named "
                            "suiteNUMBER-N-MM")
    batch.add_argument("--n", type=_list_type(0, MAX_EXHIBITIONS, "number of exhibitions"),
                       help="numbers of exhibitions and ranges, such as 5,10,20")
    batch.add_argument("--master", type=master, metavar="M",
                       help="the seed table's master seed, 1 to 2147483646 (default: 1)")
    batch.add_argument("--out", required=True, metavar="DIR", type=_name_type("a folder"),
                       help="the folder, made if missing, or the bundle with --format jsonl")
    batch.add_argument("--format", choices=_formats.FORMATS, default=None,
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
    show.add_argument("--format", choices=_formats.FORMATS, default="text",
                      help="text, the program's bytes (the default), json, npz, jsonl or dzn")
    show.set_defaults(run=_show)

    readable = ("auto", *_formats.READABLE_FORMATS)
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
    convert.add_argument("--to", choices=_formats.FORMATS, required=True)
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
    verify.set_defaults(run=_verify)

    identify = commands.add_parser(
        "identify", allow_abbrev=False, help="tell which seeds give instance files",
        description="For each FILE, tell which seeds give its instance: FILE: seed S (n N), "
        "FILE: seeds S, T (n N), or, when there are more than --limit, how many and the "
        "smallest; FILE: no seed gives this instance when none does. A name is read by its "
        "suffix (.json, .npz, .jsonl holding one instance, any other as text), unless "
        "--format says otherwise. Exits with 1 "
        "when a file has no seed or cannot be read.")
    identify.add_argument("files", nargs="+", metavar="FILE")
    identify.add_argument("--json", action="store_true",
                          help='one JSON object a line: {"file", "n", "count", "seeds"}, or '
                          '{"file", "error"}')
    identify.add_argument("--format", choices=("auto", *_formats.READABLE_FORMATS),
                          default="auto",
                          help="how to read the files (default: auto, by the name)")
    identify.add_argument("--limit", type=_integer_type(0, 1 << 32, "limit"), default=10,
                          help="list at most this many seeds of a file (default: 10)")
    identify.set_defaults(run=_identify)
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
    except OSError as error:
        name = f"{printable(error.filename)}: " if error.filename else ""
        _error(f"{prog}: {name}{error.strerror or error}")
        return 1


def _drop_output() -> None:
    """Throws away what standard output still holds, so that Python does not try to write
    it again, and report it, at exit."""
    with contextlib.suppress(OSError, ValueError, AttributeError):
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
