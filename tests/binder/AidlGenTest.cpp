/*
 * Checks the AIDL generator from the outside, as a child process, and checks its output against
 * the platform's own compiler. The first two tests write a small interface into a temporary tree,
 * run the generator on it and look at the exit code, the error text or the generated header. The
 * last test pulls transaction codes and method signatures out of both compilers' C++ text with
 * regular expressions and compares them by name. It is skipped on machines without an aidl program
 * in PATH.
 */
#include <aidl/vendor/display/output/IDisplayOutputManagerDescription.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"

namespace {

using Description = aidl::vendor::display::output::IDisplayOutputManagerDescription;

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// Tries the PATH entries in order, as a shell does, and returns the first match the user may
// execute. An unset PATH or no match gives an empty string, which the caller takes as "not
// installed".
std::string findInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir;
        candidate += "/";
        candidate += program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Runs the generator on `text`, placed where its package says, in description-only mode.
std::unique_ptr<testsupport::ChildProcess> runGenerator(const testsupport::ScopedHostDirs& dirs,
                                                        const std::string& text, std::string* file) {
    std::string dir = dirs.root() + "/src/vendor/display/output";
    std::string cmd = dirs.root() + "/src";
    // mkdir creates one level at a time, so the parents have to come first. The results are not
    // checked here: if a directory is missing, the file cannot be opened and writeFile returns
    // false.
    mkdir(cmd.c_str(), 0700);
    mkdir((cmd + "/vendor").c_str(), 0700);
    mkdir((cmd + "/vendor/display").c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    *file = dir + "/IDisplayOutputManager.aidl";
    // The path has already been stored in *file by now. A null result means that the input could
    // not be written, which callers test before they ask whether the process started.
    if (!writeFile(*file, text)) return nullptr;
    return std::make_unique<testsupport::ChildProcess>(
            PYTHON, std::vector<std::string>{AIDL_GEN, "--version", "2", "--description-only",
                                             "--header-out", dirs.root() + "/out", *file});
}

TEST(AidlGenTest, RefusesWhatItDoesNotSupportWithFileAndLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    };
    const Case cases[] = {
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  long f();\n}\n",
             3, "type 'long' is not supported"},
            {"package vendor.display.output;\nimport a.B;\ninterface IDisplayOutputManager {}\n", 2,
             "imports are not supported"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  void f(out int x);\n}\n",
             3, "'out' parameters are not supported"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  oneway void f();\n}\n",
             3, "oneway methods are not supported"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  void f() = 5;\n}\n",
             3, "explicit transaction codes are not supported"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  void f();\n\n  int f(int a);\n}\n",
             5, "method 'f' is already declared at line 3"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  void f(int[] a);\n}\n",
             3, "an array parameter needs the direction 'in'"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  @nullable String f();\n}\n",
             3, "annotations are not supported"},
            {"package vendor.display.output;\n@JavaDerive\ninterface IDisplayOutputManager {}\n", 2,
             "annotation '@JavaDerive' is not supported (only @VintfStability)"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  int getInterfaceVersion();\n}\n",
             3, "reserved"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n"
             "  void f(int a, int a);\n}\n",
             3, "declared twice"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n  /* open\n", 3,
             "unterminated comment"},
            {"package vendor.display.output;\ninterface IDisplayOutputManager {\n  void f();\n", 3,
             "unexpected end of file"},
            {"package other.pkg;\ninterface IDisplayOutputManager {\n  void f();\n}\n", 1,
             "must be in a file named"},
            {"package vendor.display.output;\nparcelable Foo;\n", 2,
             "'parcelable' is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh tree per case keeps the files of one run from affecting the next.
        testsupport::ScopedHostDirs dirs;
        ASSERT_TRUE(dirs.ok());
        std::string file;
        std::unique_ptr<testsupport::ChildProcess> gen(runGenerator(dirs, c.text, &file));
        ASSERT_TRUE(gen && gen->started());
        auto status = gen->waitForExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(status->exited);
        // An uncaught Python exception also exits with 1, so this check alone does not prove a
        // proper refusal; the checks of the error text below do.
        EXPECT_EQ(status->code, 1);
        std::string expected = file + ":" + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can match nowhere but at the start, so this is a
        // prefix test: the first thing printed must be the file and line.
        EXPECT_EQ(gen->stderrText().rfind(expected, 0), 0u) << gen->stderrText();
        EXPECT_NE(gen->stderrText().find(c.message), std::string::npos) << gen->stderrText();
    }
}

TEST(AidlGenTest, AcceptsCommentsAndInParametersOfEveryType) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    std::string file;
    // The input mixes comments before, after and between declarations, and parameters with and
    // without "in", which must not show in the generated description.
    std::unique_ptr<testsupport::ChildProcess> gen(runGenerator(
            dirs,
            "/* header */ package vendor.display.output; // trailing\n"
            "interface IDisplayOutputManager {\n"
            "  /** doc */ String name(in String s, boolean b, in int[] list, in int i);\n"
            "  int[] list();\n  void nothing();\n}\n",
            &file));
    ASSERT_TRUE(gen && gen->started());
    auto status = gen->waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0) << gen->stderrText();
    std::ifstream header(dirs.root() +
                         "/out/aidl/vendor/display/output/IDisplayOutputManagerDescription.h");
    std::stringstream text;
    text << header.rdbuf();
    // The expected row holds the name, the transaction code, the return type, the parameter count
    // and the parameters. The code is 1 because name is the first method declared. If the header
    // was not written, the text is empty and this check fails.
    EXPECT_NE(text.str().find("{\"name\", 1, AidlType::kString, 4, {{\"s\", AidlType::kString}, "
                              "{\"b\", AidlType::kBoolean}, {\"list\", AidlType::kIntArray}, "
                              "{\"i\", AidlType::kInt}}}"),
              std::string::npos)
            << text.str();
}

