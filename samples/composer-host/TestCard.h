#pragma once

#include <string>
#include <vector>

#include "RgbImage.h"

namespace composer {

// A small coloured box with a word in it, drawn in a corner of the card.
struct CardBadge {
    std::string text;
    Rgb background;
};

// What goes on one test card besides its fixed patterns.
struct CardContent {
    std::vector<std::string> label;  // lines of the centred label
    CardBadge badge;                 // top-right corner; nothing when its text is empty
    std::string eye;                 // tag in the top-left corner ("L", "R"), or empty
};

// Draws the test card into area, scaled to it. From the top: 75% colour bars (white, yellow,
// cyan, green, magenta, red, blue, black), a grey ramp from black to white over an 11-step grey
// scale (0%, 10%, ... 100%), six skin tones from light to dark (the third and fifth are the
// ColorChecker's "light skin" and "dark skin"), then a fine grid (1-pixel lines every 4 pixels)
// beside a patch of fixed grey noise. The label sits in a black box at the centre.
void drawTestCard(RgbImage& image, const Rect& area, const CardContent& content);

// The regions of a card drawn into area, for tests that sample them.
struct CardLayout {
    Rect bars;
    Rect ramp;
    Rect steps;
    Rect skin;
    Rect grid;
    Rect noise;
};
CardLayout cardLayoutOf(const Rect& area);

}  // namespace composer
