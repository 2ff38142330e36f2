#!/usr/bin/env python3
"""Generates the host C++ of a HIDL package from its .hal files.

    hidl_gen.py -o OUT -r PREFIX:PATH [-r ...] PACKAGE@VERSION

Writes into OUT/<package path>/<version>/: types.h, and for each interface I<Name>: I<Name>.h,
IHw<Name>.h, BpHw<Name>.h, BnHw<Name>.h and <Name>All.cpp. The roots work as hidl-gen's -r; the
root of android.hidl must hold the IBase.hal whose hash ends every interface's hash chain.
Errors go to stderr as "file:line: message" with a non-zero exit.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from hidlgen import loader  # noqa: E402
from hidlgen.emit_hw import (base_name, emit_hw_header, emit_proxy_header,  # noqa: E402
                             emit_sources, emit_stub_header)
from hidlgen.emit_interface import emit_interface  # noqa: E402
from hidlgen.emit_types import emit_types  # noqa: E402
from hidlgen.errors import HalError  # noqa: E402


def write_if_changed(path, text):
    """Leaves an unchanged file alone so that dependants are not rebuilt."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def generate(roots, fqname, out_dir):
    package = loader.load_package(roots, fqname)
    ibase_hash = loader.ibase_hash(roots)
    target = os.path.join(out_dir, package.include_dir)
    os.makedirs(target, exist_ok=True)
    files = {"types.h": emit_types(package, f"{fqname}/types.hal")}
    for interface in package.interfaces:
        source = f"{fqname}/{interface.name}.hal"
        name = base_name(interface)
        files[f"{interface.name}.h"] = emit_interface(package, interface, source)
        files[f"IHw{name}.h"] = emit_hw_header(package, interface, source)
        files[f"BpHw{name}.h"] = emit_proxy_header(package, interface, source)
        files[f"BnHw{name}.h"] = emit_stub_header(package, interface, source)
        files[f"{name}All.cpp"] = emit_sources(package, interface, ibase_hash, source)
    for file_name, text in files.items():
        write_if_changed(os.path.join(target, file_name), text)
    return package


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-o", dest="out", required=True, help="output directory")
    parser.add_argument("-r", dest="roots", action="append", default=[],
                        help="package root, <package prefix>:<path>")
    parser.add_argument("fqname", help="the package, e.g. vendor.display.config@1.0")
    args = parser.parse_args(argv)
    try:
        roots = loader.parse_roots(args.roots)
        generate(roots, args.fqname, args.out)
    except HalError as e:
        print(str(e), file=sys.stderr)
        return 1
    except (ValueError, OSError) as e:
        print(f"hidl_gen.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
