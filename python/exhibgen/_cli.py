"""The command exhibgen-tools, also run as python3 -m exhibgen.

Subcommands: batch (a grid of instance files and their manifest), seeds (a
seed table), show (one instance on standard output), validate, convert and
verify. Exit status: 0
on success, 1 on a failure (one message on standard error, no traceback), 2
on a usage error (argparse's message), 130 when stopped by SIGINT and 143 by
SIGTERM, after the message "interrupted". Every file name in a message is
shown through _files.printable.
"""

from __future__ import annotations

import argparse
import contextlib
import errno
import hashlib
import os
import re
import signal
import sys
import threading
from collections.abc import Iterator, Sequence
from pathlib import Path
from typing import Any, NoReturn

from exhibgen import _files, _formats, _manifest, _suites
from exhibgen._core import MAX_EXHIBITIONS, generate, seed_table, version
from exhibgen._files import printable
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


def _read_input(name: str, limit: int = _formats.MAX_INSTANCE_BYTES) -> bytes:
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
    return f"{label}:{error.line}:{error.column}: {error.reason}"


def _input_format(name: str, chosen: str) -> str:
    if chosen != "auto":
        return chosen
    return "text" if name == "-" else _formats.format_of(name)


def _sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


@contextlib.contextmanager
def _progress(total: int) -> Iterator[Any]:
    """A progress bar on standard error when it is a terminal; otherwise, or without tqdm,
    an object that shows nothing."""
    bar = None
    if sys.stderr.isatty():
        try:
            from tqdm import tqdm
        except ImportError:
            pass
        else:
            bar = tqdm(total=total, unit="file", file=sys.stderr, leave=False)
    try:
        yield bar
    finally:
        if bar is not None:
            bar.close()


# Manifests -------------------------------------------------------------------


def _manifest_entries(path: Path) -> list[Any]:
    try:
        data = _files.read_file(path, _manifest.MAX_MANIFEST_BYTES)
    except OSError as error:
        raise Failure(f"{printable(path)}: cannot read the manifest: {error.strerror}") from None
    try:
        return _manifest.manifest_entries(data)
    except _manifest.ManifestError as error:
        where = "" if error.line is None else f":{error.line}:{error.column}"
        raise Failure(f"{printable(path)}{where}: {error.reason}") from None


# Subcommands -----------------------------------------------------------------


# Seeds 1..18253 all step to a first state below 2147483647 / 7, so every
# instance drawn from one of them has T(1, 1) = 8.
_LOW_SEEDS = range(1, 18254)


def _batch_members(args: argparse.Namespace, suffix: str) -> tuple[list[dict[str, Any]],
                                                                    dict[str, Any]]:
    """The members of the set that ARGS asks for, each {"name" (suites only), "seed", "n",
    "file"}, and the fields its manifest records as a whole."""
    parser = args.parser
    if args.suite is not None:
        if args.n is not None or args.master is not None:
            parser.error("--suite takes neither --n nor --master")
        members = [{"name": name, "seed": seed, "n": n, "file": f"{name}{suffix}"}
                   for name, seed, n in _suites.suite_members(args.suite)]
        return members, _suites.suite_fields(args.suite)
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
            seeds = seed_table(args.seed_table, n_max, master)
        except ValueError as error:
            parser.error(_without_library_prefix(error))
        fields = {"master": master, "n_max": n_max}
    else:
        if args.master is not None:
            parser.error("--master goes with --seed-table")
        seeds = args.seeds
        low = sum(1 for seed in seeds if seed in _LOW_SEEDS)
        if low > 1:
            print(f"{parser.prog}: warning: {low} of the seeds lie in 1..18253, whose "
                  "instances all have T(1, 1) = 8; see docs/instances.md, and --seed-table "
                  "for seeds whose instances share no draw", file=sys.stderr)
    members = [{"seed": seed, "n": n, "file": f"s{seed}_n{n}{suffix}"}
               for seed in seeds for n in args.n]
    return members, fields


def _without_library_prefix(error: ValueError) -> str:
    return str(error).removeprefix("exhibgen::seed_table: ")


