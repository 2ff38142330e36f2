/*
 * Feeds argument lists to ComposerHostOptions::parse and checks the fields it fills, or that it
 * refuses with a message. The cases go from defaults and the two ways to write a value, through
 * the precedence of flags over a config file, to faults, log levels and help. Backend settings
 * land in options.config, while the host's own flags fill fields of the options object itself.
 */
#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ComposerHostOptions.h"

namespace composer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Puts a program name in slot 0, as main receives it. The pointers borrow from args, which
// outlives the call, and no null entry ends the array, so parse has to go by the count.
bool parse(const std::vector<std::string>& args, ComposerHostOptions* options, std::string* error) {
    std::vector<const char*> argv = {"composer-host"};
    for (const auto& arg : args) argv.push_back(arg.c_str());
    return options->parse(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(ComposerHostOptionsTest, NoFlagsGiveTheDefaults) {
    ComposerHostOptions options;
    std::string error;
    ASSERT_TRUE(parse({}, &options, &error)) << error;
    EXPECT_EQ(options.instance, "default");
    EXPECT_EQ(options.threads, 4u);
    EXPECT_TRUE(options.tracePath.empty());
    EXPECT_TRUE(options.snapshotPath.empty());
    EXPECT_FALSE(options.help);
}

TEST(ComposerHostOptionsTest, FlagsTakeValuesInBothForms) {
    ComposerHostOptions options;
    std::string error;
    // Mixes "--flag value" with "--flag=value", and spells --hdcp_level with an underscore where
    // --active-mode has a hyphen: both spellings reach their config key.
    ASSERT_TRUE(parse({"--trace", "/tmp/t", "--threads=2", "--modes", "4,10", "--active-mode=4",
                       "--instance", "second", "--hdcp_level", "3", "--snapshot", "/tmp/p.png"},
                      &options, &error))
            << error;
    EXPECT_EQ(options.tracePath, "/tmp/t");
    EXPECT_EQ(options.snapshotPath, "/tmp/p.png");
    EXPECT_EQ(options.threads, 2u);
    EXPECT_EQ(options.instance, "second");
    EXPECT_THAT(options.config.display.modes, ElementsAre(4, 10));
    EXPECT_EQ(options.config.display.activeMode, 4);
    EXPECT_EQ(options.config.hdcpLevel, 3);
}

TEST(ComposerHostOptionsTest, FlagsOverrideTheConfigFileWhereverItStands) {
    // A writable array, since mkstemp replaces the X's in place; the descriptor is closed at once
    // because only the name is needed.
    char path[] = "/tmp/composer-options-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(path) << "modes = 1,2,3\nactive_mode = 2\nmax_luminance = 300\n";
    ComposerHostOptions options;
    std::string error;
    // The flag stands before --config on purpose. Applying the arguments strictly left to right
    // would let the file's active_mode = 2 win over the 3; the modes and the luminance of 300 show
    // that the file was read.
    ASSERT_TRUE(parse({"--active-mode", "3", "--config", path}, &options, &error)) << error;
    EXPECT_THAT(options.config.display.modes, ElementsAre(1, 2, 3));
    EXPECT_EQ(options.config.display.activeMode, 3);
    EXPECT_EQ(options.config.display.maxLuminance, 300);
    unlink(path);
}

TEST(ComposerHostOptionsTest, BadCommandLinesAreRefused) {
    // Covers stray words, missing and empty values, numbers out of range and unknown names. For
    // --threads, 0 and 17 are refused, while other tests here accept 2 and default to 4; "INFO"
    // shows that level names are case-sensitive.
    const std::vector<std::vector<std::string>> bad = {
            {"positional"},
            {"--"},
            {"--trace"},
            {"--threads", "0"},
            {"--threads", "17"},
            {"--threads", "-1"},
            {"--threads", "two"},
            {"--instance="},
            {"--snapshot="},
            {"--snapshot"},
            {"--colour", "red"},
            {"--active-mode", "7"},
            {"--config", "/nonexistent/file"},
            {"--log-level", "loud"},
            {"--log-level", "INFO"},
            {"--fault", "margin"},
            {"--fault="},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(::testing::PrintToString(args));
        ComposerHostOptions options;
        std::string error;
        EXPECT_FALSE(parse(args, &options, &error));
        // main prints this message to stderr ahead of the hint, so a refusal without a text would
        // leave the user without a reason.
        EXPECT_FALSE(error.empty());
    }
}

TEST(ComposerHostOptionsTest, FaultsAddUpAndDefaultToNone) {
    ComposerHostOptions options;
    std::string error;
    ASSERT_TRUE(parse({}, &options, &error)) << error;
    EXPECT_TRUE(options.faults.active.empty());
    // Repeated --fault flags accumulate instead of the last one winning, in either form; the fault
    // not named must stay off.
    ASSERT_TRUE(parse({"--fault", "margin-three-values", "--fault=snr-drops-value"}, &options, &error))
            << error;
    EXPECT_TRUE(options.faults.has(BackendFault::MarginThreeValues));
    EXPECT_TRUE(options.faults.has(BackendFault::SnrDropsValue));
    EXPECT_FALSE(options.faults.has(BackendFault::EnhanceDropsValue));
    // This fault was not selected above, so the usage text has to list the names on its own
    // account.
    EXPECT_THAT(ComposerHostOptions::usage(), HasSubstr("port-type-two-bits"));
}

TEST(ComposerHostOptionsTest, LogLevelNamesALiblogPriority) {
    const std::pair<const char*, int> levels[] = {
            {"verbose", ANDROID_LOG_VERBOSE}, {"debug", ANDROID_LOG_DEBUG},
            {"info", ANDROID_LOG_INFO},       {"warn", ANDROID_LOG_WARN},
            {"error", ANDROID_LOG_ERROR},
    };
    for (const auto& [name, priority] : levels) {
        ComposerHostOptions options;
        std::string error;
        ASSERT_TRUE(parse({"--log-level", name}, &options, &error)) << error;
        // logLevel is optional, and an empty one never equals a priority, so a level that was
        // accepted but not stored fails here as well.
        EXPECT_EQ(options.logLevel, priority) << name;
    }
    ComposerHostOptions unset;
    std::string error;
    ASSERT_TRUE(parse({}, &unset, &error));
    // Empty means that main leaves liblog's minimum priority untouched.
    EXPECT_FALSE(unset.logLevel);
}

TEST(ComposerHostOptionsTest, HelpStopsParsingAndUsageListsEveryKey) {
    ComposerHostOptions options;
    std::string error;
    // --bogus would be refused if it were read; parse succeeds because it stops at --help, and
    // main then prints the usage and exits with 0.
    ASSERT_TRUE(parse({"--help", "--bogus"}, &options, &error));
    EXPECT_TRUE(options.help);
    const std::string usage = ComposerHostOptions::usage();
    // Goes through the keys BackendConfig reports, so a key added there without a place in the
    // usage text fails this test.
    for (const auto& key : BackendConfig::keys()) EXPECT_THAT(usage, HasSubstr(key));
    EXPECT_THAT(usage, HasSubstr("--trace FILE"));
    EXPECT_THAT(usage, HasSubstr("--snapshot FILE"));
}

}  // namespace
}  // namespace composer
