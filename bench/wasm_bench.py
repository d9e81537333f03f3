#!/usr/bin/python3
"""The WebAssembly build against the native library, in one run on this
machine, n = 20: instances per second under node and in the page (headless
Chromium, the page served on 127.0.0.1), for the module's C interface
called as a C program calls the native library (into the same arrays each
time) and for the package's API (generate(), toText(generate()),
generateBatch(), each result in new typed arrays), against the native
library's exhibgen_generate, exhibgen_text and batch; what a new typed
array of an instance's size costs under node and in the page; findSeeds
under node and in the page against exhibgen_find_seeds; and the sizes of the WebAssembly module,
of the npm package's module and of the page, gzipped.

    /usr/bin/python3 bench/wasm_bench.py [--seconds S] [--rounds R] [--release DIR]

Builds the preset wasm and bench/wasm_native.c (against DIR's static
library, default build/release) where need be. The targets, reported and
not enforced: generation in the page within 3 times the native library's
time, and the page with its module under 200 KB gzipped. Needs Debian's
chromium, chromium-driver and python3-selenium.
"""

import argparse
import base64
import functools
import gzip
import http.server
import json
import subprocess
import tempfile
import threading
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[1]
WASM = ROOT / "build/wasm"
RATES = ROOT / "bench/wasm_rates.mjs"
RATE_KEYS = ("generate_per_second", "text_per_second", "batch_per_second")


