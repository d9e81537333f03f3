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
"""

from exhibgen._core import (
    MAX_EXHIBITIONS,
    MAX_TIME,
    MAX_TRAVEL,
    MIN_TIME,
    MIN_TRAVEL,
    Instance,
    ParseError,
    generate,
    parse,
    version,
)
from exhibgen._core import FoundSeeds, find_seeds

# The classes are defined in exhibgen._core; exhibgen is where users find
# them, in reprs and in tracebacks alike.
Instance.__module__ = __name__
ParseError.__module__ = __name__
FoundSeeds.__module__ = __name__

__version__: str = version()

__all__ = [
    "MAX_EXHIBITIONS",
    "MAX_TIME",
    "MAX_TRAVEL",
    "MIN_TIME",
    "MIN_TRAVEL",
    "Instance",
    "ParseError",
    "generate",
    "parse",
    "version",
    "__version__",
    "FoundSeeds",
    "find_seeds",
]
