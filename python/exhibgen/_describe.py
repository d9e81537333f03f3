"""What an instance holds, in figures, and the same over a set of instances.

describe() measures one instance: the counts, mean, least, greatest value
and standard deviation of T, of S off the diagonal and of the start point's
times, how many pairs of T differ from their mirror image, how many triples
of S break the triangle inequality, and how often each value occurs.
summarise() runs it over a set, one instance at a time, and keeps only
running sums per n, so that a set of any size takes the same memory. A
sharded set's shards are measured whole, each property a column of numpy
arrays computed as describe() computes it for one instance, and taken into
the same running sums in the same order, so the figures are the same to the
last digit.
"""

from __future__ import annotations

import functools
import math
import os
from pathlib import Path
from collections.abc import Callable, Iterable, Iterator, Mapping
from typing import Any, Union

import numpy as np

from exhibgen import _manifest, _npz, _read, _rules
from exhibgen._console import Progress
from exhibgen._core import MAX_TIME, MAX_TRAVEL, MIN_TIME, MIN_TRAVEL, Instance
from exhibgen._faults import FileFault, InstanceFileError
from exhibgen._formats import text_sha256
from exhibgen._manifest import MANIFEST_NAME

# The properties of describe() that are not averaged over a set.
_NOT_AVERAGED = ("n", "sha256", "times_histogram", "travel_histogram")


def _statistics(prefix: str, histogram: np.ndarray) -> dict[str, Any]:
    """count, mean, min, max and std (the population's, ddof 0) of the values that HISTOGRAM
    counts (histogram[v] values v), as plain Python numbers; mean, min, max and std are None
    for no values. The sums are exact integers, so only the last division rounds."""
    counts = [int(c) for c in histogram]
    count = sum(counts)
    if count == 0:
        return {f"{prefix}_count": 0, f"{prefix}_mean": None, f"{prefix}_min": None,
                f"{prefix}_max": None, f"{prefix}_std": None}
    total = sum(value * c for value, c in enumerate(counts))
    squares = sum(value * value * c for value, c in enumerate(counts))
    present = [value for value, c in enumerate(counts) if c]
    return {
        f"{prefix}_count": count,
        f"{prefix}_mean": total / count,
        f"{prefix}_min": present[0],
        f"{prefix}_max": present[-1],
        f"{prefix}_std": math.sqrt((count * squares - total * total) / (count * count)),
    }


def violated_triples(travel: np.ndarray) -> int:
    """How many ordered triples (i, j, k) of points have S(i, k) > S(i, j) + S(j, k). A triple
    with two equal points never counts (S(i, i) = 0), so all are of distinct points. Exact:
    one pass over j, comparing the (n + 1)-square matrix with the sums through j, so the
    memory is a few matrices and the time grows as n³ (8 to 20 seconds at n = 2000, by the
    machine's load: bench/summary_bench.py)."""
    s = np.asarray(travel, dtype=np.int8)  # values 0..10: the sums fit in int8
    total = 0
    for j in range(len(s)):
        total += int(np.count_nonzero(s > s[:, j, None] + s[None, j, :]))
    return total


