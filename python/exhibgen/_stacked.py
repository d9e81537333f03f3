"""Stacked instances: many seeds' instances in a few arrays, for learning and large studies.

generate_batch() fills stacked arrays (instance axis first) from any integer array-like of
seeds, in the library's vector lanes over several threads without the GIL; InstanceDataset is
a map-style data set over it that PyTorch's DataLoader takes as it is, worker processes
included. Its __getitems__ makes a whole batch of the DataLoader in one generate_batch() call,
and collate_batch() hands that batch on as tensors without copying an instance at a time.
"""

from __future__ import annotations

import operator
import sys
from collections.abc import Sequence
from typing import Any, NamedTuple, SupportsIndex

import numpy as np
import numpy.typing as npt

from exhibgen._core import generate_stacked
from exhibgen._rules import INT32_MAX, INT32_MIN

__all__ = ["Batch", "InstanceDataset", "collate_batch", "generate_batch"]

_DTYPES = (np.dtype(np.int8), np.dtype(np.int16), np.dtype(np.int32))


class Batch(NamedTuple):
    """What generate_batch() gives: seeds (int32, shape (K,)), times (shape (K, n, n)) and travel
    (shape (K, n + 1, n + 1)); times[k] and travel[k] are generate(seeds[k], n)'s matrices."""

    seeds: npt.NDArray[np.int32]
    times: npt.NDArray[Any]
    travel: npt.NDArray[Any]


def _outside(seed: object) -> ValueError:
    return ValueError(f"the seed {seed} is outside the signed 32-bit range "
                      f"{INT32_MIN}..{INT32_MAX}")


def _seed_array(seeds: Any) -> npt.NDArray[np.int32]:
    """SEEDS, any one-dimensional integer array-like, as a new int32 array; a seed outside the
    signed 32-bit range is refused in generate()'s words, and anything but integers (bools
    included) is a TypeError."""
    if isinstance(seeds, np.ndarray):
        array = seeds
    elif isinstance(seeds, (str, bytes, bytearray)) or not hasattr(seeds, "__len__"):
        # A generator or an iterator: read once, as a list.
        try:
            seeds = list(seeds)
        except TypeError:
            raise TypeError("the seeds must be a sequence of integers, not "
                            f"{type(seeds).__name__}") from None
        array = np.asarray(seeds) if seeds else np.zeros(0, np.int32)
    elif len(seeds) == 0:
        array = np.zeros(0, np.int32)
    else:
        array = np.asarray(seeds)
    if array.ndim != 1:
        raise ValueError(f"the seeds must be one-dimensional, not of {array.ndim} dimensions")
    if array.dtype == object:
        # Integers beyond 64 bits: each one checked as generate() checks it.
        values = []
        for value in array:
            if isinstance(value, (bool, np.bool_)):
                raise TypeError("the seed must be an integer, not bool")
            try:
                index = operator.index(value)
            except TypeError:
                raise TypeError("the seed must be an integer, not "
                                f"{type(value).__name__}") from None
            if not INT32_MIN <= index <= INT32_MAX:
                raise _outside(index)
            values.append(index)
        return np.array(values, dtype=np.int32)
    if array.dtype.kind not in "iu":
        raise TypeError(f"the seeds must be integers, not {array.dtype}")
    if array.size and array.dtype.itemsize >= 4:
        outside = np.flatnonzero((array < INT32_MIN) | (array > INT32_MAX))
        if outside.size:
            raise _outside(int(array[outside[0]]))
    return np.array(array, dtype=np.int32, order="C", copy=True)


def _workers(threads: SupportsIndex | None) -> int:
    if threads is None:
        return 0
    if isinstance(threads, (bool, np.bool_)):
        raise TypeError("the number of threads must be an integer, not bool")
    count = operator.index(threads)
    if count < 1:
        raise ValueError(f"the number of threads {count} is not positive")
    return count


def _dtype(dtype: Any) -> np.dtype[Any]:
    torch = sys.modules.get("torch")
    if torch is not None and isinstance(dtype, torch.dtype):
        # torch.int8 and its kin name the numpy dtype of the same width.
        dtype = {torch.int8: np.int8, torch.int16: np.int16,
                 torch.int32: np.int32}.get(dtype, str(dtype))
    try:
        kind = np.dtype(dtype)
    except TypeError:
        raise ValueError(f"the dtype must be int8, int16 or int32, not {dtype!r}") from None
    if kind not in _DTYPES:
        raise ValueError(f"the dtype must be int8, int16 or int32, not {kind}")
    return kind


def generate_batch(seeds: npt.ArrayLike, n: SupportsIndex, *, dtype: npt.DTypeLike = np.int32,
                   threads: SupportsIndex | None = None) -> Batch:
    """The instances of n exhibitions from each of seeds, stacked: Batch(seeds, times, travel)
    with times of shape (K, n, n) and travel of shape (K, n + 1, n + 1), of dtype int8, int16
    or int32, instance k being generate(seeds[k], n) cell for cell.

    seeds is any one-dimensional integer array-like (a list, a range, a numpy array of any
    integer type); each must be a signed 32-bit integer, as generate() requires. The draws of
    several seeds advance side by side in the processor's vector lanes, over threads threads
    (None: one per hardware thread), without the GIL. Raises ValueError for a seed or n out of
    range, a dtype other than those three or threads below 1, and TypeError for seeds that are
    not integers."""
    kind = _dtype(dtype)
    workers = _workers(threads)
    first_states = _seed_array(seeds)
    times, travel = generate_stacked(first_states, n, kind, workers)
    return Batch(first_states, times, travel)


