"""The API dumps under interfaces/aidl/aidl_api match the interface definition, each frozen
version's .hash matches its dump the way the platform's build recomputes it, and every version
extends the one before it."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import device_files  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GENERATOR = os.path.join(ROOT, device_files.GENERATOR)
AIDL_FILE = os.path.join(ROOT, device_files.AIDL_FILE)
API_DIR = os.path.join(ROOT, "interfaces/aidl/aidl_api/vendor.display.output")
gen = device_files.load_generator(ROOT)


def run_generator(*args):
    return subprocess.run([sys.executable, "-B", GENERATOR, *args], capture_output=True,
                          text=True, check=False)


def files_below(folder):
    found = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def frozen_versions():
    return sorted((int(v) for v in os.listdir(API_DIR) if v.isdigit()))


def platform_hash(folder, version):
    """The hash as the platform's build computes it, with the shell tools it uses."""
    last = "latest-version" if version == 1 else str(version - 1)
    script = ('(find ./ -name "*.aidl" -print0 | LC_ALL=C sort -z | xargs -0 sha1sum && '
              f'echo {last}) | sha1sum | cut -d " " -f 1')
    return subprocess.run(["bash", "-c", script], cwd=folder, capture_output=True, text=True,
                          check=True).stdout


def api_of(path):
    """What the API check compares: the declarations, whatever the comments and layout."""
    iface = gen.parse_file(path)
    methods = [(m.name, m.result.aidl if m.result else "void",
                [(p.type.aidl, p.name) for p in m.params]) for m in iface.methods]
    return iface.descriptor, iface.annotations, methods


def dumped_api(folder):
    return api_of(os.path.join(folder, "vendor/display/output/IDisplayOutputManager.aidl"))


class ApiDumpTest(unittest.TestCase):
    def test_current_dump_is_what_the_generator_writes_for_the_definition(self):
        # Bytes, not only declarations: the platform's update-api step writes these same bytes,
        # so a dump that differs was edited by hand or written by an older generator.
        with tempfile.TemporaryDirectory() as out:
            result = run_generator("--dumpapi", out, AIDL_FILE)
            self.assertEqual(result.returncode, 0, result.stderr)
            current = os.path.join(API_DIR, "current")
            self.assertEqual(files_below(current), files_below(out))
            for rel in files_below(out):
                with self.subTest(file=rel):
                    self.assertEqual(api_of(os.path.join(current, rel)), api_of(AIDL_FILE))

    def test_each_frozen_hash_matches_its_dump_as_the_platform_recomputes_it(self):
        self.assertTrue(frozen_versions())
        for version in frozen_versions():
            with self.subTest(version=version):
                folder = os.path.join(API_DIR, str(version))
                with open(os.path.join(folder, ".hash"), encoding="ascii") as f:
                    stored = f.read()
                self.assertRegex(stored, r"\A[0-9a-f]{40}\n\Z")
                result = run_generator("--hash", folder, "--version", str(version))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, stored)
                self.assertEqual(platform_hash(folder, version), stored)

    def test_every_version_appends_to_the_one_before(self):
        folders = [str(v) for v in frozen_versions()] + ["current"]
        apis = [dumped_api(os.path.join(API_DIR, f)) for f in folders]
        for older, newer, name in zip(apis, apis[1:], folders[1:]):
            with self.subTest(version=name):
                self.assertEqual(newer[:2], older[:2])
                self.assertGreater(len(newer[2]), len(older[2]))
                self.assertEqual(newer[2][:len(older[2])], older[2])

    def test_platform_compiler_agrees_that_each_version_extends_the_last(self):
        if shutil.which("aidl") is None:
            self.skipTest("the platform's aidl compiler is not installed")
        folders = [str(v) for v in frozen_versions()] + ["current"]
        with tempfile.TemporaryDirectory() as tmp:
            # Debian's compiler is Android 10's: it predates @VintfStability and reads every
            # file in a dump folder, the .hash included.
            for f in folders:
                for rel, data in files_below(os.path.join(API_DIR, f)).items():
                    if not rel.endswith(".aidl"):
                        continue
                    path = os.path.join(tmp, f, rel)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "wb") as out:
                        out.write(re.sub(rb"@VintfStability\s*", b"", data))
            for older, newer in zip(folders, folders[1:]):
                with self.subTest(older=older, newer=newer):
                    forward = subprocess.run(["aidl", "--checkapi", os.path.join(tmp, older),
                                              os.path.join(tmp, newer)], capture_output=True,
                                             text=True, check=False)
                    self.assertEqual(forward.returncode, 0, forward.stderr)
                    backward = subprocess.run(["aidl", "--checkapi", os.path.join(tmp, newer),
                                               os.path.join(tmp, older)], capture_output=True,
                                              text=True, check=False)
                    self.assertNotEqual(backward.returncode, 0, "the check compared nothing")


