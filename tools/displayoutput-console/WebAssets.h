#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace console {

// A file of web/ as compiled in, by its file name ("index.html").
struct EmbeddedFile {
    std::string_view name;
    std::string_view bytes;
};

// Every file of web/; written by EmbedAssets.cmake.
const std::vector<EmbeddedFile>& embeddedFiles();

struct WebAsset {
    std::string_view bytes;
    std::string_view contentType;
};

// The page's file served at path ("/" is index.html); nullopt for any other path.
std::optional<WebAsset> webAsset(std::string_view path);

}  // namespace console
