// The host generator's subset of HIDL, and Debian's hidl-gen (when installed) as a checker that
// our .hal files are real HIDL, that current.txt holds their hashes and that our transaction codes
// are hidl-gen's.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"
#include "TempDir.h"

namespace {

using testsupport::ChildProcess;
using testsupport::readFile;
using testsupport::TempDir;

// Tries the PATH entries in order, as a shell does, and returns the first candidate this process
// may execute, or nullopt when none fits.
std::optional<std::string> findInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // Building a string from a null pointer is undefined, so an unset PATH is turned into an empty
    // list and the loop body does not run.
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + program;
        // An empty entry, as in "/bin::/usr/bin", would turn "hidl-gen" into "/hidl-gen" in the
        // root directory, so it is skipped.
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the
// file. A program started right afterwards therefore reads the complete text.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// What a finished program left behind. A code of -1 means there is no exit status to report; a
// real POSIX exit status lies between 0 and 255, so the two cannot be confused.
struct RunResult {
    int code;
    std::string out;
    std::string err;
};

// Runs the program to its end, waiting at most 60 seconds. Failures come back as a RunResult and
// not as a test failure, so the caller decides what to assert and can print err as the
// explanation.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args) {
    ChildProcess child(program, args);
    if (!child.started()) return {-1, "", "could not start " + program};
    const auto status = child.waitForExit(std::chrono::seconds(60));
    // No status means the wait gave up; a status without exited means the child ended in some way
    // other than a normal exit. Text captured up to then is still returned to help diagnosis.
    if (!status || !status->exited) return {-1, child.stdoutText(), child.stderrText()};
    return {status->code, child.stdoutText(), child.stderrText()};
}

struct Rejection {
    const char* file;
    const char* text;
    int line;
    const char* message;
};

