"""parse(): the texts it takes, and each kind of fault with its line and column."""

import pytest

from exhibgen import ParseError, generate, parse
from known_instances import known_text

# The instance of seed 1 with 2 exhibitions, "2 2", "8 8 ", "13 11 ", "6 6", "3 3", "0 2  ",
# "2 0  ": line 1 n twice, 2-3 the rows of T, 4-5 the start point's times, 6-7 the rows of S.
TEXT = known_text(1, 2)


def replaced(line, new):
    lines = TEXT.split(b"\r\n")
    lines[line - 1] = new
    return b"\r\n".join(lines)


@pytest.mark.parametrize("text", [TEXT, TEXT.replace(b"\r\n", b"\n"), TEXT.decode("ascii"),
                                  bytearray(TEXT)])
def test_takes_bytes_or_str_with_either_line_end(text):
    assert parse(text) == generate(1, 2)


@pytest.mark.parametrize("text, line, column, reason", [
    (b"", 1, 1, "expected the number of exhibitions, from 0 to 2000"),
    (b"2001 2001\r\n", 1, 1, "expected the number of exhibitions, from 0 to 2000"),
    (replaced(1, b"02 2"), 1, 1, "expected the number of exhibitions, from 0 to 2000"),
    (replaced(1, b"2\t2"), 1, 2, "expected a blank"),
    (replaced(1, b"2 3"), 1, 3, "expected 2 (the number of exhibitions again)"),
    (replaced(3, b"13 15 "), 3, 4, "expected a time from 8 to 14"),
    (replaced(2, b"8 8 8 "), 2, 5, "expected a line end"),
    (TEXT.replace(b"8 8 \r\n", b"8 8 \r"), 2, 5, "expected a line end"),
    (replaced(4, b"11 11"), 4, 1, "expected a travel time from 2 to 10"),
    (replaced(4, b"6 7"), 4, 3, "expected 6 (the start point's time of exhibition 1 again)"),
    (replaced(6, b"1 2  "), 6, 1, "expected 0 (the diagonal)"),
    (replaced(6, b"0 2 "), 6, 5, "expected a blank"),
    (replaced(7, b"3 0  "), 7, 1,
     "expected 2 (the time between exhibitions 1 and 2, as in row 1)"),
    (TEXT + b"\r\n", 8, 1, "expected the end of the text"),
    (TEXT[:-2], 7, 6, "expected a line end"),
])
def test_rejects_with_line_and_column(text, line, column, reason):
    with pytest.raises(ParseError) as caught:
        parse(text)
    error = caught.value
    assert isinstance(error, ValueError)
    assert (error.line, error.column, error.reason) == (line, column, reason)
    assert str(error) == f"line {line}, column {column}: {reason}"