def build(release):
    if not (WASM / "web/index.html").exists():
        subprocess.run(["cmake", "--workflow", "--preset", "wasm"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    if not (release / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", str(release), "--target", "exhibgen_library"], check=True,
                   stdout=subprocess.DEVNULL)
    native = WASM / "wasm_native"
    subprocess.run(["cc", "-std=c99", "-O2", "-Wall", "-Wextra", "-I", str(ROOT / "include"),
                    str(ROOT / "bench/wasm_native.c"), str(release / "libexhibgen.a"),
                    "-lstdc++", "-lm", "-lpthread", "-o", str(native)], check=True)
    return native


def native_rates(native, seconds):
    output = subprocess.run([str(native), "20", str(seconds)], check=True, capture_output=True,
                            text=True).stdout
    return json.loads(output)


def node_rates(seconds):
    script = f"""
import {{ readFileSync }} from 'node:fs';
import {{ apiRates, moduleRates }} from '{RATES.as_uri()}';
import * as api from '{(WASM / 'js/exhibgen.js').as_uri()}';
const loader = new Function(readFileSync('{WASM / 'module/exhibgen_wasm.js'}', 'utf8') +
  '; return exhibgenModule;')();
const module = await loader({{ wasmBinary: readFileSync('{WASM / 'module/exhibgen_wasm.wasm'}') }});
console.log(JSON.stringify({{ api: apiRates(api, 20, {seconds}),
  module: moduleRates(module, 20, {seconds}) }}));
"""
    output = subprocess.run(["node", "--input-type=module", "-e", script], check=True,
                            capture_output=True, text=True).stdout
    return json.loads(output)


class _Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Page:
    """The page served on 127.0.0.1 in headless Chromium, open for the whole run."""

    def __enter__(self):
        handler = functools.partial(_Quiet, directory=str(WASM / "web"))
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.profile = tempfile.TemporaryDirectory()
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     f"--user-data-dir={self.profile.name}"):
            options.add_argument(flag)
        self.driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.driver.get(f"http://127.0.0.1:{self.httpd.server_address[1]}/index.html")
        WebDriverWait(self.driver, 60).until(
            lambda d: d.execute_script("return document.body.classList.contains('ready')"))
        self.driver.set_script_timeout(600)
        return self

    def rates(self, seconds):
        """bench/wasm_rates.mjs run in the page: the API of the page's own
        library, and the module instantiated from its loader and bytes."""
        rates = RATES.read_text().replace("export function", "function")
        loader = (WASM / "module/exhibgen_wasm.js").read_text()
        wasm = base64.b64encode((WASM / "module/exhibgen_wasm.wasm").read_bytes()).decode()
        return self.driver.execute_async_script(rates + f"""
            const [loaderText, wasm, done] = arguments;
            const loader = new Function(loaderText + '; return exhibgenModule;')();
            Promise.all([exhibgenLibrary(exhibgenBytes(exhibgenWasm)),
                         loader({{ wasmBinary: exhibgenBytes(wasm) }})])
              .then(([api, module]) => done({{ api: apiRates(api, 20, {seconds}),
                                              module: moduleRates(module, 20, {seconds}) }}));""",
            loader, wasm)

    def __exit__(self, *exception):
        self.driver.quit()
        self.profile.cleanup()
        self.httpd.shutdown()
        self.httpd.server_close()


def best(runs):
    """The best of RUNS for each figure: the highest rate, the shortest time."""
    figures = {key: max(run[key] for run in runs) for key in RATE_KEYS}
    if "find_seeds_seconds" in runs[0]:
        figures["find_seeds_seconds"] = min(run["find_seeds_seconds"] for run in runs)
    if "arrays_per_second" in runs[0]:
        figures["arrays_per_second"] = max(run["arrays_per_second"] for run in runs)
    return figures


def gzipped(path):
    return len(gzip.compress(path.read_bytes(), compresslevel=9))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=0.5, help="the length of each run")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds of native, node and page, one after the other")
    parser.add_argument("--release", type=Path, default=ROOT / "build/release",
                        help="the native build whose library is compared")
    args = parser.parse_args()
    native = build(args.release.resolve())

    # The three in turn, round after round, each figure the best of its
    # rounds, so that a change of the machine's load touches all alike.
    runs = {"native": [], "node module": [], "node API": [], "page module": [], "page API": []}
    with Page() as page:
        for _ in range(args.rounds):
            runs["native"].append(native_rates(native, args.seconds))
            for where, found in (("node", node_rates(args.seconds)),
                                 ("page", page.rates(args.seconds))):
                runs[f"{where} module"].append(found["module"])
                runs[f"{where} API"].append(found["api"])
    figures = {name: best(found) for name, found in runs.items()}
    base = figures["native"]

    print(f"n = 20, instances per second, the best of {args.rounds} rounds of three runs of "
          f"{args.seconds} s; x = times native's time")
    print(f"{'':12}{'generate':>12}{'x':>7}{'+ text':>12}{'x':>7}{'batch':>12}{'x':>7}")
    for name, rates in figures.items():
        row = f"{name:12}"
        for key in RATE_KEYS:
            row += f"{rates[key]:>12,}{base[key] / rates[key]:>7.2f}"
        print(row)
    print("native and module: the C interface into the same arrays (exhibgen_generate; with "
          "the text;\n exhibgen_generate_batch_int32 of 10,000 seeds on one thread); API: "
          "generate(), toText(generate()),\n generateBatch() of 10,000 seeds, each result in "
          "new typed arrays")
    print("\nnew Int32Array(841), an instance's matrices, alone: "
          f"node {1e6 / figures['node API']['arrays_per_second']:.1f} us, "
          f"page {1e6 / figures['page API']['arrays_per_second']:.1f} us each")
    print("\nfindSeeds, the instance of seed 12345, n = 20, the best of five")
    for name in ("native", "node API", "page API"):
        seconds = figures[name]["find_seeds_seconds"]
        print(f"{name:12}{seconds * 1000:>9.1f} ms{seconds / base['find_seeds_seconds']:>7.2f}")

    module = WASM / "module/exhibgen_wasm.wasm"
    package = WASM / "js/exhibgen.js"
    page_files = sorted(p for p in (WASM / "web").iterdir() if p.is_file())
    page_size = sum(p.stat().st_size for p in page_files)
    page_gzipped = sum(gzipped(p) for p in page_files)
    print("\nsizes, bytes and gzip -9")
    print(f"{'WebAssembly module':28}{module.stat().st_size:>10,}{gzipped(module):>10,}")
    print(f"{'npm package exhibgen.js':28}{package.stat().st_size:>10,}{gzipped(package):>10,}")
    print(f"{'page, all its files':28}{page_size:>10,}{page_gzipped:>10,}")

    ratio = base["generate_per_second"] / figures["page module"]["generate_per_second"]
    print(f"\ntargets: generation in the page {ratio:.2f} x native (within 3); the page with "
          f"its module {page_gzipped / 1000:.0f} KB gzipped (under 200)")

if __name__ == "__main__":
    main()
