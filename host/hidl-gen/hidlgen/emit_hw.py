"""Writes the host transport side: IHw<Name>.h (codes and struct codecs), BpHw<Name>.h, BnHw<Name>.h
and <Name>All.cpp (descriptor, IBase answers, casts, lookup, registration, proxy and stub)."""

from . import model
from .cppnames import HW, CppNames
from .emit_types import BANNER, namespace_close, namespace_open

DETAILS = f"{HW}::details"
IBASE = "::android::hidl::base::V1_0::IBase"


def base_name(interface):
    return interface.name[1:] if interface.name.startswith("I") else interface.name


def _min_size(t):
    if isinstance(t, model.ScalarType):
        return t.size
    if isinstance(t, model.EnumType):
        return t.size
    if isinstance(t, model.StructType):
        return sum(_min_size(f.type) for f in t.fields)
    if isinstance(t, model.ArrayType):
        return t.count * _min_size(t.element)
    return 4  # counted and handle types start with a 32-bit count


def emit_hw_header(package, interface, source):
    names = CppNames(package)
    i = interface.name
    out = [
        "#pragma once",
        "",
        BANNER.format(source=source),
        "",
        "#include <hidl/HidlHostCodec.h>",
        f"#include <{package.include_dir}/{i}.h>",
        "",
        "#include <cstdint>",
        "",
        namespace_open(package),
        "",
        "// The transaction code of each method: 1 + its index in the interface's declaration.",
        f"enum class IHw{base_name(interface)}Code : uint32_t {{",
    ]
    out += [f"    {m.name} = {m.code}," for m in interface.methods]
    out += ["};", "", namespace_close(package), ""]
    structs = [t for t in package.types.values() if isinstance(t, model.StructType)]
    if structs:
        out += [f"namespace {DETAILS[2:]} {{", ""]
        for s in structs:
            cpp = names.type(s)
            out += [
                "template <>",
                f"struct HostCodec<{cpp}> {{",
                f"    static constexpr size_t kMinSize = {_min_size(s)};",
                f"    static status_t write(HostWriter& w, const {cpp}& value) {{",
                "        status_t err = OK;",
            ]
            for f in s.fields:
                out.append(f"        if ((err = hostWrite(w, value.{f.name})) != OK) return err;")
            out += [
                "        return OK;",
                "    }",
                f"    static status_t read(HostReader& r, {cpp}* value) {{",
                "        status_t err = OK;",
            ]
            for f in s.fields:
                out.append(f"        if ((err = hostRead(r, &value->{f.name})) != OK) return err;")
            out += ["        return OK;", "    }", "};", ""]
        out += [f"}}  // namespace {DETAILS[2:]}", ""]
    return "\n".join(out)


def emit_proxy_header(package, interface, source):
    names = CppNames(package)
    i = interface.name
    bp = f"BpHw{base_name(interface)}"
    out = [
        "#pragma once",
        "",
        BANNER.format(source=source),
        "",
        "#include <hidl/HidlHostProxy.h>",
        f"#include <{package.include_dir}/IHw{base_name(interface)}.h>",
        "",
        "#include <memory>",
        "#include <string>",
        "",
        namespace_open(package),
        "",
        f"// {i} served by another process, reached over the host transport.",
        f"struct {bp} : public {i}, public {DETAILS}::HostProxy {{",
        f"    using Pure = {i};",
        "",
        f"    {bp}(std::shared_ptr<::hostipc::Client> client, std::string instance);",
        "",
        "    bool isRemote() const override { return true; }",
        "",
    ]
    for m in interface.methods:
        out.append(f"    {names.return_type(m)} {m.name}({names.method_parameters(m)}) override;")
    out += [
        "",
        f"    {HW}::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override {{",
        "        return remoteInterfaceChain(_hidl_cb);",
        "    }",
        f"    {HW}::Return<void> debug(const {HW}::hidl_handle& fd,",
        f"                             const {HW}::hidl_vec<{HW}::hidl_string>& options) override {{",
        "        return remoteDebug(fd, options);",
        "    }",
        f"    {HW}::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override {{",
        "        return remoteInterfaceDescriptor(_hidl_cb);",
        "    }",
        f"    {HW}::Return<void> getHashChain(getHashChain_cb _hidl_cb) override {{",
        "        return remoteGetHashChain(_hidl_cb);",
        "    }",
        f"    {HW}::Return<void> setHALInstrumentation() override {{",
        "        return remoteSetHALInstrumentation();",
        "    }",
        f"    {HW}::Return<bool> linkToDeath(const ::android::sp<{HW}::hidl_death_recipient>& recipient,",
        "                                   uint64_t cookie) override {",
        "        return HostProxy::linkToDeath(this, recipient, cookie);",
        "    }",
        f"    {HW}::Return<void> ping() override {{ return remotePing(); }}",
        f"    {HW}::Return<void> getDebugInfo(getDebugInfo_cb _hidl_cb) override {{",
        "        return remoteGetDebugInfo(_hidl_cb);",
        "    }",
        f"    {HW}::Return<void> notifySyspropsChanged() override {{",
        "        return remoteNotifySyspropsChanged();",
        "    }",
        f"    {HW}::Return<bool> unlinkToDeath(",
        f"            const ::android::sp<{HW}::hidl_death_recipient>& recipient) override {{",
        "        return HostProxy::unlinkToDeath(recipient);",
        "    }",
        "};",
        "",
        namespace_close(package),
        "",
    ]
    return "\n".join(out)


