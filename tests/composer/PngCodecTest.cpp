/*
 * Sends generated images through the PNG encoder and decoder and compares the pixels, then checks
 * that input which cannot be encoded or decoded is refused with an error text and leaves the
 * target image alone.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PngCodec.h"

namespace composer {
namespace {

using ::testing::HasSubstr;

// Fills the image from a linear congruential generator with a fixed seed, so each run gets the
// same varied bytes. The unsigned arithmetic wraps on overflow, and the samples come from bits 16
// to 23.
RgbImage patterned(int width, int height) {
    RgbImage image(width, height);
    uint32_t seed = 7;
    for (uint8_t& sample : image.pixels()) {
        seed = seed * 1103515245u + 12345u;
        sample = static_cast<uint8_t>(seed >> 16);
    }
    return image;
}

TEST(PngCodecTest, EncodedImagesDecodeToTheSamePixels) {
    // Covers a single pixel, a normal size and a narrow image whose rows are 3 * 3 = 9 bytes long.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{1, 1}, {640, 360}, {3, 7}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        const RgbImage image = patterned(w, h);
        std::vector<uint8_t> png;
        std::string error;
        ASSERT_TRUE(PngCodec::encode(image, &png, &error)) << error;
        EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 4),
                  (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
        RgbImage decoded;
        ASSERT_TRUE(PngCodec::decode(png, &decoded, &error)) << error;
        EXPECT_EQ(decoded.width(), w);
        EXPECT_EQ(decoded.height(), h);
        EXPECT_EQ(decoded.pixels(), image.pixels());
    }
}

TEST(PngCodecTest, BadInputIsRefusedWithAReason) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_FALSE(PngCodec::encode(RgbImage(), &png, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(PngCodec::encode(patterned(64, 64), &png, &error)) << error;

    // An empty buffer, bytes without a PNG signature, and a real PNG cut in half, which fails only
    // after a valid start.
    std::vector<std::vector<uint8_t>> bad = {
            {},
            {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'},
            std::vector<uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        RgbImage image(2, 2);
        // Cleared so that the text checked below must come from this decode.
        error.clear();
        EXPECT_FALSE(PngCodec::decode(bad[i], &image, &error));
        EXPECT_THAT(error, HasSubstr("libpng"));
        EXPECT_EQ(image.width(), 2);  // untouched
    }
}

}  // namespace
}  // namespace composer
