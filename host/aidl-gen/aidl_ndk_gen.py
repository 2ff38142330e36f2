#!/usr/bin/env python3
"""Generates the NDK binder backend's C++ for one AIDL interface.

Accepts only the subset of AIDL this product uses: a package, one interface, methods with
int, boolean, int[], String or void types and in-parameters, and comments. Anything else is
refused with "file:line: message" and exit status 1, so that a definition the real compiler
would read differently never builds silently.

Beside the stubs it writes the API dump of an interface's files (--dumpapi DIR), byte for byte as
the platform's compiler writes the dumps its build keeps for each version under aidl_api/
(aidl_api_dump.py), and prints the hash of a frozen version's dump (--hash DIR --version N),
which the platform's build recomputes and compares with the version's .hash file.
"""

import argparse
import hashlib
import os
import re
import stat
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import aidl_api_dump  # noqa: E402
import aidl_tokens  # noqa: E402

FIRST_CALL_TRANSACTION = 1
VERSION_CODE = 0xFFFFFF
HASH_CODE = 0xFFFFFE
HASH_NOT_FROZEN = "notfrozen"


class AidlError(Exception):
    def __init__(self, path, line, message):
        super().__init__(f"{path}:{line}: {message}")


class Type:
    """How one AIDL type maps onto the NDK backend."""

    def __init__(self, aidl, enum, cpp, in_param, read, write):
        self.aidl = aidl
        self.enum = enum
        self.cpp = cpp
        self.in_param = in_param
        self.read = read
        self.write = write


TYPES = {
    "int": Type("int", "kInt", "int32_t", "int32_t", "AParcel_readInt32", "AParcel_writeInt32"),
    "boolean": Type("boolean", "kBoolean", "bool", "bool", "AParcel_readBool",
                    "AParcel_writeBool"),
    "int[]": Type("int[]", "kIntArray", "std::vector<int32_t>", "const std::vector<int32_t>&",
                  "::ndk::AParcel_readVector", "::ndk::AParcel_writeVector"),
    "String": Type("String", "kString", "std::string", "const std::string&",
                   "::ndk::AParcel_readString", "::ndk::AParcel_writeString"),
}
VOID = "void"
RESERVED_METHODS = {"getInterfaceVersion", "getInterfaceHash"}
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char",
    "class", "const", "constexpr", "continue", "default", "delete", "do", "double", "else",
    "enum", "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if",
    "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr",
    "operator", "or", "private", "protected", "public", "register", "return", "short",
    "signed", "sizeof", "static", "struct", "switch", "template", "this", "throw", "true", "try",
    "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "while", "xor",
}


class Param:
    def __init__(self, name, type_):
        self.name = name
        self.type = type_


class Method:
    def __init__(self, name, result, params, line):
        self.name = name
        self.result = result  # a Type, or None for void
        self.params = params
        self.line = line


class Interface:
    def __init__(self, package, name, methods, annotations=()):
        self.package = package
        self.name = name
        self.methods = methods
        self.annotations = list(annotations)

    @property
    def descriptor(self):
        return f"{self.package}.{self.name}"

    @property
    def base(self):
        return self.name[1:] if self.name.startswith("I") and len(self.name) > 1 else self.name


TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_.]*|\d+|\[\]|[{}();,=@<>\[\]]")


def tokenize(path, text):
    """Splits the file into (token, line) pairs, dropping comments and blanks."""
    return aidl_tokens.tokenize(path, text, TOKEN, AidlError)


