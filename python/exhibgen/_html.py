"""How exhibgen's objects show themselves in Jupyter: HTML, and small PNG heatmaps.

Nothing here needs an optional package: the heatmap of a large instance is a
PNG written with zlib and struct, embedded in the HTML as a data URL. Every
text that comes from a value (paths, reasons, names) is escaped.
"""

from __future__ import annotations

import base64
import struct
import zlib
from html import escape
from typing import Any

import numpy as np

from exhibgen._core import MAX_TIME, MAX_TRAVEL, MIN_TIME, MIN_TRAVEL
from exhibgen._formats import text_sha256

# Instances of up to this many exhibitions are shown as tables, larger ones as images.
TABLE_LIMIT = 20
# The most pixels a side of the embedded heatmap has; larger matrices are averaged down.
IMAGE_SIDE = 200
# The most findings and seeds listed in a repr.
LIST_LIMIT = 20

# A perceptually ordered colour scale, dark blue to yellow, as anchors from 0 to 1.
_ANCHORS = np.array([
    [68, 1, 84], [72, 40, 120], [62, 74, 137], [49, 104, 142], [38, 130, 142],
    [31, 158, 137], [53, 183, 121], [110, 206, 88], [181, 222, 43], [253, 231, 37],
], dtype=np.float64)
# The colour of the diagonal of S, which holds no time.
_EMPTY = np.array([235, 235, 235], dtype=np.uint8)

_STYLE = ("border-collapse:collapse;font-family:monospace;font-size:11px;"
          "text-align:right;margin:0 1em 0.5em 0")
_CELL = "padding:0 0.3em;border:1px solid #ddd"


def png(pixels: np.ndarray) -> bytes:
    """The PNG file of PIXELS, an array of shape (height, width, 3) of uint8 RGB values:
    8-bit truecolour, no interlacing, every row unfiltered, compressed with zlib."""
    pixels = np.ascontiguousarray(pixels, dtype=np.uint8)
    height, width, channels = pixels.shape
    if channels != 3:
        raise ValueError(f"expected RGB pixels, not {channels} channels")
    raw = np.zeros((height, 1 + width * 3), dtype=np.uint8)  # filter type 0 in column 0
    raw[:, 1:] = pixels.reshape(height, width * 3)

    def chunk(kind: bytes, data: bytes) -> bytes:
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw.tobytes(), 9)) + chunk(b"IEND", b""))


def colours(values: np.ndarray, low: float, high: float) -> np.ndarray:
    """The RGB colours (uint8, one more axis of 3) of VALUES on the scale from LOW (dark) to
    HIGH (light); NaN values get the light grey of an empty cell."""
    values = np.asarray(values, dtype=np.float64)
    scaled = np.clip((values - low) / (high - low), 0.0, 1.0) * (len(_ANCHORS) - 1)
    scaled = np.nan_to_num(scaled)
    below = np.minimum(np.floor(scaled).astype(np.intp), len(_ANCHORS) - 2)
    weight = (scaled - below)[..., None]
    rgb = _ANCHORS[below] * (1 - weight) + _ANCHORS[below + 1] * weight
    result = np.rint(rgb).astype(np.uint8)
    result[np.isnan(values)] = _EMPTY
    return result


