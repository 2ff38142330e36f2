"""The token stream both AIDL readers walk: the stub generator's and the API dump writer's."""

import re

IDENT = r"[A-Za-z_][A-Za-z0-9_]*"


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
