"""Finds and parses the .hal files of one package under its package root."""

import hashlib
import os

from . import model
from .errors import HalError
from .lexer import tokenize
from .parser import FileParser


def parse_roots(arguments):
    """-r arguments "package.prefix:path" into (prefix, path) pairs, longest prefix first."""
    roots = []
    for argument in arguments:
        prefix, sep, path = argument.partition(":")
        if not sep or not prefix or not path:
            raise ValueError(f"bad package root '{argument}': expected <package>:<path>")
        roots.append((prefix, path))
    return sorted(roots, key=lambda r: len(r[0]), reverse=True)


def split_fqname(fqname):
    name, sep, version = fqname.partition("@")
    if not sep or "::" in version:
        raise ValueError(f"expected a package such as a.b@1.0, got '{fqname}'")
    return name, version


def package_dir(roots, name, version):
    for prefix, path in roots:
        if name == prefix or name.startswith(prefix + "."):
            rest = name[len(prefix):].lstrip(".")
            parts = [p for p in rest.split(".") if p]
            return os.path.join(path, *parts, version)
    raise ValueError(f"no package root given for {name}")


def hal_hash(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).digest()


def load_package(roots, fqname):
    """The package's model; its types.hal first, then one I*.hal file per interface."""
    name, version = split_fqname(fqname)
    directory = package_dir(roots, name, version)
    if not os.path.isdir(directory):
        raise ValueError(f"cannot find package {fqname} at {directory}")
    package = model.Package(name, version)
    files = sorted(f for f in os.listdir(directory) if f.endswith(".hal"))
    if "types.hal" in files:
        files.remove("types.hal")
        files.insert(0, "types.hal")
    for file_name in files:
        path = os.path.join(directory, file_name)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except UnicodeDecodeError as e:
            raise HalError(path, 1, f"not UTF-8 text ({e.reason})") from e
        declarations = FileParser(path, tokenize(path, text), fqname, package.types).parse()
        interfaces = [d for d in declarations if isinstance(d, model.Interface)]
        if file_name == "types.hal":
            if interfaces:
                raise HalError(path, interfaces[0].line, "types.hal cannot declare an interface")
            continue
        stem = file_name[: -len(".hal")]
        if len(declarations) != 1 or not interfaces or interfaces[0].name != stem:
            line = declarations[0].line if declarations else 1
            raise HalError(path, line, f"{file_name} must declare exactly the interface {stem}")
        interface = interfaces[0]
        interface.hash = hal_hash(path)
        package.interfaces.append(interface)
    return package


def ibase_hash(roots):
    """The hash of android.hidl.base@1.0::IBase, the last link of every interface's hash chain."""
    path = os.path.join(package_dir(roots, "android.hidl.base", "1.0"), "IBase.hal")
    if not os.path.isfile(path):
        raise ValueError(f"cannot find android.hidl.base@1.0::IBase at {path}")
    return hal_hash(path)