def emit_stub_header(package, interface, source):
    i = interface.name
    bn = f"BnHw{base_name(interface)}"
    out = [
        "#pragma once",
        "",
        BANNER.format(source=source),
        "",
        "#include <hidl/HidlHostStub.h>",
        f"#include <{package.include_dir}/IHw{base_name(interface)}.h>",
        "#include <utils/StrongPointer.h>",
        "",
        namespace_open(package),
        "",
        f"// Serves an implementation of {i} over the host transport.",
        f"struct {bn} : public {DETAILS}::HostStub {{",
        f"    using Pure = {i};",
        "",
        f"    explicit {bn}(const ::android::sp<{i}>& impl);",
        "",
        f"    ::android::sp<{i}> getImpl() const {{ return _hidl_mImpl; }}",
        "",
        "protected:",
        "    ::android::status_t onTransactInterface(uint32_t _hidl_code,",
        f"                                            {DETAILS}::HostReader& _hidl_data,",
        f"                                            {DETAILS}::HostWriter* _hidl_reply) override;",
        "",
        "private:",
        f"    ::android::sp<{i}> _hidl_mImpl;",
        "};",
        "",
        namespace_close(package),
        "",
    ]
    return "\n".join(out)


def _hash_literal(digest):
    return "{" + ", ".join(f"0x{b:02x}" for b in digest) + "}"


def _proxy_method(names, interface, m):
    bp = f"BpHw{base_name(interface)}"
    fail = f"return {HW}::Status::fromStatusT(_hidl_err);"
    out = [
        f"{names.return_type(m)} {bp}::{m.name}({names.method_parameters(m)}) {{",
        f"    {DETAILS}::HostWriter _hidl_data;",
        f"    _hidl_data.writeInterfaceToken({interface.name}::descriptor);",
    ]
    if m.args or m.results:
        out.append("    ::android::status_t _hidl_err = ::android::OK;")
    for a in m.args:
        out.append(f"    if ((_hidl_err = {DETAILS}::hostWrite(_hidl_data, {a.name})) != ::android::OK) {{")
        out.append(f"        {fail}")
        out.append("    }")
    out += [
        f"    {DETAILS}::HostReader _hidl_reply;",
        f"    {HW}::Status _hidl_status = transact({m.code} /* {m.name} */, _hidl_data, &_hidl_reply);",
        "    if (!_hidl_status.isOk()) return _hidl_status;",
    ]
    for r in m.results:
        out.append(f"    {names.type(r.type)} _hidl_out_{r.name}{{}};")
        out.append(f"    if ((_hidl_err = {DETAILS}::hostRead(_hidl_reply, &_hidl_out_{r.name})) != ::android::OK) {{")
        out.append(f"        {fail}")
        out.append("    }")
    if m.returns_directly:
        out.append(f"    return _hidl_out_{m.results[0].name};")
    else:
        if m.uses_callback:
            outs = ", ".join(f"_hidl_out_{r.name}" for r in m.results)
            out.append(f"    if (_hidl_cb) _hidl_cb({outs});")
        out.append(f"    return {HW}::Void();")
    out += ["}", ""]
    return out


