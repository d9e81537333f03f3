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
FORMATS (text, json, npz, jsonl; dzn is written only), load_all() reads every
instance of a bundle; write_set() makes, completes and extends a set (a folder
with its manifest, or a jsonl bundle) and verify_set() checks one::

    >>> exhibgen.save(instance, "inst.npz")
    >>> exhibgen.load("inst.npz") == instance
    True
    >>> result = exhibgen.write_set("set", [(seed, 20) for seed in range(1, 51)])
    >>> result.written[:2], result.total
    (('s1_n20.txt', 's2_n20.txt'), 50)
    >>> exhibgen.verify_set("set").ok
    True
"""

import hashlib as _hashlib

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
    version,
)
from exhibgen._describe import Summary, describe, format_summary, summarise
from exhibgen._formats import FORMATS, InstanceFileError, Record, format_of, load, load_all, save
from exhibgen._manifest import ManifestError
from exhibgen._manifest import schema as manifest_schema
from exhibgen._sets import (
    Finding,
    SetConflict,
    SetError,
    SetMember,
    VerifyResult,
    WriteResult,
    verify_set,
    write_set,
)

# The classes are defined in exhibgen._core; exhibgen is where users find
# them, in reprs and in tracebacks alike.
Instance.__module__ = __name__
ParseError.__module__ = __name__
FoundSeeds.__module__ = __name__
for _class in (InstanceFileError, ManifestError, Record, Finding, SetConflict, SetError,
               SetMember, Summary, VerifyResult, WriteResult):
    _class.__module__ = __name__
del _class


def _instance_repr(self: Instance) -> str:
    return (f"<exhibgen.Instance n={self.n} "
            f"sha256={_hashlib.sha256(self.to_text()).hexdigest()[:12]}>")


# Written as the module writes its own docstrings: the signature line, then the text.
_instance_repr.__doc__ = (
    "__repr__() -> str\n\n<exhibgen.Instance n=N sha256=...>: the number of exhibitions and "
    "the first 12 hexadecimal digits of the SHA-256 of the instance's text, which tells "
    "instances apart and matches sha256sum of the file.")
Instance.__repr__ = _instance_repr


def _instance_plot(self: Instance, ax=None):
    from exhibgen import _plot  # matplotlib is imported when a picture is asked for

    return _plot.draw_instance(self, ax)


_instance_plot.__doc__ = (
    "plot(ax: Any = None) -> tuple[Any, Any]\n\nDraws T and S as heatmaps side by side, each "
    "with its colour bar, the start point's row of S framed, the cells' numbers for small n, "
    "and a title with n, the seed when known and the start of the SHA-256; returns the two "
    "matplotlib Axes. ax is None (a new figure), a pair of Axes, or one Axes that is split in "
    "two. Needs matplotlib (python3-matplotlib, or the extra exhibgen[plot]): ImportError "
    "saying so without it.")
Instance.plot = _instance_plot


def plot_instance(instance: Instance, path, *, dpi: int = 100) -> None:
    """Writes the picture of INSTANCE (T and S as heatmaps side by side) to PATH, a .png,
    .svg or .pdf file by its suffix; the same bytes for the same instance and matplotlib.
    Needs matplotlib: ImportError saying what to install without it."""
    from exhibgen import _plot

    _plot.plot_instance(instance, path, dpi=dpi)


def plot_summary(summary, path, *, dpi: int = 100) -> None:
    """Writes the picture of a set's summary (from summarise(), or its to_dict()) to PATH, a
    .png, .svg or .pdf file: the shares of each value of T and S for each n and the spread
    of the instances' properties over the set. Needs matplotlib, as plot_instance does."""
    from exhibgen import _plot

    _plot.plot_summary(summary, path, dpi=dpi)


def _attach_html_reprs() -> None:
    """Jupyter's HTML reprs, written without any optional package (exhibgen._html)."""
    from exhibgen import _html

    for cls, function in ((Instance, _html.instance_html), (FoundSeeds, _html.found_seeds_html),
                          (VerifyResult, _html.verify_result_html),
                          (WriteResult, _html.write_result_html)):
        def _repr_html_(self, _function=function) -> str:
            return _function(self)

        _repr_html_.__doc__ = function.__doc__
        cls._repr_html_ = _repr_html_
    # Written as the module writes its own docstrings, as the stub shows it.
    Instance._repr_html_.__doc__ = (
        "_repr_html_() -> str\n\nThe instance as HTML for Jupyter: n, the seed when known and "
        "the SHA-256 above T and S, as tables up to 20 exhibitions and as small heatmap images "
        "beyond.")


_attach_html_reprs()

__version__: str = version()

__all__ = [
    "FORMATS",
    "MAX_EXHIBITIONS",
    "MAX_TIME",
    "MAX_TRAVEL",
    "MIN_TIME",
    "MIN_TRAVEL",
    "Finding",
    "FoundSeeds",
    "Instance",
    "InstanceFileError",
    "ManifestError",
    "ParseError",
    "Record",
    "SetConflict",
    "SetError",
    "SetMember",
    "VerifyResult",
    "Summary",
    "WriteResult",
    "describe",
    "find_seeds",
    "format_summary",
    "format_of",
    "generate",
    "load",
    "load_all",
    "manifest_schema",
    "parse",
    "plot_instance",
    "plot_summary",
    "save",
    "seed_table",
    "summarise",
    "verify_set",
    "version",
    "write_set",
    "__version__",
]