def platform_checkers():
    """The platform checkers kit with the compiler's own dumps, or None where it is absent."""
    kit = os.environ.get("PLATFORM_CHECKERS") or os.path.join(ROOT, "..", "shared",
                                                                "platform-checkers")
    fixtures = os.path.join(kit, "fixtures", "aidl")
    return fixtures if os.path.isdir(os.path.join(fixtures, "trees")) else None


class DumpFormatTest(unittest.TestCase):
    def test_writes_byte_for_byte_what_the_platform_compiler_dumps(self):
        fixtures = platform_checkers()
        if fixtures is None:
            self.skipTest("the platform checkers kit is absent (PLATFORM_CHECKERS)")
        trees = sorted(os.listdir(os.path.join(fixtures, "trees")))
        self.assertTrue(trees)
        for tree in trees:
            with self.subTest(tree=tree), tempfile.TemporaryDirectory() as out:
                folder = os.path.join(fixtures, "trees", tree)
                sources = sorted(os.path.join(folder, rel) for rel in files_below(folder))
                result = run_generator("--dumpapi", out, *sources)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(files_below(out),
                                 files_below(os.path.join(fixtures, "dumps", tree)))

    def test_refuses_what_it_cannot_dump_as_the_compiler_would(self):
        head = "package vendor.example;\n@VintfStability\n"
        cases = [
            ("interface IFoo {\n    const int X = -1;\n}\n", 4, "unary operators"),
            ("interface IFoo {\n    /** @hide */\n    void f();\n}\n", 4, "@hide"),
            ("interface IFoo {\n    @JavaPassthrough(annotation=\"x\") void f();\n}\n", 4,
             "'@JavaPassthrough' is not supported"),
            ("interface IFoo {\n    parcelable P {}\n}\n", 4, "nested types"),
            ("union IFoo {\n    int a;\n}\n", 3, "'union' is not supported"),
            ("interface IFoo {\n    const int X = 65536 * 65536;\n}\n", 4, "out of the range"),
            ("interface IFoo {\n    const int X = \"1\";\n}\n", 4, "not a value of type int"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "vendor", "example", "IFoo.aidl")
            os.makedirs(os.path.dirname(path))
            for body, line, message in cases:
                with self.subTest(message=message):
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(head + body)
                    out = os.path.join(tmp, "out")
                    result = run_generator("--dumpapi", out, path)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(f"{path}:{line}: ", result.stderr)
                    self.assertIn(message, result.stderr)
                    self.assertFalse(os.path.exists(out))


class HashModeTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dump = os.path.join(self.tmp.name, "dump")
        self.assertEqual(run_generator("--dumpapi", self.dump, AIDL_FILE).returncode, 0)

    def tearDown(self):
        self.tmp.cleanup()

    def hash(self, version=1, folder=None):
        result = run_generator("--hash", folder or self.dump, "--version", str(version))
        return result.returncode, result.stdout, result.stderr

    def test_agrees_with_the_shell_for_first_and_later_versions_and_several_files(self):
        extra = os.path.join(self.dump, "vendor/display/Extra.aidl")
        with open(extra, "w", encoding="utf-8") as f:
            f.write("package vendor.display;\n")
        for version in (1, 2, 7):
            with self.subTest(version=version):
                code, out, err = self.hash(version)
                self.assertEqual(code, 0, err)
                self.assertEqual(out, platform_hash(self.dump, version))
        self.assertNotEqual(self.hash(1)[1], self.hash(2)[1])

    def test_a_changed_comment_changes_the_hash(self):
        before = self.hash()[1]
        path = os.path.join(self.dump, "vendor/display/output/IDisplayOutputManager.aidl")
        with open(path, "a", encoding="utf-8") as f:
            f.write("// one more line\n")
        self.assertNotEqual(self.hash()[1], before)

    def test_refuses_what_it_cannot_hash_as_the_platform_would(self):
        empty = os.path.join(self.tmp.name, "empty")
        os.mkdir(empty)
        linked = os.path.join(self.tmp.name, "linked")
        shutil.copytree(self.dump, linked)
        os.symlink("output/IDisplayOutputManager.aidl",
                   os.path.join(linked, "vendor/display/Link.aidl"))
        cases = [(os.path.join(self.tmp.name, "absent"), "No such file"), (empty, "no .aidl"),
                 (linked, "symbolic link")]
        for folder, message in cases:
            with self.subTest(folder=folder):
                code, out, err = self.hash(folder=folder)
                self.assertEqual(code, 1)
                self.assertEqual(out, "")
                self.assertIn(message, err)
        for args in (["--hash", self.dump], ["--hash", self.dump, "--version", "1", AIDL_FILE],
                     ["--dumpapi", self.dump], ["--dumpapi", self.dump, "--hash", self.dump]):
            with self.subTest(args=args[::2]):
                self.assertEqual(run_generator(*args).returncode, 2)


if __name__ == "__main__":
    unittest.main()
