"""The two file formats of an instance, and which one a file name means.

- text: the program's file format, the bytes of Instance.to_text().
- json: Instance.to_dict() as one line of JSON, ending with a line feed:
  {"n": 2, "times": [[8, 8], [13, 11]], "travel": [[0, 6, 3], [6, 0, 2], [3, 2, 0]]}

Both are exact functions of the instance, so the SHA-256 of a file says
which instance it holds.
"""

from __future__ import annotations

import json

from exhibgen._core import Instance, ParseError, parse

FORMATS = ("text", "json")
_SUFFIXES = {"text": ".txt", "json": ".json"}

# The most bytes an instance file may hold: more than the largest instance
# (n = 2000, all values of two digits) takes in either format as written
# here, 24,022,011 bytes of text and 32,024,041 of JSON.
MAX_INSTANCE_BYTES = 32 * 2**20


class InstanceFileError(ValueError):
    """Bytes that hold no instance in the format they were read as.

    line and column (both from 1) tell where, or are None when the fault has
    no one place, such as a JSON value of the wrong shape; reason tells why.
    """

    def __init__(self, reason: str, line: int | None = None, column: int | None = None):
        super().__init__(reason if line is None else f"line {line}, column {column}: {reason}")
        self.reason = reason
        self.line = line
        self.column = column


def suffix(file_format: str) -> str:
    """The file name suffix of FILE_FORMAT: '.txt' or '.json'."""
    return _SUFFIXES[file_format]


def format_of(name: str) -> str:
    """The format a file name means: 'json' for a name ending in .json, in any case, and
    'text' for every other name."""
    return "json" if name.lower().endswith(".json") else "text"


def dumps(instance: Instance, file_format: str) -> bytes:
    """The bytes of INSTANCE in FILE_FORMAT."""
    if file_format == "text":
        return instance.to_text()
    return (json.dumps(instance.to_dict()) + "\n").encode("ascii")


def json_integer(digits: str) -> int:
    """The integer DIGITS, for json.loads(parse_int=...): no value of an instance or a
    manifest has more than 20 digits, and a number of thousands takes long to convert, if
    Python converts it at all."""
    if len(digits) > 40:
        raise ValueError(f"a number of {len(digits)} digits")
    return int(digits)


def loads(data: bytes, file_format: str) -> Instance:
    """The instance that DATA holds in FILE_FORMAT; InstanceFileError when it holds none."""
    if file_format == "text":
        try:
            return parse(data)
        except ParseError as error:
            raise InstanceFileError(error.reason, error.line, error.column) from None
    try:
        value = json.loads(data, parse_int=json_integer)
    except json.JSONDecodeError as error:
        raise InstanceFileError(error.msg, error.lineno, error.colno) from None
    except UnicodeDecodeError as error:
        raise InstanceFileError(f"not JSON text: {error.reason} at byte {error.start}") from None
    except RecursionError:
        raise InstanceFileError("not an instance: values nested too deeply") from None
    except ValueError as error:  # from json_integer
        raise InstanceFileError(f"not an instance: {error}") from None
    try:
        return Instance.from_dict(value)
    except (ValueError, TypeError) as error:
        raise InstanceFileError(f"not an instance: {error}") from None
