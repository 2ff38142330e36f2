/*
 * Paints a synthetic test picture into a rectangle of an image, with integer arithmetic
 * throughout. drawTestCard takes the regions from cardLayoutOf, fills them with one pattern helper
 * each, then lays the label and the corner tags over the patterns. The same layout function is
 * public, so changing the proportions there moves the painted patterns and the regions a caller
 * samples together. The helpers keep no state between calls and change nothing but the image they
 * are given.
 */
#include "TestCard.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "BitmapFont.h"

namespace composer {

namespace {

constexpr std::array<Rgb, 8> kBars = {{{191, 191, 191},
                                       {191, 191, 0},
                                       {0, 191, 191},
                                       {0, 191, 0},
                                       {191, 0, 191},
                                       {191, 0, 0},
                                       {0, 0, 191},
                                       {0, 0, 0}}};

constexpr std::array<Rgb, 6> kSkinTones = {{{241, 204, 180},
                                            {224, 172, 138},
                                            {194, 150, 130},
                                            {165, 114, 87},
                                            {115, 82, 68},
                                            {74, 49, 37}}};

constexpr Rgb kWhite = {255, 255, 255};
constexpr Rgb kBlack = {0, 0, 0};
constexpr int kGridPitch = 4;
constexpr int kNoiseMean = 128;
constexpr int kNoiseAmplitude = 32;

// The column where part i of n parts of a span starts.
int split(int origin, int length, int i, int n) {
    // Part i ends where part i + 1 starts, so parts leave no gaps and do not overlap, and the last
    // one ends exactly at origin + length. With length 100 and n 8 the starts are 0, 12, 25, 37,
    // 50, 62, 75 and 87, so widths are 12 or 13. The product is taken in 64 bits so that it does
    // not overflow before the division.
    return origin + static_cast<int>(static_cast<long long>(length) * i / n);
}

void drawBars(RgbImage& image, const Rect& r) {
    const int n = static_cast<int>(kBars.size());
    for (int i = 0; i < n; ++i) {
        const int x0 = split(r.x, r.width, i, n);
        const int x1 = split(r.x, r.width, i + 1, n);
        image.fill({x0, r.y, x1 - x0, r.height}, kBars[static_cast<size_t>(i)]);
    }
}

void drawRamp(RgbImage& image, const Rect& r) {
    for (int x = r.x; x < r.right(); ++x) {
        // An area one pixel wide would otherwise divide by zero. Using width - 1 lets the last
        // column reach 255: at width 256, v equals the column's offset.
        const int span = std::max(r.width - 1, 1);
        const auto v = static_cast<uint8_t>((x - r.x) * 255 / span);
        image.fill({x, r.y, 1, r.height}, {v, v, v});
    }
}

void drawSteps(RgbImage& image, const Rect& r) {
    constexpr int kSteps = 11;
    for (int i = 0; i < kSteps; ++i) {
        const int x0 = split(r.x, r.width, i, kSteps);
        const int x1 = split(r.x, r.width, i + 1, kSteps);
        // Dividing by 10 rather than 11 puts pure black and pure white at the ends: i = 1 gives
        // 25, i = 5 gives 127 and i = 10 gives 255.
        const auto v = static_cast<uint8_t>(i * 255 / (kSteps - 1));
        image.fill({x0, r.y, x1 - x0, r.height}, {v, v, v});
    }
}

void drawSkin(RgbImage& image, const Rect& r) {
    const int n = static_cast<int>(kSkinTones.size());
    for (int i = 0; i < n; ++i) {
        const int x0 = split(r.x, r.width, i, n);
        const int x1 = split(r.x, r.width, i + 1, n);
        image.fill({x0, r.y, x1 - x0, r.height}, kSkinTones[static_cast<size_t>(i)]);
    }
}

void drawGrid(RgbImage& image, const Rect& r) {
    image.fill(r, kBlack);
    for (int y = r.y; y < r.bottom(); ++y) {
        for (int x = r.x; x < r.right(); ++x) {
            // Offsets count from the corner of r, not of the image, so the grid starts with a
            // white line at its left and top edges wherever it is placed.
            if ((x - r.x) % kGridPitch == 0 || (y - r.y) % kGridPitch == 0) image.set(x, y, kWhite);
        }
    }
}

void drawNoise(RgbImage& image, const Rect& r) {
    // A fixed linear congruential sequence (Numerical Recipes constants): the same noise in every
    // picture, so that only the panel's settings change what it looks like.
    uint32_t seed = 12345;
    for (int y = r.y; y < r.bottom(); ++y) {
        for (int x = r.x; x < r.right(); ++x) {
            // Unsigned arithmetic wraps at 2^32, which the sequence relies on. It advances once
            // per pixel, row by row, so areas of the same size get the same noise.
            seed = seed * 1664525u + 1013904223u;
            // The top byte is used because the low bits of such a sequence repeat quickly. Its
            // range 0 to 255 is scaled to 0 to 64 and shifted to -32 to 32; a byte of 128 gives
            // offset 0. The grey stays within 96 to 160, so the cast below cannot wrap.
            const int offset = static_cast<int>(seed >> 24) * (2 * kNoiseAmplitude + 1) / 256 -
                               kNoiseAmplitude;
            const auto v = static_cast<uint8_t>(kNoiseMean + offset);
            image.set(x, y, {v, v, v});
        }
    }
}

// Double-size text on a card of about full size, single on the halves of a 3D picture.
int textScaleOf(const Rect& area) {
    return area.width >= 480 && area.height >= 260 ? 2 : 1;
}

void drawLabel(RgbImage& image, const Rect& area, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const int scale = textScaleOf(area);
    const int pad = 4 * scale;
    int textWidth = 0;
    for (const auto& line : lines)
        textWidth = std::max(textWidth, BitmapFont::textWidth(line, scale));
    const int lineHeight = BitmapFont::kLineHeight * scale;
    const int boxWidth = textWidth + 2 * pad;
    const int boxHeight = static_cast<int>(lines.size()) * lineHeight - scale + 2 * pad;
    const int boxX = area.x + (area.width - boxWidth) / 2;
    const int boxY = area.y + (area.height - boxHeight) / 2;
    // The white rectangle reaches scale pixels beyond the box on all sides, and the black fill
    // after it leaves that margin visible as a frame.
    image.fill({boxX - scale, boxY - scale, boxWidth + 2 * scale, boxHeight + 2 * scale}, kWhite);
    image.fill({boxX, boxY, boxWidth, boxHeight}, kBlack);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int x = area.x + (area.width - BitmapFont::textWidth(lines[i], scale)) / 2;
        BitmapFont::draw(image, x, boxY + pad + static_cast<int>(i) * lineHeight, lines[i], scale,
                         kWhite);
    }
}

void drawTag(RgbImage& image, int x, int y, const std::string& text, int scale, Rgb background) {
    const int pad = 2 * scale;
    image.fill({x, y, BitmapFont::textWidth(text, scale) + 2 * pad,
                BitmapFont::textHeight(scale) + 2 * pad},
               background);
    BitmapFont::draw(image, x + pad, y + pad, text, scale, kWhite);
}

}  // namespace

