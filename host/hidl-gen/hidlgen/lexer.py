"""Splits a .hal file into tokens, dropping comments and keeping line numbers."""

import re
from dataclasses import dataclass

from .errors import HalError

_TOKEN = re.compile(
    r"""
    (?P<space>[ \t\r\f\v]+)
  | (?P<newline>\n)
  | (?P<line_comment>//[^\n]*)
  | (?P<block_comment>/\*.*?\*/)
  | (?P<number>0[xX][0-9A-Fa-f]+|[0-9]+)
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct>::|[{}()<>\[\];,=:.@\-])
    """,
    re.VERBOSE | re.DOTALL,
)


@dataclass
class Token:
    kind: str  # "ident", "number", "punct" or "eof"
    text: str
    line: int


def tokenize(path, text):
    tokens = []
    line = 1
    pos = 0
    while pos < len(text):
        match = _TOKEN.match(text, pos)
        if match is None:
            if text.startswith("/*", pos):
                raise HalError(path, line, "unterminated comment")
            raise HalError(path, line, f"unexpected character '{text[pos]}'")
        kind = match.lastgroup
        value = match.group(kind)
        if kind in ("number", "ident", "punct"):
            tokens.append(Token(kind, value, line))
        line += value.count("\n")
        pos = match.end()
    tokens.append(Token("eof", "", line))
    return tokens