def describe(instance: Instance, *, triangle: bool = True) -> dict[str, Any]:
    """The instance's properties as a dict of plain ints, floats, strs and lists, ready for
    json.dumps:

    - n; sha256, the SHA-256 of the instance's text;
    - times_count, times_mean, times_min, times_max, times_std: over the n² cells of T;
    - travel_*: the same over S off the diagonal, each pair i < j of points 0..n once;
    - start_*: the same over the start point's times S(0, 1) .. S(0, n);
    - asymmetric_pairs and asymmetric_share: the pairs i < j with T(i, j) != T(j, i), and
      their share of the n(n - 1)/2 pairs;
    - triangle_violations and triangle_share: the ordered triples (i, j, k) of distinct points
      with S(i, k) > S(i, j) + S(j, k), and their share of the (n + 1)n(n - 1) such triples
      (None for both when TRIANGLE is false);
    - times_histogram: how many cells of T hold each time 8..14, in that order;
      travel_histogram: how many pairs i < j of S hold each time 2..10.

    The standard deviations are those of the values themselves (ddof 0), and a share of no
    pairs or triples is None. Everything is counted exactly with numpy: at n = 2000 the
    triple count, 8 billion comparisons, takes 8 to 20 seconds and the rest one to four,
    most of it making the text for the hash; TRIANGLE false leaves the triples out."""
    n = instance.n
    times = instance.times
    travel = instance.travel
    result: dict[str, Any] = {"n": n, "sha256": text_sha256(instance)}
    # Every figure but the triples comes from how often each value occurs. S is symmetric
    # with a zero diagonal: its pairs i < j are half of its cells off the diagonal.
    time_counts = np.bincount(times.ravel(), minlength=MAX_TIME + 1)
    travel_counts = np.bincount(travel.ravel(), minlength=MAX_TRAVEL + 1)
    travel_counts[0] -= n + 1
    travel_counts //= 2
    start_counts = np.bincount(travel[0, 1:], minlength=MAX_TRAVEL + 1)
    result.update(_statistics("times", time_counts))
    result.update(_statistics("travel", travel_counts))
    result.update(_statistics("start", start_counts))
    pairs = n * (n - 1) // 2
    # T(i, i) equals itself: each pair i < j that differs is counted twice, once each way.
    asymmetric = int(np.count_nonzero(times != times.T)) // 2
    result["asymmetric_pairs"] = asymmetric
    result["asymmetric_share"] = asymmetric / pairs if pairs else None
    triples = (n + 1) * n * (n - 1)
    if triangle:
        violated = violated_triples(travel)
        result["triangle_violations"] = violated
        result["triangle_share"] = violated / triples if triples else None
    else:
        result["triangle_violations"] = None
        result["triangle_share"] = None
    result["times_histogram"] = [int(c) for c in time_counts[MIN_TIME:]]
    result["travel_histogram"] = [int(c) for c in travel_counts[MIN_TRAVEL:]]
    return result


# Sets -------------------------------------------------------------------------


Source = Union[Instance, str, "os.PathLike[str]"]


def _instances_of(path: str | os.PathLike[str]) -> Iterator[Instance]:
    """The instances of PATH: a folder's instance files (by name, its manifest left out), or
    every instance of a file, streamed; a fault raised at the first."""
    for source in _read.sources([path]):
        if isinstance(source, FileFault):
            raise source
        for _, record in _read.records(source):
            if isinstance(record, FileFault):
                raise record
            yield record.instance


def iter_instances(sources: Iterable[Source] | Source) -> Iterator[Instance]:
    """Every instance of SOURCES, in order: each an Instance, a Record of load_all(), or the
    path of an instance file, a bundle or a set's folder. One path or instance alone is
    taken as a set of one."""
    if isinstance(sources, (Instance, str, os.PathLike)):
        sources = [sources]
    for source in sources:
        if isinstance(source, Instance):
            yield source
        elif isinstance(getattr(source, "instance", None), Instance):  # a Record of load_all
            yield source.instance
        else:
            yield from _instances_of(source)


# Shards -------------------------------------------------------------------------

# About the most cells of travel matrices measured at once.
_CHUNK_CELLS = 1 << 22


def _column_statistics(prefix: str, counts: np.ndarray) -> dict[str, np.ndarray]:
    """_statistics() of each row of COUNTS (instances by value), as columns; {} when the
    rows count no values, whose figures describe() gives as None (the count 0 aside)."""
    values = np.arange(counts.shape[1], dtype=np.int64)
    count = counts.sum(axis=1)
    if not count.size or count[0] == 0:
        return {f"{prefix}_count": count}
    total = counts @ values
    squares = counts @ (values * values)
    present = counts > 0
    return {
        f"{prefix}_count": count,
        f"{prefix}_mean": total / count,
        f"{prefix}_min": np.argmax(present, axis=1),
        f"{prefix}_max": counts.shape[1] - 1 - np.argmax(present[:, ::-1], axis=1),
        f"{prefix}_std": np.sqrt((count * squares - total * total) / (count * count)),
    }


def _value_counts(cells: np.ndarray, top: int) -> np.ndarray:
    """How often each value 0..TOP occurs in each instance's CELLS (instances first)."""
    flat = cells.reshape(len(cells), -1).astype(np.int64)
    flat += (np.arange(len(cells), dtype=np.int64) * (top + 1))[:, None]
    return np.bincount(flat.ravel(), minlength=len(cells) * (top + 1)).reshape(len(cells), -1)


