"""The exhibgen library: reproducible random instances of an exhibition-scheduling problem."""

from collections.abc import Mapping, Sequence
from typing import Any, Final, SupportsIndex

import numpy as np
import numpy.typing as npt

MAX_EXHIBITIONS: Final[int]
MIN_TIME: Final[int]
MAX_TIME: Final[int]
MIN_TRAVEL: Final[int]
MAX_TRAVEL: Final[int]

_Rows = Sequence[Sequence[SupportsIndex]] | npt.ArrayLike

class ParseError(ValueError):
    """A text that is not an instance: where it went wrong and what was expected there."""

    line: int
    """The line, from 1."""
    column: int
    """The column, from 1, counting bytes."""
    reason: str
    """What was expected, such as 'expected a time from 8 to 14'."""

class Instance:
    """One instance of n exhibitions; an immutable value."""

    def __init__(self, n: SupportsIndex, times: _Rows, travel: _Rows) -> None:
        """The instance of n exhibitions with these rows; ValueError when they are not one."""
    @property
    def n(self) -> int:
        """The number of exhibitions."""
    @property
    def times(self) -> npt.NDArray[np.int32]:
        """T, read-only, shape (n, n): times[i - 1, j - 1] is T(i, j)."""
    @property
    def travel(self) -> npt.NDArray[np.int32]:
        """S, read-only, shape (n + 1, n + 1): travel[i, j] is S(i, j), 0 the start point."""
    def to_text(self) -> bytes:
        """The instance in the program's file format."""
    def to_dict(self) -> dict[str, Any]:
        """{'n': n, 'times': rows, 'travel': rows} of plain ints and lists."""
    @staticmethod
    def from_dict(data: Mapping[str, Any]) -> Instance:
        """The instance that to_dict() gave; ValueError when data holds none."""
    def __eq__(self, other: object) -> bool: ...

def generate(seed: SupportsIndex, n: SupportsIndex) -> Instance:
    """The instance of n exhibitions drawn from seed, as the exhibgen program draws it."""

def parse(text: bytes | bytearray | str) -> Instance:
    """The instance that text holds in the program's file format; ParseError otherwise."""

class FoundSeeds:
    """What find_seeds() found: how many seeds draw the instance, and the smallest of them."""

    @property
    def count(self) -> int:
        """How many of the 2**32 seeds draw the instance, 0 to 4294967296."""
    @property
    def seeds(self) -> tuple[int, ...]:
        """The smallest min(count, limit) seeds, increasing."""

def find_seeds(instance: Instance, limit: SupportsIndex = 10000) -> FoundSeeds:
    """The seeds that draw instance: how many, and the smallest limit of them."""

def version() -> str:
    """The library's version, such as '1.1.0'."""
