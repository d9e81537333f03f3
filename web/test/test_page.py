"""The page in headless Chromium, served on 127.0.0.1 and opened as a file:
the permalink shows the program's text, Download saves the program's file,
dropped files are identified, bad input gives a message, the controls work
from the keyboard, and the page asks for nothing beyond its own files.

    /usr/bin/python3 -m pytest web/test

EXHIBGEN_PAGE (default build/wasm/web), EXHIBGEN_PROGRAM (default
build/release/exhibgen), EXHIBGEN_NATIVE (js/test/native.c built, default
build/wasm/native) and EXHIBGEN_ARTIFACTS (where the screenshot is kept,
default build/wasm/test-artifacts) say where things are;
scripts/wasm-check.sh sets them all.
"""

import base64
import functools
import http.server
import json
import os
import subprocess
import tempfile
import threading
from pathlib import Path

import pytest
import yaml
from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

ROOT = Path(__file__).resolve().parents[2]
PAGE = Path(os.environ.get("EXHIBGEN_PAGE", ROOT / "build/wasm/web")).resolve()
PROGRAM = Path(os.environ.get("EXHIBGEN_PROGRAM", ROOT / "build/release/exhibgen")).resolve()
NATIVE = Path(os.environ.get("EXHIBGEN_NATIVE", ROOT / "build/wasm/native")).resolve()
ARTIFACTS = Path(os.environ.get("EXHIBGEN_ARTIFACTS", ROOT / "build/wasm/test-artifacts"))
# Generous: the machine may be busy with other builds.
PATIENCE = 60

for needed in (PAGE / "index.html", PROGRAM, NATIVE):
    if not needed.exists():
        raise RuntimeError(f"{needed} is missing: run scripts/wasm-check.sh")


