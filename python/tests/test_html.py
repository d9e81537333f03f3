"""The HTML that Jupyter shows for instances, found seeds and sets' results, and the PNG
writer behind the heatmaps of large instances."""

import base64
import re
import struct
import zlib
from html.parser import HTMLParser

import numpy as np
import pytest

import exhibgen
from exhibgen import _html, generate


def read_png(data):
    """The pixels of an 8-bit RGB PNG with unfiltered rows, every chunk's CRC checked."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    position, chunks = 8, []
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        (crc,) = struct.unpack(">I", data[position + 8 + length:position + 12 + length])
        assert zlib.crc32(kind + body) == crc, kind
        chunks.append((kind, body))
        position += 12 + length
    assert [kind for kind, _ in chunks] == [b"IHDR", b"IDAT", b"IEND"]
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (depth, colour, interlace) == (8, 2, 0)
    raw = np.frombuffer(zlib.decompress(chunks[1][1]), dtype=np.uint8)
    rows = raw.reshape(height, 1 + 3 * width)
    assert not rows[:, 0].any()
    return rows[:, 1:].reshape(height, width, 3)


class Collect(HTMLParser):
    """The tags, the data and the images of a piece of HTML, which must be well formed."""

    def __init__(self, html):
        super().__init__()
        self.tags, self.text, self.images, self.open = [], [], [], []
        self.feed(html)
        self.close()
        assert self.open == []

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "img":
            self.images.append(dict(attrs))
        else:
            self.open.append(tag)

    def handle_endtag(self, tag):
        assert self.open.pop() == tag

    def handle_data(self, data):
        self.text.append(data)


@pytest.mark.parametrize("height, width", [(1, 1), (3, 5), (200, 7)])
def test_png_holds_the_pixels(height, width):
    rng = np.random.default_rng(height * width)
    image = rng.integers(0, 256, size=(height, width, 3), dtype=np.uint8)
    data = _html.png(image)
    assert np.array_equal(read_png(data), image)
    matplotlib = pytest.importorskip("matplotlib")
    import matplotlib.image  # an independent reader

    decoded = matplotlib.image.imread(__import__("io").BytesIO(data), format="png")
    assert np.array_equal(np.rint(decoded * 255).astype(np.uint8), image)


def test_heatmap_averages_large_matrices_down():
    matrix = np.zeros((400, 400))
    matrix[:, 200:] = 1
    image = read_png(_html.heatmap_png(matrix, 0, 1, side=100))
    assert image.shape == (100, 100, 3)
    assert (image[:, :50] == image[0, 0]).all() and (image[:, 50:] == image[0, 99]).all()
    assert (image[0, 0] != image[0, 99]).any()
    # Empty cells (NaN) are grey, and left out of a block's mean.
    empty = np.full((4, 4), np.nan)
    empty[0, 0] = 1
    image = read_png(_html.heatmap_png(empty, 0, 1, side=2))
    assert tuple(image[1, 1]) == tuple(_html._EMPTY)
    assert tuple(image[0, 0]) == tuple(_html.colours(np.array([1.0]), 0, 1)[0])


class Seeded:
    def __init__(self, seed, n):
        self.seed = seed
        self._instance = generate(1, n)

    def __getattr__(self, name):
        return getattr(self._instance, name)


def test_a_small_instance_shows_both_matrices_as_tables():
    instance = generate(3, 4)
    page = Collect(instance._repr_html_())
    assert page.tags.count("td") == 16 + 25 and page.images == []
    numbers = [int(t) for t in page.text if t.strip().isdigit()]
    head = " ".join(page.text)
    assert "n = 4" in head and exhibgen.describe(instance)["sha256"][:12] in head
    assert "seed 3" in head
    # An instance read from its text knows no seed and shows none.
    unseeded = " ".join(Collect(exhibgen.parse(instance.to_text())._repr_html_()).text)
    assert "seed" not in unseeded and "n = 4" in unseeded
    # Each matrix's cells, row by row, after its row's header.
    cells = instance.times.ravel().tolist() + instance.travel.ravel().tolist()
    assert all(value in numbers for value in cells)
    html = instance._repr_html_()
    for row in instance.travel.tolist():
        assert "".join(f"<td>{v}</td>" for v in row) in re.sub(r"<td[^>]*>", "<td>", html)


def test_a_large_instance_shows_two_heatmaps():
    instance = generate(5, 2000)
    page = Collect(instance._repr_html_())
    # Each heatmap, then its colour scale: a strip from dark to light with its ends named.
    assert "td" not in page.tags and len(page.images) == 4
    heatmaps, scales = page.images[0::2], page.images[1::2]
    for image in heatmaps:
        data = base64.b64decode(image["src"].removeprefix("data:image/png;base64,"))
        pixels = read_png(data)
        # Averaged down by a whole factor to at most IMAGE_SIDE a side.
        assert pixels.shape[0] == pixels.shape[1] and 150 < pixels.shape[0] <= _html.IMAGE_SIDE
        assert pixels.std() > 0
    for image, (low, high) in zip(scales, [(8, 14), (2, 10)]):
        assert image["alt"] == f"scale {low} to {high}"
        strip = read_png(base64.b64decode(image["src"].removeprefix("data:image/png;base64,")))
        assert (strip[0, 0] == _html.colours(np.array(low), low, high)).all()
        assert (strip[0, -1] == _html.colours(np.array(high), low, high)).all()
    text = "".join(page.text)
    assert "81114time" in text and "2610time" in text
    assert len(instance._repr_html_()) < 300_000


def test_a_summary_shows_itself_as_a_table_and_a_data_frame():
    summary = exhibgen.summarise([generate(seed, n) for n in (5, 12) for seed in (3, 4, 5)],
                                 progress=False)
    page = Collect(summary._repr_html_())
    text = page.text
    assert text[:2] == ["exhibgen.Summary", " 6 instances (n = 5: 3, n = 12: 3)"]
    rows = [line.split() for line in summary.format_table().splitlines()[1:-1]]
    cells = text[2 + 7:]
    assert text[2:9] == ["n", "count", "property", "mean", "std", "min", "max"]
    assert [cells[k:k + 7] for k in range(0, len(cells), 7)] == rows
    pandas = pytest.importorskip("pandas")
    frame = summary.to_dataframe()
    assert isinstance(frame, pandas.DataFrame)
    assert list(frame.columns) == ["n", "count", "property", "mean", "std", "min", "max"]
    figures = summary.to_dict()["sizes"][1]["properties"]["times_mean"]
    row = frame[(frame.n == 12) & (frame.property == "times_mean")].iloc[0]
    assert (row["count"], row["mean"], row["max"]) == (3, figures["mean"], figures["max"])
    assert len(frame) == sum(len(size["properties"]) for size in summary.to_dict()["sizes"])


def test_values_in_the_html_are_escaped():
    html = _html.instance_html(Seeded("<b>&", 2))
    assert "seed &lt;b&gt;&amp;" in html and "<b>&" not in html


def test_found_seeds(tmp_path):
    found = exhibgen.find_seeds(generate(12345, 5))
    page = Collect(found._repr_html_())
    assert "12345" in " ".join(page.text) and str(found.count) in page.text
    nobody = exhibgen.find_seeds(exhibgen.Instance(3, [[8] * 3] * 3,
                                                   [[0, 2, 2, 2], [2, 0, 2, 3],
                                                    [2, 2, 0, 2], [2, 3, 2, 0]]))
    assert "none" in nobody._repr_html_()
    many = exhibgen.find_seeds(generate(1, 1), limit=30)
    assert "more" in many._repr_html_()


def test_set_results_show_their_counts_and_findings(tmp_path):
    folder = tmp_path / "a<b>&c"
    members = [(seed, 5) for seed in exhibgen.seed_table(3, 5)]
    written = exhibgen.write_set(folder, members)
    page = Collect(written._repr_html_())
    assert str(folder) in page.text and "3 (" in " ".join(page.text)
    assert "a<b>" not in written._repr_html_()

    ok = Collect(exhibgen.verify_set(folder)._repr_html_())
    assert "ok" in ok.text and "3" in ok.text
    victim = folder / written.written[1]
    victim.write_bytes(victim.read_bytes().replace(b"\r\n", b"\n", 1))
    result = exhibgen.verify_set(folder)
    page = Collect(result._repr_html_())
    assert "1 problems" in page.text
    assert str(victim) in page.text and "differing" in page.text
