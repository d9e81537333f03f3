"""Pictures of instances and of sets' summaries, drawn with matplotlib.

Imported only when a picture is asked for: matplotlib is optional (Debian's
python3-matplotlib, or the extra exhibgen[plot]). Files are written through
matplotlib's Agg canvas with fixed metadata, so that the same instance gives
the same bytes with the same matplotlib; a file is drawn in memory first and
written whole or not at all, as every file of the package.
"""

from __future__ import annotations

import io
import os
from pathlib import Path
from typing import Any

import numpy as np

from exhibgen import _files
from exhibgen._core import MAX_TIME, MAX_TRAVEL, MIN_TIME, MIN_TRAVEL, Instance
from exhibgen._formats import text_sha256

MISSING_MATPLOTLIB = ("exhibgen: pictures need matplotlib: install python3-matplotlib "
                      "(Debian) or the extra exhibgen[plot]")

# Up to this many exhibitions each cell shows its number.
NUMBERS_LIMIT = 12
# The most cells a side of a drawn matrix has. A larger one is averaged over square blocks
# of a whole number of cells first, so that every drawn cell covers a few pixels and is drawn
# as a square of its own ("nearest"): resampling cells of about a pixel, by any filter,
# leaves a moire of stripes and grids on a random matrix, and picking cells hides the rest.
NEAREST_LIMIT = 100

# Metadata that would change from run to run or from version to version, left out.
_METADATA = {
    ".png": {"Software": None},
    ".svg": {"Date": None, "Creator": None},
    ".pdf": {"Creator": None, "Producer": None, "CreationDate": None, "ModDate": None},
}
_RC = {"svg.hashsalt": "exhibgen", "svg.fonttype": "path", "pdf.compression": 6,
       "font.family": "DejaVu Sans", "image.resample": True}


def _matplotlib():
    """matplotlib, or ImportError with one line saying what to install."""
    try:
        import matplotlib
        import matplotlib.figure  # noqa: F401
        from matplotlib.backends import backend_agg  # noqa: F401
    except ImportError:
        raise ImportError(MISSING_MATPLOTLIB) from None
    return matplotlib


def require_matplotlib() -> None:
    """Nothing when pictures can be drawn; ImportError, saying in one line what to install,
    when matplotlib is not there."""
    _matplotlib()


def picture_suffix(path: str | os.PathLike[str]) -> str:
    """The suffix of the picture file PATH, .png, .svg or .pdf, in lower case, which says how
    it is written; ValueError for any other."""
    suffix = Path(path).suffix.lower()
    if suffix not in _METADATA:
        raise ValueError(f"{os.fspath(path)}: a picture is written as .png, .svg or .pdf, "
                         f"not {suffix or 'a name without a suffix'}")
    return suffix


def _new_figure(width: float, height: float):
    """A figure on an Agg canvas of its own, outside pyplot: nothing global is touched."""
    matplotlib = _matplotlib()
    from matplotlib.backends.backend_agg import FigureCanvasAgg

    figure = matplotlib.figure.Figure(figsize=(width, height), dpi=100)
    FigureCanvasAgg(figure)
    return figure


def _save(figure, path: str | os.PathLike[str], suffix: str, dpi: int) -> None:
    """Draws FIGURE in memory, then writes PATH whole or not at all (_files)."""
    matplotlib = _matplotlib()
    drawn = io.BytesIO()
    with matplotlib.rc_context(_RC):
        figure.savefig(drawn, format=suffix[1:], dpi=dpi, metadata=_METADATA[suffix])
    _files.write_atomically(Path(path), drawn.getvalue())


def _title(instance: Instance) -> str:
    digest = text_sha256(instance)[:12]
    seed = getattr(instance, "seed", None)
    return (f"n = {instance.n}" + (f", seed {seed}" if seed is not None else "")
            + f", sha256 {digest}")


def _numbers(axes, matrix: np.ndarray, first: int, image, skip_diagonal: bool) -> None:
    """Each cell's value, dark on light cells and light on dark ones."""
    rows, columns = matrix.shape
    for i in range(rows):
        for j in range(columns):
            if skip_diagonal and i == j:
                continue
            red, green, blue, _ = image.cmap(image.norm(matrix[i, j]))
            light = 0.299 * red + 0.587 * green + 0.114 * blue > 0.5
            axes.text(first + j, first + i, str(int(matrix[i, j])), ha="center", va="center",
                      fontsize=8 if rows <= 8 else 6, color="black" if light else "white")


