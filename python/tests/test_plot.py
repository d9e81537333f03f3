"""Pictures: plot_instance, plot_summary and Instance.plot; and that nothing else needs
matplotlib."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import exhibgen
from exhibgen import generate, plot_instance, plot_summary, summarise

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.image  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402


class Seeded:
    """An instance that knows its seed, as a set's member does."""

    def __init__(self, seed, n):
        self.seed = seed
        self._instance = generate(seed, n)

    def __getattr__(self, name):
        return getattr(self._instance, name)


def pixels(path):
    return matplotlib.image.imread(str(path))[..., :3]


@pytest.fixture(scope="module")
def summary():
    instances = [generate(seed, n) for n in (5, 12, 30) for seed in exhibgen.seed_table(4, 30)]
    return summarise(instances, progress=False)


@pytest.mark.parametrize("n", [5, 2000])
def test_an_instance_picture_has_two_different_panels(tmp_path, n):
    path = tmp_path / "instance.png"
    plot_instance(generate(1, n), path)
    image = pixels(path)
    assert image.shape == (480, 1100, 3)
    assert image.std() > 0.05  # not blank
    left, right = image[60:420, 120:520], image[60:420, 600:1000]
    # Each panel is drawn (more than a few colours), and the two differ.
    assert len(np.unique(left.reshape(-1, 3), axis=0)) > 5
    assert len(np.unique(right.reshape(-1, 3), axis=0)) > 5
    assert np.abs(left - right).mean() > 0.05


@pytest.mark.parametrize("suffix, signature, varying", [
    (".png", b"\x89PNG", [b"Software"]),
    (".svg", b"<?xml", [b"<dc:date>", b"Matplotlib v"]),
    (".pdf", b"%PDF", [b"/CreationDate", b"/Producer", b"/ModDate"]),
])
@pytest.mark.parametrize("what", ["instance", "summary"])
def test_pictures_are_the_same_bytes_every_time(tmp_path, summary, suffix, signature, varying,
                                                what):
    paths = [tmp_path / f"first{suffix}", tmp_path / f"second{suffix}"]
    for path in paths:
        if what == "instance":
            plot_instance(Seeded(12345, 6), path)
        else:
            plot_summary(summary, path)
    first, second = (path.read_bytes() for path in paths)
    assert first.startswith(signature) and len(first) > 5000
    assert first == second
    for text in varying:
        assert text not in first


def test_a_picture_of_another_suffix_is_refused(tmp_path):
    with pytest.raises(ValueError, match=r"\.png, \.svg or \.pdf, not \.jpg"):
        plot_instance(generate(1, 3), tmp_path / "instance.jpg")
    assert not (tmp_path / "instance.jpg").exists()


@pytest.mark.parametrize("n, numbers, drawn", [
    (5, 25 + 30, (5, 6)),          # every cell of T, every cell of S but the diagonal
    (12, 144 + 156, (12, 13)),
    (50, 0, (50, 51)),
    (300, 0, (75, 76)),            # means of 4 by 4 cells, the last ones cut short
])
def test_instance_plot_draws_both_matrices(n, numbers, drawn):
    instance = generate(2, n)
    times, travel = instance.plot()
    try:
        assert len(times.texts) + len(travel.texts) == numbers
        for axes, side, first in ((times, drawn[0], 1), (travel, drawn[1], 0)):
            (image,) = axes.get_images()
            assert image.get_array().shape == (side, side)
            assert image.get_interpolation() == "nearest"
            # The axes span the cells, whatever the blocks.
            assert axes.get_xlim() == (first - 0.5, n + 0.5)
        if n == 300:
            block = instance.times[:4, :4].mean()
            assert times.get_images()[0].get_array()[0, 0] == pytest.approx(block)
            # The diagonal of S is left out of the means.
            corner = instance.travel[:4, :4].sum() / 12
            assert travel.get_images()[0].get_array()[0, 0] == pytest.approx(corner)
        assert times.figure is travel.figure
        assert len(times.figure.axes) == 4  # the panels and their colour bars
        # The start point's row is framed on S.
        assert [p.get_y() for p in travel.patches] == [-0.5]
        title = times.figure._suptitle.get_text()
        assert title.startswith(f"n = {n}, seed 2, sha256 ")
    finally:
        plt.close(times.figure)


