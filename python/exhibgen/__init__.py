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

# python3 -m exhibgen: stop requests wait while the package loads (__main__ lets them in).
from exhibgen import _stops

if _stops.starting_as_main():
    _stops.block()
del _stops

import hashlib as _hashlib  # noqa: E402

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
               SetMember, VerifyResult, WriteResult):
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
    "WriteResult",
    "find_seeds",
    "format_of",
    "generate",
    "load",
    "load_all",
    "manifest_schema",
    "parse",
    "save",
    "seed_table",
    "verify_set",
    "version",
    "write_set",
    "__version__",
]