def _stub_case(names, m):
    out = [f"        case {m.code} /* {m.name} */: {{"]
    for a in m.args:
        out.append(f"            {names.type(a.type)} {a.name}{{}};")
        out.append(f"            if ((_hidl_err = {DETAILS}::hostRead(_hidl_data, &{a.name})) != ::android::OK) {{")
        out.append("                return _hidl_err;")
        out.append("            }")
    call_args = [a.name for a in m.args]
    if m.uses_callback:
        params = names.parameters(m.results)
        out += [
            "            bool _hidl_callbackCalled = false;",
            "            ::android::status_t _hidl_cbErr = ::android::OK;",
            f"            {DETAILS}::HostWriter _hidl_cbReply;",
            f"            auto _hidl_cb = [&]({params}) {{",
            "                if (_hidl_callbackCalled) {",
            f'                    callbackCalledTwice("{m.name}");',
            "                    return;",
            "                }",
            "                _hidl_callbackCalled = true;",
            f"                _hidl_cbReply.writeStatus({HW}::Status::ok());",
        ]
        for r in m.results:
            out.append("                if (_hidl_cbErr == ::android::OK) {")
            out.append(f"                    _hidl_cbErr = {DETAILS}::hostWrite(_hidl_cbReply, {r.name});")
            out.append("                }")
        out += [
            "            };",
            f"            {HW}::Return<void> _hidl_ret = _hidl_mImpl->{m.name}({', '.join(call_args + ['_hidl_cb'])});",
            f'            return replyCallback(_hidl_ret, _hidl_callbackCalled, _hidl_cbErr, "{m.name}",',
            "                                 std::move(_hidl_cbReply), _hidl_reply);",
        ]
    else:
        out.append(f"            {names.return_type(m)} _hidl_ret = _hidl_mImpl->{m.name}({', '.join(call_args)});")
        if m.returns_directly:
            out.append("            return replyValue(_hidl_ret, _hidl_reply);")
        else:
            out.append("            return replyVoid(_hidl_ret, _hidl_reply);")
    out.append("        }")
    return out