def program_file(seed, n):
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([str(PROGRAM), "out.txt", str(seed), str(n)], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        return (Path(folder) / "out.txt").read_bytes()


class _Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


@pytest.fixture(scope="module")
def server():
    handler = functools.partial(_Quiet, directory=str(PAGE))
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    yield f"http://127.0.0.1:{httpd.server_address[1]}/"
    httpd.shutdown()
    httpd.server_close()


@pytest.fixture(scope="module")
def downloads():
    with tempfile.TemporaryDirectory() as folder:
        yield Path(folder)


@pytest.fixture(scope="module")
def browser(downloads):
    profile = tempfile.TemporaryDirectory()
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--window-size=1200,1600",
                 f"--user-data-dir={profile.name}"):
        options.add_argument(flag)
    options.add_experimental_option("prefs", {"download.default_directory": str(downloads),
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": str(downloads)})
    yield driver
    driver.quit()
    profile.cleanup()


@pytest.fixture(params=["http", "file"])
def base(request, server):
    """The page's address, from the server or as a file."""
    return server if request.param == "http" else PAGE.as_uri() + "/"


def wait(driver, condition, what):
    return WebDriverWait(driver, PATIENCE).until(lambda d: condition(d), message=what)


def text_of(driver, element_id):
    return driver.execute_script(f"return document.getElementById('{element_id}').textContent")


def open_page(driver, address):
    driver.get("about:blank")
    driver.get(address)
    wait(driver, lambda d: d.execute_script("return document.body.classList.contains('ready')"),
         "the library to start")


def shown_text(driver):
    """The instance the page shows, once it shows one."""
    wait(driver, lambda d: text_of(d, "instance") != "" or
         d.find_element(By.ID, "message").is_displayed(), "an instance or a message")
    return text_of(driver, "instance")


def test_permalink_shows_the_programs_text(browser, base):
    open_page(browser, base + "index.html#seed=12345&n=20")
    assert shown_text(browser) == program_file(12345, 20).decode()
    assert browser.find_element(By.ID, "seed").get_attribute("value") == "12345"
    assert browser.find_element(By.ID, "permalink").get_attribute("href").endswith(
        "#seed=12345&n=20")


def test_download_saves_the_programs_file(browser, base, downloads):
    open_page(browser, base + "index.html#seed=-7&n=13")
    shown_text(browser)
    browser.find_element(By.ID, "download").click()
    saved = downloads / "s-7_n13.txt"
    wait(browser, lambda d: saved.exists() and saved.read_bytes() == program_file(-7, 13),
         "the downloaded file")
    saved.unlink()


def drop(driver, files):
    """Drops FILES, {name: bytes}, on the drop zone as a person's drag would."""
    driver.execute_script("""
        const [names, contents] = arguments;
        const transfer = new DataTransfer();
        names.forEach((name, k) => transfer.items.add(new File(
            [Uint8Array.from(atob(contents[k]), (c) => c.charCodeAt(0))], name)));
        const zone = document.getElementById('drop-zone');
        for (const type of ['dragover', 'drop']) {
          zone.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true,
                                                  cancelable: true}));
        }""", list(files), [base64.b64encode(data).decode() for data in files.values()])


def results(driver):
    return [item.text for item in driver.find_elements(By.CSS_SELECTOR, "#identify-results li")]


def test_a_dropped_file_is_identified(browser, base):
    open_page(browser, base + "index.html")
    drop(browser, {"s777_n20.txt": program_file(777, 20), "notes.txt": b"not an instance\n",
                   "lf.txt": program_file(-31, 4).replace(b"\r\n", b"\n")})
    wait(browser, lambda d: text_of(d, "identify-text").startswith("Done"), "the search")
    found = results(browser)
    assert "777" in found[0].split("drawn by seeds")[1]
    assert found[1].startswith("notes.txt: ParseError: line 1, column 1")
    assert "-31" in found[2]
    assert browser.find_element(By.ID, "identify-progress").get_attribute("value") == "3"
    # Its link shows the instance the file holds.
    browser.find_element(By.CSS_SELECTOR, "#identify-results li a").click()
    wait(browser, lambda d: text_of(d, "instance") == program_file(777, 20).decode(),
         "the instance of the link")


def test_search_is_cancelled(browser, server):
    open_page(browser, server + "index.html")
    # Instances of one exhibition have some 68 million seeds each to count.
    files = {f"one{k}.txt": program_file(k, 1) for k in range(40)}
    drop(browser, files)
    wait(browser, lambda d: text_of(d, "identify-text").startswith("Searching"), "the search")
    browser.find_element(By.ID, "identify-cancel").click()
    assert text_of(browser, "identify-text") == "Cancelled."
    assert any(line.endswith("not searched.") for line in results(browser))
    assert not browser.find_element(By.ID, "identify-cancel").is_enabled()
    # A new search starts a new worker.
    drop(browser, {"again.txt": program_file(5, 20)})
    wait(browser, lambda d: text_of(d, "identify-text").startswith("Done"), "the second search")
    assert "drawn by" in results(browser)[0]


def test_files_chosen_from_the_keyboard(browser, server, tmp_path):
    open_page(browser, server + "index.html")
    chosen = tmp_path / "s4242_n6.txt"
    chosen.write_bytes(program_file(4242, 6))
    browser.find_element(By.ID, "identify-files").send_keys(str(chosen))
    wait(browser, lambda d: text_of(d, "identify-text").startswith("Done"), "the search")
    assert "4242" in results(browser)[0]


@pytest.mark.parametrize("address, words", [
    ("#seed=1&n=5000", "The number of exhibitions is outside 0..2000"),
    ("#seed=1&n=abc", 'n "abc" is not an integer'),
    ("#seed=2147483648&n=3", "the seed 2147483648 is outside the signed 32-bit range"),
    ("#seed=&n=3", 'The seed "" is not an integer'),
])
def test_bad_input_shows_a_message(browser, base, address, words):
    open_page(browser, base + "index.html" + address)
    message = browser.find_element(By.ID, "message")
    wait(browser, lambda d: message.is_displayed(), "the message")
    assert words in message.text
    assert not browser.find_element(By.ID, "result").is_displayed()
    assert browser.find_element(By.ID, "instance-form").is_displayed()


def test_the_form_works_from_the_keyboard(browser, server):
    open_page(browser, server + "index.html")
    unlabelled = browser.execute_script("""
        return [...document.querySelectorAll('input, button, canvas, progress, pre')]
          .filter((e) => !(e.labels && e.labels.length) && !e.getAttribute('aria-label') &&
                         !e.getAttribute('aria-labelledby') && !e.textContent.trim())
          .map((e) => e.id);""")
    assert unlabelled == []
    seed = browser.find_element(By.ID, "seed")
    seed.send_keys(Keys.CONTROL, "a")
    seed.send_keys("-99", Keys.TAB, Keys.CONTROL, "a")
    browser.switch_to.active_element.send_keys("7", Keys.ENTER)
    wait(browser, lambda d: text_of(d, "instance") == program_file(-99, 7).decode(),
         "the instance of the form")
    assert browser.current_url.endswith("#seed=-99&n=7")


def test_seed_tables_both_ways(browser, server):
    open_page(browser, server + "index.html")
    table = subprocess.run([str(NATIVE), "seed-table", "6", "20", "5"], check=True,
                           capture_output=True, text=True).stdout.split()
    for field, value in (("table-n-max", "20"), ("table-master", "5"), ("table-k", "5")):
        element = browser.find_element(By.ID, field)
        element.clear()
        element.send_keys(value)
    browser.find_element(By.ID, "table-to-seed").click()
    assert browser.find_element(By.ID, "table-seed").get_attribute("value") == table[5]
    browser.find_element(By.ID, "table-k").clear()
    browser.find_element(By.ID, "table-to-k").click()
    assert browser.find_element(By.ID, "table-k").get_attribute("value") == "5"
    assert f"seed {table[5]} is seed 5" in browser.find_element(By.ID, "table-result").text


def test_how_to_cite_comes_from_citation_cff(browser, server):
    citation = yaml.safe_load((ROOT / "CITATION.cff").read_text())
    open_page(browser, server + "index.html")
    cite = browser.find_element(By.ID, "cite").text
    assert citation["title"] in cite
    assert f"version = {{{citation['version']}}}" in cite
    assert citation["preferred-citation"]["title"] in cite


def test_no_request_beyond_its_own_files(browser, base):
    browser.get_log("performance")
    open_page(browser, base + "index.html#seed=3&n=20")
    shown_text(browser)
    drop(browser, {"a.txt": program_file(3, 20)})
    wait(browser, lambda d: text_of(d, "identify-text").startswith("Done"), "the search")
    requested = set()
    for entry in browser.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            requested.add(message["params"]["request"]["url"].split("#")[0])
    own = {base + name for name in ("index.html", "page.css", "exhibgen.js",
                                    "identify-worker.js", "page.js")}
    assert {url for url in requested if not url.startswith(("blob:", "data:"))} <= own
    assert base + "exhibgen.js" in requested


def test_screenshot_is_kept_and_not_blank(browser, server):
    open_page(browser, server + "index.html#seed=12345&n=20")
    shown_text(browser)
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shot = ARTIFACTS / "page.png"
    browser.save_screenshot(str(shot))
    image = Image.open(shot).convert("RGB")
    assert image.size[0] >= 800
    colours = image.getcolors(maxcolors=1 << 20)
    assert colours is not None and len(colours) > 20
    # Most of it is not one colour: text, form and heatmaps are drawn.
    assert max(count for count, _ in colours) < 0.9 * image.size[0] * image.size[1]
