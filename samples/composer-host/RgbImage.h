/*
 * Holds 8-bit RGB pictures in one contiguous buffer without padding between rows, so a codec can
 * take the bytes as they are. Pixel access and filling share one offset calculation; filling clips
 * to the image, while single-pixel access leaves the bounds to the caller.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace composer {

// An 8-bit sRGB colour.
struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Exclusive edge: x = 2 and width = 3 cover columns 2 to 4, and right() is 5.
    int right() const { return x + width; }
    int bottom() const { return y + height; }
};

// Rows of packed 8-bit R, G, B samples, top row first, sRGB-encoded.
class RgbImage {
  public:
    RgbImage() = default;
    // Negative sizes become 0. The samples start at zero, so a new image is black.
    RgbImage(int width, int height)
        : mWidth(std::max(width, 0)),
          mHeight(std::max(height, 0)),
          mPixels(static_cast<size_t>(mWidth) * static_cast<size_t>(mHeight) * 3) {}

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    const std::vector<uint8_t>& pixels() const { return mPixels; }
    // The bytes may be changed but not their number, which offset() takes to be width * height *
    // 3.
    std::vector<uint8_t>& pixels() { return mPixels; }

    Rgb at(int x, int y) const {
        const uint8_t* p = &mPixels[offset(x, y)];
        return {p[0], p[1], p[2]};
    }
    void set(int x, int y, Rgb colour) {
        uint8_t* p = &mPixels[offset(x, y)];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
    }
    // Fills the part of area that lies inside the image.
    void fill(const Rect& area, Rgb colour) {
        const int x0 = std::max(area.x, 0);
        const int y0 = std::max(area.y, 0);
        const int x1 = std::min(area.right(), mWidth);
        const int y1 = std::min(area.bottom(), mHeight);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) set(x, y, colour);
        }
    }

  private:
    // The casts widen before multiplying. In a 640 wide image, pixel (2, 1) starts at (640 + 2) *
    // 3 = 1926.
    size_t offset(int x, int y) const {
        return (static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)) * 3;
    }

    int mWidth = 0;
    int mHeight = 0;
    std::vector<uint8_t> mPixels;
};

}  // namespace composer
