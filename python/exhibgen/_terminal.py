"""Names and messages as a terminal or a log shows them: one line each, every byte seen.

printable() escapes a file name, visible() a message; nothing else is done here.
"""

from __future__ import annotations

import os
import re

# Anything but printable ASCII, and the backslash, is looked at.
_UNPRINTABLE = re.compile(r"[^\x20-\x5b\x5d-\x7e]")


def printable(name: str | bytes | os.PathLike) -> str:
    """NAME as it may be shown on a terminal or in a log line: every character that is not
    printable (control characters such as ESC and line feed, format characters such as a
    right-to-left override, lone surrogates) and the backslash are escaped as in a Python
    string, so a name shows as one line that nothing but itself can be read into."""
    return _UNPRINTABLE.sub(lambda match: "\\\\" if match[0] == "\\" else _shown(match[0]),
                            os.fsdecode(name))


def visible(text: str) -> str:
    """TEXT, a message, with the characters that are not printable escaped as printable
    does; backslashes are left as they are."""
    return _UNPRINTABLE.sub(lambda match: _shown(match[0]), text)


def _shown(character: str) -> str:
    code = ord(character)
    if character == "\\" or character.isprintable():
        return character
    if character in "\n\r\t":
        return {"\n": "\\n", "\r": "\\r", "\t": "\\t"}[character]
    if 0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8, as os.fsdecode keeps it
        return f"\\x{code - 0xDC00:02x}"
    if code < 0x100:
        return f"\\x{code:02x}"
    return f"\\u{code:04x}" if code < 0x10000 else f"\\U{code:08x}"
