/*
 * Runs the console's command line parser on argument lists and checks the resulting fields or the
 * error text. Both tests go through one helper that builds argc and argv the way main would
 * receive them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConsoleOptions.h"

namespace console {
namespace {

bool parse(std::vector<const char*> args, ConsoleOptions* options, std::string* error) {
    // The parser is given a program name at index 0, as in a real argv, so an empty list still
    // makes argc 1.
    args.insert(args.begin(), "displayoutput-console");
    return options->parse(static_cast<int>(args.size()), args.data(), error);
}

TEST(ConsoleOptionsTest, TakesItsFlagsInEitherFormAndDefaultsToAFreePort) {
    ConsoleOptions options;
    std::string error;
    ASSERT_TRUE(parse({"--snapshot", "/tmp/p.png", "--port=8123", "--url-file", "u", "--wait-ms=50"},
                      &options, &error))
            << error;
    EXPECT_EQ(options.snapshotPath, "/tmp/p.png");
    EXPECT_EQ(options.port, 8123);
    EXPECT_EQ(options.urlFile, "u");
    EXPECT_EQ(options.waitMs, 50);

    ConsoleOptions defaults;
    ASSERT_TRUE(parse({}, &defaults, &error));
    EXPECT_EQ(defaults.port, 0);
    EXPECT_TRUE(defaults.snapshotPath.empty());
}

TEST(ConsoleOptionsTest, RefusesBadFlagsAndValuesNamingThem) {
    struct Bad {
        std::vector<const char*> args;
        const char* named;
    };
    // 65536 is one more than the highest TCP port, 65535, and 80x starts with a valid number but
    // has a trailing letter. The second field is text that the error must contain, so that the
    // user can tell which argument was wrong.
    const Bad cases[] = {
            {{"--port", "65536"}, "--port"},   {{"--port", "-1"}, "--port"},
            {{"--port", "80x"}, "--port"},     {{"--port"}, "--port needs a value"},
            {{"--snapshot="}, "--snapshot"},   {{"--wait-ms", "60001"}, "--wait-ms"},
            {{"--bind", "0.0.0.0"}, "--bind"}, {{"extra"}, "extra"},
    };
    for (const Bad& c : cases) {
        ConsoleOptions options;
        std::string error;
        EXPECT_FALSE(parse(c.args, &options, &error)) << c.named;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace console