def _batch(args: argparse.Namespace) -> int:
    out = Path(args.out)
    suffix = _formats.suffix(args.format)
    members, fields = _batch_members(args, suffix)
    names = [member["file"] for member in members]
    try:
        out.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise Failure(f"{printable(out)}: cannot create the folder: {error.strerror}") from None

    with _writers_lock(out):
        _files.remove_stale_temporaries(out)
        if not args.force:
            existing = [name for name in [*names, MANIFEST_NAME] if os.path.lexists(out / name)]
            if existing:
                some = ", ".join(map(printable, existing[:3])) + (
                    ", ..." if len(existing) > 3 else "")
                raise Failure(f"{printable(out)}: {len(existing)} of the files exist already "
                              f"({some}); nothing was written; --force overwrites them")
        library_version = version()
        entries = []
        with _progress(len(members) + 1) as bar:
            for member in members:
                data = _formats.dumps(generate(member["seed"], member["n"]), args.format)
                _write(out / member["file"], data, replace=args.force, defer_folder_sync=True,
                       inside=out)
                entries.append({**member, "format": args.format, "sha256": _sha256(data),
                                "library_version": library_version})
                if bar is not None:
                    bar.update()
            # The files are on the disk before the manifest that lists them.
            _files.sync_folder(out)
            _write(out / MANIFEST_NAME, _manifest.manifest_text(entries, fields).encode("ascii"),
                   replace=args.force, inside=out)
    _output(f"{printable(out)}: {len(entries)} instance files and {MANIFEST_NAME}\n")
    return 0


@contextlib.contextmanager
def _writers_lock(folder: Path) -> Iterator[None]:
    """The lock of the set in FOLDER, or Failure at once if another batch holds it."""
    with contextlib.ExitStack() as stack:
        try:
            stack.enter_context(_files.lock_folder(folder))
        except BlockingIOError:
            raise Failure(f"{printable(folder)}: another batch is writing to this folder; "
                          "nothing was written") from None
        except OSError as error:
            raise Failure(f"{printable(folder)}: cannot lock the folder: "
                          f"{error.strerror}") from None
        yield


def _write(path: Path, data: bytes, **options: Any) -> None:
    """Writes DATA to PATH as write_atomically does with OPTIONS; Failure if it cannot."""
    try:
        _files.write_atomically(path, data, **options)
    except FileExistsError:
        raise Failure(f"{printable(path)}: cannot write: it exists already; --force "
                      "overwrites it") from None
    except OSError as error:
        raise Failure(f"{printable(path)}: cannot write: {error.strerror}") from None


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


def _validate(args: argparse.Namespace) -> int:
    status = 0
    for name in args.files:
        try:
            _formats.loads(_read_input(name), _input_format(name, args.format))
        except Failure as failure:
            _error(str(failure))
            status = 1
        except _formats.InstanceFileError as error:
            _error(_where(_label(name), error))
            status = 1
    return status


def _convert(args: argparse.Namespace) -> int:
    data = _read_input(args.file)
    try:
        instance = _formats.loads(data, _input_format(args.file, args.input_format))
    except _formats.InstanceFileError as error:
        raise Failure(_where(_label(args.file), error)) from None
    converted = _formats.dumps(instance, args.to)
    if args.output is None or args.output == "-":
        _output(converted)
    else:
        _write(Path(args.output), converted)
    return 0


def _verify(args: argparse.Namespace) -> int:
    given = Path(args.path)
    manifest = given / MANIFEST_NAME if given.is_dir() else given
    folder = manifest.parent
    entries = _manifest_entries(manifest)
    failures = 0
    for number, entry in enumerate(entries, 1):
        problem = _manifest.entry_problem(entry)
        if problem is not None:
            _error(f"{printable(manifest)}: entry {number}: {problem}")
            failures += 1
            continue
        seed, n, file_format = entry["seed"], entry["n"], entry.get("format", "text")
        what = f"seed {seed}, n {n} ({file_format})"
        label = (printable(folder / entry["file"]) if "file" in entry
                 else f"{printable(manifest)}: entry {number}")
        recorded = entry["sha256"].lower()
        if _sha256(_formats.dumps(generate(seed, n), file_format)) != recorded:
            _error(f"{label}: the recorded SHA-256 is not that of {what}")
            failures += 1
            continue
        if "file" not in entry:
            continue
        try:
            content = _files.read_file(folder / entry["file"], _formats.MAX_INSTANCE_BYTES,
                                       inside=folder)
        except OSError as error:
            _error(f"{label}: cannot read: {error.strerror}")
            failures += 1
            continue
        if _sha256(content) != recorded:
            _error(f"{label}: the content differs from {what}")
            failures += 1
    if failures:
        _error(f"{printable(manifest)}: {failures} of {len(entries)} entries do not match")
        return 1
    _output(f"{printable(manifest)}: all {len(entries)} entries match\n")
    return 0