class InstanceDataset:
    """A map-style data set of the instances of n exhibitions from seeds, drawn on demand.

    dataset[i] is (times, travel, seed): the matrices of generate(seeds[i], n) as arrays of
    dtype and the seed as an int; negative indices count from the end. A slice, or a sequence
    of indices, gives a Batch of the instances it selects, drawn by generate_batch(). len() is
    the number of seeds.

    It holds only the seeds, n and dtype, and pickles as those, so PyTorch's DataLoader can
    hand it to worker processes as it is. The DataLoader asks __getitems__ for a whole batch,
    which one generate_batch() call makes: with collate_fn=exhibgen.collate_batch the batch
    becomes the tensors (times, travel, seeds) of shapes (B, n, n), (B, n + 1, n + 1) and (B,)
    as it is; the DataLoader's default collation stacks the same tensors item by item.
    """

    def __init__(self, seeds: npt.ArrayLike, n: SupportsIndex, *,
                 dtype: npt.DTypeLike = np.int32) -> None:
        """The data set of the instances of n exhibitions from seeds (as generate_batch() takes
        them), each of dtype int8, int16 or int32. Raises as generate_batch() does."""
        self._dtype = _dtype(dtype)
        self._seeds = _seed_array(seeds)
        self._seeds.setflags(write=False)
        # n checked now, with the library's words, rather than at the first item.
        generate_stacked(self._seeds[:0], n, self._dtype, 1)
        self._n = operator.index(n)

    @property
    def seeds(self) -> npt.NDArray[np.int32]:
        """The seeds, a read-only int32 array."""
        return self._seeds

    @property
    def n(self) -> int:
        """The number of exhibitions of every instance."""
        return self._n

    @property
    def dtype(self) -> np.dtype[Any]:
        """The dtype of the arrays."""
        return self._dtype

    def __len__(self) -> int:
        """The number of instances."""
        return len(self._seeds)

    def __getitem__(self, index: Any) -> Any:
        """(times, travel, seed) of instance index, or a Batch of those of a slice or of a
        sequence of indices. Raises IndexError for an index out of range."""
        if isinstance(index, slice):
            return generate_batch(self._seeds[index], self._n, dtype=self._dtype, threads=1)
        if not isinstance(index, (int, np.integer)) and hasattr(index, "__len__"):
            return self._batch(index)
        position = operator.index(index)
        count = len(self._seeds)
        if not -count <= position < count:
            raise IndexError(f"index {position} is out of range for {count} instances")
        seed = self._seeds[position]
        times, travel = generate_stacked(self._seeds[position:position + 1 or None],
                                               self._n, self._dtype, 1)
        return times[0], travel[0], int(seed)

    def __getitems__(self, indices: Sequence[int]) -> BatchItems:
        """The items of indices, made in one generate_batch() call: a sequence of
        (times, travel, seed) whose batch is the Batch they are views of. PyTorch's DataLoader
        fetches a batch so."""
        return BatchItems(self._batch(indices))

    def _batch(self, indices: Any) -> Batch:
        positions = np.asarray(indices)
        if positions.ndim != 1 or (positions.size and positions.dtype.kind not in "iu"):
            raise TypeError("the indices must be a sequence of integers")
        positions = positions.astype(np.int64, copy=False)
        count = len(self._seeds)
        outside = np.flatnonzero((positions < -count) | (positions >= count))
        if outside.size:
            raise IndexError(f"index {int(positions[outside[0]])} is out of range for {count} "
                             "instances")
        return generate_batch(self._seeds[positions], self._n, dtype=self._dtype, threads=1)

    def __reduce__(self) -> tuple[Any, ...]:
        """For pickle: the class, the seeds and n, and the dtype as a keyword."""
        return (_rebuild, (self._seeds, self._n, self._dtype.name))

    def __repr__(self) -> str:
        """<exhibgen.InstanceDataset of K instances, n=N, dtype=D>."""
        return (f"<exhibgen.InstanceDataset of {len(self)} instances, n={self._n}, "
                f"dtype={self._dtype.name}>")


def _rebuild(seeds: npt.NDArray[np.int32], n: int, dtype: str) -> InstanceDataset:
    return InstanceDataset(seeds, n, dtype=dtype)


class BatchItems(Sequence[Any]):
    """The items of a Batch, (times[k], travel[k], int(seeds[k])), as views of its arrays;
    batch is the Batch itself, which collate_batch() takes whole."""

    def __init__(self, batch: Batch) -> None:
        self.batch = batch

    def __len__(self) -> int:
        return len(self.batch.seeds)

    def __getitem__(self, index: Any) -> Any:
        if isinstance(index, slice):
            return [self[k] for k in range(*index.indices(len(self)))]
        batch = self.batch
        return batch.times[index], batch.travel[index], int(batch.seeds[index])


def collate_batch(items: Any) -> tuple[Any, Any, Any]:
    """PyTorch tensors (times, travel, seeds) of a batch: a Batch, or the items that
    InstanceDataset.__getitems__ gives, taken as they are (the tensors share the batch's
    memory), or any other list of (times, travel, seed) items, stacked. The collate_fn of a
    DataLoader over an InstanceDataset. Imports torch, which must be installed."""
    import torch

    batch = items.batch if isinstance(items, BatchItems) else items
    if not isinstance(batch, Batch):
        times, travel, seeds = zip(*items)
        batch = Batch(np.asarray(seeds, dtype=np.int32), np.stack(times), np.stack(travel))
    return (torch.from_numpy(batch.times), torch.from_numpy(batch.travel),
            torch.from_numpy(batch.seeds))
