"""docs/examples/quickstart.ipynb runs end to end, in a kernel of this interpreter with the
package under test on its path, and is stored without outputs."""

import json
import os
import sys

import pytest

from conftest import REPOSITORY

NOTEBOOK = REPOSITORY / "docs" / "examples" / "quickstart.ipynb"


def test_the_notebook_is_stored_without_outputs():
    cells = json.loads(NOTEBOOK.read_text(encoding="utf-8"))["cells"]
    code = [cell for cell in cells if cell["cell_type"] == "code"]
    assert code and all(cell["outputs"] == [] and cell["execution_count"] is None
                        for cell in code)


def test_the_notebook_runs_end_to_end(tmp_path, monkeypatch):
    nbformat = pytest.importorskip("nbformat")
    nbclient = pytest.importorskip("nbclient")
    pytest.importorskip("ipykernel")
    pytest.importorskip("matplotlib")
    # A kernel of this very interpreter (the one the module is built for), described by a
    # kernel.json of its own: the system's python3 kernel may name another interpreter.
    kernel = tmp_path / "jupyter" / "kernels" / "exhibgen-test"
    kernel.mkdir(parents=True)
    (kernel / "kernel.json").write_text(json.dumps({
        "argv": [sys.executable, "-m", "ipykernel_launcher", "-f", "{connection_file}"],
        "display_name": "exhibgen test", "language": "python"}))
    monkeypatch.setenv("JUPYTER_PATH", str(tmp_path / "jupyter"))
    monkeypatch.setenv("MPLBACKEND", "module://matplotlib_inline.backend_inline")
    monkeypatch.setenv("PYTHONPATH", os.environ.get("PYTHONPATH", ""))
    work = tmp_path / "work"
    work.mkdir()

    notebook = nbformat.read(NOTEBOOK, as_version=4)
    client = nbclient.NotebookClient(notebook, kernel_name="exhibgen-test", timeout=300,
                                     resources={"metadata": {"path": str(work)}})
    client.execute()  # raises CellExecutionError at the first cell that fails

    outputs = [output for cell in notebook.cells if cell.cell_type == "code"
               for output in cell.outputs]
    assert not [output for output in outputs if output.output_type == "error"]
    html = [output["data"]["text/html"] for output in outputs
            if "text/html" in output.get("data", {})]
    # The instance's tables, the large one's heatmaps, the set's results, the found seeds.
    assert any("<table" in page and "exhibgen.Instance" in page for page in html)
    assert any("data:image/png;base64," in page for page in html)
    assert sum("exhibgen.WriteResult" in page or "exhibgen.VerifyResult" in page
               for page in html) == 2
    assert any("exhibgen.FoundSeeds" in page for page in html)
    assert any("image/png" in output.get("data", {}) for output in outputs)  # instance.plot()
    assert (work / "instance.png").stat().st_size > 1000
    assert (work / "set-summary.png").stat().st_size > 1000
    assert len(list((work / "quickstart-set").glob("*.txt"))) == 30
