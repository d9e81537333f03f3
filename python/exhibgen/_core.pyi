"""The exhibgen library: reproducible random instances of an exhibition-scheduling problem."""

from collections.abc import Callable, Mapping
from typing import Any, Final, SupportsIndex

import numpy as np
import numpy.typing as npt
from numpy.typing import ArrayLike

from exhibgen._faults import Error

# Each docstring is the module's own (python/module.cc) without its first
# line, which is the signature given here; python/tests/test_stubs.py holds
# the two together.

MAX_EXHIBITIONS: Final[int]
MIN_TIME: Final[int]
MAX_TIME: Final[int]
MIN_TRAVEL: Final[int]
MAX_TRAVEL: Final[int]

class ParseError(Error, ValueError):
    """A text that is not an instance. A ValueError; line and column (both from 1, the column
    counting bytes) tell where the text went wrong and reason what was expected there."""

    line: int | None
    """The line, from 1; None on a ParseError made by hand."""
    column: int | None
    """The column, from 1, counting bytes; None on a ParseError made by hand."""
    reason: str | None
    """What was expected, such as 'expected a time from 8 to 14'; None on one made by hand."""

class Instance:
    """One instance of n exhibitions; an immutable value.

    times[i - 1, j - 1] is T(i, j) for exhibitions i and j in 1..n; travel[i, j] is S(i, j) for
    i and j in 0..n, 0 being the start point."""

    def __init__(self, n: SupportsIndex, times: ArrayLike, travel: ArrayLike,
                 seed: SupportsIndex | None = None) -> None:
        """The instance of n exhibitions with the rows of times (n by n, each 8..14) and of travel
        (n + 1 by n + 1, symmetric, 2..10 off the diagonal, 0 on it; row and column 0 the start
        point), as nested sequences or two-dimensional arrays. Raises ValueError when a size, a
        value, the symmetry or the diagonal is wrong. seed, a signed 32-bit integer, records the
        seed the values are known to come from; it is kept as given, not checked against
        them."""
    @property
    def n(self) -> int:
        """The number of exhibitions."""
    @property
    def seed(self) -> int | None:
        """The seed the instance was drawn from, an int, when it is known: generate() records it;
        parse() and the constructor without a seed leave None. Where the values came from, not
        part of them: == and hash() ignore it, and to_text() does not write it."""
    @property
    def times(self) -> npt.NDArray[np.int32]:
        """T, a read-only int32 array of shape (n, n): times[i - 1, j - 1] is T(i, j). A view of
        the instance's own memory, which it keeps alive."""
    @property
    def travel(self) -> npt.NDArray[np.int32]:
        """S, a read-only int32 array of shape (n + 1, n + 1): travel[i, j] is S(i, j), row and
        column 0 the start point. A view of the instance's own memory, which it keeps alive."""
    def to_text(self) -> bytes:
        """The instance in the program's file format, as bytes; for n up to 20 the file that
        `exhibgen FILE SEED N` writes, byte for byte."""
    def to_dict(self) -> dict[str, Any]:
        """The instance as {'n': n, 'times': rows, 'travel': rows} of plain ints and lists, ready
        for json.dumps; from_dict() reads it back."""
    @staticmethod
    def from_dict(data: Mapping[str, Any]) -> Instance:
        """The instance that to_dict() gave as data, a mapping with the keys 'n', 'times' and
        'travel' (other keys are ignored). Raises ValueError when it does not hold a valid
        instance, and TypeError when a value has the wrong type."""
    def __eq__(self, other: object) -> bool:
        """Whether both hold the same instance."""
    def __hash__(self) -> int:
        """A hash of the number of exhibitions and both matrices, so that equal instances hash
        alike; an Instance never changes."""
    def __repr__(self) -> str:
        """<exhibgen.Instance n=N sha256=...>: the number of exhibitions and the first 12
        hexadecimal digits of the SHA-256 of the instance's text, which tells instances apart
        and matches sha256sum of the file."""
    def __reduce__(self) -> tuple[Any, ...]:
        """For pickle and copy: the constructor and its arguments, the seed among them when it is
        known."""
    def plot(self, ax: Any = None) -> tuple[Any, Any]:
        """Draws T and S as heatmaps side by side, each with its colour bar, the start point's
        row of S framed, the cells' numbers for small n, and a title with n, the seed when
        known and the start of the SHA-256 (the figure's when ax is None, else that of the
        Axes given); returns the two matplotlib Axes. ax is None (a new figure), a pair of
        Axes, or one Axes that is split in two. Needs matplotlib
        (python3-matplotlib, or the extra exhibgen[plot]): ImportError saying so without it."""
    def _repr_html_(self) -> str:
        """The instance as HTML for Jupyter: n, the seed when known and the SHA-256 above T
        and S, as tables up to 20 exhibitions and as small heatmap images beyond."""