def _reduced(matrix: np.ndarray, side: int) -> np.ndarray:
    """MATRIX averaged over square blocks so that neither side exceeds SIDE (NaN cells left
    out of the means); as it is when it is small enough. Averaging, not sampling, so that
    the image has no aliasing."""
    rows, columns = matrix.shape
    factor = max(1, -(-max(rows, columns) // side))
    if factor == 1:
        return matrix
    padded_rows = -(-rows // factor) * factor
    padded_columns = -(-columns // factor) * factor
    padded = np.full((padded_rows, padded_columns), np.nan)
    padded[:rows, :columns] = matrix
    blocks = padded.reshape(padded_rows // factor, factor, padded_columns // factor, factor)
    with np.errstate(invalid="ignore"):
        counts = np.sum(~np.isnan(blocks), axis=(1, 3))
        sums = np.nansum(blocks, axis=(1, 3))
        return np.where(counts > 0, sums / np.maximum(counts, 1), np.nan)


def heatmap_png(matrix: np.ndarray, low: float, high: float, side: int = IMAGE_SIDE) -> bytes:
    """A PNG of MATRIX (NaN for empty cells) coloured from LOW to HIGH, at most SIDE pixels a
    side."""
    return png(colours(_reduced(np.asarray(matrix, dtype=np.float64), side), low, high))


def _data_url(data: bytes) -> str:
    return "data:image/png;base64," + base64.b64encode(data).decode("ascii")


def scale_html(low: float, high: float, size: int) -> str:
    """The colour scale of a heatmap: a strip from LOW to HIGH, SIZE pixels wide, with its
    ends, its middle and the unit written under it."""
    strip = png(colours(np.linspace(low, high, 64)[None, :].repeat(4, axis=0), low, high))
    marks = "".join(f'<span>{escape(f"{value:g}")}</span>'
                    for value in (low, (low + high) / 2, high))
    return (f'<div class="exhibgen-scale" style="width:{size}px;font-size:10px">'
            f'<img src="{_data_url(strip)}" width="{size}" height="8" alt="scale {low:g} to '
            f'{high:g}" style="display:block">'
            f'<div style="display:flex;justify-content:space-between">{marks}</div>'
            f'<div style="text-align:center">time</div></div>')


def _image(data: bytes, title: str, size: int, low: float, high: float) -> str:
    return (f'<figure style="display:inline-block;margin:0 1em 0.5em 0">'
            f'<img src="{_data_url(data)}" width="{size}" height="{size}" alt="{escape(title)}" '
            f'style="image-rendering:pixelated">{scale_html(low, high, size)}'
            f'<figcaption>{escape(title)}</figcaption></figure>')


def _table(matrix: np.ndarray, first_row: int, first_column: int, title: str) -> str:
    rows, columns = matrix.shape
    head = "".join(f'<th style="{_CELL}">{first_column + j}</th>' for j in range(columns))
    body = []
    for i in range(rows):
        cells = "".join(f'<td style="{_CELL}">{int(v)}</td>' for v in matrix[i])
        body.append(f'<tr><th style="{_CELL}">{first_row + i}</th>{cells}</tr>')
    return (f'<table style="{_STYLE};display:inline-table;vertical-align:top">'
            f"<caption>{escape(title)}</caption>"
            f'<tr><th style="{_CELL}"></th>{head}</tr>{"".join(body)}</table>')


def instance_html(instance: Any) -> str:
    """The HTML of an Instance: n, its seed when it knows one and its SHA-256 above T and S,
    as tables up to TABLE_LIMIT exhibitions and as heatmap images beyond."""
    n = instance.n
    digest = text_sha256(instance)
    seed = getattr(instance, "seed", None)
    facts = [f"n = {n}"]
    if seed is not None:
        facts.append(f"seed {seed}")
    facts.append(f'sha256 <span title="{escape(digest)}">{escape(digest[:12])}</span>')
    head = ("<div><b>exhibgen.Instance</b> " + ", ".join(
        fact if fact.startswith("sha256") else escape(fact) for fact in facts) + "</div>")
    times = instance.times
    travel = instance.travel
    if n <= TABLE_LIMIT:
        body = (_table(times, 1, 1, "T, times (exhibitions 1..n)")
                + _table(travel, 0, 0, "S, travel (0 the start point)"))
    else:
        empty = travel.astype(np.float64)
        np.fill_diagonal(empty, np.nan)
        size = min(IMAGE_SIDE, max(n, 100))
        body = (_image(heatmap_png(times, MIN_TIME, MAX_TIME),
                       f"T, times {MIN_TIME}..{MAX_TIME} (dark to light)", size,
                       MIN_TIME, MAX_TIME)
                + _image(heatmap_png(empty, MIN_TRAVEL, MAX_TRAVEL),
                         f"S, travel {MIN_TRAVEL}..{MAX_TRAVEL} (row 0 the start point)", size,
                         MIN_TRAVEL, MAX_TRAVEL))
    return f'<div class="exhibgen-instance">{head}<div>{body}</div></div>'


def _rows(pairs: list[tuple[str, str]]) -> str:
    """A two-column table of names and (already escaped) values."""
    rows = "".join(f'<tr><th style="{_CELL};text-align:left">{escape(name)}</th>'
                   f'<td style="{_CELL};text-align:left">{value}</td></tr>'
                   for name, value in pairs)
    return f'<table style="{_STYLE}">{rows}</table>'


def found_seeds_html(found: Any) -> str:
    """The HTML of FoundSeeds: how many seeds draw the instance and the first of them."""
    seeds = list(found.seeds)
    shown = ", ".join(str(seed) for seed in seeds[:LIST_LIMIT])
    if len(seeds) > LIST_LIMIT or found.count > len(seeds):
        shown += f", ... ({found.count - min(len(seeds), LIST_LIMIT)} more)"
    if found.count == 0:
        shown = "none: no seed draws this instance"
    return ("<div><b>exhibgen.FoundSeeds</b></div>"
            + _rows([("count", escape(str(found.count))), ("seeds", escape(shown))]))


def verify_result_html(result: Any) -> str:
    """The HTML of a VerifyResult: the set, whether it is whole, the counts, and the first
    findings."""
    verdict = "ok" if result.ok else f"{len(result.failures)} problems"
    colour = "#1a7f37" if result.ok else "#cf222e"
    parts = [f"<div><b>exhibgen.VerifyResult</b> "
             f'<span style="color:{colour};font-weight:bold">{escape(verdict)}</span></div>',
             _rows([("path", escape(str(result.path))), ("entries", str(result.total)),
                    ("matched", str(len(result.matched))),
                    ("findings", str(len(result.findings)))])]
    if result.findings:
        rows = "".join(f'<tr><td style="{_CELL};text-align:left">{escape(f.kind)}</td>'
                       f'<td style="{_CELL};text-align:left">{escape(f.where)}</td>'
                       f'<td style="{_CELL};text-align:left">{escape(f.reason)}</td></tr>'
                       for f in result.findings[:LIST_LIMIT])
        more = len(result.findings) - LIST_LIMIT
        parts.append(f'<table style="{_STYLE}"><tr><th style="{_CELL}">kind</th>'
                     f'<th style="{_CELL}">where</th><th style="{_CELL}">reason</th></tr>'
                     f"{rows}</table>" + (f"<div>... and {more} more</div>" if more > 0 else ""))
    return "".join(parts)


def write_result_html(result: Any) -> str:
    """The HTML of a WriteResult: the set, how many members were written and kept, the
    total and the manifest."""
    def names(items: tuple[str, ...]) -> str:
        shown = ", ".join(items[:5]) + (", ..." if len(items) > 5 else "")
        return escape(f"{len(items)}" + (f" ({shown})" if items else ""))

    pairs = [("path", escape(str(result.path))), ("written", names(result.written)),
             ("kept", names(result.kept)), ("total", str(result.total))]
    if result.manifest is not None:
        pairs.append(("manifest", escape(str(result.manifest))))
    return "<div><b>exhibgen.WriteResult</b></div>" + _rows(pairs)


def attach_reprs(instance: type, found_seeds: type, verify_result: type,
                 write_result: type) -> None:
    """Gives each class its _repr_html_, which Jupyter shows."""
    for cls, function in ((instance, instance_html), (found_seeds, found_seeds_html),
                          (verify_result, verify_result_html),
                          (write_result, write_result_html)):
        def _repr_html_(self, _function=function) -> str:
            return _function(self)

        _repr_html_.__doc__ = function.__doc__
        cls._repr_html_ = _repr_html_
    # Instance's, as the module writes its own docstrings (the signature line, then the
    # text) and as _core.pyi shows it.
    instance._repr_html_.__doc__ = (
        "_repr_html_() -> str\n\nThe instance as HTML for Jupyter: n, the seed when known and "
        "the SHA-256 above T and S, as tables up to 20 exhibitions and as small heatmap images "
        "beyond.")


def summary_html(data: dict) -> str:
    """The HTML of a Summary's to_dict(): the count of instances and sizes, and a table of
    the means and shares (format_table's rows) a row per n and property."""
    from exhibgen._describe import DEFAULT_ROWS, SUMMARY_COLUMNS, summary_rows

    def cell(value: Any) -> str:
        if isinstance(value, float) and not value.is_integer():
            return f"{value:.4f}"
        return escape(str(int(value) if isinstance(value, float) else value))

    total = data["total"]
    sizes = ", ".join(f"n = {size['n']}: {size['count']}" for size in data["sizes"])
    head = "".join(f'<th style="{_CELL}">{escape(name)}</th>' for name in SUMMARY_COLUMNS)
    body = "".join("<tr>" + "".join(f'<td style="{_CELL}">{cell(value)}</td>' for value in row)
                   + "</tr>" for row in summary_rows(data, DEFAULT_ROWS))
    return (f"<div><b>exhibgen.Summary</b> {total} instance{'' if total == 1 else 's'}"
            f"{' (' + escape(sizes) + ')' if sizes else ''}</div>"
            f'<table style="{_STYLE}"><tr>{head}</tr>{body}</table>')