def emit_sources(package, interface, ibase_hash, source):
    names = CppNames(package)
    i = interface.name
    bp = f"BpHw{base_name(interface)}"
    bn = f"BnHw{base_name(interface)}"
    d = package.include_dir
    out = [
        BANNER.format(source=source),
        "",
        f"#include <{d}/{bp}.h>",
        f"#include <{d}/{bn}.h>",
        f"#include <{d}/{i}.h>",
        "",
        "#include <hidl/ServiceManagement.h>",
        "#include <unistd.h>",
        "",
        "#include <memory>",
        "#include <string>",
        "#include <utility>",
        "",
        namespace_open(package),
        "",
        f'const char* {i}::descriptor("{package.fqname}::{i}");',
        "",
        "namespace {",
        f"constexpr uint8_t kInterfaceHash[32] = {_hash_literal(interface.hash)};",
        f"constexpr uint8_t kIBaseHash[32] = {_hash_literal(ibase_hash)};",
        "}  // namespace",
        "",
        f"{HW}::Return<void> {i}::interfaceChain(interfaceChain_cb _hidl_cb) {{",
        f"    _hidl_cb({{{i}::descriptor, {IBASE}::descriptor}});",
        f"    return {HW}::Void();",
        "}",
        "",
        f"{HW}::Return<void> {i}::debug(const {HW}::hidl_handle& /*fd*/,",
        f"                            const {HW}::hidl_vec<{HW}::hidl_string>& /*options*/) {{",
        f"    return {HW}::Void();",
        "}",
        "",
        f"{HW}::Return<void> {i}::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {{",
        f"    _hidl_cb({i}::descriptor);",
        f"    return {HW}::Void();",
        "}",
        "",
        f"{HW}::Return<void> {i}::getHashChain(getHashChain_cb _hidl_cb) {{",
        f"    _hidl_cb({{{HW}::hidl_array<uint8_t, 32>(kInterfaceHash),",
        f"              {HW}::hidl_array<uint8_t, 32>(kIBaseHash)}});",
        f"    return {HW}::Void();",
        "}",
        "",
        f"{HW}::Return<void> {i}::setHALInstrumentation() {{",
        f"    return {HW}::Void();",
        "}",
        "",
        f"{HW}::Return<bool> {i}::linkToDeath(",
        f"        const ::android::sp<{HW}::hidl_death_recipient>& recipient, uint64_t /*cookie*/) {{",
        "    return recipient != nullptr;",
        "}",
        "",
        f"{HW}::Return<void> {i}::ping() {{",
        f"    return {HW}::Void();",
        "}",
        "",
        f"{HW}::Return<void> {i}::getDebugInfo(getDebugInfo_cb _hidl_cb) {{",
        "    ::android::hidl::base::V1_0::DebugInfo info;",
        "    info.pid = getpid();",
        "    info.ptr = 0;",
        "    info.arch = sizeof(void*) == 8",
        "                        ? ::android::hidl::base::V1_0::DebugInfo::Architecture::IS_64BIT",
        "                        : ::android::hidl::base::V1_0::DebugInfo::Architecture::IS_32BIT;",
        "    _hidl_cb(info);",
        f"    return {HW}::Void();",
        "}",
        "",
        f"{HW}::Return<void> {i}::notifySyspropsChanged() {{",
        f"    return {HW}::Void();",
        "}",
        "",
        f"{HW}::Return<bool> {i}::unlinkToDeath(",
        f"        const ::android::sp<{HW}::hidl_death_recipient>& recipient) {{",
        "    return recipient != nullptr;",
        "}",
        "",
        f"{HW}::Return<::android::sp<{i}>> {i}::castFrom(const ::android::sp<{i}>& parent, bool /*emitError*/) {{",
        "    return parent;",
        "}",
        "",
        f"{HW}::Return<::android::sp<{i}>> {i}::castFrom(const ::android::sp<{IBASE}>& parent, bool emitError) {{",
        f"    return {DETAILS}::castInterface<{i}, {bp}>(parent, {i}::descriptor, emitError);",
        "}",
        "",
        f"::android::sp<{i}> {i}::tryGetService(const std::string& serviceName, bool getStub) {{",
        f"    return {DETAILS}::getServiceInternal<{bp}, {i}>(serviceName, false, getStub);",
        "}",
        "",
        f"::android::sp<{i}> {i}::getService(const std::string& serviceName, bool getStub) {{",
        f"    return {DETAILS}::getServiceInternal<{bp}, {i}>(serviceName, true, getStub);",
        "}",
        "",
        f"::android::status_t {i}::registerAsService(const std::string& serviceName) {{",
        f"    return {DETAILS}::registerAsServiceInternal(this, std::make_shared<{bn}>(this), serviceName);",
        "}",
        "",
        f"{bp}::{bp}(std::shared_ptr<::hostipc::Client> client, std::string instance)",
        "    : HostProxy(std::move(client), std::move(instance)) {}",
        "",
    ]
    for m in interface.methods:
        out += _proxy_method(names, interface, m)
    out += [
        f"{bn}::{bn}(const ::android::sp<{i}>& impl)",
        f"    : HostStub(impl, {i}::descriptor), _hidl_mImpl(impl) {{}}",
        "",
        f"::android::status_t {bn}::onTransactInterface(uint32_t _hidl_code,",
        f"                                              {DETAILS}::HostReader& _hidl_data,",
        f"                                              {DETAILS}::HostWriter* _hidl_reply) {{",
        "    ::android::status_t _hidl_err = ::android::OK;",
        "    switch (_hidl_code) {",
    ]
    for m in interface.methods:
        out += _stub_case(names, m)
    out += [
        "        default:",
        "            (void)_hidl_err;",
        "            return ::android::UNKNOWN_TRANSACTION;",
        "    }",
        "}",
        "",
        namespace_close(package),
        "",
    ]
    return "\n".join(out)
