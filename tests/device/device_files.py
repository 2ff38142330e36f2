"""Cross-checks the files a device tree reads (Android.bp, the init .rc, the VINTF manifest
fragments and compatibility matrices, the vendor policy) against each other and against the code
they describe.

The code is the source: the descriptor and the HAL package come from the .aidl and .hal files,
the instance names from the calls that register and look them up, the property prefix from the
keys the service writes. Every device file has to name the same thing the same way, and every
module name has to be one that a definition in the tree makes the platform generate.

Run as a script it prints each disagreement and exits 1 if there is any.
"""

import glob
import importlib.util
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import blueprint  # noqa: E402
import sepolicy  # noqa: E402

AIDL_FILE = "interfaces/aidl/vendor/display/output/IDisplayOutputManager.aidl"
AIDL_BP = "interfaces/aidl/Android.bp"
AIDL_CMAKE = "interfaces/aidl/CMakeLists.txt"
HAL_FILE = "interfaces/hidl/display/config/1.0/IDisplayConfig.hal"
SERVICE_DIR = "displayoutput/default"
SERVICE_MAIN = f"{SERVICE_DIR}/main.cpp"
SERVICE_HAL_CLIENT = f"{SERVICE_DIR}/DisplayOutputManagerService.cpp"
SERVICE_MATRIX = f"{SERVICE_DIR}/displayoutputd-compatibility-matrix.xml"
BRIDGE_BP = "config-bridge/Android.bp"
BRIDGE_MATRIX = "config-bridge/config-bridge-compatibility-matrix.xml"
SEPOLICY = "sepolicy"
OLDEST_RELEASE = 12  # the oldest Android release whose build takes the device files
GENERATOR = "host/aidl-gen/aidl_ndk_gen.py"

# References to modules of this project (interface libraries included) must name a module that a
# definition in the tree makes; anything else is the platform's.
OUR_MODULES = re.compile(r"vendor\.|config-bridge|(lib)?displayoutput|aidl_ndk_gen")

# The properties each interface rule defines (aidl_interface.go, hidl_interface.go,
# hidl_package_root.go), plus the common ones every module has.
COMMON_PROPERTIES = {"name", "owner", "visibility", "enabled"}
RULE_PROPERTIES = {
    "aidl_interface": {"srcs", "local_include_dir", "include_dirs", "imports", "stability",
                       "versions", "versions_with_info", "frozen", "backend", "unstable",
                       "vendor_available", "odm_available", "product_available",
                       "host_supported", "double_loadable", "gen_trace", "flags",
                       "min_sdk_version", "vndk"},
    "hidl_interface": {"root", "srcs", "interfaces", "gen_java", "gen_java_constants",
                       "apex_available", "odm_available"},
    "hidl_package_root": {"path", "use_current"},
    "filegroup": {"srcs", "exclude_srcs", "path"},
}
AIDL_BACKENDS = {"cpp": True, "java": True, "ndk": True, "rust": False}  # name: on by default
REFERENCE_KEYS = ("shared_libs", "static_libs", "whole_static_libs", "header_libs",
                  "export_shared_lib_headers", "export_static_lib_headers", "defaults",
                  "generated_headers", "generated_sources", "tools", "interfaces")


def load_generator(root):
    found = importlib.util.spec_from_file_location("aidl_ndk_gen", os.path.join(root, GENERATOR))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


class Check:
    def __init__(self, root):
        self.root = root
        self.problems = []

    def path(self, rel):
        return os.path.join(self.root, rel)

    def read(self, rel):
        try:
            with open(self.path(rel), encoding="utf-8") as f:
                return f.read()
        except OSError as e:
            self.problems.append(f"{rel}: cannot read: {e.strerror}")
            return ""

    def expect(self, condition, message):
        if not condition:
            self.problems.append(message)
        return condition

    def one(self, rel, pattern, what):
        """The one match of pattern's first group in a file, or None with a problem."""
        found = re.findall(pattern, self.read(rel))
        if self.expect(len(found) == 1, f"{rel}: expected one {what}, found {len(found)}"):
            return found[0]
        return None

    def xml(self, rel):
        try:
            return ElementTree.parse(self.path(rel)).getroot()
        except (OSError, ElementTree.ParseError) as e:
            self.problems.append(f"{rel}: cannot read: {e}")
            return None


