"""Writes I<Name>.h: the interface as clients and implementations see it."""

from .cppnames import HW, CppNames
from .emit_types import BANNER, namespace_close, namespace_open

IBASE = "::android::hidl::base::V1_0::IBase"

_IBASE_OVERRIDES = [
    "bool isRemote() const override { return false; }",
    f"{HW}::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override;",
    f"{HW}::Return<void> debug(const {HW}::hidl_handle& fd, "
    f"const {HW}::hidl_vec<{HW}::hidl_string>& options) override;",
    f"{HW}::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override;",
    f"{HW}::Return<void> getHashChain(getHashChain_cb _hidl_cb) override;",
    f"{HW}::Return<void> setHALInstrumentation() override;",
    f"{HW}::Return<bool> linkToDeath(const ::android::sp<{HW}::hidl_death_recipient>& recipient, "
    "uint64_t cookie) override;",
    f"{HW}::Return<void> ping() override;",
    f"{HW}::Return<void> getDebugInfo(getDebugInfo_cb _hidl_cb) override;",
    f"{HW}::Return<void> notifySyspropsChanged() override;",
    f"{HW}::Return<bool> unlinkToDeath(const ::android::sp<{HW}::hidl_death_recipient>& "
    "recipient) override;",
]


def emit_interface(package, interface, source):
    names = CppNames(package)
    i = interface.name
    out = [
        "#pragma once",
        "",
        BANNER.format(source=source),
        "",
        "#include <android/hidl/base/1.0/IBase.h>",
        "#include <hidl/HidlSupport.h>",
        "#include <hidl/Status.h>",
        f"#include <{package.include_dir}/types.h>",
        "#include <utils/Errors.h>",
        "#include <utils/StrongPointer.h>",
        "",
        "#include <cstdint>",
        "#include <functional>",
        "#include <string>",
        "",
        namespace_open(package),
        "",
        f"struct {i} : public {IBASE} {{",
        f'    // "{package.fqname}::{i}"',
        "    static const char* descriptor;",
        "",
    ]
    for m in interface.methods:
        if m.uses_callback:
            out.append(f"    using {m.name}_cb = {names.callback_type(m)};")
        out.append(f"    virtual {names.return_type(m)} {m.name}({names.method_parameters(m)}) = 0;")
        out.append("")
    out += ["    " + line for line in _IBASE_OVERRIDES]
    out += [
        "",
        f"    static {HW}::Return<::android::sp<{i}>> castFrom(const ::android::sp<{i}>& parent,"
        " bool emitError = false);",
        f"    static {HW}::Return<::android::sp<{i}>> castFrom("
        f"const ::android::sp<{IBASE}>& parent, bool emitError = false);",
        "",
        "    // The instance without waiting for it; null when none is registered.",
        f'    static ::android::sp<{i}> tryGetService(const std::string& serviceName = "default",'
        " bool getStub = false);",
        f"    static ::android::sp<{i}> tryGetService(const char serviceName[], bool getStub = false) {{",
        '        return tryGetService(std::string(serviceName ? serviceName : ""), getStub);',
        "    }",
        f"    static ::android::sp<{i}> tryGetService(const {HW}::hidl_string& serviceName,"
        " bool getStub = false) {",
        "        return tryGetService(std::string(serviceName), getStub);",
        "    }",
        f"    static ::android::sp<{i}> tryGetService(bool getStub) {{",
        '        return tryGetService("default", getStub);',
        "    }",
        "    // Waits for an instance not registered yet, then answers null.",
        f'    static ::android::sp<{i}> getService(const std::string& serviceName = "default",'
        " bool getStub = false);",
        f"    static ::android::sp<{i}> getService(const char serviceName[], bool getStub = false) {{",
        '        return getService(std::string(serviceName ? serviceName : ""), getStub);',
        "    }",
        f"    static ::android::sp<{i}> getService(const {HW}::hidl_string& serviceName,"
        " bool getStub = false) {",
        "        return getService(std::string(serviceName), getStub);",
        "    }",
        f"    static ::android::sp<{i}> getService(bool getStub) {{",
        '        return getService("default", getStub);',
        "    }",
        "    __attribute__((warn_unused_result)) ::android::status_t registerAsService(",
        '            const std::string& serviceName = "default");',
        "};",
        "",
        f"inline std::string toString(const ::android::sp<{i}>& o) {{",
        f'    std::string os = "[class or subclass of " + std::string({i}::descriptor) + "]";',
        '    os += o == nullptr ? "(null)" : (o->isRemote() ? "@remote" : "@local");',
        "    return os;",
        "}",
        "",
        namespace_close(package),
        "",
    ]
    return "\n".join(out)