def block_means(matrix: np.ndarray, factor: int) -> np.ndarray:
    """MATRIX (masked cells left out) averaged over blocks of FACTOR by FACTOR cells, the
    last ones cut short; masked where a block holds no cell."""
    data = np.ma.filled(np.ma.asarray(matrix).astype(np.float64), np.nan)
    rows, columns = data.shape
    padded = np.full((-(-rows // factor) * factor, -(-columns // factor) * factor), np.nan)
    padded[:rows, :columns] = data
    blocks = padded.reshape(padded.shape[0] // factor, factor, padded.shape[1] // factor, factor)
    counts = np.sum(~np.isnan(blocks), axis=(1, 3))
    sums = np.nansum(blocks, axis=(1, 3))
    return np.ma.masked_array(sums / np.maximum(counts, 1), mask=counts == 0)


def _panel(axes, matrix, first: int, low: int, high: int, cmap: str, title: str,
           numbers: np.ndarray | None, skip_diagonal: bool, factor: int):
    n = len(matrix)
    if factor > 1:
        matrix = block_means(matrix, factor)
    # The last blocks may be cut short: the image spans whole blocks, the axes the cells.
    end = first - 0.5 + len(matrix) * factor
    image = axes.imshow(matrix, cmap=cmap, vmin=low, vmax=high, interpolation="nearest",
                        extent=(first - 0.5, end, end, first - 0.5), aspect="equal")
    axes.set_xlim(first - 0.5, first + n - 0.5)
    axes.set_ylim(first + n - 0.5, first - 0.5)
    if factor > 1:
        axes.set_xlabel(f"means of {factor} × {factor} cells", fontsize=8)
    axes.set_title(title, fontsize=10)
    if n <= 20:
        ticks = list(range(first, first + n))
        axes.set_xticks(ticks)
        axes.set_yticks(ticks)
        axes.tick_params(labelsize=7)
    axes.figure.colorbar(image, ax=axes, fraction=0.046, pad=0.04)
    if numbers is not None:
        _numbers(axes, numbers, first, image, skip_diagonal)
    return image


def draw_instance(instance: Instance, ax: Any = None, *, title: bool = True):
    """Draws T and S side by side into AX (None: a new figure; a pair of Axes; or one Axes,
    which is split in two) and returns the two Axes."""
    _matplotlib()
    if ax is None:
        import matplotlib.pyplot as plt

        figure = plt.figure(figsize=(11, 4.8))
        panels = figure.subplots(1, 2)
    elif isinstance(ax, (tuple, list, np.ndarray)) and len(ax) == 2:
        panels = tuple(ax)
        figure = panels[0].figure
    else:
        figure = ax.figure
        ax.set_axis_off()
        panels = (ax.inset_axes([0.0, 0.0, 0.44, 1.0]), ax.inset_axes([0.54, 0.0, 0.44, 1.0]))
    n = instance.n
    times = np.asarray(instance.times)
    travel = np.ma.masked_array(np.asarray(instance.travel),
                                mask=np.eye(n + 1, dtype=bool))
    small = n <= NUMBERS_LIMIT
    # One block size for both, so that both panels show the same detail.
    factor = -(-(n + 1) // NEAREST_LIMIT) if n + 1 > NEAREST_LIMIT else 1
    _panel(panels[0], times, 1, MIN_TIME, MAX_TIME, "viridis", "T: times",
           times if small else None, False, factor)
    image = _panel(panels[1], travel, 0, MIN_TRAVEL, MAX_TRAVEL, "cividis",
                   "S: travel (row 0: start point)",
                   np.asarray(instance.travel) if small else None, True, factor)
    image.cmap.set_bad("#eeeeee")
    # The start point's row, framed.
    from matplotlib.patches import Rectangle

    panels[1].add_patch(Rectangle((-0.5, -0.5), n + 1, 1, fill=False, edgecolor="#d62728",
                                  linewidth=1.5 if n <= 20 else 2.5, clip_on=False))
    if title:
        figure.suptitle(_title(instance), fontsize=11)
    return tuple(panels)


def plot_instance(instance: Instance, path: str | os.PathLike[str], *, dpi: int = 100) -> None:
    """Writes the picture of INSTANCE (T and S as heatmaps side by side) to PATH, a .png,
    .svg or .pdf file by its suffix. The same instance gives the same bytes with the same
    matplotlib. ImportError, saying what to install, without matplotlib."""
    suffix = picture_suffix(path)
    figure = _new_figure(11, 4.8)
    panels = figure.subplots(1, 2)
    draw_instance(instance, panels)
    _save(figure, path, suffix, dpi)


def plot_summary(summary: Any, path: str | os.PathLike[str], *, dpi: int = 100) -> None:
    """Writes the picture of a set's SUMMARY (a Summary or its to_dict()) to PATH (.png, .svg
    or .pdf): the shares of each value of T and of S for each n, and the mean, spread and
    range over the set of the mean times, the asymmetric pairs and the broken triangles
    against n. ImportError, saying what to install, without matplotlib."""
    suffix = picture_suffix(path)
    data = summary.to_dict() if hasattr(summary, "to_dict") else summary
    sizes = data["sizes"]
    figure = _new_figure(11, 7.5)
    grid = figure.subplots(2, 2)
    cmap = _matplotlib().colormaps["viridis"]
    shades = [cmap(k / max(1, len(sizes) - 1) * 0.9) for k in range(len(sizes))]

    for axes, key, low, label in ((grid[0][0], "times_histogram", MIN_TIME, "T value"),
                                  (grid[0][1], "travel_histogram", MIN_TRAVEL, "S value")):
        for k, size in enumerate(sizes):
            counts = np.asarray(size[key], dtype=np.float64)
            shares = counts / counts.sum() if counts.sum() else counts
            values = np.arange(low, low + len(counts))
            axes.plot(values, shares, marker="o", color=shades[k], label=f"n = {size['n']}")
            axes.set_xticks(values)
        if sizes:
            axes.axhline(1 / len(sizes[0][key]), color="black", linewidth=0.8, linestyle="--",
                         label="uniform")
        axes.set_xlabel(label)
        axes.set_ylabel("share")
        axes.set_title(f"{label}s over the set", fontsize=10)
        axes.legend(fontsize=7, ncol=3, loc="best")

    for axes, keys, title in (
            (grid[1][0], (("times_mean", "T"), ("travel_mean", "S")), "mean time per instance"),
            (grid[1][1], (("asymmetric_share", "T(i, j) ≠ T(j, i)"),
                          ("triangle_share", "S(i, k) > S(i, j) + S(j, k)")),
             "shares per instance")):
        for key, label in keys:
            rows = [(size["n"], size["properties"][key]) for size in sizes
                    if size["properties"].get(key, {}).get("count")]
            if not rows:
                continue
            ns = np.array([n for n, _ in rows], dtype=np.float64)
            mean = np.array([f["mean"] for _, f in rows])
            std = np.array([f["std"] for _, f in rows])
            low = np.array([f["min"] for _, f in rows])
            high = np.array([f["max"] for _, f in rows])
            line = axes.errorbar(ns, mean, yerr=std, marker="o", capsize=3,
                                 label=f"{label}: mean ± std")
            axes.fill_between(ns, low, high, alpha=0.15, color=line[0].get_color(),
                              label=f"{label}: min..max")
        if sizes and min(size["n"] for size in sizes) > 0:
            axes.set_xscale("log")
            axes.minorticks_off()
        axes.set_xticks([size["n"] for size in sizes], [str(size["n"]) for size in sizes])
        axes.set_xlabel("n")
        axes.set_title(title, fontsize=10)
        axes.legend(fontsize=7)
    figure.suptitle(f"{data['total']} instances, "
                    + ", ".join(f"{size['count']} of n = {size['n']}" for size in sizes[:6])
                    + (", ..." if len(sizes) > 6 else ""), fontsize=11)
    figure.tight_layout()
    _save(figure, path, suffix, dpi)


def instance_plot(self: Instance, ax: Any = None):
    return draw_instance(self, ax)


# Instance.plot, documented as the module documents its own methods: the signature line,
# then the text (_core.pyi holds the same).
instance_plot.__doc__ = (
    "plot(ax: Any = None) -> tuple[Any, Any]\n\nDraws T and S as heatmaps side by side, each "
    "with its colour bar, the start point's row of S framed, the cells' numbers for small n, "
    "and a title with n, the seed when known and the start of the SHA-256; returns the two "
    "matplotlib Axes. ax is None (a new figure), a pair of Axes, or one Axes that is split in "
    "two. Needs matplotlib (python3-matplotlib, or the extra exhibgen[plot]): ImportError "
    "saying so without it.")
