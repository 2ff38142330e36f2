"""Parses one .hal file of our HIDL subset into model objects, resolving names as it goes.

Accepted: a package line; enums with an integer underlying type and literal values; structs of
fixed-size fields; one interface (extending only IBase implicitly) whose methods take and
generate scalars, enums, structs, string, handle, vec<T> and T[N]. Anything else is rejected
with the file, the line and the reason.
"""

import re

from . import model
from .errors import HalError

_UNSUPPORTED_KEYWORDS = {
    "import": "imports are not supported",
    "typedef": "typedef is not supported",
    "union": "unions are not supported",
    "safe_union": "safe_union is not supported",
    "oneway": "oneway methods are not supported",
    "bitfield": "bitfield types are not supported",
    "memory": "memory types are not supported",
    "pointer": "pointer types are not supported",
    "fmq_sync": "fast message queues are not supported",
    "fmq_unsync": "fast message queues are not supported",
    "death_recipient": "death_recipient is not supported here",
}

_CPP_KEYWORDS = set(
    """alignas alignof and and_eq asm auto bitand bitor bool break case catch char char16_t
    char32_t class compl const constexpr const_cast continue decltype default delete do double
    dynamic_cast else enum explicit export extern false float for friend goto if inline int long
    mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
    register reinterpret_cast return short signed sizeof static static_assert static_cast struct
    switch template this thread_local throw true try typedef typeid typename union unsigned using
    virtual void volatile wchar_t while xor xor_eq""".split()
)

IBASE_METHODS = {
    "ping", "interfaceChain", "interfaceDescriptor", "notifySyspropsChanged", "linkToDeath",
    "unlinkToDeath", "setHALInstrumentation", "getDebugInfo", "debug", "getHashChain",
    "getReferenceInfo", "isRemote", "castFrom", "getService", "tryGetService",
    "registerAsService", "registerForNotifications", "descriptor",
}

_VERSION = re.compile(r"^[0-9]+\.[0-9]+$")


