"""Checking instance files and manifests: every fault, with its place, none of them fatal.

validate() is what the command's validate prints, a fault a line.
"""

from __future__ import annotations

import os
from collections.abc import Iterable, Iterator

from exhibgen import _inputs, _manifest
from exhibgen._faults import FileFault
from exhibgen._inputs import Source


def validate(paths: Iterable[Source], format: str | None = None) -> Iterator[FileFault]:
    """The faults of the files PATHS stand for (see find_instance_files; a binary stream
    stands for itself), in order, each naming its file in path and, where it has one, its
    line and column, or its entry: an InstanceFileError for each file, or line of a
    bundle, that holds no valid instance, a ManifestError for a file named manifest.json
    that is not a valid manifest (unless FORMAT is given), a FileFault for a file or folder
    that cannot be read. FORMAT (one of READABLE_FORMATS) reads every file so; by default
    each by its name, a stream as text. Nothing is yielded for files that are valid."""
    for source in _inputs.sources(paths):
        try:
            if isinstance(source, FileFault):
                raise source
            if (format is None and not _inputs.is_stream(source)
                    and os.path.basename(source) == _manifest.MANIFEST_NAME):
                name = _inputs.label(source)
                data = _inputs.read_source(source, _manifest.MAX_MANIFEST_BYTES)
                for fault in _manifest.manifest_faults(data):
                    yield fault.at(name)
            else:
                found = 0
                for _, record in _inputs.records(source, format):
                    if isinstance(record, FileFault):
                        found += 1
                        if found > MAX_FAULTS:
                            yield _too_many(_inputs.label(source))
                            break
                        yield record
        except FileFault as fault:
            yield fault


# The most faults told of one file; a file with more is left there, with one fault more
# that says so: a file of millions of empty lines costs no more than one of a hundred.
MAX_FAULTS = 100


def _too_many(name: str) -> FileFault:
    return FileFault(f"more than {MAX_FAULTS} faults; the rest of the file is not checked",
                     path=name)