class Parser(aidl_tokens.TokenStream):
    error = AidlError

    def type_name(self):
        line = self.line()
        token = self.next("a type")
        if token == "@":
            self.fail("annotations are not supported", line)
        if token in ("in", "out", "inout"):
            self.fail(f"unexpected '{token}' here", line)
        name = token
        if self.peek() == "[]":
            self.pos += 1
            name += "[]"
        elif self.peek() == "<":
            self.fail(f"generic type '{name}<...>' is not supported", line)
        if name != VOID and name not in TYPES:
            self.fail(f"type '{name}' is not supported (int, boolean, int[], String, void)", line)
        return name

    def parse(self):
        if self.peek() != "package":
            self.fail("expected 'package' first")
        self.pos += 1
        line = self.line()
        package = self.next("a package name")
        if not re.fullmatch(rf"{aidl_tokens.IDENT}(\.{aidl_tokens.IDENT})*", package):
            self.fail(f"bad package name '{package}'", line)
        self.expect(";")
        word = self.peek()
        if word == "import":
            self.fail("imports are not supported")
        annotations = []
        if word == "@":
            # A vintf-stable interface must carry @VintfStability; it changes no stub code, only
            # the API dump.
            self.pos += 1
            annotation = self.next("an annotation name")
            if annotation != "VintfStability":
                self.pos -= 1
                self.fail(f"annotation '@{annotation}' is not supported (only @VintfStability)")
            annotations.append(annotation)
            word = self.peek()
        if word in ("oneway", "parcelable", "enum", "union"):
            self.fail(f"'{word}' is not supported")
        self.expect("interface")
        name_line = self.line()
        name = self.identifier("an interface name")
        self.expect("{")
        methods = []
        seen = {}
        while self.peek() != "}":
            if self.peek() is None:
                self.fail("unexpected end of file, expected '}'")
            method = self.method()
            if method.name in seen:
                self.fail(f"method '{method.name}' is already declared at line "
                          f"{seen[method.name]}", method.line)
            seen[method.name] = method.line
            methods.append(method)
        self.expect("}")
        if self.peek() is not None:
            self.fail(f"unexpected '{self.peek()}' after the interface")
        if not methods:
            self.fail("the interface declares no methods", name_line)
        return Interface(package, name, methods, annotations)

    def method(self):
        line = self.line()
        word = self.peek()
        if word == "@":
            self.fail("annotations are not supported")
        if word == "oneway":
            self.fail("oneway methods are not supported")
        if word == "const":
            self.fail("constants are not supported")
        result = self.type_name()
        name = self.identifier("a method name")
        if name in RESERVED_METHODS:
            self.fail(f"'{name}' is reserved for the generated meta-transaction", line)
        if name in CPP_KEYWORDS:
            self.fail(f"'{name}' is a C++ keyword", line)
        self.expect("(")
        params = []
        names = set()
        while self.peek() != ")":
            if params:
                self.expect(",")
            param_line = self.line()
            direction = None
            if self.peek() in ("in", "out", "inout"):
                direction = self.next("a direction")
                if direction != "in":
                    self.fail(f"'{direction}' parameters are not supported", param_line)
            type_name = self.type_name()
            if type_name == VOID:
                self.fail("a parameter cannot be void", param_line)
            if type_name == "int[]" and direction is None:
                self.fail("an array parameter needs the direction 'in'", param_line)
            pname = self.identifier("a parameter name")
            if pname in names:
                self.fail(f"parameter '{pname}' is declared twice", param_line)
            if pname in CPP_KEYWORDS:
                self.fail(f"parameter '{pname}' is a C++ keyword", param_line)
            names.add(pname)
            params.append(Param(pname, TYPES[type_name]))
        self.expect(")")
        if self.peek() == "=":
            self.fail("explicit transaction codes are not supported")
        self.expect(";")
        return Method(name, None if result == VOID else TYPES[result], params, line)


def parse_file(path):
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except (OSError, UnicodeDecodeError) as e:
        raise AidlError(path, 1, f"cannot read the file: {e}")
    interface = Parser(path, tokenize(path, text)).parse()
    expected = os.path.join(*interface.package.split("."), interface.name + ".aidl")
    if not os.path.normpath(path).endswith(os.sep + expected) and os.path.normpath(path) != expected:
        raise AidlError(path, 1, f"interface {interface.descriptor} must be in a file named "
                        f"{expected}")
    return interface


def signature_params(method, with_names=True):
    parts = [f"{p.type.in_param} in_{p.name}" if with_names else
             f"{p.type.in_param} /*in_{p.name}*/" for p in method.params]
    if method.result is not None:
        name = "_aidl_return" if with_names else "/*_aidl_return*/"
        parts.append(f"{method.result.cpp}* {name}")
    return ", ".join(parts)


def call_args(method, result="_aidl_return"):
    args = [f"in_{p.name}" for p in method.params]
    if method.result is not None:
        args.append(result)
    return ", ".join(args)