class FileParser:
    def __init__(self, path, tokens, package, known_types):
        self.path = path
        self.tokens = tokens
        self.pos = 0
        self.package = package  # expected fq package, e.g. "vendor.display.config@1.0"
        self.known_types = known_types  # name -> type, the package's types seen so far

    # Token helpers.
    def peek(self, offset=0):
        return self.tokens[min(self.pos + offset, len(self.tokens) - 1)]

    def error(self, message, token=None):
        raise HalError(self.path, (token or self.peek()).line, message)

    def next(self):
        tok = self.peek()
        self.pos += 1
        return tok

    def accept(self, text):
        if self.peek().text == text and self.peek().kind != "eof":
            return self.next()
        return None

    def expect(self, text):
        tok = self.peek()
        if tok.text != text or tok.kind == "eof":
            self.error(f"expected '{text}', found {describe(tok)}")
        return self.next()

    def identifier(self, what):
        tok = self.peek()
        if tok.kind != "ident":
            self.error(f"expected {what}, found {describe(tok)}")
        if tok.text in _UNSUPPORTED_KEYWORDS:
            self.error(_UNSUPPORTED_KEYWORDS[tok.text])
        return self.next()

    def name(self, what):
        tok = self.identifier(what)
        if tok.text in _CPP_KEYWORDS:
            self.error(f"'{tok.text}' is a C++ keyword and cannot name {what}", tok)
        return tok

    # File structure.
    def parse(self):
        self.parse_package_line()
        declarations = []
        while self.peek().kind != "eof":
            tok = self.peek()
            if tok.text == "@":
                self.error("annotations are not supported")
            if tok.text == "enum":
                declarations.append(self.parse_enum())
            elif tok.text == "struct":
                declarations.append(self.parse_struct())
            elif tok.text == "interface":
                declarations.append(self.parse_interface())
            elif tok.text in _UNSUPPORTED_KEYWORDS:
                self.error(_UNSUPPORTED_KEYWORDS[tok.text])
            else:
                self.error(f"expected a declaration, found {describe(tok)}")
        return declarations

    def parse_package_line(self):
        self.expect("package")
        start = self.peek()
        parts = [self.identifier("a package name").text]
        while self.accept("."):
            parts.append(self.identifier("a package name").text)
        self.expect("@")
        major = self.next()
        self.expect(".")
        minor = self.next()
        version = f"{major.text}.{minor.text}"
        if not _VERSION.match(version):
            self.error(f"bad package version '{version}'", major)
        fq = ".".join(parts) + "@" + version
        if fq != self.package:
            self.error(f"package {fq} does not match its location, package {self.package}", start)
        self.expect(";")

    def register(self, tok, declared):
        if tok.text in self.known_types:
            self.error(f"type '{tok.text}' is already declared", tok)
        self.known_types[tok.text] = declared

    # Enums.
    def parse_enum(self):
        start = self.expect("enum")
        name = self.name("an enum")
        self.expect(":")
        base_tok = self.peek()
        base = self.parse_type()
        if not (isinstance(base, model.ScalarType) and base.integral):
            self.error("an enum's underlying type must be an integer type", base_tok)
        self.expect("{")
        enumerators = []
        seen = set()
        next_value = 0
        while not self.accept("}"):
            tok = self.name("an enumerator")
            if tok.text in seen:
                self.error(f"enumerator '{tok.text}' is already declared", tok)
            seen.add(tok.text)
            value = next_value
            if self.accept("="):
                value = self.parse_integer()
            if not base.minimum() <= value <= base.maximum():
                self.error(f"value {value} of '{tok.text}' does not fit {base.name}", tok)
            enumerators.append(model.Enumerator(tok.text, value, tok.line))
            next_value = value + 1
            if not self.accept(","):
                self.expect("}")
                break
        self.expect(";")
        declared = model.EnumType(name.text, base, enumerators, self.path, start.line)
        self.register(name, declared)
        return declared

    def parse_integer(self):
        negative = bool(self.accept("-"))
        tok = self.peek()
        if tok.kind != "number":
            self.error(f"expected an integer literal, found {describe(tok)}")
        self.next()
        value = int(tok.text, 0) if tok.text.lower().startswith("0x") else int(tok.text, 10)
        if len(tok.text) > 1 and tok.text.startswith("0") and not tok.text.lower().startswith("0x"):
            self.error("octal literals are not supported", tok)
        return -value if negative else value

    # Structs.
    def parse_struct(self):
        start = self.expect("struct")
        name = self.name("a struct")
        self.expect("{")
        fields = []
        seen = set()
        while not self.accept("}"):
            if self.peek().text in ("enum", "struct", "union", "safe_union"):
                self.error("nested type declarations are not supported")
            type_tok = self.peek()
            field_type = self.parse_type()
            if not model.is_fixed_size(field_type):
                self.error("struct fields must be scalars, enums, structs or arrays of them",
                           type_tok)
            field_name = self.name("a field")
            if field_name.text in seen:
                self.error(f"field '{field_name.text}' is already declared", field_name)
            seen.add(field_name.text)
            fields.append(model.Field(field_name.text, field_type, field_name.line))
            self.expect(";")
        self.expect(";")
        if not fields:
            self.error(f"struct '{name.text}' has no fields", name)
        declared = model.StructType(name.text, fields, self.path, start.line)
        declared.lay_out()
        self.register(name, declared)
        return declared

    # Interfaces.
    def parse_interface(self):
        start = self.expect("interface")
        name = self.name("an interface")
        if self.accept("extends"):
            base = self.peek()
            parts = []
            while self.peek().text != "{" and self.peek().kind != "eof":
                parts.append(self.next().text)
            if "".join(parts) not in ("IBase", "android.hidl.base@1.0::IBase"):
                self.error("interfaces may extend only android.hidl.base@1.0::IBase", base)
        self.expect("{")
        methods = []
        seen = set()
        while not self.accept("}"):
            if self.peek().text in ("enum", "struct", "union", "safe_union", "typedef"):
                self.error("types nested in an interface are not supported")
            method = self.parse_method()
            if method.name in seen:
                raise HalError(self.path, method.line, f"method '{method.name}' is already declared")
            if method.name in IBASE_METHODS:
                raise HalError(self.path, method.line, f"'{method.name}' is reserved by IBase")
            seen.add(method.name)
            method.code = len(methods) + 1
            methods.append(method)
        self.expect(";")
        return model.Interface(name.text, methods, self.path, start.line)

    def parse_method(self):
        name = self.name("a method")
        self.expect("(")
        names = set()
        args = self.parse_arguments(names)
        results = []
        if self.accept("generates"):
            self.expect("(")
            results = self.parse_arguments(names)
        self.expect(";")
        return model.Method(name.text, args, results, name.line)

    def parse_arguments(self, names):
        arguments = []
        if self.accept(")"):
            return arguments
        while True:
            arg_type = self.parse_type()
            arg_name = self.name("an argument")
            if arg_name.text in names or arg_name.text.startswith("_hidl_"):
                self.error(f"argument name '{arg_name.text}' is already used", arg_name)
            names.add(arg_name.text)
            arguments.append(model.Arg(arg_name.text, arg_type, arg_name.line))
            if self.accept(")"):
                return arguments
            self.expect(",")

    # Types.
    def parse_type(self):
        tok = self.identifier("a type")
        if tok.text in model.SCALARS:
            result = model.SCALARS[tok.text]
        elif tok.text == "string":
            result = model.StringType()
        elif tok.text == "handle":
            result = model.HandleType()
        elif tok.text == "vec":
            self.expect("<")
            element_tok = self.peek()
            element = self.parse_type()
            if isinstance(element, model.HandleType):
                self.error("vec<handle> is not supported", element_tok)
            self.expect(">")
            result = model.VecType(element)
        else:
            result = self.resolve_named(tok)
        while self.accept("["):
            count_tok = self.peek()
            count = self.parse_integer()
            if count <= 0:
                self.error("array sizes must be positive", count_tok)
            self.expect("]")
            if not model.is_fixed_size(result):
                self.error("arrays must hold scalars, enums or structs", count_tok)
            result = model.ArrayType(result, count)
        return result

    def resolve_named(self, tok):
        name = tok.text
        if self.peek().text == ".":
            # A fully qualified name: package@version::Type, only of this package.
            parts = [name]
            while self.accept("."):
                parts.append(self.identifier("a package name").text)
            self.expect("@")
            major = self.next().text
            self.expect(".")
            minor = self.next().text
            self.expect("::")
            name = self.identifier("a type").text
            fq = ".".join(parts) + f"@{major}.{minor}"
            if fq != self.package:
                self.error(f"types of other packages ({fq}) are not supported", tok)
        if name not in self.known_types:
            self.error(f"unknown type '{name}'", tok)
        return self.known_types[name]


def describe(tok):
    return "end of file" if tok.kind == "eof" else f"'{tok.text}'"