CardLayout cardLayoutOf(const Rect& area) {
    auto row = [&](int from, int to) {  // from/to in hundredths of the height
        // At height 200 the rows start at 0, 110, 126, 140 and 170. A row's end uses the same
        // percentage as the next row's start, so both round alike.
        const int y0 = split(area.y, area.height, from, 100);
        const int y1 = split(area.y, area.height, to, 100);
        return Rect{area.x, y0, area.width, y1 - y0};
    };
    CardLayout layout;
    layout.bars = row(0, 55);
    layout.ramp = row(55, 63);
    layout.steps = row(63, 70);
    layout.skin = row(70, 85);
    const Rect bottom = row(85, 100);
    // For an odd width the noise gets the extra column: 101 splits into 50 and 51.
    const int middle = split(area.x, area.width, 1, 2);
    layout.grid = {bottom.x, bottom.y, middle - bottom.x, bottom.height};
    layout.noise = {middle, bottom.y, bottom.right() - middle, bottom.height};
    return layout;
}

void drawTestCard(RgbImage& image, const Rect& area, const CardContent& content) {
    const CardLayout layout = cardLayoutOf(area);
    drawBars(image, layout.bars);
    drawRamp(image, layout.ramp);
    drawSteps(image, layout.steps);
    drawSkin(image, layout.skin);
    drawGrid(image, layout.grid);
    drawNoise(image, layout.noise);
    drawLabel(image, area, content.label);
    const int scale = textScaleOf(area);
    const int inset = 4 * scale;
    if (!content.badge.text.empty()) {
        // Must equal the width drawTag computes (text plus twice its padding of 2 * scale), or the
        // badge would not end at the inset from the right edge.
        const int width = BitmapFont::textWidth(content.badge.text, scale) + 4 * scale;
        drawTag(image, area.right() - inset - width, area.y + inset, content.badge.text, scale,
                content.badge.background);
    }
    if (!content.eye.empty()) {
        drawTag(image, area.x + inset, area.y + inset, content.eye, scale, kBlack);
    }
}

}  // namespace composer