# The parser and main -------------------------------------------------------------


class _Parser(argparse.ArgumentParser):
    """argparse's parser, with what it writes escaped (an argument may hold any byte) and a
    failure to write to standard output a Failure."""

    def error(self, message: str) -> NoReturn:
        super().error(_files.visible(message))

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
        "batch", allow_abbrev=False, help="write a grid of instance files and their manifest",
        description="Write the instance of every pair of a seed and a number of exhibitions to "
        f"DIR/sSEED_nN.txt (or .json) and list them in DIR/{MANIFEST_NAME}. The seeds are "
        "those of --seeds, or the K seeds of a seed table (see the command seeds) for the "
        "largest n of --n with --seed-table K. --suite 1 writes the published suite 1 instead, "
        "to DIR/suite1-N-MM.txt. Existing files are left alone unless --force is given. Each "
        "file is written whole or not at all.")
    drawn_from = batch.add_mutually_exclusive_group(required=True)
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
                       help="the folder, made if missing")
    batch.add_argument("--format", choices=_formats.FORMATS, default="text",
                       help="the format of the files (default: text)")
    batch.add_argument("--force", action="store_true", help="overwrite existing files")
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
                      help="text, the program's bytes (the default), or json")
    show.set_defaults(run=_show)

    validate = commands.add_parser(
        "validate", allow_abbrev=False, help="check instance files",
        description="Check that each FILE holds a valid instance; for each one that does not, "
        "print FILE:LINE:COL: REASON, or FILE: REASON when the fault has no one place (a JSON "
        "value of the wrong shape). A name ending in .json is read as JSON, any other as "
        "text; - reads standard input, as text unless --format says otherwise.")
    validate.add_argument("files", nargs="+", metavar="FILE")
    validate.add_argument("--format", choices=("auto", *_formats.FORMATS), default="auto",
                          help="how to read the files (default: auto, by the name)")
    validate.set_defaults(run=_validate)

    convert = commands.add_parser(
        "convert", allow_abbrev=False, help="convert an instance file between text and JSON",
        description="Read the instance in FILE (- for standard input) and write it in the "
        "format given by --to, to standard output or to OUT.")
    convert.add_argument("file", metavar="FILE")
    convert.add_argument("--to", choices=_formats.FORMATS, required=True)
    convert.add_argument("--from", dest="input_format", choices=("auto", *_formats.FORMATS),
                         default="auto",
                         help="how to read FILE (default: auto, .json as JSON, else text)")
    convert.add_argument("-o", "--output", metavar="OUT", type=_name_type("a file"),
                         help="the file to write, replaced whole")
    convert.set_defaults(run=_convert)

    verify = commands.add_parser(
        "verify", allow_abbrev=False, help="check files against their manifest",
        description=f"Regenerate every entry of DIR/{MANIFEST_NAME}, or of the manifest file "
        "given, and compare it with the recorded SHA-256 and with the file, when the entry "
        "names one. Prints one line for each mismatch and exits with 1 if there is any.")
    verify.add_argument("path", metavar="DIR", help="a batch folder or a manifest file")
    verify.set_defaults(run=_verify)
    return parser


def _stop(number: int, frame: Any) -> None:
    """The handler of SIGINT and SIGTERM: the first one stops the command, any later one is
    ignored, so that nothing interrupts the way out."""
    for each in _STOPS:
        signal.signal(each, signal.SIG_IGN)
    raise KeyboardInterrupt(number)


_STOPS = (signal.SIGINT, signal.SIGTERM)


def _stopped_status(stop: KeyboardInterrupt) -> int:
    """The exit status after STOP: 128 and the number of the signal, SIGINT's unless STOP
    says SIGTERM."""
    return 128 + (signal.SIGTERM if stop.args[:1] == (signal.SIGTERM,) else signal.SIGINT)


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
                for number in _STOPS:
                    if signal.getsignal(number) is not signal.SIG_IGN:
                        signal.signal(number, _stop)
            status = _run(build_parser(prog), sys.argv[1:] if argv is None else argv, prog)
        finally:
            if in_main_thread:
                for number in _STOPS:
                    signal.signal(number, signal.SIG_IGN)
    except KeyboardInterrupt as stop:
        _error(f"{prog}: interrupted")
        status = _stopped_status(stop)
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