def code_facts(c):
    """What the code says: the names every device file has to repeat."""
    gen = load_generator(c.root)
    try:
        iface = gen.parse_file(c.path(AIDL_FILE))
    except gen.AidlError as e:
        c.problems.append(str(e))
        return None
    facts = {"iface": iface, "descriptor": iface.descriptor}
    facts["instance"] = c.one(SERVICE_MAIN, r'descriptor\)\s*\+\s*"/([^"]*)"',
                              "instance name appended to the descriptor")
    facts["hidl_instance"] = c.one(SERVICE_HAL_CLIENT, r'IDisplayConfig::getService\("([^"]*)"',
                                   "IDisplayConfig::getService call")
    hal = c.one(HAL_FILE, r"(?m)^package\s+([\w.]+)@(\d+)\.(\d+)\s*;", "package line")
    facts["hidl_interface"] = c.one(HAL_FILE, r"(?m)^interface\s+(\w+)", "interface line")
    facts["hidl_package"], facts["hidl_version"] = (hal[0], f"{hal[1]}.{hal[2]}") if hal else \
        (None, None)
    keys = set()
    writes = False
    for path in sorted(glob.glob(c.path(f"{SERVICE_DIR}/*.cpp")) +
                       glob.glob(c.path(f"{SERVICE_DIR}/*.h"))):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        keys.update(re.findall(r'"(persist\.[^"]*)"', text))
        writes = writes or "SetProperty(" in text
    prefix = os.path.commonprefix(sorted(keys)) if keys else ""
    facts["property_prefix"] = prefix[:prefix.rfind(".") + 1]
    facts["property_keys"] = keys
    facts["writes_properties"] = writes
    return facts


def all_modules(c):
    modules = []
    for path in sorted(glob.glob(c.path("**/Android.bp"), recursive=True)):
        rel = os.path.relpath(path, c.root)
        if rel.split(os.sep)[0] in ("build", ".git"):
            continue
        try:
            modules.extend(blueprint.parse(path))
        except (OSError, blueprint.BlueprintError) as e:
            c.problems.append(str(e))
    for m in modules:
        m.rel = os.path.relpath(m.path, c.root)
    return modules


def frozen_versions(module):
    if "versions_with_info" in module.props:
        return [str(v.get("version")) for v in module.props["versions_with_info"]]
    return [str(v) for v in module.props.get("versions", [])]


def enabled_backends(module):
    backend = module.props.get("backend", {})
    return [b for b, default in AIDL_BACKENDS.items()
            if backend.get(b, {}).get("enabled", default)]


def generated_names(m):
    """The modules the platform makes out of one definition."""
    if m.type == "aidl_interface":
        versions = frozen_versions(m)
        current = max([int(v) for v in versions if v.isdigit()] or [0]) + 1
        return {f"{m.name}-V{v}-{b}" for v in versions + [str(current)]
                for b in enabled_backends(m)}
    if m.type == "hidl_interface":
        return {m.name} | ({f"{m.name}-java"} if m.props.get("gen_java", True) else set())
    return {m.name}


def check_modules(c, modules):
    defined = set()
    for m in modules:
        defined |= generated_names(m)
    for m in modules:
        allowed = RULE_PROPERTIES.get(m.type)
        if allowed is not None:
            for key in sorted(set(m.props) - allowed - COMMON_PROPERTIES):
                c.problems.append(f"{m.rel}: {m.type} {m.name} sets {key}, which the rule "
                                  "does not define")
        if m.type == "aidl_interface":
            for key in sorted(set(m.props.get("backend", {})) - set(AIDL_BACKENDS)):
                c.problems.append(f"{m.rel}: {m.name} has no backend named {key}")
        refs = [r for key in REFERENCE_KEYS for r in m.props.get(key, [])]
        refs += [s[1:].split("{")[0] for s in m.props.get("srcs", []) if s.startswith(":")]
        for ref in refs:
            c.expect(ref in defined or not OUR_MODULES.match(ref), f"{m.rel}: {m.name} names "
                     f"{ref}, which no definition in the tree generates")


