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


def test_instance_plot_into_given_axes_and_with_a_seed():
    figure, pair = plt.subplots(1, 2)
    try:
        drawn = exhibgen.Instance.plot(generate(7, 4), pair)
        assert tuple(drawn) == tuple(pair)
        single = figure.add_subplot(3, 1, 1)
        drawn = exhibgen._plot.draw_instance(Seeded(7, 4), single)
        assert len(drawn) == 2 and all(axes.get_images() for axes in drawn)
        assert figure._suptitle.get_text().startswith("n = 4, seed 7, sha256 ")
    finally:
        plt.close(figure)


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