def test_instances_drawn_into_given_axes_keep_their_own_titles():
    figure, grid = plt.subplots(2, 2, figsize=(10, 8), layout="constrained")
    try:
        drawn = exhibgen.Instance.plot(generate(7, 4), grid[0])
        assert tuple(drawn) == tuple(grid[0])
        exhibgen.Instance.plot(generate(8, 4), grid[1])
        assert figure._suptitle is None
        assert grid[0][0].get_title().startswith("n = 4, seed 7, sha256 ")
        assert grid[1][0].get_title().startswith("n = 4, seed 8, sha256 ")
        assert grid[0][0].get_title().endswith("\nT: times")
        assert grid[0][1].get_title() == "S: travel (row 0: start point)"
        single = figure.add_subplot(3, 1, 1)
        drawn = exhibgen._plot.draw_instance(Seeded(9, 4), single)
        assert len(drawn) == 2 and all(axes.get_images() for axes in drawn)
        assert single.get_title().startswith("n = 4, seed 9, sha256 ")
        assert figure._suptitle is None
    finally:
        plt.close(figure)


def ticks(axes):
    return axes.get_xticks().tolist(), axes.get_yticks().tolist()


# Each panel as a reader reads it: the title, the axis labels, the ticks (integers within the
# cells), the colour bar's label and range.
@pytest.mark.parametrize("n, t_ticks, s_ticks, block, scale", [
    (0, [], [0], None, ((8, 14), (2, 10))),
    (5, list(range(1, 6)), list(range(0, 6)), None, ((8, 14), (2, 10))),
    (20, list(range(1, 21)), list(range(0, 21)), None, ((8, 14), (2, 10))),
    (2000, None, None, 21, None),
])
def test_instance_panels_are_labelled_with_integer_ticks(n, t_ticks, s_ticks, block, scale):
    times, travel = generate(1, n).plot()
    figure = times.figure
    try:
        figure.canvas.draw()
        assert figure._suptitle.get_text().startswith(f"n = {n}, seed 1, sha256 ")
        assert figure.get_layout_engine() is not None  # constrained
        for axes, first, label, expected in (
                (times, 1, ("exhibition j", "exhibition i"), t_ticks),
                (travel, 0, ("j: exhibition, or start point 0", "i: exhibition, or start point 0"),
                 s_ticks)):
            assert (axes.get_xlabel(), axes.get_ylabel()) == label
            xs, ys = ticks(axes)
            if expected is not None:
                assert xs == ys == expected
            visible = [t for t in xs + ys if first - 0.5 <= t <= first + n - 0.5]
            assert all(float(t).is_integer() for t in visible) and (n == 0 or visible)
        bars = [axes for axes in figure.axes if axes not in (times, travel)]
        assert [bar.get_ylabel() for bar in bars] == ["time"] * 2
        images = [times.get_images()[0], travel.get_images()[0]]
        if block is None:
            assert [image.get_clim() for image in images] == list(scale)
            assert times.get_title() == "T: times" + (" (none)" if n == 0 else "")
        else:
            # Means of many cells on a scale that spans them, said in the title.
            for axes, image in zip((times, travel), images):
                low, high = image.get_clim()
                means = image.get_array()
                assert (low, high) == (means.min(), means.max()) and high - low < 2
                assert f"means of {block} × {block} cells, scale {low:.2f}..{high:.2f}" in (
                    axes.get_title())
    finally:
        plt.close(figure)


def summary_of(members):
    return summarise([generate(seed, n) for seed, n in members], progress=False)