def check_aidl_build(c, facts, modules):
    iface = facts["iface"]
    rel_src = os.path.relpath(AIDL_FILE, os.path.dirname(AIDL_BP))
    found = [m for m in modules
             if m.type == "aidl_interface" and rel_src in m.props.get("srcs", [])]
    if not c.expect(len(found) == 1, f"{AIDL_BP}: expected one aidl_interface with {rel_src}"):
        return None
    m = found[0]
    c.expect(m.name == iface.package, f"{AIDL_BP}: aidl_interface {m.name} is not named after "
             f"its package {iface.package}")
    vintf = "VintfStability" in iface.annotations
    c.expect((m.props.get("stability") == "vintf") == vintf,
             f"{AIDL_BP}: stability {m.props.get('stability')} but {AIDL_FILE} "
             f"{'has' if vintf else 'lacks'} @VintfStability")
    # Android 12's Soong stops at a property it does not know; versions is read by 12 to 15.
    c.expect("versions_with_info" not in m.props, f"{AIDL_BP}: versions_with_info, which "
             "Android 12 does not know; versions lists the frozen versions")
    versions = frozen_versions(m)
    c.expect(versions == [str(v) for v in range(1, len(versions) + 1)],
             f"{AIDL_BP}: frozen versions {versions} are not 1 to N")
    c.expect(bool(m.props.get("owner")), f"{AIDL_BP}: no owner, without which an Android 13 "
             "release build refuses every module that links the unfrozen version")
    api = f"{os.path.dirname(AIDL_BP)}/aidl_api/{m.name}"
    present = sorted(os.listdir(c.path(api))) if os.path.isdir(c.path(api)) else []
    c.expect(sorted(versions + ["current"]) == present,
             f"{api}: holds {present}, Android.bp declares frozen {versions} and current")
    for v in versions:
        c.expect(os.path.isfile(c.path(f"{api}/{v}/.hash")), f"{api}/{v}: no .hash")
    current = len(versions) + 1
    facts["version"] = current
    facts["ndk_library"] = f"{m.name}-V{current}-ndk"
    c.expect("ndk" in enabled_backends(m), f"{AIDL_BP}: the ndk backend displayoutputd links "
             "is not enabled")
    return m


def check_host_build(c, facts):
    cmake = c.read(AIDL_CMAKE)
    library = re.search(r"add_library\((\S+) SHARED", cmake)
    c.expect(library and library.group(1) == facts["ndk_library"],
             f"{AIDL_CMAKE}: the host stub library is not named {facts['ndk_library']}")
    for v in re.findall(r"--version (\d+)", cmake):
        c.expect(int(v) == facts["version"], f"{AIDL_CMAKE}: generates version {v}, the "
                 f"current version is {facts['version']}")


def check_service_build(c, facts, modules):
    bp = f"{SERVICE_DIR}/Android.bp"
    ours = [m for m in modules if m.rel == bp]
    binaries = [m for m in ours if m.type == "cc_binary" and "main.cpp" in m.props.get("srcs", [])]
    if not c.expect(len(binaries) == 1, f"{bp}: expected one cc_binary built from main.cpp"):
        return
    binary = binaries[0]
    merged = {}
    for d in binary.props.get("defaults", []):
        for m in ours:
            if m.type == "cc_defaults" and m.name == d:
                merged.update(m.props)
    merged.update(binary.props)
    c.expect(merged.get("vendor") is True, f"{bp}: {binary.name} is not a vendor binary")
    sub = merged.get("relative_install_path")
    facts["binary"] = f"/vendor/bin/{sub + '/' if sub else ''}{binary.name}"
    libs = merged.get("shared_libs", [])
    stubs = [lib for lib in libs if lib.startswith(facts["iface"].package + "-V")]
    c.expect(stubs == [facts["ndk_library"]], f"{bp}: links {stubs}, the current version's "
             f"stub library is {facts['ndk_library']}")
    hidl = f"{facts['hidl_package']}@{facts['hidl_version']}"
    c.expect(hidl in libs, f"{bp}: does not link {hidl}")
    for key, suffix in (("init_rc", ".rc"), ("vintf_fragments", ".xml")):
        files = binary.props.get(key, [])
        if c.expect(len(files) == 1 and files[0].endswith(suffix),
                    f"{bp}: {binary.name} needs one {key} file"):
            facts[key] = f"{SERVICE_DIR}/{files[0]}"
            c.expect(os.path.isfile(c.path(facts[key])), f"{bp}: {facts[key]} does not exist")
    tools = [m for m in modules
             if m.type == "genrule" and "aidl_ndk_gen" in m.props.get("tools", [])]
    for m in tools:
        for v in re.findall(r"--version (\d+)", m.props.get("cmd", "")):
            c.expect(int(v) == facts["version"], f"{m.rel}: {m.name} generates version {v}, the "
                     f"current version is {facts['version']}")


