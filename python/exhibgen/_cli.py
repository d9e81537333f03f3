"""The command exhibgen-tools, also run as python3 -m exhibgen.

Subcommands: batch (a grid of instance files and their manifest), show (one
instance on standard output), validate, convert, verify, and identify (the
seeds of instance files). Exit status: 0
on success, 1 on a failure (one message on standard error, no traceback), 2
on a usage error (argparse's message), 130 when interrupted.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import contextlib
import errno
import hashlib
import json
import os
import re
import signal
import sys
from collections.abc import Iterator, Sequence
from pathlib import Path
from typing import Any

from exhibgen import _files, _formats, _manifest
from exhibgen._core import MAX_EXHIBITIONS, generate, version
from exhibgen._core import Instance, find_seeds
from exhibgen._integer_lists import LIST, parse_integer_list
from exhibgen._manifest import INT32_MAX as _INT32_MAX
from exhibgen._manifest import INT32_MIN as _INT32_MIN
from exhibgen._manifest import MANIFEST_NAME

_STDIN_LABEL = "<stdin>"


class Failure(Exception):
    """A failure of the command: its message goes to standard error and the status is 1."""


# Lists of integers -----------------------------------------------------------

def _list_type(low: int, high: int, what: str):
    def convert(text: str) -> list[int]:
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


def _write_output(data: bytes) -> None:
    """Writes DATA to standard output, all of it: a buffered write may stop short of the end
    without an error, as when the reader of a pipe goes away, and the next one reports why."""
    out = sys.stdout.buffer
    rest = memoryview(data)
    try:
        while rest:
            written = out.write(rest)
            if not written:
                raise OSError(errno.EIO, os.strerror(errno.EIO))
            rest = rest[written:]
        out.flush()
    except BrokenPipeError:
        raise
    except OSError as error:
        raise Failure(f"cannot write to standard output: {error.strerror}") from None


def _read_input(name: str) -> bytes:
    """The bytes of the file NAME, or of standard input for '-'; Failure if unreadable."""
    if name == "-":
        return sys.stdin.buffer.read()
    try:
        return _files.read_file(Path(name))
    except OSError as error:
        raise Failure(f"{name}: cannot read: {error.strerror}") from None


def _label(name: str) -> str:
    return _STDIN_LABEL if name == "-" else name


def _where(label: str, error: _formats.InstanceFileError) -> str:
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
        data = _files.read_file(path)
    except OSError as error:
        raise Failure(f"{path}: cannot read the manifest: {error.strerror}") from None
    try:
        return _manifest.manifest_entries(data)
    except _manifest.ManifestError as error:
        where = "" if error.line is None else f":{error.line}:{error.column}"
        raise Failure(f"{path}{where}: {error.reason}") from None


# Subcommands -----------------------------------------------------------------


def _batch(args: argparse.Namespace) -> int:
    out = Path(args.out)
    suffix = _formats.suffix(args.format)
    pairs = [(seed, n) for seed in args.seeds for n in args.n]
    names = [f"s{seed}_n{n}{suffix}" for seed, n in pairs]
    if not args.force:
        existing = [name for name in [*names, MANIFEST_NAME] if os.path.lexists(out / name)]
        if existing:
            some = ", ".join(existing[:3]) + (", ..." if len(existing) > 3 else "")
            raise Failure(f"{out}: {len(existing)} of the files exist already ({some}); "
                          "nothing was written; --force overwrites them")
    try:
        out.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise Failure(f"{out}: cannot create the folder: {error.strerror}") from None

    mode = _files.file_mode()
    library_version = version()
    entries = []
    with _progress(len(pairs) + 1) as bar:
        for (seed, n), name in zip(pairs, names):
            data = _formats.dumps(generate(seed, n), args.format)
            _write(out / name, data, mode)
            entries.append({"seed": seed, "n": n, "file": name, "format": args.format,
                            "sha256": _sha256(data), "library_version": library_version})
            if bar is not None:
                bar.update()
        _write(out / MANIFEST_NAME, _manifest.manifest_text(entries).encode("ascii"), mode)
    print(f"{out}: {len(entries)} instance files and {MANIFEST_NAME}")
    return 0


def _write(path: Path, data: bytes, mode: int) -> None:
    try:
        _files.write_atomically(path, data, mode)
    except OSError as error:
        raise Failure(f"{path}: cannot write: {error.strerror}") from None


def _show(args: argparse.Namespace) -> int:
    _write_output(_formats.dumps(generate(args.seed, args.n), args.format))
    return 0


def _validate(args: argparse.Namespace) -> int:
    status = 0
    for name in args.files:
        try:
            _formats.loads(_read_input(name), _input_format(name, args.format))
        except Failure as failure:
            print(failure, file=sys.stderr)
            status = 1
        except _formats.InstanceFileError as error:
            print(_where(_label(name), error), file=sys.stderr)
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
        _write_output(converted)
    else:
        _write(Path(args.output), converted, _files.file_mode())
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
            print(f"{manifest}: entry {number}: {problem}", file=sys.stderr)
            failures += 1
            continue
        seed, n, file_format = entry["seed"], entry["n"], entry.get("format", "text")
        what = f"seed {seed}, n {n} ({file_format})"
        label = f"{folder / entry['file']}" if "file" in entry else f"{manifest}: entry {number}"
        recorded = entry["sha256"].lower()
        if _sha256(_formats.dumps(generate(seed, n), file_format)) != recorded:
            print(f"{label}: the recorded SHA-256 is not that of {what}", file=sys.stderr)
            failures += 1
            continue
        if "file" not in entry:
            continue
        try:
            content = (folder / entry["file"]).read_bytes()
        except OSError as error:
            print(f"{label}: cannot read: {error.strerror}", file=sys.stderr)
            failures += 1
            continue
        if _sha256(content) != recorded:
            print(f"{label}: the content differs from {what}", file=sys.stderr)
            failures += 1
    if failures:
        print(f"{manifest}: {failures} of {len(entries)} entries do not match", file=sys.stderr)
        return 1
    print(f"{manifest}: all {len(entries)} entries match")
    return 0


def _instance_in(name: str, file_format: str) -> Instance:
    """The instance in the file NAME, read as FILE_FORMAT ('auto': by the name): OSError when
    the file cannot be read, _formats.InstanceFileError when it holds no instance."""
    return _formats.loads(_files.read_file(Path(name)), _input_format(name, file_format))


def _seeds_of(name: str, file_format: str, limit: int) -> tuple[dict[str, Any], str | None]:
    """What identify reports on the file NAME: its n, the count of its seeds and the smallest
    LIMIT of them; or the error that kept it from being read, with its message."""
    label = _files.printable(name)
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
    name = _files.printable(report["file"])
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
                _write_output((json.dumps(report) + "\n").encode("ascii"))
            elif message is not None:
                print(message, file=sys.stderr)
            else:
                _write_output((_identify_line(report) + "\n").encode("utf-8", "backslashreplace"))
    finally:
        pool.shutdown(wait=True, cancel_futures=True)
    return status


# The parser and main -------------------------------------------------------------


def build_parser(prog: str) -> argparse.ArgumentParser:
    """The argument parser of the command, named PROG in its messages."""
    parser = argparse.ArgumentParser(
        prog=prog, allow_abbrev=False,
        description="Generate, show, check and convert instances of the exhibition-scheduling "
        "problem; the Python companion of exhibgen.")
    parser.add_argument("--version", action="version", version=f"%(prog)s {version()}")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")

    seed = _integer_type(_INT32_MIN, _INT32_MAX, "seed")
    count = _integer_type(0, MAX_EXHIBITIONS, "number of exhibitions")

    batch = commands.add_parser(
        "batch", allow_abbrev=False, help="write a grid of instance files and their manifest",
        description="Write the instance of every pair of a seed and a number of exhibitions to "
        f"DIR/sSEED_nN.txt (or .json) and list them in DIR/{MANIFEST_NAME}. Existing files "
        "are left alone unless --force is given. Each file is written whole or not at all.")
    batch.add_argument("--seeds", required=True,
                       type=_list_type(_INT32_MIN, _INT32_MAX, "seed"),
                       help="seeds and ranges, such as 1-50,100 or -5--1")
    batch.add_argument("--n", required=True,
                       type=_list_type(0, MAX_EXHIBITIONS, "number of exhibitions"),
                       help="numbers of exhibitions and ranges, such as 5,10,20")
    batch.add_argument("--out", required=True, metavar="DIR", help="the folder, made if missing")
    batch.add_argument("--format", choices=_formats.FORMATS, default="text",
                       help="the format of the files (default: text)")
    batch.add_argument("--force", action="store_true", help="overwrite existing files")
    batch.set_defaults(run=_batch)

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
    convert.add_argument("-o", "--output", metavar="OUT", help="the file to write, replaced whole")
    convert.set_defaults(run=_convert)

    verify = commands.add_parser(
        "verify", allow_abbrev=False, help="check files against their manifest",
        description=f"Regenerate every entry of DIR/{MANIFEST_NAME}, or of the manifest file "
        "given, and compare it with the recorded SHA-256 and with the file, when the entry "
        "names one. Prints one line for each mismatch and exits with 1 if there is any.")
    verify.add_argument("path", metavar="DIR", help="a batch folder or a manifest file")
    verify.set_defaults(run=_verify)

    identify = commands.add_parser(
        "identify", allow_abbrev=False, help="tell which seeds give instance files",
        description="For each FILE, tell which seeds give its instance: FILE: seed S (n N), "
        "FILE: seeds S, T (n N), or, when there are more than --limit, how many and the "
        "smallest; FILE: no seed gives this instance when none does. A name ending in .json "
        "is read as JSON, any other as text, unless --format says otherwise. Exits with 1 "
        "when a file has no seed or cannot be read.")
    identify.add_argument("files", nargs="+", metavar="FILE")
    identify.add_argument("--json", action="store_true",
                          help='one JSON object a line: {"file", "n", "count", "seeds"}, or '
                          '{"file", "error"}')
    identify.add_argument("--format", choices=("auto", *_formats.FORMATS), default="auto",
                          help="how to read the files (default: auto, by the name)")
    identify.add_argument("--limit", type=_integer_type(0, 1 << 32, "limit"), default=10,
                          help="list at most this many seeds of a file (default: 10)")
    identify.set_defaults(run=_identify)
    return parser


def _stop(signal_number: int, frame: Any) -> None:
    raise KeyboardInterrupt


def main(argv: Sequence[str] | None = None, prog: str = "exhibgen-tools") -> int:
    """Runs the command on ARGV (the process's arguments by default) and returns its exit
    status."""
    parser = build_parser(prog)
    args = parser.parse_args(_join_list_values(sys.argv[1:] if argv is None else argv))
    # A termination request stops the command as an interrupt does, so that
    # temporary files are removed on the way out.
    signal.signal(signal.SIGTERM, _stop)
    try:
        return args.run(args)
    except Failure as failure:
        print(f"{prog}: {failure}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print(f"{prog}: interrupted", file=sys.stderr)
        return 130
    except BrokenPipeError:
        # The reader of standard output has gone, as with "| head": stop in
        # silence, and keep Python from reporting it again at exit.
        with contextlib.suppress(OSError):
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except OSError as error:
        name = f"{error.filename}: " if error.filename else ""
        print(f"{prog}: {name}{error.strerror or error}", file=sys.stderr)
        return 1

