"""Reproducible random instances of an exhibition-scheduling problem.

An instance of n exhibitions is a matrix of times T (n by n, 8..14) and a
symmetric matrix of times between exhibitions S (n + 1 by n + 1, row and
column 0 the start point, 2..10 off the diagonal, 0 on it)::

    >>> import exhibgen
    >>> instance = exhibgen.generate(1, 2)
    >>> instance.times
    array([[ 8,  8],
           [13, 11]], dtype=int32)
    >>> instance.to_text()
    b'2 2\\r\\n8 8 \\r\\n13 11 \\r\\n6 6\\r\\n3 3\\r\\n0 2  \\r\\n2 0  \\r\\n'

generate() draws as the exhibgen program does, so for n up to 20 to_text()
is the program's file byte for byte. The work is done by the C++ library
exhibgen:: (the extension module exhibgen._core); python3 -m exhibgen is the
command exhibgen-tools.

Files and sets: load() and save() read and write one instance in any of
FORMATS (text, json, npz, jsonl, dzn), load_all() reads every
instance of a bundle; write_set() makes, completes and extends a set (a folder
with its manifest, or a jsonl bundle) and verify_set() checks one::

    >>> exhibgen.save(instance, "inst.npz")
    >>> exhibgen.load("inst.npz") == instance
    True
    >>> result = exhibgen.write_set("set", [(seed, 20) for seed in range(100001, 100051)])
    >>> result.written[:2], result.total
    (('s100001_n20.txt', 's100002_n20.txt'), 50)
    >>> exhibgen.verify_set("set").ok
    True

Everything the command exhibgen-tools does is here too: dumps() and loads()
turn an instance into the bytes of a format and back, iter_load() streams the
instances of a bundle, convert() and validate() work on files and folders
(find_instance_files() says which files a folder stands for), identify()
tells which seeds give the instances of files, and suite("1") is a published
suite, its members by name. A file that holds no instance, a bundle's line
or a manifest that is wrong is a FileFault (InstanceFileError,
ManifestError), which tells where: path, line or entry, column.

Figures and pictures: describe() measures an instance, summarise() a set (by n,
in bounded memory); plot_instance(), plot_summary() and Instance.plot() draw
them with matplotlib, which only they import. In Jupyter instances and sets'
results show themselves as HTML.
"""

from exhibgen import _stops

with _stops.loading():  # stop requests wait while the package loads (see _stops)
    from exhibgen._core import (
        MAX_EXHIBITIONS,
        MAX_TIME,
        MAX_TRAVEL,
        MIN_TIME,
        MIN_TRAVEL,
        FoundSeeds,
        Instance,
        ParseError,
        find_seeds,
        generate,
        parse,
        seed_table,
        seed_table_index,
        seed_table_refusal,
        version,
    )
    from exhibgen import _html, _plot
    from exhibgen._convert import ConvertResult, convert
    from exhibgen._describe import Summary, describe, format_summary, summarise
    from exhibgen._faults import (
        ConvertError,
        Error,
        FileFault,
        InstanceFileError,
        ManifestError,
        OutputExists,
        SeedTableEnd,
        SetConflict,
        SetError,
        SmallSeedWarning,
        TooManyInstances,
        TooMuchWork,
    )
    from exhibgen._formats import FORMATS, READABLE_FORMATS, Record, dumps, format_of, loads
    from exhibgen._formats import suffix as format_suffix
    from exhibgen._formats import text_sha256 as _text_sha256
    from exhibgen._identify import Identified, identify
    from exhibgen._manifest import MANIFEST_NAME
    from exhibgen._manifest import schema as manifest_schema
    from exhibgen._plot import picture_suffix, plot_instance, plot_summary, require_matplotlib
    from exhibgen._read import (find_instance_files, iter_batches, iter_load, load, load_all,
                                read_seeds, save, validate)
    from exhibgen._rules import MAX_BATCH_FILES, MAX_VERIFY_CELLS
    from exhibgen._seeds import SUITES, IntegerList, SeedGrid, Suite
    from exhibgen._seeds import SuiteMember
    from exhibgen._seeds import integer_list, iter_seed_table, suite
    from exhibgen._sets import Finding, SetMember, VerifyResult, WriteResult, verify_set, write_set
    from exhibgen._generator import Generator, seed_table_array, seed_table_length, table_dataset
    from exhibgen._stacked import Batch, InstanceDataset, collate_batch, generate_batch

