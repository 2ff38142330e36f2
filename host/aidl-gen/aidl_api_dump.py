"""Writes the API dump of AIDL definitions in the form the platform's `aidl --dumpapi` writes it.

The dump is what the platform's build keeps for each version under aidl_api/: `current` is checked
against a fresh dump by every build of the interface, and a frozen version's .hash covers every
byte of its files. So the output is the compiler's byte for byte: its fixed banner, the package,
each type's annotations sorted on one line, fully qualified type names, an argument's direction
only where the definition writes one, an interface's methods before its constants, two spaces of
indentation, and none of the definition's comments.

It reads the part of AIDL a stable HAL interface uses: one interface, parcelable or enum per
file, imports, the annotations below, methods (oneway, directions, explicit transaction codes),
constants, fields and enumerators with literal values or integer expressions. Anything else is
refused with "file:line: message", so a construct the compiler would dump differently is never
written silently.
"""

import operator
import os
import re

import aidl_tokens
from aidl_tokens import IDENT, TokenStream

BANNER = """\
///////////////////////////////////////////////////////////////////////////////
// THIS FILE IS IMMUTABLE. DO NOT EDIT IN ANY CASE.                          //
///////////////////////////////////////////////////////////////////////////////

// This file is a snapshot of an AIDL file. Do not edit it manually. There are
// two cases:
// 1). this is a frozen version file - do not edit this in any case.
// 2). this is a 'current' file. If you make a backwards compatible change to
//     the interface (from the latest frozen version), the build system will
//     prompt you to update this file with `m <name>-update-api`.
//
// You must not make a backward incompatible change to any AIDL file built
// with the aidl_interface module type with versions property set. The module
// type is used to build AIDL files in a way that they can be used across
// independently updatable components of the system. If a device is shipped
// with such a backward incompatible change, it has a high risk of breaking
// later when a module using the interface is updated, e.g., Mainline modules.

"""

BUILTIN_TYPES = {"void", "boolean", "byte", "char", "int", "long", "float", "double", "String",
                 "IBinder", "ParcelFileDescriptor", "List"}
# Annotations whose dumped form is known; the compiler leaves some others out of the dump or
# rewrites them.
ANNOTATIONS = {"VintfStability", "Backing", "nullable", "utf8InCpp", "FixedSize", "JavaDerive"}
INT_MIN, INT_MAX = -2**31, 2**31 - 1
BINARY_OPERATORS = {
    "*": 5, "/": 5, "%": 5, "+": 4, "-": 4, "<<": 3, ">>": 3, "&": 2, "^": 1, "|": 0,
}
TOKEN = re.compile(r'"(?:[^"\\\n]|\\.)*"|0[xX][0-9a-fA-F]+[lL]?|\d+[lL]?|'
                   rf"{IDENT}(?:\.{IDENT})*|<<|>>|[{{}}()\[\];,=@<>+\-*/%&|^~!]")


class DumpError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}")


def tokenize(path, text):
    """(token, line) pairs without comments; a comment the compiler would keep is refused."""

    def refuse_kept(comment, line):
        if re.search(r"@(hide|deprecated)\b", comment):
            raise DumpError(path, line, "comments with @hide or @deprecated are not supported")

    return aidl_tokens.tokenize(path, text, TOKEN, DumpError, refuse_kept)


class Literal:
    def __init__(self, text):
        self.text = text

    def dump(self):
        return self.text

    def value(self, fail):
        if self.text.startswith('"') or self.text in ("true", "false"):
            fail("only integer expressions can be evaluated")
        if self.text[-1] in "lL":
            fail("long literals in expressions are not supported")
        return int(self.text, 0)


class Binary:
    def __init__(self, left, op, right):
        self.left, self.op, self.right = left, op, right

    def dump(self):
        return f"({self.left.dump()} {self.op} {self.right.dump()})"

    def value(self, fail):
        a, b = self.left.value(fail), self.right.value(fail)
        if self.op in ("/", "%") and b == 0:
            fail("division by zero")
        if self.op in ("<<", ">>") and not 0 <= b < 32:
            fail(f"shift by {b}")
        if self.op in "/%":
            # Division truncates toward zero, as in C.
            quotient = abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1)
            result = quotient if self.op == "/" else a - b * quotient
        else:
            operation = {"*": operator.mul, "+": operator.add, "-": operator.sub,
                         "<<": operator.lshift, ">>": operator.rshift, "&": operator.and_,
                         "^": operator.xor, "|": operator.or_}[self.op]
            result = operation(a, b)
        if not INT_MIN <= result <= INT_MAX:
            fail(f"{self.dump()} is out of the range of int")
        return result


