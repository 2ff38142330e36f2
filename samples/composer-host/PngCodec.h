#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RgbImage.h"

namespace composer {

// PNG through libpng's simplified API: 8-bit RGB, tagged sRGB.
class PngCodec {
  public:
    // Images larger than this per side are refused both ways.
    static constexpr int kMaxSide = 8192;

    // Encodes image into *png (replacing its content). False with *error set on failure.
    static bool encode(const RgbImage& image, std::vector<uint8_t>* png, std::string* error);

    // Decodes any PNG into 8-bit RGB (alpha dropped over black). False with *error set when the
    // bytes are not a PNG libpng can read or the image is too large.
    static bool decode(const std::vector<uint8_t>& png, RgbImage* image, std::string* error);
};

}  // namespace composer