@pytest.mark.parametrize("members, title", [
    ([(seed, 20) for seed in range(100001, 100004)], "3 instances of n = 20"),
    ([(seed, n) for n in (5, 12) for seed in (100001, 100002)], "4 instances: 2 each of n = 5, 12"),
    ([(100001, 5), (100002, 5), (100003, 12)], "3 instances of n = 5 (2), 12 (1)"),
    ([(100001, 0)], "1 instance of n = 0"),
    ([], "0 instances"),
])
def test_the_summary_picture_is_titled_and_labelled(members, title):
    figure = exhibgen._plot._new_figure(11, 7.5)
    grid = exhibgen._plot.draw_summary(summary_of(members), figure)
    figure.canvas.draw()
    assert figure._suptitle.get_text() == title
    assert [axes.get_ylabel() for axes in grid] == [
        "share of the values", "share of the values", "mean time",
        "share of the pairs or triples"]
    assert [axes.get_xlabel() for axes in grid] == ["T value", "S value", "n", "n"]
    assert grid[0].get_xticks().tolist() == list(range(8, 15))
    assert grid[1].get_xticks().tolist() == list(range(2, 11))
    for axes in grid:
        # No offset and no scientific notation: the labels are the values.
        assert axes.yaxis.get_major_formatter().get_offset() == ""
        assert axes.get_ylim()[0] <= 0 or axes is grid[2]
    assert grid[2].get_ylim() == (2, 14) and grid[3].get_ylim() == (0, 1)
    if members and members[0][1]:
        sizes = sorted({n for _, n in members})
        assert grid[2].get_xticks().tolist() == sizes


def test_a_million_instance_summary_shows_no_offset():
    # Shares a hundred-thousandth apart, as a large set gives.
    shares = [142857 + k for k in (3, -2, 1, 0, -3, 2, -1)]
    data = {"total": 1000000, "sizes": [{
        "n": 20, "count": 1000000, "properties": {},
        "times_histogram": shares, "travel_histogram": [1] * 9}]}
    figure = exhibgen._plot._new_figure(11, 7.5)
    grid = exhibgen._plot.draw_summary(data, figure)
    figure.canvas.draw()
    assert figure._suptitle.get_text() == "1,000,000 instances of n = 20"
    labels = [label.get_text() for label in grid[0].get_yticklabels()]
    assert grid[0].yaxis.get_major_formatter().get_offset() == ""
    assert "0.00" in labels[0] and not any("e" in label for label in labels)


def run_python(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, timeout=120, env={**os.environ, "MPLBACKEND": "Agg"})


def test_exhibgen_works_without_matplotlib_and_says_what_to_install(tmp_path):
    # matplotlib made unimportable, as on a system without it.
    result = run_python(f"""
        import sys
        sys.modules["matplotlib"] = None
        import exhibgen
        instance = exhibgen.generate(1, 30)
        assert "<img" in instance._repr_html_()
        exhibgen.summarise([instance], progress=False)
        for call in (lambda: exhibgen.plot_instance(instance, {str(tmp_path / 'x.png')!r}),
                     lambda: instance.plot(),
                     lambda: exhibgen.plot_summary({{"total": 0, "sizes": []}}, "x.png")):
            try:
                call()
            except ImportError as error:
                print(error)
            else:
                raise SystemExit("no ImportError")
        """)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines == [exhibgen._plot.MISSING_MATPLOTLIB] * 3
    assert "python3-matplotlib" in lines[0] and "exhibgen[plot]" in lines[0]
    assert not (tmp_path / "x.png").exists()


def test_import_exhibgen_does_not_import_matplotlib():
    result = run_python("""
        import sys
        import exhibgen
        exhibgen.describe(exhibgen.generate(1, 25))
        exhibgen.generate(1, 25)._repr_html_()
        print(sorted(name for name in sys.modules if name.split(".")[0] == "matplotlib"))
        """)
    assert (result.returncode, result.stdout) == (0, "[]\n"), result.stderr


def test_the_documents_pictures_are_made_by_their_script(tmp_path):
    from conftest import REPOSITORY

    script = REPOSITORY / "scripts" / "doc-pictures.py"
    result = subprocess.run([sys.executable, script, "--out", tmp_path, "--count", "2",
                             "--sizes", "5,8"], capture_output=True, timeout=300,
                            env={**os.environ, "MPLBACKEND": "Agg"})
    assert (result.returncode, result.stderr) == (0, b"")
    for name in ("instance.png", "set-summary.png"):
        made = pixels(tmp_path / name)
        assert made.std() > 0.05
        # The committed pictures are there, and small.
        committed = REPOSITORY / "docs" / name
        assert committed.read_bytes().startswith(b"\x89PNG") and committed.stat().st_size < 100_000
