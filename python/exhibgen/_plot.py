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

    figure = matplotlib.figure.Figure(figsize=(width, height), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    setattr(figure, _MADE, True)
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


# Up to this many cells a side, every index is a tick; beyond, integer ticks chosen by
# matplotlib.
ALL_TICKS_LIMIT = 21
# The label of both colour bars: T and S hold times.
TIME_LABEL = "time"


def _integer_ticks(axes, first: int, side: int) -> None:
    """Ticks at whole indices only: each index up to ALL_TICKS_LIMIT cells, else a few."""
    if side <= ALL_TICKS_LIMIT:
        ticks = list(range(first, first + side))
        axes.set_xticks(ticks)
        axes.set_yticks(ticks)
        axes.tick_params(labelsize=7 if side > 12 else 8)
    else:
        from matplotlib.ticker import MaxNLocator

        for axis in (axes.xaxis, axes.yaxis):
            axis.set_major_locator(MaxNLocator(nbins=6, integer=True))


def _panel(axes, matrix, first: int, low: int, high: int, cmap: str, title: str, names: str,
           numbers: np.ndarray | None, skip_diagonal: bool, factor: int):
    n = len(matrix)
    if n == 0:
        # T of no exhibitions: one empty cell, so that the axes keep a size and a scale.
        matrix, title = np.ma.masked_all((1, 1)), title + " (none)"
    if factor > 1:
        matrix = block_means(matrix, factor)
        # Means of many cells lie close to the middle of the range: the scale spans them,
        # so that their variation shows, and the title says so.
        low, high = float(matrix.min()), float(matrix.max())
        if low == high:
            low, high = low - 0.5, high + 0.5
        title += f"\nmeans of {factor} × {factor} cells, scale {low:.2f}..{high:.2f}"
    # The last blocks may be cut short: the image spans whole blocks, the axes the cells.
    end = first - 0.5 + len(matrix) * factor
    image = axes.imshow(matrix, cmap=cmap, vmin=low, vmax=high, interpolation="nearest",
                        extent=(first - 0.5, end, end, first - 0.5), aspect="equal")
    axes.set_xlim(first - 0.5, first + max(n, 1) - 0.5)
    axes.set_ylim(first + max(n, 1) - 0.5, first - 0.5)
    axes.set_title(title, fontsize=10)
    axes.set_xlabel(names.format("j"), fontsize=9)
    axes.set_ylabel(names.format("i"), fontsize=9)
    _integer_ticks(axes, first, n)
    if n == 0:
        axes.set_xticks([])
        axes.set_yticks([])
    bar = axes.figure.colorbar(image, ax=axes, fraction=0.046, pad=0.04)
    bar.set_label(TIME_LABEL, fontsize=8)
    bar.ax.tick_params(labelsize=7)
    if factor == 1:
        from matplotlib.ticker import MaxNLocator

        bar.locator = MaxNLocator(integer=True)
        bar.update_ticks()
    if numbers is not None:
        _numbers(axes, numbers, first, image, skip_diagonal)
    return image


def draw_instance(instance: Instance, ax: Any = None, *, title: bool = True):
    """Draws T and S side by side into AX (None: a new figure; a pair of Axes; or one Axes,
    which is split in two) and returns the two Axes. The instance's name (n, seed, start
    of the SHA-256) is the figure's title when this made the figure, else the title of the
    Axes given: several instances drawn into one figure each keep their own."""
    _matplotlib()
    if ax is None:
        import matplotlib.pyplot as plt

        figure = plt.figure(figsize=(11, 4.8), layout="constrained")
        panels = figure.subplots(1, 2)
    elif isinstance(ax, (tuple, list, np.ndarray)) and len(ax) == 2:
        panels = tuple(ax)
        figure = panels[0].figure
    else:
        figure = ax.figure
        ax.set_axis_off()
        panels = (ax.inset_axes([0.0, 0.0, 0.40, 0.86]), ax.inset_axes([0.56, 0.0, 0.40, 0.86]))
    n = instance.n
    times = np.asarray(instance.times)
    travel = np.ma.masked_array(np.asarray(instance.travel),
                                mask=np.eye(n + 1, dtype=bool))
    small = n <= NUMBERS_LIMIT
    # One block size for both, so that both panels show the same detail.
    factor = -(-(n + 1) // NEAREST_LIMIT) if n + 1 > NEAREST_LIMIT else 1
    _panel(panels[0], times, 1, MIN_TIME, MAX_TIME, "viridis", "T: times", "exhibition {}",
           times if small else None, False, factor)
    image = _panel(panels[1], travel, 0, MIN_TRAVEL, MAX_TRAVEL, "cividis",
                   "S: travel (row 0: start point)", "{}: exhibition, or start point 0",
                   np.asarray(instance.travel) if small else None, True, factor)
    image.cmap.set_bad("#eeeeee")
    # The start point's row, framed.
    from matplotlib.patches import Rectangle

    panels[1].add_patch(Rectangle((-0.5, -0.5), n + 1, 1, fill=False, edgecolor="#d62728",
                                  linewidth=1.5 if n <= 20 else 2.5, clip_on=False))
    if title:
        if ax is None or figure_made(figure):
            figure.suptitle(_title(instance), fontsize=11)
        elif isinstance(ax, (tuple, list, np.ndarray)):
            panels[0].set_title(f"{_title(instance)}\n{panels[0].get_title()}", fontsize=10)
        else:
            ax.set_title(_title(instance), fontsize=10)
    return tuple(panels)


# The figures that plot_instance and plot_summary made, marked so that draw_instance names
# the instance in the figure's title.
_MADE = "_exhibgen_made"


def figure_made(figure) -> bool:
    return getattr(figure, _MADE, False)


def plot_instance(instance: Instance, path: str | os.PathLike[str], *, dpi: int = 100) -> None:
    """Writes the picture of INSTANCE (T and S as heatmaps side by side) to PATH, a .png,
    .svg or .pdf file by its suffix. The same instance gives the same bytes with the same
    matplotlib. ImportError, saying what to install, without matplotlib."""
    suffix = picture_suffix(path)
    figure = _new_figure(11, 4.8)
    panels = figure.subplots(1, 2)
    draw_instance(instance, panels)
    _save(figure, path, suffix, dpi)


def _summary_title(data: dict) -> str:
    """"1,000,000 instances of n = 20", "12 instances: 4 each of n = 5, 12, 30", or with
    each size's count when they differ."""
    sizes = data["sizes"]
    total = f"{data['total']:,} instance" + ("" if data["total"] == 1 else "s")
    if not sizes:
        return total
    if len(sizes) == 1:
        return f"{total} of n = {sizes[0]['n']}"
    shown = sizes[:8]
    more = ", ..." if len(sizes) > len(shown) else ""
    if len({size["count"] for size in sizes}) == 1:
        return (f"{total}: {sizes[0]['count']:,} each of n = "
                + ", ".join(str(size["n"]) for size in shown) + more)
    return (f"{total} of n = "
            + ", ".join(f"{size['n']} ({size['count']:,})" for size in shown) + more)


def _plain(axes) -> None:
    """Tick labels as the numbers they are: no offset, no scientific notation."""
    axes.ticklabel_format(axis="y", style="plain", useOffset=False)


def plot_summary(summary: Any, path: str | os.PathLike[str], *, dpi: int = 100) -> None:
    """Writes the picture of a set's SUMMARY (a Summary or its to_dict()) to PATH (.png, .svg
    or .pdf): the shares of each value of T and of S for each n, and the mean, spread and
    range over the set of the mean times, the asymmetric pairs and the broken triangles
    against n. ImportError, saying what to install, without matplotlib."""
    suffix = picture_suffix(path)
    figure = _new_figure(11, 7.5)
    draw_summary(summary, figure)
    _save(figure, path, suffix, dpi)


def draw_summary(summary: Any, figure) -> list:
    """Draws the picture of SUMMARY into FIGURE (see plot_summary) and returns its four
    Axes, row by row."""
    data = summary.to_dict() if hasattr(summary, "to_dict") else summary
    sizes = [size for size in data["sizes"] if size["count"]]
    grid = figure.subplots(2, 2)
    cmap = _matplotlib().colormaps["viridis"]
    shades = [cmap(k / max(1, len(sizes) - 1) * 0.9) for k in range(len(sizes))]

    for axes, key, low, high, label in (
            (grid[0][0], "times_histogram", MIN_TIME, MAX_TIME, "T value"),
            (grid[0][1], "travel_histogram", MIN_TRAVEL, MAX_TRAVEL, "S value")):
        values = np.arange(low, high + 1)
        top = 0.0
        for k, size in enumerate(sizes):
            counts = np.asarray(size[key], dtype=np.float64)
            if not counts.sum():
                continue
            shares = counts / counts.sum()
            top = max(top, float(shares.max()))
            axes.plot(values, shares, marker="o", color=shades[k], label=f"n = {size['n']}")
        uniform = 1 / len(values)
        axes.axhline(uniform, color="black", linewidth=0.8, linestyle="--", label="uniform")
        axes.set_xticks(values)
        axes.set_xlim(low - 0.5, high + 0.5)
        # From 0, so that a share a hundred-thousandth off the uniform one looks it.
        axes.set_ylim(0, max(top, uniform) * 1.25)
        _plain(axes)
        axes.set_xlabel(label)
        axes.set_ylabel("share of the values")
        axes.set_title(f"{label}s over the set", fontsize=10)
        axes.legend(fontsize=7, ncol=3, loc="lower center")

    for axes, keys, title, ylabel, limits in (
            (grid[1][0], (("times_mean", "T"), ("travel_mean", "S")), "mean time per instance",
             "mean time", (MIN_TRAVEL, MAX_TIME)),
            (grid[1][1], (("asymmetric_share", "T(i, j) ≠ T(j, i)"),
                          ("triangle_share", "S(i, k) > S(i, j) + S(j, k)")),
             "shares per instance", "share of the pairs or triples", (0, 1))):
        drawn = False
        for key, label in keys:
            rows = [(size["n"], size["properties"][key]) for size in sizes
                    if size["properties"].get(key, {}).get("count")]
            if not rows:
                continue
            drawn = True
            ns = np.array([n for n, _ in rows], dtype=np.float64)
            mean = np.array([f["mean"] for _, f in rows])
            std = np.array([f["std"] for _, f in rows])
            low = np.array([f["min"] for _, f in rows])
            high = np.array([f["max"] for _, f in rows])
            line = axes.errorbar(ns, mean, yerr=std, marker="o", capsize=3,
                                 label=f"{label}: mean ± std")
            colour = line[0].get_color()
            if len(ns) > 1:
                axes.fill_between(ns, low, high, alpha=0.15, color=colour,
                                  label=f"{label}: min..max")
            else:
                axes.vlines(ns, low, high, colors=colour, alpha=0.4, linewidth=8,
                            label=f"{label}: min..max")
        if sizes and min(size["n"] for size in sizes) > 0 and len(sizes) > 1:
            axes.set_xscale("log")
            axes.minorticks_off()
        if sizes:
            ns = [size["n"] for size in sizes]
            axes.set_xticks(ns, [str(n) for n in ns])
            if len(ns) == 1:
                axes.set_xlim(ns[0] - 1, ns[0] + 1)
        axes.set_ylim(*limits)
        _plain(axes)
        axes.set_xlabel("n")
        axes.set_ylabel(ylabel)
        axes.set_title(title, fontsize=10)
        if drawn:
            axes.legend(fontsize=7)
    figure.suptitle(_summary_title(data), fontsize=11)
    return [grid[0][0], grid[0][1], grid[1][0], grid[1][1]]


def instance_plot(self: Instance, ax: Any = None):
    return draw_instance(self, ax)


# Instance.plot, documented as the module documents its own methods: the signature line,
# then the text (_core.pyi holds the same).
instance_plot.__doc__ = (
    "plot(ax: Any = None) -> tuple[Any, Any]\n\nDraws T and S as heatmaps side by side, each "
    "with its colour bar, the start point's row of S framed, the cells' numbers for small n, "
    "and a title with n, the seed when known and the start of the SHA-256 (the figure's when "
    "ax is None, else that of the Axes given); returns the two "
    "matplotlib Axes. ax is None (a new figure), a pair of Axes, or one Axes that is split in "
    "two. Needs matplotlib (python3-matplotlib, or the extra exhibgen[plot]): ImportError "
    "saying so without it.")