const Rejection kRejections[] = {
        {"types.hal", "package t.p@1.0;\nunion U { int32_t a; };\n", 2, "unions are not supported"},
        {"types.hal", "package t.p@1.0;\n\ntypedef int32_t X;\n", 3, "typedef is not supported"},
        {"types.hal", "package t.p@1.0;\nimport android.hidl.base@1.0;\n", 2,
         "imports are not supported"},
        {"types.hal", "package t.p@1.0;\n@export\nenum E : int32_t { A };\n", 2,
         "annotations are not supported"},
        {"types.hal", "package t.p@1.0;\nenum E : uint8_t {\n    A = 256,\n};\n", 3,
         "value 256 of 'A' does not fit uint8_t"},
        {"types.hal", "package t.p@1.0;\nenum E : int32_t { A, B, A };\n", 2,
         "enumerator 'A' is already declared"},
        {"types.hal", "package t.p@1.0;\nenum E : bool { A };\n", 2,
         "an enum's underlying type must be an integer type"},
        {"types.hal", "package t.p@1.0;\nstruct S {\n    string s;\n};\n", 3,
         "struct fields must be scalars, enums, structs or arrays of them"},
        {"types.hal", "package t.p@1.0;\nstruct S {\n    Missing m;\n};\n", 3,
         "unknown type 'Missing'"},
        {"types.hal", "package t.q@1.0;\n", 1,
         "package t.q@1.0 does not match its location, package t.p@1.0"},
        {"types.hal", "package t.p@1.0;\n/* open\n", 2, "unterminated comment"},
        {"IFoo.hal", "package t.p@1.0;\ninterface IFoo {\n    oneway f();\n};\n", 3,
         "oneway methods are not supported"},
        {"IFoo.hal", "package t.p@1.0;\ninterface IFoo extends IBar {\n};\n", 2,
         "interfaces may extend only android.hidl.base@1.0::IBase"},
        {"IFoo.hal", "package t.p@1.0;\ninterface IFoo {\n    ping();\n};\n", 3,
         "'ping' is reserved by IBase"},
        {"IFoo.hal", "package t.p@1.0;\ninterface IFoo {\n    f(int32_t new);\n};\n", 3,
         "'new' is a C++ keyword and cannot name an argument"},
        {"IFoo.hal", "package t.p@1.0;\ninterface IFoo {\n    f(vec<handle> h);\n};\n", 3,
         "vec<handle> is not supported"},
        {"IFoo.hal",
         "package t.p@1.0;\ninterface IFoo {\n    f(int32_t a) generates (int32_t a);\n};\n", 3,
         "argument name 'a' is already used"},
        {"IFoo.hal", "package t.p@1.0;\ninterface IBar {\n};\n", 2,
         "IFoo.hal must declare exactly the interface IFoo"},
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it the
// struct would be shown as raw bytes, including pointer values that can change between runs.
void PrintTo(const Rejection& r, std::ostream* os) {
    *os << r.file << ":" << r.line << ": " << r.message;
}

class HidlGenRejectionTest : public ::testing::TestWithParam<Rejection> {};

// Puts one bad file into a fresh package directory, runs the generator on that package and expects
// a failing exit code together with the exact error text.
TEST_P(HidlGenRejectionTest, ReportsFileLineAndReason) {
    const Rejection& r = GetParam();
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string dir = tmp.path() + "/p/1.0";
    // mkdir creates a single level, so the parent has to be made first.
    ASSERT_EQ(mkdir((tmp.path() + "/p").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string file = dir + "/" + r.file;
    writeFile(file, r.text);
    const RunResult result = runProgram(
            HIDL_PYTHON, {HIDL_GENERATOR, "-o", tmp.path() + "/out", "-r", "t:" + tmp.path(), "-r",
                          std::string("android.hidl:") + HIDL_BASE_ROOT, "t.p@1.0"});
    EXPECT_NE(result.code, 0);
    // Compares all of stderr, so a second message, a Python traceback or a missing final newline
    // fails as well.
    EXPECT_EQ(result.err, file + ":" + std::to_string(r.line) + ": " + r.message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Unsupported, HidlGenRejectionTest, ::testing::ValuesIn(kRejections));

// The counterpart of the rejection table: one package that combines the accepted forms, among them
// nested structs, arrays, nested vectors, a handle, fully qualified names, and methods with no,
// one and two results.
TEST(HidlGenTest, AcceptsEverySupportedForm) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string dir = tmp.path() + "/p/1.0";
    ASSERT_EQ(mkdir((tmp.path() + "/p").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // -128 and 0xffffffffffffffff are the outermost values of int8_t and uint64_t, so the range
    // check that refuses 256 for uint8_t must still let the limits through.
    writeFile(dir + "/types.hal",
              "package t.p@1.0;\n"
              "enum Small : int8_t { A = -128, B };\n"
              "enum Big : uint64_t { C = 0xffffffffffffffff };\n"
              "struct Inner { bool flag; int64_t wide; Small s; };\n"
              "struct Outer { Inner inner; uint8_t[3] bytes; };\n");
    writeFile(dir + "/IFoo.hal",
              "package t.p@1.0;\n"
              "// comment\n"
              "interface IFoo extends android.hidl.base@1.0::IBase {\n"
              "    nothing();\n"
              "    one(Outer o, vec<vec<string>> lists, handle h) generates (Big b);\n"
              "    record() generates (t.p@1.0::Outer o);\n"
              "    two() generates (int32_t[2] pair, double d);\n"
              "};\n");
    const std::string out = tmp.path() + "/out";
    const RunResult result =
            runProgram(HIDL_PYTHON, {HIDL_GENERATOR, "-o", out, "-r", "t:" + tmp.path(), "-r",
                                     std::string("android.hidl:") + HIDL_BASE_ROOT, "t.p@1.0"});
    ASSERT_EQ(result.code, 0) << result.err;
    for (const char* name :
         {"types.h", "IFoo.h", "IHwFoo.h", "BpHwFoo.h", "BnHwFoo.h", "FooAll.cpp"}) {
        EXPECT_FALSE(readFile(out + "/t/p/1.0/" + name).empty()) << name;
    }
    const std::string header = readFile(out + "/t/p/1.0/IFoo.h");
    // Without a generates clause a method returns Return<void> and takes no callback.
    EXPECT_NE(header.find("virtual ::android::hardware::Return<void> nothing() = 0;"),
              std::string::npos);
    EXPECT_NE(header.find("using record_cb = std::function<void(const ::t::p::V1_0::Outer& o)>;"),
              std::string::npos);
    const std::string types = readFile(out + "/t/p/1.0/types.h");
    // Equals -128. C++ has no negative literals, so a minimum is usually written as a subtraction:
    // for the widest signed type, the positive number before the minus sign would not fit.
    EXPECT_NE(types.find("A = (-127 - 1),"), std::string::npos);
    // flag takes byte 0 and an int64_t needs 8-byte alignment, so seven bytes of padding put wide
    // at offset 8.
    EXPECT_NE(types.find("static_assert(offsetof(Inner, wide) == 8"), std::string::npos);
}

// Shared by the tests that need the installed tool. Their bodies use mHidlGen without checking it,
// because SetUp has already skipped the test when the tool was not found.
class DebianHidlGenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mHidlGen = findInPath("hidl-gen");
        // Skipping inside SetUp also keeps the test body from running, so hidlGen does not
        // dereference an empty optional.
        if (!mHidlGen) GTEST_SKIP() << "Debian's hidl-gen is not installed";
    }
    std::vector<std::string> roots() const {
        return {"-R", "-r", std::string("vendor.display:") + HIDL_PACKAGE_ROOT, "-r",
                std::string("android.hidl:") + HIDL_BASE_ROOT};
    }
    // Adds the package roots to args and runs the tool. args is a copy because it gets edited; it
    // must not be empty, and its last element must be the package name.
    RunResult hidlGen(std::vector<std::string> args) const {
        const std::vector<std::string> r = roots();
        // Inserts just before the last element: {"-L", "check", package} becomes -L check, then
        // the roots, then the package. With an empty args, end() - 1 would be invalid.
        args.insert(args.end() - 1, r.begin(), r.end());
        return runProgram(*mHidlGen, args);
    }

    std::optional<std::string> mHidlGen;
};

TEST_F(DebianHidlGenTest, AcceptsThePackage) {
    const RunResult result = hidlGen({"-L", "check", "vendor.display.config@1.0"});
    EXPECT_EQ(result.code, 0) << result.err;
}

// Each line the tool prints must occur in current.txt. The check goes one way: additional lines in
// current.txt are not noticed.
TEST_F(DebianHidlGenTest, CurrentTxtHoldsTheHashesOfTheHalFiles) {
    const RunResult result = hidlGen({"-L", "hash", "vendor.display.config@1.0"});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string current = readFile(std::string(HIDL_PACKAGE_ROOT) + "/current.txt");
    std::stringstream lines(result.out);
    std::string line;
    int hashes = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        ++hashes;
        // The newline belongs to the search text, so a line that merely begins with this one does
        // not count as a match.
        EXPECT_NE(current.find(line + "\n"), std::string::npos) << line;
    }
    // Guards the loop above, which would pass without checking anything if the tool printed
    // nothing.
    EXPECT_EQ(hashes, 2);
}

// Maps names to codes. The pattern must capture the number as group 1 and the name as group 2; if
// a name occurs more than once, its last code wins.
std::map<std::string, int> codesIn(const std::string& text, const std::regex& pattern) {
    std::map<std::string, int> codes;
    // The iterator refers to text and pattern and does not copy them, so both have to outlive the
    // loop. A default-constructed iterator marks the end.
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it) {
        codes[(*it)[2]] = std::stoi((*it)[1]);
    }
    return codes;
}

// Has the tool generate its own C++ sources, then extracts name and code pairs from its output and
// from our header and compares the two maps. A shifted code would make a client built by one
// generator call the wrong method of a server built by the other.
TEST_F(DebianHidlGenTest, AgreesWithOurTransactionCodes) {
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const RunResult result =
            hidlGen({"-o", tmp.path(), "-L", "c++-sources", "vendor.display.config@1.0"});
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string theirs =
            readFile(tmp.path() + "/vendor/display/config/1.0/DisplayConfigAll.cpp");
    std::map<std::string, int> theirCodes =
            codesIn(theirs, std::regex(R"(transact\((\d+) /\* (\w+) \*/)"));
    const std::string ours = readFile(std::string(HIDL_GENERATED_DIR) + "/IHwDisplayConfig.h");
    std::map<std::string, int> ourCodes;
    // Matches lines indented by exactly four spaces that hold a decimal value and a trailing
    // comma. The name is captured first here, the reverse of what codesIn expects, hence the
    // separate loop.
    const std::regex enumerator(R"(\n    (\w+) = (\d+),)");
    for (auto it = std::sregex_iterator(ours.begin(), ours.end(), enumerator);
         it != std::sregex_iterator(); ++it) {
        ourCodes[(*it)[1]] = std::stoi((*it)[2]);
    }
    // Pins the number of methods. Without it, two patterns that both stopped matching would give
    // two empty maps, which compare equal.
    EXPECT_EQ(ourCodes.size(), 37u);
    EXPECT_EQ(ourCodes, theirCodes);
}

}  // namespace
