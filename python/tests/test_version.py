"""Every place that states the version agrees with project() in CMakeLists.txt, and the
citation file is valid Citation File Format 1.2.0 with the keys a citation needs."""

import datetime
import email.utils
import re
import tomllib

import pytest
import yaml

import exhibgen
from conftest import REPOSITORY, run_tools


def read(path):
    return (REPOSITORY / path).read_text(encoding="utf-8")


def found(pattern, path):
    """The first group of PATTERN's first match in the file PATH, which must have one."""
    match = re.search(pattern, read(path), re.MULTILINE)
    assert match is not None, f"{path} has no match for {pattern}"
    return match[1]


VERSION = found(r"project\(exhibgen VERSION ([0-9.]+)", "CMakeLists.txt")


def citation():
    return yaml.safe_load(read("CITATION.cff"))


def debian_entry():
    """The version and the date of the newest entry of the Debian changelog."""
    text = read("packaging/debian/changelog")
    version = re.match(r"exhibgen \(([^)]+)\)", text)[1]
    stamp = re.search(r"^ -- .*?>  (.+)$", text, re.MULTILINE)[1]
    return version, email.utils.parsedate_to_datetime(stamp).date().isoformat()


def changelog_entry():
    """The version and the date of CHANGELOG.md's newest entry, "## VERSION (DATE)"."""
    match = re.search(r"^## (\S+) \((\d{4}-\d\d-\d\d)\)$", read("CHANGELOG.md"), re.MULTILINE)
    assert match is not None, "CHANGELOG.md has no entry"
    return match[1], match[2]


# Where the version is stated, and how to read it there.
PLACES = {
    "the library, exhibgen.version()": exhibgen.version,
    "the Python package, exhibgen.__version__": lambda: exhibgen.__version__,
    "exhibgen-tools --version": lambda: run_tools("--version").stdout.decode().split()[-1],
    "the Debian changelog's newest entry": lambda: debian_entry()[0],
    "CHANGELOG.md's newest entry": lambda: changelog_entry()[0],
    "CITATION.cff": lambda: str(citation()["version"]),
    "the manual page exhibgen.1": lambda: found(r'^\.TH .* "exhibgen ([0-9.]+)"',
                                                "man/exhibgen.1"),
    "the manual page exhibgen-tools.1": lambda: found(r'^\.TH .* "exhibgen ([0-9.]+)"',
                                                      "man/exhibgen-tools.1"),
    "docs/library.md, version()": lambda: found(r'^\| `version\(\)` \|.*"([0-9.]+)"',
                                                "docs/library.md"),
}


@pytest.mark.parametrize("place", PLACES)
def test_the_version_stated_agrees_with_the_project(place):
    assert PLACES[place]() == VERSION


def test_the_files_named_after_the_version_in_docs_python_md():
    named = re.findall(r"exhibgen-([0-9][0-9.]*[0-9])[.-]", read("docs/python.md"))
    assert named and set(named) == {VERSION}


def test_the_python_build_and_pkg_config_take_the_version_from_the_project():
    # pyproject.toml leaves the version to setup.py, which reads project(); neither may state
    # another one.
    project = tomllib.loads(read("pyproject.toml"))["project"]
    assert project.get("version", VERSION) == VERSION
    assert "version" in project or "version" in project.get("dynamic", [])
    for path in ("pyproject.toml", "setup.py"):
        assert set(re.findall(r"""version\s*=\s*["']([^"']*)["']""", read(path))) <= {VERSION}
    # The template's Version is filled in from project(), or states the same.
    assert found(r"^Version: (\S+)$", "cmake/exhibgen.pc.in") in ("@PROJECT_VERSION@", VERSION)


def test_the_release_date_agrees():
    released = str(citation()["date-released"])  # YAML reads an unquoted date as a date
    assert released == changelog_entry()[1] == debian_entry()[1]


# The keys of Citation File Format 1.2.0: at the top level and in a reference such as
# preferred-citation. A key outside them is a typo that a validator refuses.
TOP_LEVEL_KEYS = {
    "abstract", "authors", "cff-version", "commit", "contact", "date-released", "doi",
    "identifiers", "keywords", "license", "license-url", "message", "preferred-citation",
    "references", "repository", "repository-artifact", "repository-code", "title", "type", "url",
    "version",
}
REFERENCE_KEYS = {
    "abbreviation", "abstract", "authors", "collection-doi", "collection-title",
    "collection-type", "commit", "conference", "contact", "copyright", "data-type", "database",
    "database-provider", "date-accessed", "date-downloaded", "date-published", "date-released",
    "department", "doi", "edition", "editors", "editors-series", "end", "entry", "filename",
    "format", "identifiers", "institution", "isbn", "issn", "issue", "issue-date", "issue-title",
    "journal", "keywords", "languages", "license", "license-url", "loc-end", "loc-start",
    "location", "medium", "month", "nihmsid", "notes", "number", "number-volumes", "pages",
    "patent-states", "pmcid", "publisher", "recipients", "repository", "repository-artifact",
    "repository-code", "scope", "section", "senders", "start", "status", "term", "thesis-type",
    "title", "translators", "type", "url", "version", "volume", "volume-title", "year",
    "year-original",
}
AUTHORS = [{"name": "The exhibgen developers"}]


def test_the_citation_file_holds_a_citation_of_the_tool_and_of_suite_1():
    cff = citation()
    assert set(cff) <= TOP_LEVEL_KEYS
    assert {"cff-version", "message", "title", "authors", "version", "date-released",
            "license", "preferred-citation"} <= set(cff)
    assert cff["cff-version"] == "1.2.0"
    assert cff["type"] == "software"
    assert cff["authors"] == AUTHORS
    assert all(isinstance(cff[key], str) and cff[key].strip()
               for key in ("message", "title", "abstract"))
    # The licence of LICENSE, by its SPDX identifier.
    assert read("LICENSE").startswith(f"{cff['license']} License\n")
    datetime.date.fromisoformat(str(cff["date-released"]))

    suite = cff["preferred-citation"]
    assert set(suite) <= REFERENCE_KEYS
    assert suite["type"] == "data"
    assert suite["authors"] == AUTHORS
    assert "suite 1" in suite["title"]
    datetime.date.fromisoformat(str(suite["date-released"]))
    # The suite's master and names as docs/suite.md publishes them.
    master = found(r"^\| master \| (\d+),", "docs/suite.md")
    assert f"master seed {master}" in " ".join(suite["abstract"].split())
    assert "suite1-N-01" in suite["abstract"]
