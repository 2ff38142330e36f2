// The registration that config-bridge/README.md shows is the code that is built, and a backend
// registered that way serves the HIDL conformance suite.

#include <gtest/gtest.h>
#include <vendor/display/config/1.0/IDisplayConfig.h>

#include <chrono>
#include <string>

#include "ChildProcess.h"
#include "ScopedHostDirs.h"
#include "WaitUntil.h"

namespace {

using ::testsupport::ChildProcess;
using ::vendor::display::config::V1_0::IDisplayConfig;

// The fenced block after the README's marker line for the sample, or "" without one.
std::string readmeSample() {
    const std::string readme = testsupport::readFile(CONFIG_BRIDGE_README);
    // The fence is searched for only from this marker on, so other cpp blocks earlier in the
    // README are passed over.
    const size_t marker =
            readme.find("<!-- sample: config-bridge/sample/ServeDisplayConfig.cpp -->");
    if (marker == std::string::npos) return "";
    const std::string open = "```cpp\n";
    const size_t start = readme.find(open, marker);
    if (start == std::string::npos) return "";
    // Starting past the opening fence keeps its own backticks from matching as the closing one.
    const size_t end = readme.find("```", start + open.size());
    if (end == std::string::npos) return "";
    // With start 100 and end 150, the 7-character opener leaves 43 characters from 107, including
    // the newline before the closing fence.
    return readme.substr(start + open.size(), end - start - open.size());
}

TEST(RegistrationSampleTest, ReadmeShowsTheSampleAsBuilt) {
    const std::string block = readmeSample();
    // An empty string is found in any text, so without this check a missing block would pass the
    // comparison below.
    ASSERT_FALSE(block.empty()) << "no sample block in " << CONFIG_BRIDGE_README;
    const std::string source = testsupport::readFile(SAMPLE_SOURCE);
    // The block may be just part of the source, but it must match character for character,
    // whitespace included.
    EXPECT_NE(source.find(block), std::string::npos)
            << "the README's sample differs from " << SAMPLE_SOURCE << ":\n"
            << block;
}

TEST(RegistrationSampleTest, RegisteredBackendPassesTheHidlSuite) {
    testsupport::ScopedHostDirs dirs;
    ASSERT_TRUE(dirs.ok());
    ChildProcess composer(REGISTRATION_SAMPLE_PATH, {}, dirs.environment());
    ASSERT_TRUE(composer.started());
    // An early exit of the composer also ends the wait, so a failed start does not use up the 20
    // seconds; the check after it tells the two outcomes apart.
    ASSERT_TRUE(testsupport::waitUntil(
            [&] { return IDisplayConfig::getService("default") != nullptr || !composer.running(); },
            std::chrono::seconds(20)));
    ASSERT_TRUE(composer.running()) << composer.stderrText();

    testsupport::ChildOptions options;
    // The suite gets the same environment as the composer, so both work with the same host
    // directories.
    options.env = dirs.environment();
    const testsupport::ProgramResult suite = testsupport::runProgram(
            HIDL_VTS_PATH, {"--gtest_color=no"}, options, std::chrono::seconds(90));
    EXPECT_EQ(0, suite.status) << suite.out << suite.err;
    EXPECT_NE(suite.out.find("[  PASSED  ]"), std::string::npos) << suite.out;
    EXPECT_EQ(suite.out.find("[  FAILED  ]"), std::string::npos) << suite.out;
}

}  // namespace
