/*
 * Checks shell completion by passing completions() the words typed so far, the last one being the
 * word to complete, and comparing the candidates it returns. A second test holds the first-word
 * candidates against the operation catalog and looks for the key lines of the generated bash
 * script.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "displayoutputctl/Completion.h"
#include "displayoutputctl/OperationCatalog.h"

namespace displayoutputctl {
namespace {

using Words = std::vector<std::string>;

// The last typed word may be an empty string, meaning nothing typed yet, but the list itself must
// not be empty, since the failure message reads its back().
struct Case {
    Words typed;
    Words expected;
};

// Candidates are compared as whole vectors, so their order counts too. An option's value is
// skipped when finding the position: in "--wait-ms 5 versi" the last word is still the command. A
// value that is a free number gets no candidates, and "-1" is not mistaken for the start of a
// flag.
TEST(CompletionTest, CompletesFlagsCommandsOperationsAndEnumNamesWhereTheyGo) {
    const Case cases[] = {
            {{"--json", "dum"}, {"dump"}},
            {{"-"}, {"--json", "--stdin", "--wait-ms", "--timeout-ms", "--help"}},
            {{"--wait-ms", ""}, {}},
            {{"--wait-ms", "5", "versi"}, {"version"}},
            {{"--timeout-ms", ""}, {}},
            {{"--timeout-ms", "5", "--wait-ms", "5", "versi"}, {"version"}},
            {{"setEnhanceComponent", "0", "enhance_b"}, {"ENHANCE_BRIGHT"}},
            {{"setEnhanceComponent", "0", "ENHANCE_BRIGHT", ""}, {}},
            {{"setHdmiFullscreen", "0", ""}, {"true", "false"}},
            {{"getSupportModes", "0", "DISPLAY_PORT_H"}, {"DISPLAY_PORT_HDMI"}},
            {{"setDisplay3DMode", "0", "layer_mode_3d_t"}, {"LAYER_MODE_3D_TOP_BOTTOM"}},
            {{"getDisplayOutput", "--"}, {"--help"}},
            {{"getDisplayOutput", "-1"}, {}},
            {{"help", "setEnh"}, {"setEnhanceComponent"}},
            {{"dump", "--"}, {"--hal", "--json", "--help"}},
            {{"watch", "--interval", ""}, {}},
            {{"watch", "--c"}, {"--count"}},
            {{"completion", ""}, {"bash", "zsh"}},
            {{"SetEnhanceComponent", "0", "enhance_sat"}, {"ENHANCE_SATURATION"}},
            {{"nosuch", ""}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(completions(c.typed), c.expected) << c.typed.back();
    }
}

TEST(CompletionTest, TheFirstWordIsAnyOperationOrCommand) {
    const Words all = completions({""});
    for (const Operation& operation : operations()) {
        EXPECT_NE(std::find(all.begin(), all.end(), operation.name), all.end()) << operation.name;
    }
    for (const char* command : {"dump", "watch", "help", "list", "version", "call"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), command), all.end()) << command;
    }
    for (const std::string& word : completions({"getDisplayO"})) {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(word.rfind("getDisplayO", 0), 0u) << word;
    }
    const std::string script = bashCompletionScript();
    EXPECT_NE(script.find("__complete"), std::string::npos);
    // The newline in the searched text pins that the registration line ends right after the
    // program name.
    EXPECT_NE(script.find("complete -F _displayoutputctl displayoutputctl\n"), std::string::npos);
}

}  // namespace
}  // namespace displayoutputctl
