"""Reads Android.bp files: modules with string, boolean, integer, list and map values.

Variables, '+' and select() are refused, as the tree uses none; a file that uses them cannot be
checked and fails loudly instead.
"""

import re

_TOKEN = re.compile(r'\s+|//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|-?\d+|'
                    r"[A-Za-z_][A-Za-z0-9_]*|[{}\[\]:,]", re.S)


class BlueprintError(Exception):
    pass


class Module:
    def __init__(self, type_, props, path):
        self.type = type_
        self.props = props
        self.path = path

    @property
    def name(self):
        return self.props.get("name")


def _tokens(path, text):
    pos = 0
    out = []
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            line = text.count("\n", 0, pos) + 1
            raise BlueprintError(f"{path}:{line}: cannot read '{text[pos:pos + 10]}'")
        token = m.group(0)
        if not (token.isspace() or token.startswith("//") or token.startswith("/*")):
            out.append((token, text.count("\n", 0, pos) + 1))
        pos = m.end()
    return out


class _Parser:
    def __init__(self, path, tokens):
        self.path = path
        self.tokens = tokens
        self.pos = 0

    def fail(self, message):
        line = self.tokens[min(self.pos, len(self.tokens) - 1)][1] if self.tokens else 1
        raise BlueprintError(f"{self.path}:{line}: {message}")

    def peek(self):
        return self.tokens[self.pos][0] if self.pos < len(self.tokens) else None

    def take(self, expected=None):
        token = self.peek()
        if token is None or (expected is not None and token != expected):
            self.fail(f"expected {expected or 'more'}, found {token}")
        self.pos += 1
        return token

    def value(self):
        token = self.peek()
        if token == "{":
            return self.properties()
        if token == "[":
            self.take("[")
            items = []
            while self.peek() != "]":
                items.append(self.value())
                if self.peek() != "]":
                    self.take(",")
            self.take("]")
            return items
        if token is not None and token.startswith('"'):
            self.take()
            return re.sub(r"\\(.)", r"\1", token[1:-1])
        if token in ("true", "false"):
            self.take()
            return token == "true"
        if token is not None and re.fullmatch(r"-?\d+", token):
            self.take()
            return int(token)
        self.fail(f"unsupported value {token}")

    def properties(self):
        self.take("{")
        props = {}
        while self.peek() != "}":
            key = self.take()
            if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", key):
                self.fail(f"expected a property name, found {key}")
            if key in props:
                self.fail(f"property {key} set twice")
            self.take(":")
            props[key] = self.value()
            if self.peek() != "}":
                self.take(",")
        self.take("}")
        return props

    def modules(self):
        out = []
        while self.peek() is not None:
            type_ = self.take()
            if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", type_) or self.peek() != "{":
                self.fail(f"expected a module, found {type_}")
            out.append(Module(type_, self.properties(), self.path))
        return out


def parse(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return _Parser(path, _tokens(path, text)).modules()
