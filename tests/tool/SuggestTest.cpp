/*
 * Tests the suggestions offered for a mistyped name: closestNames picks candidates from a list and
 * didYouMean turns them into the text of a message. The operation catalog serves as the list, so
 * the expected names are real operations.
 */
#include <gtest/gtest.h>

#include "displayoutputctl/OperationCatalog.h"
#include "displayoutputctl/Suggest.h"

namespace displayoutputctl {
namespace {

std::vector<std::string> operationNames() {
    std::vector<std::string> names;
    for (const Operation& operation : operations()) names.push_back(operation.name);
    return names;
}

TEST(SuggestTest, OffersTheClosestOperationsBestFirst) {
    const std::vector<std::string> names = operationNames();
    // The pairs cover a missing last letter, wrong case, two swapped letters and another spelling.
    const std::pair<const char*, const char*> best[] = {
            {"getSupportMode", "getSupportModes"},
            {"getdisplayoutput", "getDisplayOutput"},
            {"GETDISPLAYOUTPUTTYPE", "getDisplayOutputType"},
            {"setDisplayOuptutMode", "setDisplayOutputMode"},
            {"getColourTemperature", "getColorTemperature"},
    };
    for (const auto& [typed, expected] : best) {
        const std::vector<std::string> found = closestNames(typed, names);
        // Stops the test on an empty result, because found[0] below needs an element.
        ASSERT_FALSE(found.empty()) << typed;
        EXPECT_EQ(found[0], expected) << typed;
        EXPECT_LE(found.size(), 3u);
    }
    const std::vector<std::string> margins = closestNames("Margin", names);
    EXPECT_EQ(margins, (std::vector<std::string>{"getDisplayMargin", "setDisplayMargin"}));
    // An unrelated word, an empty one and a very long one must give no suggestion rather than a
    // poor one.
    for (const std::string& nothing : {std::string("xyzzy"), std::string(), std::string(500, 'a')}) {
        EXPECT_TRUE(closestNames(nothing, names).empty()) << nothing;
    }
}

TEST(SuggestTest, SaysDidYouMeanOnlyWithSuggestions) {
    // No suggestion gives an empty string, so the result can be appended to a message
    // unconditionally.
    EXPECT_EQ(didYouMean({}), "");
    EXPECT_EQ(didYouMean({"a"}), " (did you mean a?)");
    EXPECT_EQ(didYouMean({"a", "b", "c"}), " (did you mean a, b or c?)");
}

}  // namespace
}  // namespace displayoutputctl
