"""The command exhibgen-tools (python3 -m exhibgen): one public call a subcommand.

batch, seeds, show, validate, convert, verify, identify, stats and plot each
take their arguments as exhibgen._command_line parses them, call one public function of the package (write_set,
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
import sys
import warnings
from collections.abc import Sequence
from pathlib import Path
from typing import Any

from exhibgen import (MANIFEST_NAME, MAX_BATCH_FILES, ConvertError, FileFault, ManifestError,
                      OutputExists, SeedGrid, SetConflict, SetError, SmallSeedWarning,
                      TooManyInstances, TooMuchWork, convert, dumps, format_of, format_summary,
                      generate, identify, iter_seed_table, load_all, plot_instance,
                      plot_summary, require_matplotlib, seed_table_refusal, suite, summarise,
                      validate, verify_set, write_set)
from exhibgen import _command_line, _console, _stops
from exhibgen._console import printable
from exhibgen._read import seed_column
from exhibgen._sets.shards import recorded_shard_size


class Failure(Exception):
    """A failure of the command: its message goes to standard error and the status is 1."""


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


def build_parser(prog: str) -> argparse.ArgumentParser:
    """The argument parser of the command, named PROG in its messages."""
    return _command_line.build_parser(prog, (_batch, _seeds, _show, _validate, _convert,
                                             _verify, _identify, _stats, _plot))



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
        args = parser.parse_args(_command_line.joined(argv))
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