def read_rc(c, rel):
    services = {}
    current = None
    for number, line in enumerate(c.read(rel).splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if not line[0].isspace():
            current = None
            if words[0] == "service" and len(words) >= 3:
                current = {"path": words[2], "args": words[3:], "options": []}
                services[words[1]] = current
            else:
                c.problems.append(f"{rel}:{number}: unexpected '{line.strip()}'")
        elif current is not None:
            current["options"].append(words)
        else:
            c.problems.append(f"{rel}:{number}: option outside a service")
    return services


def check_rc(c, facts):
    rel = facts.get("init_rc")
    if rel is None:
        return
    services = read_rc(c, rel)
    if not c.expect(len(services) == 1, f"{rel}: expected one service"):
        return
    service = next(iter(services.values()))
    c.expect(service["path"] == facts.get("binary"), f"{rel}: starts {service['path']}, the "
             f"binary installs as {facts.get('binary')}")
    interfaces = [o[1:] for o in service["options"] if o[0] == "interface"]
    wanted = ["aidl", f"{facts['descriptor']}/{facts['instance']}"]
    c.expect(interfaces == [wanted], f"{rel}: declares interfaces {interfaces}, the service "
             f"registers {' '.join(wanted)}")
    facts["rc_seclabel"] = [o[1] for o in service["options"] if o[0] == "seclabel"]
    for option in service["options"]:
        if option[0] == "user":
            c.expect(option[1:] != ["root"], f"{rel}: the service runs as root")


def hal_entry(c, rel, root, kind, fmt):
    """The one <hal> of a manifest or matrix, checked for its root element."""
    if root is None:
        return None
    c.expect(root.tag == kind[0] and root.get("type") == kind[1],
             f"{rel}: expected a {kind[1]} {kind[0]}")
    hals = root.findall("hal")
    if not c.expect(len(hals) == 1 and hals[0].get("format") == fmt,
                    f"{rel}: expected one hal of format {fmt}"):
        return None
    return hals[0]


def in_range(version, text, hidl):
    """Whether a manifest version lies in a matrix version range ("2", "1-3", "1.0", "1.0-2")."""
    m = re.fullmatch(r"(\d+)\.(\d+)(?:-(\d+))?" if hidl else r"(\d+)(?:-(\d+))?", text or "")
    if not m:
        return False
    if hidl:
        major, minor = version.split(".")
        low, high = int(m.group(2)), int(m.group(3) or m.group(2))
        return major == m.group(1) and low <= int(minor) <= high
    return int(m.group(1)) <= version <= int(m.group(2) or m.group(1))


def interface_instances(hal):
    names = []
    for interface in hal.findall("interface"):
        for instance in interface.findall("instance"):
            names.append(f"{interface.findtext('name')}/{instance.text}")
    names += [f.text for f in hal.findall("fqname")]
    return names


def check_aidl_vintf(c, facts):
    iface = facts["iface"]
    instance = f"{iface.name}/{facts['instance']}"
    rel = facts.get("vintf_fragments")
    if rel is not None:
        hal = hal_entry(c, rel, c.xml(rel), ("manifest", "device"), "aidl")
        if hal is not None:
            c.expect(hal.findtext("name") == iface.package, f"{rel}: declares "
                     f"{hal.findtext('name')}, the package is {iface.package}")
            c.expect(hal.findtext("version") == str(facts["version"]), f"{rel}: declares "
                     f"version {hal.findtext('version')}, the current version is "
                     f"{facts['version']}")
            c.expect(interface_instances(hal) == [instance], f"{rel}: declares "
                     f"{interface_instances(hal)}, the service registers {instance}")
    hal = hal_entry(c, SERVICE_MATRIX, c.xml(SERVICE_MATRIX), ("compatibility-matrix", "framework"),
                    "aidl")
    if hal is not None:
        c.expect(hal.findtext("name") == iface.package, f"{SERVICE_MATRIX}: lists "
                 f"{hal.findtext('name')}, the package is {iface.package}")
        # A release configuration that disallows unfrozen AIDL lowers the manifest's version to
        # the last frozen one.
        for version in {facts["version"], facts["version"] - 1} - {0}:
            c.expect(in_range(version, hal.findtext("version"), False),
                     f"{SERVICE_MATRIX}: version {hal.findtext('version')} excludes version "
                     f"{version} (current {facts['version']})")
        c.expect(interface_instances(hal) == [instance], f"{SERVICE_MATRIX}: lists "
                 f"{interface_instances(hal)}, the service registers {instance}")


def check_hidl_vintf(c, facts, modules):
    fq = f"{facts['hidl_package']}@{facts['hidl_version']}"
    defs = [m for m in modules if m.type == "hidl_interface"]
    c.expect([m.name for m in defs] == [fq], f"hidl_interface modules {[m.name for m in defs]}, "
             f"{HAL_FILE} declares {fq}")
    for m in defs:
        roots = {r.name: os.path.dirname(r.rel) for r in modules if r.type == "hidl_package_root"}
        root = m.props.get("root")
        if c.expect(root in roots, f"{m.rel}: no hidl_package_root named {root}"):
            package = os.path.relpath(os.path.dirname(m.rel), roots[root]).split(os.sep)
            c.expect(".".join([root] + package[:-1]) + "@" + package[-1] == m.name,
                     f"{m.rel}: {m.name} does not match its folder under package root {root}")
    bridge = [m for m in modules if m.rel == BRIDGE_BP and m.type == "cc_library_shared"]
    if not c.expect(len(bridge) == 1, f"{BRIDGE_BP}: expected one cc_library_shared"):
        return
    c.expect(fq in bridge[0].props.get("shared_libs", []), f"{BRIDGE_BP}: does not link {fq}")
    fragments = bridge[0].props.get("vintf_fragments", [])
    if not c.expect(len(fragments) == 1, f"{BRIDGE_BP}: needs one vintf_fragments file"):
        return
    instance = f"{facts['hidl_interface']}/{facts['hidl_instance']}"
    rel = f"{os.path.dirname(BRIDGE_BP)}/{fragments[0]}"
    for rel, kind in ((rel, ("manifest", "device")),
                      (BRIDGE_MATRIX, ("compatibility-matrix", "framework"))):
        hal = hal_entry(c, rel, c.xml(rel), kind, "hidl")
        if hal is None:
            continue
        c.expect(hal.findtext("name") == facts["hidl_package"], f"{rel}: names "
                 f"{hal.findtext('name')}, the HAL package is {facts['hidl_package']}")
        version = hal.findtext("version")
        if kind[0] == "manifest":
            c.expect(version == facts["hidl_version"] and hal.findtext("transport") == "hwbinder",
                     f"{rel}: declares {version} over {hal.findtext('transport')}, the HAL is "
                     f"{facts['hidl_version']} over hwbinder")
        else:
            c.expect(in_range(facts["hidl_version"], version, True), f"{rel}: version {version} "
                     f"excludes {facts['hidl_version']}")
        c.expect(interface_instances(hal) == [instance], f"{rel}: names "
                 f"{interface_instances(hal)}, the service looks up {instance}")


def context_type(c, name, key, match=None):
    """The type a context file gives key, with a problem when it gives none or several."""
    rel = f"{SEPOLICY}/{name}"
    entries = sepolicy.read_contexts(c.path(rel))
    if not c.expect(entries is not None, f"{rel}: missing"):
        return None
    found = [e for e in entries if (match or (lambda k: k == key))(e[0])]
    if not c.expect(len(found) == 1 and found[0][1], f"{rel}: expected one entry for {key}, "
                    f"found {[e[0] for e in found]}"):
        return None
    for e in entries:
        c.expect(e in found, f"{rel}: {e[0]} names nothing this system has")
    return found[0]


def check_release_ranges(c, ranges):
    """The release folders of the policy cover every release from the oldest on, each once."""
    expected = OLDEST_RELEASE
    for name, (first, last) in sorted(ranges.items(), key=lambda item: item[1][0]):
        if not c.expect(expected is not None and first == expected,
                        f"{SEPOLICY}/{name}: begins at Android {first}, the folders before it "
                        f"leave off at {expected}"):
            return
        expected = None if last is None else last + 1
    c.expect(expected is None, f"{SEPOLICY}: no release folder for Android {expected} and later")


def check_sepolicy(c, facts):
    binary = facts.get("binary")
    entry = context_type(c, "file_contexts", binary,
                         lambda k: binary is not None and re.fullmatch(k, binary) is not None)
    if entry is None:
        return
    exec_type = entry[1]
    domain = exec_type[:-len("_exec")] if exec_type.endswith("_exec") else None
    c.expect(domain is not None, f"{SEPOLICY}/file_contexts: {exec_type} does not end in _exec, "
             "as init_daemon_domain needs")
    c.expect(facts.get("rc_seclabel", []) in ([], [f"u:r:{domain}:s0"]),
             f"{facts.get('init_rc')}: seclabel {facts.get('rc_seclabel')} is not {domain}")
    instance = f"{facts['descriptor']}/{facts['instance']}"
    service = context_type(c, "service_contexts", instance)
    hidl = f"{facts['hidl_package']}::{facts['hidl_interface']}"
    hwservice = context_type(c, "hwservice_contexts", hidl)
    prefix = facts["property_prefix"]
    c.expect(prefix.startswith("persist.vendor."), f"{SERVICE_DIR}: property prefix {prefix!r} is "
             "outside the vendor namespace")
    prop = context_type(c, "property_contexts", prefix)
    if prop:
        c.expect(prop[2][:1] == ["prefix"], f"{SEPOLICY}/property_contexts: {prefix} is not a "
                 "prefix match")
        for key in sorted(facts["property_keys"]):
            c.expect(key.startswith(prefix), f"{SERVICE_DIR}: {key} lies outside {prefix}")

    # A device lists the common folder and the one of its release: each pair is a whole policy.
    ranges = sepolicy.release_folders(c.path(SEPOLICY))
    check_release_ranges(c, ranges)
    for name in sorted(ranges):
        where = f"{SEPOLICY} with {SEPOLICY}/{name}"
        policy = sepolicy.read_policy([c.path(SEPOLICY), c.path(f"{SEPOLICY}/{name}")])
        # The common folder's problems would repeat once per release.
        c.problems.extend([p for p in policy.problems if p not in c.problems])

        def declared(type_, *attrs):
            return c.expect(type_ in policy.types and set(attrs) <= policy.types[type_],
                            f"{where}: type {type_} is not declared with {', '.join(attrs)}")

        def calls(macro, *args):
            c.expect(policy.macro(macro, *args), f"{where}: no {macro}({', '.join(args)})")

        declared(exec_type, "exec_type", "vendor_file_type", "file_type")
        declared(domain, "domain")
        calls("init_daemon_domain", domain)
        if service:
            declared(service[1], "service_manager_type")
            calls("binder_use", domain)
            calls("add_service", domain, service[1])
            c.expect(("system_app", service[1], "service_manager", {"find"}) in policy.allows,
                     f"{where}: system_app may not find {service[1]}")
            calls("binder_call", "system_app", domain)
        if hwservice:
            declared(hwservice[1], "hwservice_manager_type")
            calls("hwbinder_use", domain)
            attributes = [a[0] for a in policy.calls("hal_attribute_hwservice")
                          if a[1:] == [hwservice[1]]]
            if c.expect(len(attributes) == 1, f"{where}: no HAL attribute serves {hwservice[1]}"):
                hal = attributes[0]
                c.expect(hal in policy.attributes, f"{where}: {hal} is not declared")
                calls("hal_client_domain", domain, hal)
                calls("binder_call", f"{hal}_client", f"{hal}_server")
                c.expect(any(a[1:] == [hal] for a in policy.calls("hal_server_domain")),
                         f"{where}: no domain serves {hal}")
        if prop:
            declared(prop[1], "vendor_property_type")
            calls("set_prop" if facts["writes_properties"] else "get_prop", domain, prop[1])


def check(root):
    """Every disagreement found, as one line each."""
    c = Check(root)
    facts = code_facts(c)
    if facts is None:
        return c.problems
    modules = all_modules(c)
    check_modules(c, modules)
    if check_aidl_build(c, facts, modules) is None:
        return c.problems
    check_host_build(c, facts)
    check_service_build(c, facts, modules)
    check_rc(c, facts)
    check_aidl_vintf(c, facts)
    check_hidl_vintf(c, facts, modules)
    check_sepolicy(c, facts)
    return c.problems


if __name__ == "__main__":
    found = check(sys.argv[1] if len(sys.argv) > 1 else
                  os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    print("\n".join(found))
    sys.exit(1 if found else 0)
