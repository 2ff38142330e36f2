/*
 * Looks a request path up among the embedded files by exact name, and derives the content type
 * from the name's suffix.
 */
#include "WebAssets.h"

namespace console {

namespace {

std::string_view contentTypeOf(std::string_view name) {
    auto endsWith = [&](std::string_view suffix) {
        return name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (endsWith(".html")) return "text/html; charset=utf-8";
    if (endsWith(".css")) return "text/css; charset=utf-8";
    if (endsWith(".js")) return "text/javascript; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace

std::optional<WebAsset> webAsset(std::string_view path) {
    if (path == "/") path = "/index.html";
    // An empty path has no front() to test, and without the slash test the next step would cut a
    // real letter off the name.
    if (path.empty() || path.front() != '/') return std::nullopt;
    path.remove_prefix(1);
    for (const EmbeddedFile& file : embeddedFiles()) {
        // The asset views the embedded bytes and copies nothing.
        if (file.name == path) return WebAsset{file.bytes, contentTypeOf(file.name)};
    }
    return std::nullopt;
}

}  // namespace console