def _shard_columns(n: int, times: np.ndarray, travel: np.ndarray, triangle: bool
                   ) -> tuple[dict[str, np.ndarray], dict[str, np.ndarray]]:
    """describe()'s figures of each stacked instance as columns, in describe()'s order, and
    the histograms summed; the figures describe() gives as None are left out."""
    time_counts = _value_counts(times, MAX_TIME)
    travel_counts = _value_counts(travel, MAX_TRAVEL)
    travel_counts[:, 0] -= n + 1
    travel_counts //= 2
    start_counts = _value_counts(travel[:, 0, 1:], MAX_TRAVEL)
    columns = {**_column_statistics("times", time_counts),
               **_column_statistics("travel", travel_counts),
               **_column_statistics("start", start_counts)}
    pairs = n * (n - 1) // 2
    asymmetric = np.count_nonzero(times != times.transpose(0, 2, 1), axis=(1, 2)) // 2
    columns["asymmetric_pairs"] = asymmetric
    if pairs:
        columns["asymmetric_share"] = asymmetric / pairs
    triples = (n + 1) * n * (n - 1)
    if triangle:
        s = travel.astype(np.int8, copy=False)
        violated = np.zeros(len(s), dtype=np.int64)
        for j in range(n + 1):
            violated += np.count_nonzero(s > s[:, :, j, None] + s[:, None, j, :], axis=(1, 2))
        columns["triangle_violations"] = violated
        if triples:
            columns["triangle_share"] = violated / triples
    histograms = {"times_histogram": time_counts[:, MIN_TIME:].sum(axis=0),
                  "travel_histogram": travel_counts[:, MIN_TRAVEL:].sum(axis=0)}
    return columns, histograms


