"""The device files agree with each other and the code, and the check notices when one of them
is edited alone."""

import glob
import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import device_files  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
COPIED = ["interfaces", "displayoutput/default", "config-bridge", "sepolicy", "host/aidl-gen"]

AIDL_BP = "interfaces/aidl/Android.bp"
HIDL_BP = "interfaces/hidl/display/config/1.0/Android.bp"
SERVICE_BP = "displayoutput/default/Android.bp"
RC = "displayoutput/default/displayoutputd.rc"
MANIFEST = "displayoutput/default/displayoutputd.xml"
MATRIX = "displayoutput/default/displayoutputd-compatibility-matrix.xml"
BRIDGE_BP = "config-bridge/Android.bp"
BRIDGE_MANIFEST = "config-bridge/config-bridge.xml"
BRIDGE_MATRIX = "config-bridge/config-bridge-compatibility-matrix.xml"

# One edit of one file each: (file, text, replacement).
SINGLE_EDITS = [
    (AIDL_BP, 'name: "vendor.display.output",', 'name: "vendor.display.outputs",'),
    (AIDL_BP, 'versions: ["1"],', 'versions: ["2"],'),
    (AIDL_BP, 'versions: ["1"],', 'versions_with_info: [{version: "1", imports: []}],'),
    (AIDL_BP, '    owner: "displayoutput",\n', ""),
    (AIDL_BP, "ndk: {\n            enabled: true,", "ndk: {\n            enabled: false,"),
    (AIDL_BP, '    stability: "vintf",\n', ""),
    (AIDL_BP, "rust: {", "go: {"),
    (HIDL_BP, 'root: "vendor.display",', 'root: "vendor.display",\n    vendor_available: true,'),
    (HIDL_BP, 'name: "vendor.display.config@1.0",', 'name: "vendor.display.config@1.1",'),
    ("interfaces/hidl/display/Android.bp", 'name: "vendor.display",', 'name: "vendor.displays",'),
    ("interfaces/aidl/CMakeLists.txt", "--version 2", "--version 3"),
    ("interfaces/aidl/CMakeLists.txt", "add_library(vendor.display.output-V2-ndk SHARED",
     "add_library(vendor.display.output-V2-ndk_platform SHARED"),
    (SERVICE_BP, '"vendor.display.output-V2-ndk"', '"vendor.display.output-V2-ndk_platform"'),
    (SERVICE_BP, '"vendor.display.output-V2-ndk"', '"vendor.display.output-V1-ndk"'),
    (SERVICE_BP, '"vendor.display.output-V2-ndk"', '"vendor.display.output-V2-cpp"'),
    (SERVICE_BP, '"vendor.display.config@1.0",', '"vendor.display.config@1.1",'),
    (SERVICE_BP, 'static_libs: ["libdisplayoutputservice"]', 'static_libs: ["libdisplayoutput"]'),
    (SERVICE_BP, 'relative_install_path: "hw",', ""),
    (SERVICE_BP, 'name: "displayoutputd",', 'name: "displayoutput-service",'),
    (SERVICE_BP, 'vintf_fragments: ["displayoutputd.xml"],', ""),
    (SERVICE_BP, 'init_rc: ["displayoutputd.rc"],', 'init_rc: ["displayoutput.rc"],'),
    (RC, " /vendor/bin/hw/displayoutputd", " /vendor/bin/displayoutputd"),
    (RC, "IDisplayOutputManager/default", "IDisplayOutputManager/primary"),
    (RC, "    interface aidl vendor.display.output.IDisplayOutputManager/default\n", ""),
    (RC, "    class hal\n", "    class hal\n    seclabel u:r:vendor_display:s0\n"),
    (RC, "user nobody", "user root"),
    (MANIFEST, "<version>2</version>", "<version>1</version>"),
    (MANIFEST, "IDisplayOutputManager/default", "IDisplayOutputManager/primary"),
    (MANIFEST, "<name>vendor.display.output</name>", "<name>vendor.display.out</name>"),
    (MANIFEST, 'format="aidl"', 'format="hidl"'),
    (MATRIX, "<version>1-2</version>", "<version>2-3</version>"),
    (MATRIX, "<version>1-2</version>", "<version>2</version>"),
    (MATRIX, "<instance>default</instance>", "<instance>primary</instance>"),
    (MATRIX, "<name>vendor.display.output</name>", "<name>vendor.display.out</name>"),
    (MATRIX, 'type="framework"', 'type="device"'),
    (BRIDGE_BP, '    vintf_fragments: ["config-bridge.xml"],\n', ""),
    (BRIDGE_MANIFEST, "<instance>default</instance>", "<instance>primary</instance>"),
    (BRIDGE_MANIFEST, "<version>1.0</version>", "<version>1.1</version>"),
    (BRIDGE_MANIFEST, "<transport>hwbinder</transport>", "<transport>passthrough</transport>"),
    (BRIDGE_MATRIX, "<name>IDisplayConfig</name>", "<name>IDisplayConfiguration</name>"),
    (BRIDGE_MATRIX, "<version>1.0</version>", "<version>2.0</version>"),
    ("sepolicy/file_contexts", "/vendor/bin/hw/displayoutputd", "/vendor/bin/displayoutputd"),
    ("sepolicy/file_contexts", "displayoutputd_exec", "displayoutput_exec"),
    ("sepolicy/service_contexts", "IDisplayOutputManager/default", "IDisplayOutputManager/primary"),
    ("sepolicy/service_contexts", "vendor_display_output_service", "vendor_display_service"),
    ("sepolicy/hwservice_contexts", "::IDisplayConfig", "::IDisplayConfiguration"),
    ("sepolicy/hwservice_contexts", "vendor_display_config_hwservice", "vendor_display_hwservice"),
    ("sepolicy/property_contexts", "persist.vendor.display.", "persist.vendor.displays."),
    ("sepolicy/property_contexts", ":s0 prefix", ":s0 exact"),
    ("sepolicy/displayoutputd.te", "type displayoutputd, domain;", "type displayoutputd;"),
    ("sepolicy/displayoutputd.te", "add_service(displayoutputd, vendor_display_output_service)",
     "add_service(displayoutputd, vendor_display_service)"),
    ("sepolicy/displayoutputd.te", "set_prop(displayoutputd", "get_prop(displayoutputd"),
    ("sepolicy/displayoutputd.te", "hal_client_domain(displayoutputd, hal_display_config)", ""),
    ("sepolicy/displayoutputd.te", "init_daemon_domain(displayoutputd)", ""),
    ("sepolicy/system_app.te", "binder_call(system_app, displayoutputd)", ""),
    ("sepolicy/system_app.te", "service_manager find", "service_manager list"),
    ("sepolicy/12-13/service.te", "service_manager_type", "hal_service_type"),
    ("sepolicy/14-and-later/service.te", "type vendor_display_output_service",
     "type vendor_display_service"),
    ("sepolicy/hwservice.te", "vendor_display_config_hwservice", "vendor_display_hwservice"),
    ("sepolicy/property.te", "vendor_internal_prop(vendor_display_prop)",
     "vendor_internal_prop(vendor_displays_prop)"),
    ("sepolicy/hal_display_config.te", "binder_call(hal_display_config_client",
     "binder_call(hal_x"),
    ("sepolicy/hal_display_config.te", "vendor_display_config_hwservice)", "vendor_hwservice)"),
    ("sepolicy/hal_graphics_composer_default.te", "hal_display_config)", "hal_display)"),
    ("sepolicy/attributes", "hal_attribute(display_config)", "hal_attribute(display)"),
    ("displayoutput/default/main.cpp", '"/default"', '"/primary"'),
    ("displayoutput/default/DisplayOutputManagerService.cpp", 'getService("default"',
     'getService("primary"'),
    ("displayoutput/default/PersistedSettings.h", '"persist.vendor.display.smart_backlight"',
     '"persist.vendor.screen.smart_backlight"'),
    ("interfaces/aidl/vendor/display/output/IDisplayOutputManager.aidl", "@VintfStability\n", ""),
    ("interfaces/hidl/display/config/1.0/IDisplayConfig.hal", "package vendor.display.config@1.0;",
     "package vendor.display.config@1.1;"),
]


