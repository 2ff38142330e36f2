#pragma once

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "PanelRenderer.h"
#include "PngCodec.h"
#include "RgbImage.h"

namespace composer {

// The picture of state as a reader of the snapshot gets it: rendered, encoded and decoded again
// by libpng.
inline RgbImage pictureOf(const PanelState& state) {
    std::vector<uint8_t> png;
    std::string error;
    RgbImage image;
    if (!PngCodec::encode(PanelRenderer::render(state), &png, &error) ||
        !PngCodec::decode(png, &image, &error)) {
        return RgbImage();
    }
    return image;
}

// The PNG at path, when there is a whole one.
inline std::optional<RgbImage> readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    RgbImage image;
    std::string error;
    if (!PngCodec::decode(bytes, &image, &error)) return std::nullopt;
    return image;
}

inline bool isGrey(const RgbImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgb p = image.at(x, y);
            if (p.r != p.g || p.g != p.b) return false;
        }
    }
    return true;
}

}  // namespace composer