def code_expr(method_index, name):
    return f"(FIRST_CALL_TRANSACTION + {method_index} /*{name}*/)"


class Writer:
    def __init__(self, iface, source_name, version):
        self.iface = iface
        self.source_name = source_name
        self.version = version

    def banner(self):
        return f"// Generated from {self.source_name} by aidl_ndk_gen.py; do not edit.\n"

    def ns_open(self):
        return "".join(f"namespace {part} {{\n" for part in ["aidl"] + self.iface.package.split("."))

    def ns_close(self):
        parts = ["aidl"] + self.iface.package.split(".")
        return "".join(f"}}  // namespace {part}\n" for part in reversed(parts))

    def interface_header(self):
        i = self.iface
        out = [self.banner(), "#pragma once\n\n",
               "#include <cstdint>\n#include <memory>\n#include <string>\n#include <vector>\n\n",
               "#include <android/binder_interface_utils.h>\n",
               "#include <android/binder_parcel_utils.h>\n\n", self.ns_open(), "\n"]
        out.append(f"class {i.name} : public ::ndk::ICInterface {{\npublic:\n")
        out.append("    static const char* descriptor;\n")
        out.append(f"    {i.name}();\n    virtual ~{i.name}();\n\n")
        out.append(f"    static const int32_t version = {self.version};\n")
        out.append(f"    static inline const std::string hash = \"{HASH_NOT_FROZEN}\";\n")
        for k, m in enumerate(i.methods):
            out.append(f"    static constexpr uint32_t TRANSACTION_{m.name} = "
                       f"FIRST_CALL_TRANSACTION + {k};\n")
        out.append(f"    static constexpr uint32_t TRANSACTION_getInterfaceVersion = "
                   f"FIRST_CALL_TRANSACTION + {VERSION_CODE - FIRST_CALL_TRANSACTION};\n")
        out.append(f"    static constexpr uint32_t TRANSACTION_getInterfaceHash = "
                   f"FIRST_CALL_TRANSACTION + {HASH_CODE - FIRST_CALL_TRANSACTION};\n\n")
        out.append(f"    static std::shared_ptr<{i.name}> fromBinder(const ::ndk::SpAIBinder& "
                   "binder);\n")
        out.append(f"    static binder_status_t writeToParcel(AParcel* parcel, const "
                   f"std::shared_ptr<{i.name}>& instance);\n")
        out.append(f"    static binder_status_t readFromParcel(const AParcel* parcel, "
                   f"std::shared_ptr<{i.name}>* instance);\n")
        out.append(f"    static bool setDefaultImpl(const std::shared_ptr<{i.name}>& impl);\n")
        out.append(f"    static const std::shared_ptr<{i.name}>& getDefaultImpl();\n\n")
        for m in i.methods:
            out.append(f"    virtual ::ndk::ScopedAStatus {m.name}({signature_params(m)}) = 0;\n")
        out.append("    virtual ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) "
                   "= 0;\n")
        out.append("    virtual ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) "
                   "= 0;\n\n")
        out.append(f"private:\n    static std::shared_ptr<{i.name}> default_impl;\n}};\n\n")
        out.append(f"class {i.name}Default : public {i.name} {{\npublic:\n")
        for m in i.methods:
            out.append(f"    ::ndk::ScopedAStatus {m.name}({signature_params(m)}) override;\n")
        out.append("    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) "
                   "override;\n")
        out.append("    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) "
                   "override;\n")
        out.append("    ::ndk::SpAIBinder asBinder() override;\n    bool isRemote() override;\n")
        out.append("};\n\n")
        out.append(self.ns_close())
        return "".join(out)

    def bn_header(self):
        i = self.iface
        bn = f"Bn{i.base}"
        return "".join([
            self.banner(), "#pragma once\n\n",
            f"#include \"aidl/{'/'.join(i.package.split('.'))}/{i.name}.h\"\n\n",
            "#include <android/binder_ibinder.h>\n\n", self.ns_open(), "\n",
            f"class {bn} : public ::ndk::BnCInterface<{i.name}> {{\npublic:\n",
            f"    {bn}();\n    virtual ~{bn}();\n",
            "    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) final;\n",
            "    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) final;\n\n",
            "protected:\n    ::ndk::SpAIBinder createBinder() override;\n};\n\n",
            self.ns_close()])

    def bp_header(self):
        i = self.iface
        bp = f"Bp{i.base}"
        out = [self.banner(), "#pragma once\n\n#include <mutex>\n\n",
               f"#include \"aidl/{'/'.join(i.package.split('.'))}/{i.name}.h\"\n\n",
               "#include <android/binder_ibinder.h>\n\n", self.ns_open(), "\n",
               f"class {bp} : public ::ndk::BpCInterface<{i.name}> {{\npublic:\n",
               f"    explicit {bp}(const ::ndk::SpAIBinder& binder);\n    virtual ~{bp}();\n\n"]
        for m in i.methods:
            out.append(f"    ::ndk::ScopedAStatus {m.name}({signature_params(m)}) override;\n")
        out.append("    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) "
                   "override;\n")
        out.append("    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) "
                   "override;\n\n")
        out.append("private:\n    // The meta answers never change, so they are asked once.\n")
        out.append("    std::mutex _aidl_cached_mutex;\n")
        out.append("    int32_t _aidl_cached_version = -1;\n")
        out.append("    std::string _aidl_cached_hash = \"-1\";\n};\n\n")
        out.append(self.ns_close())
        return "".join(out)

    def stub_case(self, code, name, method, call):
        out = [f"        case {code}: {{\n"]
        for p in method.params:
            out.append(f"            {p.type.cpp} in_{p.name};\n")
            out.append(f"            _aidl_ret_status = {p.type.read}(_aidl_in, &in_{p.name});\n")
            out.append("            if (_aidl_ret_status != STATUS_OK) break;\n")
        if method.result is not None:
            out.append(f"            {method.result.cpp} _aidl_return;\n")
        out.append(f"            ::ndk::ScopedAStatus _aidl_status = _aidl_impl->{name}("
                   f"{call});\n")
        out.append("            _aidl_ret_status = AParcel_writeStatusHeader(_aidl_out, "
                   "_aidl_status.get());\n")
        out.append("            if (_aidl_ret_status != STATUS_OK) break;\n")
        out.append("            if (!AStatus_isOk(_aidl_status.get())) break;\n")
        if method.result is not None:
            out.append(f"            _aidl_ret_status = {method.result.write}(_aidl_out, "
                       "_aidl_return);\n")
        out.append("            break;\n        }\n")
        return "".join(out)

    def proxy_method(self, bp, code, name, method, default_call):
        out = [f"::ndk::ScopedAStatus {bp}::{name}({signature_params(method)}) {{\n",
               "    binder_status_t _aidl_ret_status = STATUS_OK;\n",
               "    ::ndk::ScopedAStatus _aidl_status;\n",
               "    ::ndk::ScopedAParcel _aidl_in;\n",
               "    ::ndk::ScopedAParcel _aidl_out;\n\n",
               "    _aidl_ret_status = AIBinder_prepareTransaction(asBinder().get(), "
               "_aidl_in.getR());\n",
               "    if (_aidl_ret_status != STATUS_OK) goto _aidl_error;\n"]
        for p in method.params:
            out.append(f"    _aidl_ret_status = {p.type.write}(_aidl_in.get(), in_{p.name});\n")
            out.append("    if (_aidl_ret_status != STATUS_OK) goto _aidl_error;\n")
        out.append(f"    _aidl_ret_status = AIBinder_transact(asBinder().get(), {code}, "
                   "_aidl_in.getR(), _aidl_out.getR(), 0);\n")
        if default_call is not None:
            out.append(f"    if (_aidl_ret_status == STATUS_UNKNOWN_TRANSACTION && "
                       f"{self.iface.name}::getDefaultImpl()) {{\n")
            out.append(f"        return {self.iface.name}::getDefaultImpl()->{name}("
                       f"{default_call});\n    }}\n")
        out.append("    if (_aidl_ret_status != STATUS_OK) goto _aidl_error;\n")
        out.append("    _aidl_ret_status = AParcel_readStatusHeader(_aidl_out.get(), "
                   "_aidl_status.getR());\n")
        out.append("    if (_aidl_ret_status != STATUS_OK) goto _aidl_error;\n")
        out.append("    if (!AStatus_isOk(_aidl_status.get())) return _aidl_status;\n")
        if method.result is not None:
            out.append(f"    _aidl_ret_status = {method.result.read}(_aidl_out.get(), "
                       "_aidl_return);\n")
            out.append("    if (_aidl_ret_status != STATUS_OK) goto _aidl_error;\n")
        out.append("    return _aidl_status;\n\n_aidl_error:\n")
        out.append("    _aidl_status.set(AStatus_fromStatus(_aidl_ret_status));\n")
        out.append("    return _aidl_status;\n}\n\n")
        return "".join(out)

    def source(self):
        i = self.iface
        bn, bp = f"Bn{i.base}", f"Bp{i.base}"
        path = "/".join(i.package.split("."))
        int_type, string_type = TYPES["int"], TYPES["String"]
        version_method = Method("getInterfaceVersion", int_type, [], 0)
        hash_method = Method("getInterfaceHash", string_type, [], 0)
        out = [self.banner(), "\n", f"#include \"aidl/{path}/{i.name}.h\"\n",
               f"#include \"aidl/{path}/{bn}.h\"\n", f"#include \"aidl/{path}/{bp}.h\"\n\n",
               "#include <android/binder_parcel_utils.h>\n\n", self.ns_open(), "\n"]
        out.append("static binder_status_t _aidl_onTransact(AIBinder* _aidl_binder, "
                   "transaction_code_t _aidl_code, const AParcel* _aidl_in, "
                   "AParcel* _aidl_out) {\n")
        out.append("    (void)_aidl_in;\n    (void)_aidl_out;\n")
        out.append("    binder_status_t _aidl_ret_status = STATUS_UNKNOWN_TRANSACTION;\n")
        out.append(f"    std::shared_ptr<{bn}> _aidl_impl = std::static_pointer_cast<{bn}>("
                   "::ndk::ICInterface::asInterface(_aidl_binder));\n")
        out.append("    if (_aidl_impl == nullptr) return STATUS_UNEXPECTED_NULL;\n")
        out.append("    switch (_aidl_code) {\n")
        for k, m in enumerate(i.methods):
            out.append(self.stub_case(code_expr(k, m.name), m.name, m, call_args(m, "&_aidl_return")))
        out.append(self.stub_case(code_expr(VERSION_CODE - 1, "getInterfaceVersion"),
                                  "getInterfaceVersion", version_method, "&_aidl_return"))
        out.append(self.stub_case(code_expr(HASH_CODE - 1, "getInterfaceHash"),
                                  "getInterfaceHash", hash_method, "&_aidl_return"))
        out.append("    }\n    return _aidl_ret_status;\n}\n\n")
        out.append(f"static AIBinder_Class* _g_aidl_clazz = ::ndk::ICInterface::defineClass("
                   f"{i.name}::descriptor, _aidl_onTransact);\n\n")

        out.append(f"{bp}::{bp}(const ::ndk::SpAIBinder& binder) : BpCInterface(binder) {{}}\n")
        out.append(f"{bp}::~{bp}() {{}}\n\n")
        for k, m in enumerate(i.methods):
            out.append(self.proxy_method(bp, code_expr(k, m.name), m.name, m, call_args(m)))
        out.append(self.cached_meta(bp, "getInterfaceVersion", TYPES["int"],
                                    "_aidl_cached_version", "-1", VERSION_CODE))
        out.append(self.cached_meta(bp, "getInterfaceHash", TYPES["String"],
                                    "_aidl_cached_hash", "\"-1\"", HASH_CODE))

        out.append(f"{bn}::{bn}() {{}}\n{bn}::~{bn}() {{}}\n\n")
        out.append(f"::ndk::SpAIBinder {bn}::createBinder() {{\n")
        out.append("    AIBinder* binder = AIBinder_new(_g_aidl_clazz, static_cast<void*>(this));\n")
        out.append("    return ::ndk::SpAIBinder(binder);\n}\n\n")
        out.append(f"::ndk::ScopedAStatus {bn}::getInterfaceVersion(int32_t* _aidl_return) {{\n")
        out.append(f"    *_aidl_return = {i.name}::version;\n")
        out.append("    return ::ndk::ScopedAStatus(AStatus_newOk());\n}\n\n")
        out.append(f"::ndk::ScopedAStatus {bn}::getInterfaceHash(std::string* _aidl_return) {{\n")
        out.append(f"    *_aidl_return = {i.name}::hash;\n")
        out.append("    return ::ndk::ScopedAStatus(AStatus_newOk());\n}\n\n")

        out.append(f"const char* {i.name}::descriptor = \"{i.descriptor}\";\n")
        out.append(f"{i.name}::{i.name}() {{}}\n{i.name}::~{i.name}() {{}}\n\n")
        out.append(f"std::shared_ptr<{i.name}> {i.name}::fromBinder(const ::ndk::SpAIBinder& "
                   "binder) {\n")
        out.append("    if (!AIBinder_associateClass(binder.get(), _g_aidl_clazz)) return nullptr;\n")
        out.append("    std::shared_ptr<::ndk::ICInterface> interface = "
                   "::ndk::ICInterface::asInterface(binder.get());\n")
        out.append(f"    if (interface) return std::static_pointer_cast<{i.name}>(interface);\n")
        out.append(f"    return ::ndk::SharedRefBase::make<{bp}>(binder);\n}}\n\n")
        out.append(f"binder_status_t {i.name}::writeToParcel(AParcel* parcel, const "
                   f"std::shared_ptr<{i.name}>& instance) {{\n")
        out.append("    return AParcel_writeStrongBinder(parcel, instance ? "
                   "instance->asBinder().get() : nullptr);\n}\n\n")
        out.append(f"binder_status_t {i.name}::readFromParcel(const AParcel* parcel, "
                   f"std::shared_ptr<{i.name}>* instance) {{\n")
        out.append("    ::ndk::SpAIBinder binder;\n")
        out.append("    binder_status_t status = AParcel_readStrongBinder(parcel, binder.getR());\n")
        out.append("    if (status != STATUS_OK) return status;\n")
        out.append(f"    *instance = {i.name}::fromBinder(binder);\n    return STATUS_OK;\n}}\n\n")
        out.append(f"bool {i.name}::setDefaultImpl(const std::shared_ptr<{i.name}>& impl) {{\n")
        out.append("    // Set once, before any call, by the one user who needs it.\n")
        out.append(f"    if (!impl || {i.name}::default_impl) return false;\n")
        out.append(f"    {i.name}::default_impl = impl;\n    return true;\n}}\n\n")
        out.append(f"const std::shared_ptr<{i.name}>& {i.name}::getDefaultImpl() {{\n")
        out.append(f"    return {i.name}::default_impl;\n}}\n\n")
        out.append(f"std::shared_ptr<{i.name}> {i.name}::default_impl = nullptr;\n\n")

        d = f"{i.name}Default"
        for m in i.methods:
            out.append(f"::ndk::ScopedAStatus {d}::{m.name}({signature_params(m, False)}) {{\n")
            out.append("    return ::ndk::ScopedAStatus(AStatus_fromStatus("
                       "STATUS_UNKNOWN_TRANSACTION));\n}\n")
        out.append(f"::ndk::ScopedAStatus {d}::getInterfaceVersion(int32_t* _aidl_return) {{\n")
        out.append("    *_aidl_return = 0;\n    return ::ndk::ScopedAStatus(AStatus_newOk());\n}\n")
        out.append(f"::ndk::ScopedAStatus {d}::getInterfaceHash(std::string* _aidl_return) {{\n")
        out.append("    *_aidl_return = \"\";\n    return ::ndk::ScopedAStatus(AStatus_newOk());\n}\n")
        out.append(f"::ndk::SpAIBinder {d}::asBinder() {{ return ::ndk::SpAIBinder(); }}\n")
        out.append(f"bool {d}::isRemote() {{ return false; }}\n\n")
        out.append(self.ns_close())
        return "".join(out)

    def cached_meta(self, bp, name, result, member, unset, code):
        """A meta method of the proxy: asked once through a source-local helper, then cached."""
        method = Method(name, result, [], 0)
        cpp = result.cpp
        body = self.proxy_method(bp, code_expr(code - 1, name), f"_aidl_fetch_{name}", method,
                                 None)
        body = body.replace(f"::ndk::ScopedAStatus {bp}::_aidl_fetch_{name}(",
                            f"static ::ndk::ScopedAStatus _aidl_fetch_{name}({bp}* self, ", 1)
        body = body.replace("asBinder()", "self->asBinder()")
        return "".join([
            body,
            f"::ndk::ScopedAStatus {bp}::{name}({cpp}* _aidl_return) {{\n",
            "    std::lock_guard<std::mutex> lock(_aidl_cached_mutex);\n",
            f"    if ({member} != {unset}) {{\n",
            f"        *_aidl_return = {member};\n",
            "        return ::ndk::ScopedAStatus(AStatus_newOk());\n    }\n",
            f"    ::ndk::ScopedAStatus status = _aidl_fetch_{name}(this, _aidl_return);\n",
            f"    if (status.isOk()) {member} = *_aidl_return;\n",
            "    return status;\n}\n\n"])

    def description_header(self):
        i = self.iface
        max_params = max(1, max(len(m.params) for m in i.methods))
        name = f"{i.name}Description"
        out = [self.banner(), "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n",
               self.ns_open(), "\n",
               f"// The operations of {i.name} as data, for tools that build calls at run time.\n",
               f"struct {name} {{\n",
               "    enum class AidlType { kVoid, kBoolean, kInt, kIntArray, kString };\n",
               "    struct Parameter {\n        const char* name;\n        AidlType type;\n    };\n",
               f"    static constexpr size_t kMaxParameters = {max_params};\n",
               "    struct Operation {\n        const char* name;\n        uint32_t code;\n",
               "        AidlType result;\n        size_t parameterCount;\n",
               "        Parameter parameters[kMaxParameters];\n    };\n\n",
               f"    static constexpr const char* kDescriptor = \"{i.descriptor}\";\n",
               f"    static constexpr int32_t kVersion = {self.version};\n",
               f"    static constexpr const char* kHash = \"{HASH_NOT_FROZEN}\";\n",
               f"    static constexpr uint32_t kGetInterfaceVersionCode = 0x{VERSION_CODE:X};\n",
               f"    static constexpr uint32_t kGetInterfaceHashCode = 0x{HASH_CODE:X};\n",
               f"    static constexpr size_t kOperationCount = {len(i.methods)};\n",
               "    static constexpr Operation kOperations[kOperationCount] = {\n"]
        for k, m in enumerate(i.methods):
            result = "kVoid" if m.result is None else m.result.enum
            params = ", ".join(f"{{\"{p.name}\", AidlType::{p.type.enum}}}" for p in m.params)
            out.append(f"            {{\"{m.name}\", {FIRST_CALL_TRANSACTION + k}, "
                       f"AidlType::{result}, {len(m.params)}, {{{params}}}}},\n")
        out.append("    };\n\n")
        out.append("    // The AIDL spelling of a type: \"int\", \"boolean\", \"int[]\", "
                   "\"String\" or \"void\".\n")
        out.append("    static constexpr const char* aidlTypeName(AidlType type) {\n")
        out.append("        switch (type) {\n")
        for key, enum in (("void", "kVoid"), ("boolean", "kBoolean"), ("int", "kInt"),
                          ("int[]", "kIntArray"), ("String", "kString")):
            out.append(f"            case AidlType::{enum}:\n                return \"{key}\";\n")
        out.append("        }\n        return \"\";\n    }\n};\n\n")
        out.append(self.ns_close())
        return "".join(out)