def _summarise_shard(summary: Summary, path: str, triangle: bool,
                     progress: Callable[[int], Any]) -> bool:
    """Takes the instances of the shard file PATH into SUMMARY, a slice of them at a time,
    and tells PROGRESS how many after each; False, with nothing taken, when the shard is not
    read so (a fault, or values that make no instance), for the per-instance road to tell."""
    try:
        data = _read.shard_bytes(Path(path))
        _, n, times, travel = _npz.read_shard(data)
    except InstanceFileError:
        return False
    step = max(1, _CHUNK_CELLS // max(1, (n + 1) ** 2))
    if not all(_rules.stack_is_valid(n, times[at:at + step], travel[at:at + step])
               for at in range(0, len(times), step)):
        return False
    for at in range(0, len(times), step):
        columns, histograms = _shard_columns(n, times[at:at + step], travel[at:at + step],
                                             triangle)
        summary.add_columns(n, len(times[at:at + step]), columns, histograms)
        progress(len(times[at:at + step]))
    return True


def _items(sources: Iterable[Source] | Source) -> Iterator[Any]:
    """iter_instances() of SOURCES, but for each shard of a sharded set (its folder, its
    manifest, or a shard file) the shard's path, with what reads its instances one at a time
    as the per-instance road does, to be measured whole."""
    if isinstance(sources, (Instance, str, os.PathLike)):
        sources = [sources]
    for source in sources:
        if isinstance(source, Instance) or isinstance(getattr(source, "instance", None),
                                                      Instance):
            yield from iter_instances([source])
            continue
        for found in _read.sources([source]):
            if isinstance(found, FileFault):
                raise found
            if _read.is_stream(found):
                yield from _instances_of(found)
            elif _is_shard(found):
                yield os.fspath(found), functools.partial(_instances_of, found)
            elif (Path(found).name == MANIFEST_NAME
                  and (shards := _read._shards_of(found)) is not None
                  and all(_manifest.shard_problem(entry) is None for entry in shards)):
                for entry in shards:
                    yield (os.fspath(Path(found).parent / entry["file"]),
                           functools.partial(_shard_instances, Path(found), entry))
            else:
                yield from _instances_of(found)


def _shard_instances(manifest: Path, entry: Any) -> Iterator[Instance]:
    for _, record in _read._set_records(manifest, [entry]):
        if isinstance(record, FileFault):
            raise record
        yield record.instance


def _is_shard(path: Any) -> bool:
    try:
        return _read.input_format(path, None) == "npz" and _read._is_shard_file(Path(path))
    except (OSError, ValueError):
        return False


class _Running:
    """Count, mean, spread (Welford's running sums), least and greatest of one property."""

    __slots__ = ("count", "mean", "m2", "min", "max")

    def __init__(self) -> None:
        self.count = 0
        self.mean = 0.0
        self.m2 = 0.0
        self.min = math.inf
        self.max = -math.inf

    def add(self, value: float) -> None:
        self.count += 1
        delta = value - self.mean
        self.mean += delta / self.count
        self.m2 += delta * (value - self.mean)
        self.min = min(self.min, value)
        self.max = max(self.max, value)

    def add_all(self, values: np.ndarray) -> None:
        """add() of each of VALUES in turn, with the same roundings; a run of one value,
        after the first, leaves the mean and spread as they are, and is skipped so."""
        if not len(values):
            return
        count, mean, m2 = self.count, self.mean, self.m2
        floats = np.asarray(values, dtype=np.float64)
        if count and (floats == mean).all():
            count += len(floats)
        else:
            for value in floats.tolist():
                count += 1
                delta = value - mean
                mean += delta / count
                m2 += delta * (value - mean)
        self.count, self.mean, self.m2 = count, mean, m2
        self.min = min(self.min, float(floats.min()))
        self.max = max(self.max, float(floats.max()))

    def result(self) -> dict[str, Any]:
        if self.count == 0:
            return {"count": 0, "mean": None, "std": None, "min": None, "max": None}
        return {"count": self.count, "mean": self.mean,
                "std": math.sqrt(self.m2 / self.count),
                "min": self.min, "max": self.max}


class Summary:
    """What summarise() found: for each n, how many instances and, for each numeric property
    of describe(), its count, mean, standard deviation (ddof 0), least and greatest over the
    instances of that n, with the histograms of T and S summed. to_dict() gives it as plain
    data, format_table() as a table, to_dataframe() as a pandas DataFrame; Jupyter shows it
    as an HTML table."""

    def __init__(self) -> None:
        self._groups: dict[int, dict[str, Any]] = {}

    def add(self, properties: Mapping[str, Any]) -> None:
        """Takes the describe() of one more instance into the running sums."""
        group = self._groups.setdefault(properties["n"], {
            "count": 0, "properties": {},
            "times_histogram": [0] * (MAX_TIME - MIN_TIME + 1),
            "travel_histogram": [0] * (MAX_TRAVEL - MIN_TRAVEL + 1)})
        group["count"] += 1
        for key, value in properties.items():
            if key in _NOT_AVERAGED or value is None or isinstance(value, (str, list)):
                continue
            group["properties"].setdefault(key, _Running()).add(float(value))
        for key in ("times_histogram", "travel_histogram"):
            group[key] = [a + b for a, b in zip(group[key], properties[key])]

    def add_columns(self, n: int, count: int, columns: Mapping[str, Any],
                    histograms: Mapping[str, Any]) -> None:
        """Takes COUNT instances of N at once: COLUMNS, each property's values of every
        instance in order (those that describe() gives None left out), and the summed
        HISTOGRAMS; the same running sums as add() of each in turn."""
        group = self._groups.setdefault(n, {
            "count": 0, "properties": {},
            "times_histogram": [0] * (MAX_TIME - MIN_TIME + 1),
            "travel_histogram": [0] * (MAX_TRAVEL - MIN_TRAVEL + 1)})
        group["count"] += count
        for key, values in columns.items():
            group["properties"].setdefault(key, _Running()).add_all(values)
        for key in ("times_histogram", "travel_histogram"):
            group[key] = [a + int(b) for a, b in zip(group[key], histograms[key])]

    @property
    def total(self) -> int:
        """How many instances were summarised."""
        return sum(group["count"] for group in self._groups.values())

    def to_dict(self) -> dict[str, Any]:
        """{"total": instances, "sizes": [{"n": n, "count": instances, "properties":
        {name: {"count", "mean", "std", "min", "max"}}, "times_histogram": [...],
        "travel_histogram": [...]}, ...]}, the sizes by increasing n, ready for json.dumps."""
        sizes = []
        for n in sorted(self._groups):
            group = self._groups[n]
            sizes.append({
                "n": n,
                "count": group["count"],
                "properties": {key: running.result()
                               for key, running in group["properties"].items()},
                "times_histogram": list(group["times_histogram"]),
                "travel_histogram": list(group["travel_histogram"]),
            })
        return {"total": self.total, "sizes": sizes}

    def format_table(self, properties: Iterable[str] | None = None) -> str:
        """A text table: a row per n and property, with the mean, standard deviation, least
        and greatest over the instances of that n; PROPERTIES chooses the rows (by default
        the means and shares)."""
        return format_summary(self.to_dict(), properties)

    def to_dataframe(self) -> Any:
        """A pandas DataFrame, a row per n and property: columns n, count, property, mean,
        std, min and max, every property of describe() that has figures. Needs pandas,
        imported here only."""
        import pandas

        return pandas.DataFrame(summary_rows(self.to_dict()), columns=SUMMARY_COLUMNS)

    def _repr_html_(self) -> str:
        from exhibgen._html import summary_html

        return summary_html(self.to_dict())

    def __repr__(self) -> str:
        sizes = ", ".join(f"n={n}: {group['count']}" for n, group in sorted(self._groups.items()))
        return f"<exhibgen.Summary {self.total} instances ({sizes})>"


DEFAULT_ROWS = ("times_mean", "times_std", "travel_mean", "travel_std", "start_mean",
                "asymmetric_share", "triangle_share")


SUMMARY_COLUMNS = ("n", "count", "property", "mean", "std", "min", "max")


def summary_rows(data: Mapping[str, Any],
                 properties: Iterable[str] | None = None) -> list[tuple]:
    """The rows of a Summary's to_dict(), as SUMMARY_COLUMNS: a row per n and property that
    has figures, PROPERTIES (all of them when None) in their order."""
    rows = []
    for size in data["sizes"]:
        names = size["properties"] if properties is None else properties
        for name in names:
            figures = size["properties"].get(name)
            if figures is None or figures["count"] == 0:
                continue
            rows.append((size["n"], size["count"], name,
                         *(figures[key] for key in ("mean", "std", "min", "max"))))
    return rows


def _number(value: Any) -> str:
    if value is None:
        return "-"
    if float(value).is_integer() and abs(value) < 1e15:
        return str(int(value))
    return f"{value:.4f}"


def format_summary(summary: Mapping[str, Any] | Summary,
                   properties: Iterable[str] | None = None) -> str:
    """The text table of a Summary or of its to_dict(): columns n, count, property, mean,
    std, min and max, a row per n and property, with a total line under them."""
    data = summary.to_dict() if isinstance(summary, Summary) else summary
    header = SUMMARY_COLUMNS
    rows = [(str(n), str(count), name, *map(_number, figures)) for n, count, name, *figures
            in summary_rows(data, DEFAULT_ROWS if properties is None else properties)]
    widths = [max(len(row[column]) for row in [header, *rows]) for column in range(len(header))]
    lines = []
    for row in [header, *rows]:
        cells = [cell.ljust(width) if column == 2 else cell.rjust(width)
                 for column, (cell, width) in enumerate(zip(row, widths))]
        lines.append("  ".join(cells).rstrip())
    lines.append(f"{data['total']} instance{'' if data['total'] == 1 else 's'}")
    return "\n".join(lines) + "\n"


def summarise(sources: Iterable[Source] | Source, *, triangle: bool = True,
              progress: Callable[[int], Any] | bool | None = None) -> Summary:
    """The Summary of every instance in SOURCES (Instances and/or paths of instance files,
    bundles and sets' folders, read one at a time), grouped by n. The memory does not grow
    with the number of instances: each is described and dropped, and only running sums are
    kept (Welford's method for the spread).

    PROGRESS is called with the number of instances done after each one; True shows tqdm's
    bar (None, the default, shows it when standard error is a terminal and tqdm is there;
    False shows nothing). TRIANGLE false leaves the triple count out, which is what takes
    the time for large n (see describe)."""
    summary = Summary()
    bar = None
    hook = progress if callable(progress) else None
    if progress is None or progress is True:
        bar = Progress(" instances", shown=progress, required=progress is True)
        bar(0)
    done = 0

    def advance(count: int) -> None:
        nonlocal done
        done += count
        for call in (hook, bar):
            if call is not None:
                call(done)

    try:
        for item in _items(sources):
            if isinstance(item, Instance):
                summary.add(describe(item, triangle=triangle))
                advance(1)
            elif not _summarise_shard(summary, item[0], triangle, advance):
                for instance in item[1]():
                    summary.add(describe(instance, triangle=triangle))
                    advance(1)
    finally:
        if bar is not None:
            bar.close()
    return summary
