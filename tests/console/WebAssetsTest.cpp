/*
 * Checks that the embedded web files are found by exact path with their content types, and that
 * their text names no outside host.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "WebAssets.h"

namespace console {
namespace {

TEST(WebAssetsTest, ServesThePageAndItsFilesByPathWithTheirTypes) {
    const auto index = webAsset("/");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->contentType, "text/html; charset=utf-8");
    EXPECT_EQ(webAsset("/index.html")->bytes, index->bytes);
    EXPECT_EQ(webAsset("/console.js")->contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(webAsset("/console.css")->contentType, "text/css; charset=utf-8");
    for (const char* path : {"/missing.js", "console.js", "", "/../console.js", "/web/index.html"}) {
        EXPECT_FALSE(webAsset(path)) << path;
    }
}

// The page works without a network: it names no other host, and loads only its own files.
TEST(WebAssetsTest, ThePageFetchesNothingFromAnywhereElse) {
    // After the two slashes a letter or digit must follow, so "// note" passes while "//host" is
    // caught.
    const std::regex elsewhere(R"re((https?:)?//[A-Za-z0-9])re");
    const std::regex loads(R"re((src|href)\s*=\s*"([^"]*)")re");
    for (const EmbeddedFile& file : embeddedFiles()) {
        const std::string text(file.bytes);
        EXPECT_FALSE(std::regex_search(text, elsewhere)) << file.name;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), loads);
             it != std::sregex_iterator(); ++it) {
            // Attributes hold relative names: "console.js" is looked up as "/console.js", while
            // "/console.js" would become "//console.js".
            EXPECT_TRUE(webAsset("/" + (*it)[2].str())) << file.name << " loads " << (*it)[2];
        }
    }
    // Without this count, an empty list would pass the loop unchecked.
    EXPECT_EQ(embeddedFiles().size(), 3u);
}

}  // namespace
}  // namespace console