// An unreadable file gives an empty string; the parsers below then return empty maps, and the
// comparisons that use them fail.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// name -> code, from the stub's "case (FIRST_CALL_TRANSACTION + n /*name*/)" labels.
std::map<std::string, uint32_t> codesIn(const std::string& source) {
    std::map<std::string, uint32_t> codes;
    // The pattern depends on the exact spacing of the label, so a change in the generator's
    // formatting would make labels go missing here.
    std::regex label(R"(case \(FIRST_CALL_TRANSACTION \+ (\d+) /\*(\w+)\*/\))");
    for (std::sregex_iterator it(source.begin(), source.end(), label), end; it != end; ++it) {
        // FIRST_CALL_TRANSACTION is 1 in binder, so a label with + 4 yields code 5, the numbering
        // that the description uses.
        codes[(*it)[2]] = 1 + static_cast<uint32_t>(std::stoul((*it)[1]));
    }
    return codes;
}

// name -> signature with blanks normalised, from the interface's pure virtual methods.
std::map<std::string, std::string> signaturesIn(const std::string& header) {
    std::map<std::string, std::string> signatures;
    // The parameter list runs to the first closing parenthesis and may span several lines. In the
    // NDK backend a method's result is passed through a pointer parameter, so comparing the lists
    // covers return types too.
    std::regex method(R"(virtual\s+::ndk::ScopedAStatus\s+(\w+)\s*\(([^)]*)\)\s*=\s*0;)");
    for (std::sregex_iterator it(header.begin(), header.end(), method), end; it != end; ++it) {
        // The compilers may wrap long lists differently. A run of blanks, line breaks included,
        // becomes one space, so "int32_t a,\n    int32_t b" compares equal to "int32_t a, int32_t
        // b".
        std::string params = std::regex_replace(std::string((*it)[2]), std::regex(R"(\s+)"), " ");
        signatures[(*it)[1]] = params;
    }
    return signatures;
}

TEST(AidlGenTest, PlatformCompilerAgreesOnCodesAndSignatures) {
    std::string aidl = findInPath("aidl");
    if (aidl.empty()) GTEST_SKIP() << "the platform's aidl compiler is not installed";
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    // Debian's compiler is Android 10's, which predates @VintfStability: it reads a copy without
    // the annotation, which changes no code or signature.
    const std::string include = dirs.root() + "/aidl";
    // The compiler looks for an interface under the include root by its package, so the copy needs
    // the matching directories.
    const std::string copy = include + "/vendor/display/output/IDisplayOutputManager.aidl";
    std::filesystem::create_directories(include + "/vendor/display/output");
    // The stream is a temporary, destroyed at the end of this statement, so the copy is flushed
    // and closed before the compiler starts.
    std::ofstream(copy) << std::regex_replace(testsupport::readFile(AIDL_FILE),
                                              std::regex(R"(@VintfStability\s*)"), "");
    // Sources go below src and headers below hdr; the paths read further down follow this split.
    testsupport::ChildProcess compiler(
            aidl, {"--lang=ndk", "-I", include, "-o", dirs.root() + "/src", "-h",
                   dirs.root() + "/hdr", copy});
    auto status = compiler.waitForExit();
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(status->code, 0) << compiler.stderrText();

    const std::string theirs = "/vendor/display/output/IDisplayOutputManager";
    std::map<std::string, uint32_t> theirCodes =
            codesIn(readAll(dirs.root() + "/src" + theirs + ".cpp"));
    std::map<std::string, std::string> theirSignatures =
            signaturesIn(readAll(dirs.root() + "/hdr/aidl" + theirs + ".h"));
    std::map<std::string, uint32_t> ourCodes = codesIn(
            readAll(std::string(AIDL_GENERATED_INCLUDE) + "/../src/IDisplayOutputManager.cpp"));
    std::map<std::string, std::string> ourSignatures =
            signaturesIn(readAll(std::string(AIDL_GENERATED_INCLUDE) + "/aidl" + theirs + ".h"));

    // The two extra codes are getInterfaceVersion and getInterfaceHash, which the stub handles but
    // the description does not list as operations. The exact count also shows when codesIn has
    // missed a label.
    ASSERT_EQ(ourCodes.size(), Description::kOperationCount + 2);
    for (const Description::Operation& op : Description::kOperations) {
        SCOPED_TRACE(op.name);
        // Checking first matters because operator[] on a missing name would insert a zero code,
        // which would also distort the size comparison at the end.
        ASSERT_EQ(theirCodes.count(op.name), 1u);
        EXPECT_EQ(theirCodes[op.name], op.code);
        // A name missing from our stub reads as 0 here, which differs from any valid code, as
        // those start at 1.
        EXPECT_EQ(ourCodes[op.name], op.code);
        ASSERT_EQ(theirSignatures.count(op.name), 1u);
        EXPECT_EQ(theirSignatures[op.name], ourSignatures[op.name]);
    }
    // Android 10's compiler knows getInterfaceVersion but not yet getInterfaceHash.
    for (const char* meta : {"getInterfaceVersion", "getInterfaceHash"}) {
        if (theirCodes.count(meta) == 0) continue;
        EXPECT_EQ(theirCodes[meta], ourCodes[meta]) << meta;
        EXPECT_EQ(theirSignatures[meta], ourSignatures[meta]) << meta;
    }
    // Both maps come from the same compiler's output, one from the source and one from the header,
    // so unequal sizes mean that one of the patterns missed a method.
    EXPECT_EQ(theirCodes.size(), theirSignatures.size());
}

}  // namespace