class HashError(Exception):
    pass


def api_hash(dump_dir, version):
    """The hash of a frozen version's dump, as its .hash file holds it (without the newline).

    The SHA-1 of what `sha1sum` prints for every *.aidl file below the folder, named ./path and
    sorted bytewise, followed by the line "latest-version" for version 1 or the previous version
    number for a later one.
    """
    try:
        top = os.lstat(dump_dir)
    except OSError as e:
        raise HashError(f"{dump_dir}: {e.strerror}")
    if not stat.S_ISDIR(top.st_mode):
        raise HashError(f"{dump_dir}: not a directory")
    paths = []
    for root, dirs, files in os.walk(dump_dir):
        for name in sorted(dirs + files):
            full = os.path.join(root, name)
            rel = "./" + os.path.relpath(full, dump_dir).replace(os.sep, "/")
            if os.path.islink(full):
                raise HashError(f"{dump_dir}: {rel} is a symbolic link")
            if name in files and name.endswith(".aidl"):
                if "\\" in rel or "\n" in rel:
                    raise HashError(f"{dump_dir}: {rel}: the name needs escaping")
                paths.append(rel)
    if not paths:
        raise HashError(f"{dump_dir}: no .aidl files")
    listing = []
    for rel in sorted(paths, key=os.fsencode):
        with open(os.path.join(dump_dir, rel), "rb") as f:
            listing.append(f"{hashlib.sha1(f.read()).hexdigest()}  {rel}\n")
    listing.append("latest-version\n" if version == 1 else f"{version - 1}\n")
    return hashlib.sha1("".join(listing).encode()).hexdigest()


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", type=int, help="the interface version")
    parser.add_argument("--header-out", help="directory for the aidl/... headers")
    parser.add_argument("--source-out", help="directory for the generated source")
    parser.add_argument("--description-only", action="store_true",
                        help="write only the operation description header")
    parser.add_argument("--dumpapi", metavar="DIR",
                        help="write only the API dump, under DIR/<package path>/")
    parser.add_argument("--hash", metavar="DIR",
                        help="print the hash of the frozen version --version dumped in DIR")
    parser.add_argument("inputs", nargs="*", metavar="input",
                        help="the .aidl file; with --dumpapi every file of the interface")
    args = parser.parse_args(argv)
    if args.dumpapi and args.hash:
        parser.error("--dumpapi and --hash do not go together")
    if args.hash:
        if args.version is None or args.inputs:
            parser.error("--hash takes --version and no input file")
    elif args.dumpapi:
        if not args.inputs:
            parser.error("--dumpapi needs the .aidl files")
    elif args.version is None or args.header_out is None or len(args.inputs) != 1:
        parser.error("--version, --header-out and one .aidl file are required")
    where = args.inputs[0] if args.inputs else args.hash
    if args.version is not None and args.version < 1:
        print(f"{where}:1: the version must be at least 1", file=sys.stderr)
        return 1
    if args.hash:
        try:
            print(api_hash(args.hash, args.version))
        except (HashError, OSError) as e:
            print(f"aidl_ndk_gen.py: {e}", file=sys.stderr)
            return 1
        return 0
    if args.dumpapi:
        try:
            dumps = aidl_api_dump.dump_files(args.inputs)
        except aidl_api_dump.DumpError as e:
            print(str(e), file=sys.stderr)
            return 1
        for rel, text in sorted(dumps.items()):
            write_if_changed(os.path.join(args.dumpapi, rel), text)
        return 0
    if not args.description_only and not args.source_out:
        print("aidl_ndk_gen.py: --source-out is required", file=sys.stderr)
        return 2
    try:
        iface = parse_file(where)
    except AidlError as e:
        print(str(e), file=sys.stderr)
        return 1
    if len(iface.methods) >= HASH_CODE - FIRST_CALL_TRANSACTION:
        print(f"{where}:1: too many methods", file=sys.stderr)
        return 1
    source_name = "/".join(iface.package.split(".") + [iface.name + ".aidl"])
    writer = Writer(iface, source_name, args.version)
    base = os.path.join(args.header_out, "aidl", *iface.package.split("."))
    write_if_changed(os.path.join(base, f"{iface.name}Description.h"),
                     writer.description_header())
    if args.description_only:
        return 0
    write_if_changed(os.path.join(base, f"{iface.name}.h"), writer.interface_header())
    write_if_changed(os.path.join(base, f"Bn{iface.base}.h"), writer.bn_header())
    write_if_changed(os.path.join(base, f"Bp{iface.base}.h"), writer.bp_header())
    write_if_changed(os.path.join(args.source_out, f"{iface.name}.cpp"), writer.source())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