# The classes are defined in exhibgen._core; exhibgen is where users find
# them, in reprs and in tracebacks alike.
Instance.__module__ = __name__
ParseError.__module__ = __name__
FoundSeeds.__module__ = __name__
for _class in (ConvertError, ConvertResult, Error, FileFault, Identified, InstanceFileError,
               IntegerList, ManifestError, OutputExists, Record, Finding, SeedGrid,
               SeedTableEnd, SetConflict, SetError, SetMember, SmallSeedWarning, Suite,
               SuiteMember, Summary,
               TooManyInstances, TooMuchWork, VerifyResult, WriteResult):
    _class.__module__ = __name__
del _class
Batch.__module__ = __name__
Generator.__module__ = __name__
InstanceDataset.__module__ = __name__


def _instance_repr(self: Instance) -> str:
    return f"<exhibgen.Instance n={self.n} sha256={_text_sha256(self)[:12]}>"


# Written as the module writes its own docstrings: the signature line, then the text.
_instance_repr.__doc__ = (
    "__repr__() -> str\n\n<exhibgen.Instance n=N sha256=...>: the number of exhibitions and "
    "the first 12 hexadecimal digits of the SHA-256 of the instance's text, which tells "
    "instances apart and matches sha256sum of the file.")
Instance.__repr__ = _instance_repr


# Pictures (matplotlib, imported only when one is drawn) and Jupyter's HTML reprs.
Instance.plot = _plot.instance_plot
_html.attach_reprs(Instance, FoundSeeds, VerifyResult, WriteResult)

__version__: str = version()

__all__ = [
    "FORMATS",
    "MANIFEST_NAME",
    "MAX_BATCH_FILES",
    "MAX_EXHIBITIONS",
    "MAX_TIME",
    "MAX_TRAVEL",
    "MAX_VERIFY_CELLS",
    "MIN_TIME",
    "MIN_TRAVEL",
    "READABLE_FORMATS",
    "SUITES",
    "Batch",
    "ConvertError",
    "ConvertResult",
    "Error",
    "FileFault",
    "Finding",
    "FoundSeeds",
    "Generator",
    "Identified",
    "Instance",
    "InstanceDataset",
    "InstanceFileError",
    "IntegerList",
    "ManifestError",
    "OutputExists",
    "ParseError",
    "Record",
    "SeedGrid",
    "SeedTableEnd",
    "SetConflict",
    "SetError",
    "SetMember",
    "SmallSeedWarning",
    "Suite",
    "SuiteMember",
    "Summary",
    "TooManyInstances",
    "TooMuchWork",
    "VerifyResult",
    "WriteResult",
    "collate_batch",
    "convert",
    "describe",
    "dumps",
    "find_instance_files",
    "find_seeds",
    "format_of",
    "format_suffix",
    "format_summary",
    "generate",
    "generate_batch",
    "identify",
    "integer_list",
    "iter_batches",
    "iter_load",
    "iter_seed_table",
    "load",
    "load_all",
    "loads",
    "manifest_schema",
    "parse",
    "picture_suffix",
    "plot_instance",
    "plot_summary",
    "read_seeds",
    "require_matplotlib",
    "save",
    "seed_table",
    "seed_table_array",
    "seed_table_index",
    "seed_table_length",
    "seed_table_refusal",
    "suite",
    "summarise",
    "table_dataset",
    "validate",
    "verify_set",
    "version",
    "write_set",
    "__version__",
]
