/*
 * Checks how settings enter a BackendConfig and when they are accepted. set parses one key and its
 * value, load takes such pairs from the lines of a file, and validate judges the combination.
 * Values that parse well can still contradict each other, which shows up in validate, so it
 * belongs after the last change. Tests that assign fields directly bypass set and its adjustment
 * of the current mode and format.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "BackendConfig.h"

namespace composer {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Owns a file on disk for as long as the object lives, so it must stay in scope while its path is
// in use.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& content) {
        char path[] = "/tmp/composer-config-XXXXXX";
        // mkstemp writes the chosen name over the X characters, which is why path is a writable
        // array. Just the name is needed, so the descriptor is closed and a stream reopens the
        // file.
        const int fd = mkstemp(path);
        if (fd >= 0) close(fd);
        mPath = path;
        std::ofstream(mPath) << content;
    }
    ~TemporaryFile() { unlink(mPath.c_str()); }
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

TEST(BackendConfigTest, DefaultsAreValid) {
    std::string error;
    EXPECT_TRUE(BackendConfig().validate(&error)) << error;
}

TEST(BackendConfigTest, SetParsesEachKindOfValue) {
    BackendConfig config;
    std::string error;
    ASSERT_TRUE(config.set("port_type", "cvbs", &error)) << error;
    // The blank after the comma is skipped and 0x10 is read as hexadecimal, giving 1, 2 and 16.
    // That makes the active mode 16 below a listed one.
    ASSERT_TRUE(config.set("modes", "1, 2,0x10", &error)) << error;
    ASSERT_TRUE(config.set("active_mode", "16", &error)) << error;
    ASSERT_TRUE(config.set("supports_3d", "off", &error)) << error;
    ASSERT_TRUE(config.set("margins", "90,90,95,95", &error)) << error;
    ASSERT_TRUE(config.set("authorized_status", "-1", &error)) << error;
    // For a list, empty text means no entries and is accepted; the displays row in the next test
    // shows that a single number may not be empty.
    ASSERT_TRUE(config.set("pixel_formats", "", &error)) << error;
    EXPECT_EQ(config.display.portType, 2);
    EXPECT_THAT(config.display.modes, ElementsAre(1, 2, 16));
    EXPECT_EQ(config.display.activeMode, 16);
    EXPECT_FALSE(config.display.supports3D);
    EXPECT_THAT(config.display.margins, ElementsAre(90, 90, 95, 95));
    EXPECT_EQ(config.authorizedStatus, -1);
    EXPECT_THAT(config.display.pixelFormats, IsEmpty());
    EXPECT_TRUE(config.validate(&error)) << error;
}

TEST(BackendConfigTest, SetRefusesBadKeysAndValuesWithoutChangingAnything) {
    // The rows fail for different reasons: an unknown key, an empty or non-numeric list item, a
    // number too big for 32 bits, three margins instead of four, too many enhance values, and
    // words outside the accepted set.
    const std::vector<std::pair<std::string, std::string>> bad = {
            {"colour", "1"},
            {"modes", "1,,2"},
            {"modes", "1,x"},
            {"active_mode", "ten"},
            {"active_mode", "99999999999"},
            {"margins", "1,2,3"},
            {"enhance", "1,2,3,4,5,6,7,8,9"},
            {"supports_3d", "maybe"},
            {"port_type", "hdmi2"},
            {"displays", ""},
    };
    for (const auto& [key, value] : bad) {
        SCOPED_TRACE(key + "=" + value);
        BackendConfig config;
        std::string error;
        EXPECT_FALSE(config.set(key, value, &error));
        EXPECT_FALSE(error.empty());
        // These are the defaults. "1,x" begins with a good item, so this also shows that a list is
        // not stored half parsed.
        EXPECT_THAT(config.display.modes, ElementsAre(4, 5, 10, 16));
        EXPECT_EQ(config.display.activeMode, 10);
    }
    std::string tooMany;
    // The loop includes 64, so it builds 65 entries. Removing the last comma keeps an empty final
    // item from being the cause of the refusal.
    for (int i = 0; i <= 64; ++i) tooMany += std::to_string(i) + ",";
    tooMany.pop_back();
    BackendConfig config;
    std::string error;
    EXPECT_FALSE(config.set("modes", tooMany, &error));
}

TEST(BackendConfigTest, NewListsMoveTheCurrentValueUnlessItWasSet) {
    std::string error;
    BackendConfig implicit;
    // The default mode 10 is not in the new list, so the current mode moves to the first entry, 1.
    // The pixel format likewise moves to 3.
    ASSERT_TRUE(implicit.set("modes", "1,2", &error));
    ASSERT_TRUE(implicit.set("pixel_formats", "3,4", &error));
    EXPECT_EQ(implicit.display.activeMode, 1);
    EXPECT_EQ(implicit.display.pixelFormat, 3);
    EXPECT_TRUE(implicit.validate(&error)) << error;

    BackendConfig none;
    ASSERT_TRUE(none.set("modes", "", &error));
    // With no modes to choose from, -1 stands for no current mode, and validate accepts that pair.
    EXPECT_EQ(none.display.activeMode, -1);
    EXPECT_TRUE(none.validate(&error)) << error;

    BackendConfig explicitFirst;
    // set accepts 2 although the default list lacks it, so keys may come in either order. Once
    // set, the value survives the new list instead of moving to 1.
    ASSERT_TRUE(explicitFirst.set("active_mode", "2", &error));
    ASSERT_TRUE(explicitFirst.set("modes", "1,2", &error));
    EXPECT_EQ(explicitFirst.display.activeMode, 2);
    // 9 is in no list, yet set takes it; the conflict is left for validate to report.
    ASSERT_TRUE(explicitFirst.set("active_mode", "9", &error));
    EXPECT_FALSE(explicitFirst.validate(&error));
}

TEST(BackendConfigTest, ValidateRequiresConsistentSettings) {
    std::string error;
    BackendConfig activeNotListed;
    activeNotListed.display.activeMode = 7;
    EXPECT_FALSE(activeNotListed.validate(&error));
    EXPECT_THAT(error, HasSubstr("active_mode"));

    BackendConfig noModes;
    // Direct assignment leaves the active mode at 10, which an empty list cannot contain, until it
    // is changed to -1.
    noModes.display.modes = {};
    EXPECT_FALSE(noModes.validate(&error));
    noModes.display.activeMode = -1;
    EXPECT_TRUE(noModes.validate(&error)) << error;

    for (const int displays : {0, 9, -1}) {
        BackendConfig config;
        config.displays = displays;
        EXPECT_FALSE(config.validate(&error)) << displays;
    }
    BackendConfig formatNotListed;
    formatNotListed.display.pixelFormat = 3;
    // 3 lies between 0 and 4 but is not listed, so the check has to be membership and not a range.
    formatNotListed.display.pixelFormats = {0, 4};
    EXPECT_FALSE(formatNotListed.validate(&error));
}

TEST(BackendConfigTest, LoadReadsKeyValueLines) {
    TemporaryFile file(
            "# a TV panel\n"
            "\n"
            "port_type = lcd\n"
            "  modes=3,7  \n"
            "active_mode = 7\n"
            "displays = 2\n");
    BackendConfig config;
    std::string error;
    ASSERT_TRUE(config.load(file.path(), &error)) << error;
    EXPECT_EQ(config.display.portType, 1);
    EXPECT_THAT(config.display.modes, ElementsAre(3, 7));
    EXPECT_EQ(config.display.activeMode, 7);
    EXPECT_EQ(config.displays, 2);
}

TEST(BackendConfigTest, LoadNamesTheFaultyLine) {
    TemporaryFile missingEquals("modes = 1,2\nactive_mode 1\n");
    TemporaryFile unknownKey("brightness = 3\n");
    BackendConfig config;
    std::string error;
    EXPECT_FALSE(config.load(missingEquals.path(), &error));
    // Lines are counted from 1, and the line without an equals sign is the second.
    EXPECT_THAT(error, HasSubstr(":2:"));
    EXPECT_FALSE(config.load(unknownKey.path(), &error));
    EXPECT_THAT(error, HasSubstr("brightness"));
    EXPECT_FALSE(config.load("/nonexistent/composer.conf", &error));
}

TEST(BackendConfigTest, LoadRefusesOversizedFiles) {
    // A number of 5000 digits would be refused by the parser as well, so the message is checked to
    // prove that the size limit acted first.
    TemporaryFile longLine("modes = " + std::string(5000, '1') + "\n");
    BackendConfig config;
    std::string error;
    EXPECT_FALSE(config.load(longLine.path(), &error));
    EXPECT_THAT(error, HasSubstr("too large"));
}

}  // namespace
}  // namespace composer