def generate(seed: SupportsIndex, n: SupportsIndex) -> Instance:
    """The instance of n exhibitions drawn from seed, as the exhibgen program draws it. The seed
    is any signed 32-bit integer and n lies in 0..MAX_EXHIBITIONS; either outside its range
    raises ValueError."""

def parse(text: bytes | bytearray | str) -> Instance:
    """The instance that text (bytes or bytearray, or str taken as UTF-8) holds in the program's
    file format, each line ended by CR LF or LF alone. The whole text is checked: layout,
    ranges, symmetry and diagonal. Raises ParseError at the first fault."""

class FoundSeeds:
    """What find_seeds() found: count, how many of the 2**32 seeds draw the instance, and
    seeds, the smallest of them."""

    @property
    def count(self) -> int:
        """How many of the 2**32 seeds draw the instance, 0 to 4294967296."""
    @property
    def seeds(self) -> tuple[int, ...]:
        """The smallest min(count, limit) seeds, increasing, as a tuple of ints."""

def find_seeds(instance: Instance, limit: SupportsIndex = 10000) -> FoundSeeds:
    """The seeds that draw instance: every seed s in -2147483648..2147483647 with
    generate(s, instance.n) == instance, counted, and the smallest limit of them listed. An
    instance of 3 or more exhibitions has two seeds (one negative) or none, with rare
    exceptions; those of 2 have about 2500, those of 1 about 68 million, and that of 0 every
    seed. Runs the generator backwards: about a tenth of a second for any instance. Raises
    ValueError for a negative limit."""

def version() -> str:
    """The library's version, such as '1.2.0'."""

def seed_table(count: SupportsIndex, n_max: SupportsIndex,
               master: SupportsIndex = 1) -> list[int]:
    """count seeds whose instances, of up to n_max exhibitions, share no draw: seed k is
    master * 16807 ** (k * D) % 2147483647, D = n_max ** 2 + n_max + n_max * (n_max - 1) // 2
    being the draws of one instance of n_max. Raises ValueError when count is negative, n_max
    lies outside 1..MAX_EXHIBITIONS, master outside 1..2147483646, or count * D exceeds
    2147483646."""

def seed_table_refusal(count: SupportsIndex, n_max: SupportsIndex,
                       master: SupportsIndex = 1) -> str | None:
    """Why seed_table(count, n_max, master) would refuse these arguments, such as 'the count
    -1 is negative', or None when it takes them. seed_table raises ValueError with
    'exhibgen::seed_table: ' and this reason. Raises TypeError for what is not an integer."""

def largest_text_size(n: SupportsIndex) -> int:
    """The most bytes the text of an instance of n exhibitions can take, as to_text() lays it
    out with every time and travel time two digits long: 24024011 for n = 2000. Raises
    ValueError when n lies outside 0..MAX_EXHIBITIONS."""

def seed_table_index(seed: SupportsIndex, n_max: SupportsIndex,
                     master: SupportsIndex = 1) -> int | None:
    """Where seed stands in the seed table for n_max from master: the k with
    seed_table(k + 1, n_max, master)[k] == seed, or None when no such table holds seed (k must be
    below the longest table's count, 2147483646 // D). A discrete logarithm, taken in
    microseconds whatever k is. Raises ValueError when seed lies outside the signed 32-bit
    range, n_max outside 1..MAX_EXHIBITIONS or master outside 1..2147483646."""

def seed_table_array(count: SupportsIndex, n_max: SupportsIndex,
                     master: SupportsIndex = 1) -> npt.NDArray[np.int32]:
    """The seeds of seed_table(count, n_max, master) as a one-dimensional int32 array, made
    without a list in between; refuses the same arguments in the same words."""

def read_bundle_lines(data: bytes | bytearray, start: int, stop: int, end: int,
                      record: Callable[[Instance, int | None, str | None], Any]
                      ) -> tuple[list[Any], int]:
    """The bundle lines of data[:end] that begin in data[start:stop] and are laid out as the
    package writes them, one after the other from start, as record(instance, seed, name), and
    the offset where the first line not taken begins (stop or beyond when every line was
    taken). A line is taken with its line end (LF, CR LF, or end); it is not taken when its
    layout is any other, its name or a field's key needs an escape, its name names no file, a
    field is not an integer, its seed lies beyond 32 bits, or its values make no instance.
    exhibgen.load_all() is the call to use."""

def generate_stacked(seeds: npt.NDArray[np.int32], n: SupportsIndex, dtype: npt.DTypeLike,
                     threads: SupportsIndex) -> tuple[npt.NDArray[Any], npt.NDArray[Any]]:
    """The instances of n exhibitions from seeds, a one-dimensional array that converts to int32
    without loss, as two stacked arrays of dtype (int8, int16 or int32): times of shape (K, n,
    n) and travel of shape (K, n + 1, n + 1), instance k being generate(seeds[k], n). threads
    threads fill them without the GIL, 0 meaning one per hardware thread.
    exhibgen.generate_batch() is the call to use."""