class Parser(TokenStream):
    error = DumpError

    def __init__(self, path, tokens):
        super().__init__(path, tokens)
        self.package = None
        self.imports = {}

    def annotations(self):
        found = []
        while self.peek() == "@":
            self.pos += 1
            line = self.line()
            name = self.identifier("an annotation name")
            if name not in ANNOTATIONS:
                self.fail(f"annotation '@{name}' is not supported", line)
            params = {}
            if self.peek() == "(":
                self.pos += 1
                while self.peek() != ")":
                    if params:
                        self.expect(",")
                    key = self.identifier("an annotation parameter")
                    self.expect("=")
                    params[key] = self.literal()
                self.expect(")")
            text = f"@{name}"
            if params:
                text += "(" + ", ".join(f"{k}={v}" for k, v in sorted(params.items())) + ")"
            found.append(text)
        return found

    def literal(self):
        token = self.next("a value")
        if not (token.startswith('"') or token in ("true", "false") or token[0].isdigit()):
            self.pos -= 1
            self.fail(f"expected a literal value, found '{token}'")
        if re.fullmatch(r"0\d+[lL]?", token):
            self.pos -= 1
            self.fail(f"'{token}': a decimal literal starting with 0 is not supported")
        return token

    def type_name(self):
        """The type as the dump writes it: its annotations, then the fully qualified name."""
        annotations = self.annotations()
        line = self.line()
        name = self.next("a type")
        if not re.fullmatch(rf"{IDENT}(\.{IDENT})*", name) or name in ("in", "out", "inout"):
            self.fail(f"expected a type, found '{name}'", line)
        if name not in BUILTIN_TYPES:
            name = self.qualified(name, line)
        if self.peek() == "<":
            if name != "List":
                self.fail(f"generic type '{name}<...>' is not supported", line)
            self.pos += 1
            name += "<" + self.type_name() + ">"
            self.expect(">")
        if self.peek() == "[":
            self.pos += 1
            self.expect("]")
            name += "[]"
        return " ".join(annotations + [name])

    def qualified(self, name, line):
        if "." in name:
            return name
        if name in self.imports:
            return self.imports[name]
        if name == "Map" or name in ("CharSequence", "FileDescriptor", "ParcelableHolder"):
            self.fail(f"type '{name}' is not supported", line)
        return f"{self.package}.{name}"

    def expression(self, level=0):
        """A constant expression; parentheses only group, the dump writes its own."""
        if level > max(BINARY_OPERATORS.values()):
            return self.operand()
        left = self.expression(level + 1)
        while BINARY_OPERATORS.get(self.peek()) == level:
            op = self.next("an operator")
            left = Binary(left, op, self.expression(level + 1))
        return left

    def operand(self):
        if self.peek() == "(":
            self.pos += 1
            inner = self.expression()
            self.expect(")")
            return inner
        if self.peek() in ("-", "+", "~", "!"):
            self.fail("unary operators are not supported")
        if self.peek() == "{":
            self.fail("array values are not supported")
        return Literal(self.literal())

    def value(self, type_name):
        """' = VALUE' as the dump writes it, with the value of an expression in a comment."""
        line = self.line()
        expr = self.expression()
        text = f" = {expr.dump()}"
        type_name = type_name.split()[-1]  # without its annotations
        if isinstance(expr, Literal):
            kind = ("String" if expr.text.startswith('"') else
                    "boolean" if expr.text in ("true", "false") else "int")
            wanted = {"byte": "int", "long": "int"}.get(type_name, type_name)
            if kind != wanted:
                self.fail(f"{expr.text} is not a value of type {type_name}", line)
        elif type_name != "int":
            self.fail(f"expressions of type {type_name} are not supported", line)
        else:
            text += f" /* {expr.value(lambda message: self.fail(message, line))} */"
        return text

    def parse(self):
        """(package, type name, dumped text of the type)."""
        self.expect("package")
        line = self.line()
        self.package = self.next("a package name")
        if not re.fullmatch(rf"{IDENT}(\.{IDENT})+|{IDENT}", self.package):
            self.fail(f"bad package name '{self.package}'", line)
        self.expect(";")
        while self.peek() == "import":
            self.pos += 1
            line = self.line()
            name = self.next("an imported type")
            if "." not in name:
                self.fail(f"bad import '{name}'", line)
            self.imports[name.rsplit(".", 1)[1]] = name
            self.expect(";")
        annotations = sorted(self.annotations())
        kind = self.next("interface, parcelable or enum")
        if kind not in ("interface", "parcelable", "enum"):
            self.pos -= 1
            self.fail(f"'{kind}' is not supported (interface, parcelable or enum)")
        name = self.identifier(f"the {kind}'s name")
        self.expect("{")
        members = {"interface": self.interface_members, "parcelable": self.parcelable_members,
                   "enum": self.enumerators}[kind]()
        self.expect("}")
        if self.peek() is not None:
            self.fail(f"unexpected '{self.peek()}' after the {kind}")
        head = "".join(a + (" " if k + 1 < len(annotations) else "\n")
                       for k, a in enumerate(annotations))
        body = "".join(f"  {m}\n" for m in members)
        return self.package, name, f"package {self.package};\n{head}{kind} {name} {{\n{body}}}\n"

    def constant(self):
        self.expect("const")
        type_name = self.type_name()
        name = self.identifier("a constant name")
        self.expect("=")
        text = f"const {type_name} {name}{self.value(type_name)};"
        self.expect(";")
        return text

    def took_constant(self, constants):
        """Reads a constant into constants, if one comes next; a nested type is refused."""
        if self.peek() in ("interface", "parcelable", "enum", "union"):
            self.fail("nested types are not supported")
        if self.peek() != "const":
            return False
        constants.append(self.constant())
        return True

    def interface_members(self):
        methods, constants = [], []
        while self.peek() not in ("}", None):
            if self.took_constant(constants):
                continue
            oneway = "oneway " if self.peek() == "oneway" else ""
            self.pos += bool(oneway)
            result = self.type_name()
            name = self.identifier("a method name")
            self.expect("(")
            args = []
            while self.peek() != ")":
                if args:
                    self.expect(",")
                direction = ""
                if self.peek() in ("in", "out", "inout"):
                    direction = self.next("a direction") + " "
                arg_type = self.type_name()
                args.append(f"{direction}{arg_type} {self.identifier('a parameter name')}")
            self.expect(")")
            code = ""
            if self.peek() == "=":
                self.pos += 1
                line = self.line()
                token = self.next("a transaction code")
                if not token.isdigit():
                    self.fail(f"expected a transaction code, found '{token}'", line)
                code = f" = {int(token)}"
            self.expect(";")
            methods.append(f"{oneway}{result} {name}({', '.join(args)}){code};")
        return methods + constants

    def parcelable_members(self):
        fields, constants = [], []
        while self.peek() not in ("}", None):
            if self.took_constant(constants):
                continue
            type_name = self.type_name()
            name = self.identifier("a field name")
            default = ""
            if self.peek() == "=":
                self.pos += 1
                default = self.value(type_name)
            self.expect(";")
            fields.append(f"{type_name} {name}{default};")
        return fields + constants

    def enumerators(self):
        found = []
        while self.peek() not in ("}", None):
            name = self.identifier("an enumerator")
            value = ""
            if self.peek() == "=":
                self.pos += 1
                value = self.value("int")
            found.append(f"{name}{value},")
            if self.peek() != "}":
                self.expect(",")
        return found


def dump_file(path):
    """(relative path of the dump, its text) for one .aidl file."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise DumpError(path, 1, f"cannot read the file: {e}")
    package, name, body = Parser(path, tokenize(path, text)).parse()
    expected = os.path.join(*package.split("."), name + ".aidl")
    normalized = os.path.normpath(path)
    if not (normalized == expected or normalized.endswith(os.sep + expected)):
        raise DumpError(path, 1, f"{package}.{name} must be in a file named {expected}")
    return expected, BANNER + body


def dump_files(paths):
    """{relative path: text} of the dump of every file; a type defined twice is refused."""
    dumps = {}
    for path in paths:
        rel, text = dump_file(path)
        if rel in dumps:
            raise DumpError(path, 1, f"{rel} is defined twice")
        dumps[rel] = text
    return dumps
