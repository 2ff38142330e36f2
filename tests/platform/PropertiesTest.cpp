/*
 * Exercises the android-base property functions against a store on disk that keeps each value in a
 * file named after its key. Values go in through SetProperty, or through writeRaw when a test
 * needs content that SetProperty would refuse, and come back through the typed getters. The
 * getters report no errors; they return the caller's default, so a refusal shows only when that
 * default differs from what a successful read would give. Every test has its own directories, so
 * keys never carry over.
 */
#include <android-base/properties.h>
#include <gtest/gtest.h>
#include <hostprops/PropertyStore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "ScopedHostDirs.h"

namespace {

using android::base::GetBoolProperty;
using android::base::GetIntProperty;
using android::base::GetProperty;
using android::base::GetUintProperty;
using android::base::SetProperty;

class PropertiesTest : public ::testing::Test {
  protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without its
    // directories.
    void SetUp() override { ASSERT_TRUE(dirs_.ok()); }
    // Puts text into the store directly, as a hand edit or a foreign writer would.
    void writeRaw(const std::string& key, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before the caller goes on.
        std::ofstream(dirs_.propertyDir() + "/" + key, std::ios::binary) << text;
    }
    testsupport::ScopedHostDirs dirs_;
};

TEST_F(PropertiesTest, GetPropertyGivesTheDefaultWhenMissingOrEmpty) {
    EXPECT_EQ(GetProperty("test.missing", "fallback"), "fallback");
    ASSERT_TRUE(SetProperty("test.empty", ""));
    // A stored empty value reads like a missing one through this function; PropertyStore itself
    // still tells them apart.
    EXPECT_EQ(GetProperty("test.empty", "fallback"), "fallback");
    ASSERT_TRUE(SetProperty("test.key", "value with blanks "));
    EXPECT_EQ(GetProperty("test.key", "fallback"), "value with blanks ");
    ASSERT_TRUE(SetProperty("test.key", "replaced"));
    EXPECT_EQ(GetProperty("test.key", ""), "replaced");
}

struct IntCase {
    const char* text;
    int32_t expected;  // kDefault when the text must be refused
};
// None of the texts that parse yields this value, so a result of -42 can only mean a refusal.
constexpr int32_t kDefault = -42;

// Joins the fixture with the parameter, so every case starts with an empty store of its own.
class IntPropertyTest : public PropertiesTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(IntPropertyTest, ParsesOrFallsBack) {
    ASSERT_TRUE(SetProperty("test.int", GetParam().text));
    EXPECT_EQ(GetIntProperty<int32_t>("test.int", kDefault), GetParam().expected)
            << "'" << GetParam().text << "'";
}

// The edges come in pairs around the int32_t range: 2147483647 is taken, 2147483648 is not.
// Leading blanks and a plus sign are accepted, trailing characters are not. "0x10" is hexadecimal
// 16, but "010" is decimal 10 rather than octal 8, and a sign before 0x is refused.
INSTANTIATE_TEST_SUITE_P(
        Edges, IntPropertyTest,
        ::testing::Values(IntCase{"0", 0}, IntCase{"2147483647", INT32_MAX},
                          IntCase{"2147483648", kDefault}, IntCase{"-2147483648", INT32_MIN},
                          IntCase{"-2147483649", kDefault}, IntCase{" 42", 42},
                          IntCase{"\t -7", -7}, IntCase{"+5", 5}, IntCase{"42 ", kDefault},
                          IntCase{"4 2", kDefault}, IntCase{"0x10", 16}, IntCase{"0X1f", 31},
                          IntCase{"0x7fffffff", INT32_MAX}, IntCase{"0x80000000", kDefault},
                          IntCase{"-0x10", kDefault}, IntCase{"0x", kDefault}, IntCase{"010", 10},
                          IntCase{"12abc", kDefault}, IntCase{"abc", kDefault},
                          IntCase{"-", kDefault}, IntCase{"", kDefault},
                          IntCase{"99999999999999999999", kDefault}));

TEST_F(PropertiesTest, IntPropertyHonoursBoundsAndWidths) {
    ASSERT_TRUE(SetProperty("test.int", "11"));
    // A value out of bounds gives the default and is not clamped: 11 with a maximum of 10 yields
    // 5, not 10. The next line shows that the bound itself is allowed.
    EXPECT_EQ(GetIntProperty("test.int", 5, 0, 10), 5);
    EXPECT_EQ(GetIntProperty("test.int", 5, 0, 11), 11);
    EXPECT_EQ(GetIntProperty("test.int", 5, 12, 20), 5);
    EXPECT_EQ(GetIntProperty<int8_t>("test.int", 1), 11);
    ASSERT_TRUE(SetProperty("test.int", "128"));
    // 128 is one more than int8_t can hold; it must fall back to 1 instead of wrapping to -128.
    EXPECT_EQ(GetIntProperty<int8_t>("test.int", 1), 1);
    ASSERT_TRUE(SetProperty("test.int", "9223372036854775807"));
    EXPECT_EQ(GetIntProperty<int64_t>("test.int", 1), INT64_MAX);
    ASSERT_TRUE(SetProperty("test.int", "9223372036854775808"));
    EXPECT_EQ(GetIntProperty<int64_t>("test.int", 1), 1);
}

TEST_F(PropertiesTest, UintPropertyRefusesSignsAndOverflow) {
    // The C function strtoull accepts "-1" and wraps it to a huge number, so the sign has to be
    // refused separately, also when blanks come before it. The default 9 is not the value of any
    // accepted text.
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {{"4294967295", UINT32_MAX},
                 {"4294967296", 9},
                 {"0xffffffff", UINT32_MAX},
                 {"-1", 9},
                 {" -1", 9},
                 {"  7", 7},
                 {"+7", 7},
                 {"7x", 9},
                 {"", 9}};
    for (const auto& c : cases) {
        ASSERT_TRUE(SetProperty("test.uint", c.text));
        EXPECT_EQ(GetUintProperty<uint32_t>("test.uint", 9u), c.expected) << "'" << c.text << "'";
    }
    ASSERT_TRUE(SetProperty("test.uint", "100"));
    // The third argument is an inclusive upper limit, so 100 against 99 gives the default.
    EXPECT_EQ(GetUintProperty<uint32_t>("test.uint", 9u, 99u), 9u);
    EXPECT_EQ(GetUintProperty<uint64_t>("test.uint", 9u), 100u);
}

TEST_F(PropertiesTest, BoolPropertyKnowsExactlyThePlatformWords) {
    // Each word is read with the opposite default, so a word that was not recognised would fail
    // the check.
    for (const char* text : {"1", "y", "yes", "on", "true"}) {
        ASSERT_TRUE(SetProperty("test.bool", text));
        EXPECT_TRUE(GetBoolProperty("test.bool", false)) << text;
    }
    for (const char* text : {"0", "n", "no", "off", "false"}) {
        ASSERT_TRUE(SetProperty("test.bool", text));
        EXPECT_FALSE(GetBoolProperty("test.bool", true)) << text;
    }
    // Reading with both defaults shows that the default comes back unchanged; a parser that
    // settled on true or false would fail one of the two.
    for (const char* text : {"TRUE", "Yes", "ON", " 1", "1 ", "2", "tru", ""}) {
        ASSERT_TRUE(SetProperty("test.bool", text));
        EXPECT_TRUE(GetBoolProperty("test.bool", true)) << "'" << text << "'";
        EXPECT_FALSE(GetBoolProperty("test.bool", false)) << "'" << text << "'";
    }
    EXPECT_TRUE(GetBoolProperty("test.bool.missing", true));
}

TEST_F(PropertiesTest, RefusedKeysWriteNothing) {
    // One character more than the longest key accepted by the next test.
    const std::string tooLong(201, 'k');
    // The explicit length in std::string("a\0b", 3) keeps the NUL inside the key. Without it the
    // string would end after "a", which is a valid key.
    for (const std::string& key :
         {std::string(""), std::string("."), std::string(".."), std::string("a."),
          std::string(".a"), std::string("a..b"), std::string("a/b"), std::string("../escape"),
          std::string("/abs"), std::string("a b"), std::string("a\nb"), std::string("t\xc3\xa9"),
          std::string("a*"), std::string("a\0b", 3), tooLong}) {
        EXPECT_FALSE(SetProperty(key, "v")) << "'" << key << "'";
        EXPECT_EQ(GetProperty(key, "absent"), "absent");
    }
    // Also counts names starting with a dot, so a refused write may not even leave a temporary
    // file. The next line looks where "../escape" would have landed.
    EXPECT_TRUE(std::filesystem::is_empty(dirs_.propertyDir()));
    EXPECT_FALSE(std::filesystem::exists(dirs_.root() + "/escape"));
}

TEST_F(PropertiesTest, AcceptsEveryAllowedCharacterAndTheLongestKey) {
    const std::string longest(200, 'k');
    for (const std::string& key : {std::string("a"), std::string("a.b-c_d@e:f.G9"),
                                   std::string("persist.vendor.display.brightness"), longest}) {
        EXPECT_TRUE(SetProperty(key, "v")) << key;
        EXPECT_EQ(GetProperty(key, ""), "v") << key;
    }
}

TEST_F(PropertiesTest, ValueLimitsKeepTheOldValue) {
    ASSERT_TRUE(SetProperty("test.value", "old"));
    // 91 bytes is the most an ordinary value may have, matching Android's 92-byte buffer with its
    // terminating NUL.
    EXPECT_TRUE(SetProperty("test.value91", std::string(91, 'v')));
    EXPECT_FALSE(SetProperty("test.value", std::string(92, 'v')));
    EXPECT_FALSE(SetProperty("test.value", std::string("nul\0inside", 10)));
    EXPECT_FALSE(SetProperty("test.value", "bad utf8 \xff"));
    // Three refused writes went to this key, and none may have emptied or shortened what was
    // there.
    EXPECT_EQ(GetProperty("test.value", ""), "old");
    EXPECT_TRUE(SetProperty("test.value", "caf\xc3\xa9"));
    // Read-only keys may hold longer values.
    EXPECT_TRUE(SetProperty("ro.test.long", std::string(300, 'r')));
    EXPECT_EQ(GetProperty("ro.test.long", ""), std::string(300, 'r'));
}

TEST_F(PropertiesTest, ReadOnlyKeysAreWriteOnce) {
    EXPECT_TRUE(SetProperty("ro.build.characteristics", "tv"));
    EXPECT_FALSE(SetProperty("ro.build.characteristics", "default"));
    // Writing the same value again is refused too; the store does not treat it as a harmless
    // repeat.
    EXPECT_FALSE(SetProperty("ro.build.characteristics", "tv"));
    EXPECT_EQ(GetProperty("ro.build.characteristics", ""), "tv");
    // Only the "ro." prefix counts.
    EXPECT_TRUE(SetProperty("rom.key", "1"));
    EXPECT_TRUE(SetProperty("rom.key", "2"));
}

TEST_F(PropertiesTest, CorruptEntriesReadAsAbsentWithoutHarmingOthers) {
    ASSERT_TRUE(SetProperty("test.good", "fine"));
    // The bytes 0xff and 0xfe never occur in valid UTF-8.
    writeRaw("test.badutf8", "\xff\xfe");
    writeRaw("test.toolong", std::string(500, 'x'));
    writeRaw("test.nul", std::string("a\0b", 3));
    ASSERT_EQ(mkdir((dirs_.propertyDir() + "/test.dir").c_str(), 0700), 0);
    // The link's target is readable and holds valid text, so "absent" below can only come from
    // refusing to follow the link.
    std::ofstream(dirs_.root() + "/outside") << "planted";
    ASSERT_EQ(symlink((dirs_.root() + "/outside").c_str(),
                      (dirs_.propertyDir() + "/test.link").c_str()),
              0);

    for (const char* key : {"test.badutf8", "test.toolong", "test.nul", "test.dir", "test.link"}) {
        EXPECT_EQ(GetProperty(key, "absent"), "absent") << key;
    }
    EXPECT_EQ(GetProperty("test.good", ""), "fine");

    // Writing through the symlink's name replaces the link, never the file it points to.
    EXPECT_TRUE(SetProperty("test.link", "mine"));
    EXPECT_EQ(GetProperty("test.link", ""), "mine");
    std::string outside;
    std::getline(std::ifstream(dirs_.root() + "/outside"), outside);
    EXPECT_EQ(outside, "planted");
}

TEST_F(PropertiesTest, LeftoverTemporaryFilesAreIgnored) {
    ASSERT_TRUE(SetProperty("test.key", "committed"));
    // A writer that died before its rename: pid_max is far below this pid.
    const std::string stale = ".test.key.tmp.2147483000.0";
    // Carries this process's own pid, so its writer counts as alive and the file must survive the
    // write of test.other below.
    const std::string live = ".test.key.tmp." + std::to_string(getpid()) + ".999999";
    writeRaw(stale, "torn");
    writeRaw(live, "in flight");
    EXPECT_EQ(GetProperty("test.key", ""), "committed");

    ASSERT_TRUE(SetProperty("test.other", "x"));
    EXPECT_TRUE(std::ifstream(dirs_.propertyDir() + "/" + live).good());
    EXPECT_EQ(GetProperty("test.key", ""), "committed");
    // Lists through a second store object on the same directory, which must show the two committed
    // keys in order and neither temporary file.
    const auto all = hostprops::PropertyStore(dirs_.propertyDir()).list();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, "test.key");
    EXPECT_EQ(all[1].first, "test.other");
}

TEST_F(PropertiesTest, WaitForPropertySeesAnotherThreadsWrite) {
    std::thread writer([] { SetProperty("test.wait", "ready"); });
    // The write may land before or during the wait, and both must succeed. The ten seconds are
    // only a ceiling for a slow machine.
    EXPECT_TRUE(android::base::WaitForProperty("test.wait", "ready", std::chrono::seconds(10)));
    writer.join();
    EXPECT_TRUE(android::base::WaitForPropertyCreation("test.wait", std::chrono::seconds(1)));
    // The value stays "ready", so this wait can end only by its timeout, which is kept short for
    // that reason.
    EXPECT_FALSE(
            android::base::WaitForProperty("test.wait", "never", std::chrono::milliseconds(20)));
    EXPECT_FALSE(
            android::base::WaitForPropertyCreation("test.nobody", std::chrono::milliseconds(20)));
}

}  // namespace