def copy_tree(destination):
    for rel in COPIED:
        shutil.copytree(os.path.join(ROOT, rel), os.path.join(destination, rel),
                        ignore=shutil.ignore_patterns("build", "__pycache__"))
    # Android.bp files elsewhere (the client tool's) take part in the module name check.
    for path in glob.glob(os.path.join(ROOT, "**", "Android.bp"), recursive=True):
        rel = os.path.relpath(path, ROOT)
        if rel.split(os.sep)[0] in ("build", ".git") or os.path.exists(
                os.path.join(destination, rel)):
            continue
        os.makedirs(os.path.dirname(os.path.join(destination, rel)), exist_ok=True)
        shutil.copy(path, os.path.join(destination, rel))


class DeviceFilesTest(unittest.TestCase):
    def test_device_files_agree_with_each_other_and_the_code(self):
        self.assertEqual(device_files.check(ROOT), [])

    def test_a_copy_of_the_files_agrees_too(self):
        with tempfile.TemporaryDirectory() as tmp:
            copy_tree(tmp)
            self.assertEqual(device_files.check(tmp), [])

    def test_editing_any_one_file_alone_is_caught(self):
        with tempfile.TemporaryDirectory() as tree:
            copy_tree(tree)
            for rel, old, new in SINGLE_EDITS:
                with self.subTest(file=rel, edit=old):
                    path = os.path.join(tree, rel)
                    with open(path, encoding="utf-8") as f:
                        text = f.read()
                    self.assertIn(old, text, "the edit no longer applies to the file")
                    try:
                        with open(path, "w", encoding="utf-8") as f:
                            f.write(text.replace(old, new, 1))
                        self.assertNotEqual(device_files.check(tree), [])
                    finally:
                        with open(path, "w", encoding="utf-8") as f:
                            f.write(text)
            self.assertEqual(device_files.check(tree), [])

    def test_a_release_left_without_its_policy_folder_is_caught(self):
        cases = [("sepolicy/14-and-later", None, "no release folder for Android 14"),
                 ("sepolicy/12-13", "sepolicy/13-13", "begins at Android 13")]
        for folder, renamed, message in cases:
            with self.subTest(folder=folder, renamed=renamed):
                with tempfile.TemporaryDirectory() as tmp:
                    copy_tree(tmp)
                    if renamed:
                        os.rename(os.path.join(tmp, folder), os.path.join(tmp, renamed))
                    else:
                        shutil.rmtree(os.path.join(tmp, folder))
                    problems = device_files.check(tmp)
                    self.assertTrue(any(message in p for p in problems), problems)

    def test_reports_an_unreadable_blueprint_instead_of_passing(self):
        with tempfile.TemporaryDirectory() as tmp:
            copy_tree(tmp)
            with open(os.path.join(tmp, SERVICE_BP), "a", encoding="utf-8") as f:
                f.write('cc_binary { name: "x" + "y" }\n')
            problems = device_files.check(tmp)
            self.assertTrue(any(SERVICE_BP in p and "cannot read" in p for p in problems),
                            problems)


if __name__ == "__main__":
    unittest.main()
