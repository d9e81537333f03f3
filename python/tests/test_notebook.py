"""docs/examples/quickstart.ipynb runs end to end, in a kernel of this interpreter with the
package under test on its path, without a warning, and its stored outputs are those of a
fresh run: every text and HTML output byte for byte, every picture by its size.

After a change that means to alter the notebook's outputs, store them anew:

    PYTHONPATH=build/release/python/stage /usr/bin/python3 python/tests/test_notebook.py
"""

import base64
import copy
import json
import os
import struct
import sys
import tempfile
from pathlib import Path

import pytest

REPOSITORY = Path(__file__).resolve().parents[2]
NOTEBOOK = REPOSITORY / "docs" / "examples" / "quickstart.ipynb"
KERNEL = "exhibgen-test"


def run(notebook, folder: Path):
    """NOTEBOOK (nbformat's) executed in FOLDER by a kernel of this very interpreter,
    described by a kernel.json of its own (the system's python3 kernel may name another
    interpreter); raises CellExecutionError at the first cell that fails."""
    import nbclient

    kernel = folder / "jupyter" / "kernels" / KERNEL
    kernel.mkdir(parents=True)
    (kernel / "kernel.json").write_text(json.dumps({
        "argv": [sys.executable, "-Xfrozen_modules=off", "-m", "ipykernel_launcher", "-f",
                 "{connection_file}"],
        "display_name": "exhibgen test", "language": "python"}))
    work = folder / "work"
    work.mkdir()
    saved = {name: os.environ.get(name) for name in ("JUPYTER_PATH", "MPLBACKEND", "PYTHONPATH")}
    os.environ["JUPYTER_PATH"] = str(folder / "jupyter")
    # The kernel runs in WORK: the package's path, made absolute.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        os.path.abspath(entry) for entry in os.environ.get("PYTHONPATH", "").split(os.pathsep)
        if entry)
    os.environ["MPLBACKEND"] = "module://matplotlib_inline.backend_inline"
    try:
        client = nbclient.NotebookClient(notebook, kernel_name=KERNEL, timeout=300,
                                         record_timing=False,
                                         resources={"metadata": {"path": str(work)}})
        client.execute()
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
    return work


def png_size(data: str) -> tuple[int, int]:
    """The width and height of the base64 PNG DATA, from its header."""
    return struct.unpack(">II", base64.b64decode(data)[16:24])


def outputs(notebook) -> list:
    """Each code cell's execution count and outputs, a PNG picture as its size."""
    cells = []
    for cell in notebook["cells"]:
        if cell["cell_type"] != "code":
            continue
        shown = []
        for output in cell["outputs"]:
            output = copy.deepcopy(dict(output))
            data = output.get("data", {})
            # A stored text may be a list of its lines.
            for mapping, key in [(data, key) for key in data] + [(output, "text")]:
                if isinstance(mapping.get(key), list):
                    mapping[key] = "".join(mapping[key])
            if "image/png" in data:
                data["image/png"] = png_size(data["image/png"])
                data.pop("text/plain", None)  # <Figure size ... with N Axes>
            output.pop("metadata", None)
            shown.append(output)
        cells.append((cell["execution_count"], shown))
    return cells


@pytest.fixture(scope="module")
def fresh(tmp_path_factory):
    nbformat = pytest.importorskip("nbformat")
    pytest.importorskip("nbclient")
    pytest.importorskip("ipykernel")
    pytest.importorskip("matplotlib")
    notebook = nbformat.read(NOTEBOOK, as_version=4)
    work = run(notebook, tmp_path_factory.mktemp("notebook"))
    return notebook, work


def test_the_notebook_runs_end_to_end_without_a_warning(fresh):
    notebook, work = fresh
    found = [output for cell in notebook.cells if cell.cell_type == "code"
             for output in cell.outputs]
    assert not [output for output in found if output.output_type == "error"]
    # A warning would show as text on standard error.
    assert not [output for output in found if output.get("name") == "stderr"]
    html = [output["data"]["text/html"] for output in found
            if "text/html" in output.get("data", {})]
    # The instance's tables, the large one's heatmaps, the set's results, the summary, the
    # found seeds.
    assert any("<table" in page and "exhibgen.Instance" in page for page in html)
    assert any("data:image/png;base64," in page for page in html)
    assert sum("exhibgen.WriteResult" in page or "exhibgen.VerifyResult" in page
               for page in html) == 2
    assert any("exhibgen.Summary" in page for page in html)
    assert any("exhibgen.FoundSeeds" in page for page in html)
    assert any("image/png" in output.get("data", {}) for output in found)  # instance.plot()
    assert (work / "instance.png").stat().st_size > 1000
    assert (work / "set-summary.png").stat().st_size > 1000
    assert len(list((work / "quickstart-set").glob("*.txt"))) == 30


def test_the_stored_outputs_are_those_of_a_fresh_run(fresh):
    stored = json.loads(NOTEBOOK.read_text(encoding="utf-8"))
    assert stored["metadata"]["kernelspec"]["name"] == "exhibgen"
    assert outputs(stored) == outputs(fresh[0])
    # Every code cell ran, in order.
    assert [count for count, _ in outputs(stored)] == list(range(1, len(outputs(stored)) + 1))


def main() -> None:
    """Stores the outputs of a fresh run in the notebook, its metadata kept."""
    import nbformat

    notebook = nbformat.read(NOTEBOOK, as_version=4)
    metadata = copy.deepcopy(notebook.metadata)
    with tempfile.TemporaryDirectory() as folder:
        run(notebook, Path(folder))
    notebook.metadata = metadata
    for cell in notebook.cells:
        cell.metadata.pop("execution", None)
    NOTEBOOK.write_text(nbformat.writes(notebook) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
