#pragma once

#include <string_view>

#include "RgbImage.h"

namespace composer {

// A built-in 5x7 pixel font for the panel's labels: capitals, digits and common punctuation.
// Lower-case letters are drawn as capitals; any other character as '?'. Each glyph cell is 6x8
// pixels (one pixel of spacing), multiplied by scale.
class BitmapFont {
  public:
    static constexpr int kGlyphWidth = 5;
    static constexpr int kGlyphHeight = 7;
    static constexpr int kAdvance = kGlyphWidth + 1;
    static constexpr int kLineHeight = kGlyphHeight + 1;

    static int textWidth(std::string_view text, int scale);
    static int textHeight(int scale) { return kGlyphHeight * scale; }

    // Draws text with its top-left corner at (x, y); pixels outside the image are skipped.
    static void draw(RgbImage& image, int x, int y, std::string_view text, int scale, Rgb colour);
};

}  // namespace composer
