"""The token stream both AIDL readers walk: the stub generator's and the API dump writer's."""

import re

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"


def tokenize(path, text, token_re, error, on_comment=None):
    """(token, line) pairs without blanks and comments. on_comment(comment, line) sees each
    comment before it is dropped; every failure is raised as error(path, line, text)."""
    tokens = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif c in " \t\r\f\v":
            i += 1
        elif text.startswith("//", i) or text.startswith("/*", i):
            if text[i + 1] == "/":
                end = text.find("\n", i)
                end = n if end < 0 else end
            else:
                end = text.find("*/", i + 2)
                if end < 0:
                    raise error(path, line, "unterminated comment")
                end += 2
            if on_comment is not None:
                on_comment(text[i:end], line)
            line += text.count("\n", i, end)
            i = end
        else:
            m = token_re.match(text, i)
            if not m:
                raise error(path, line, f"unexpected character '{c}'")
            tokens.append((m.group(0), line))
            i = m.end()
    return tokens


class TokenStream:
    """(token, line) pairs with a position; every failure is raised as error(path, line, text)."""

    error = Exception

    def __init__(self, path, tokens):
        self.path = path
        self.tokens = tokens
        self.pos = 0

    def line(self):
        if self.pos < len(self.tokens):
            return self.tokens[self.pos][1]
        return self.tokens[-1][1] if self.tokens else 1

    def fail(self, message, line=None):
        raise self.error(self.path, line if line is not None else self.line(), message)

    def peek(self, ahead=0):
        at = self.pos + ahead
        return self.tokens[at][0] if at < len(self.tokens) else None

    def next(self, what):
        if self.pos >= len(self.tokens):
            self.fail(f"unexpected end of file, expected {what}")
        self.pos += 1
        return self.tokens[self.pos - 1][0]

    def expect(self, token):
        got = self.next(f"'{token}'")
        if got != token:
            self.pos -= 1
            self.fail(f"expected '{token}', found '{got}'")

    def identifier(self, what):
        token = self.next(what)
        if not re.fullmatch(IDENT, token):
            self.pos -= 1
            self.fail(f"expected {what}, found '{token}'")
        return token
