#pragma once

#include <string>
#include <vector>

#include "PanelState.h"
#include "RgbImage.h"

namespace composer {

// Draws what a display panel in a given state shows: a test card at the active mode's aspect
// ratio, scaled down to at most kMaxWidth pixels wide, through the panel's picture settings. Pure
// and thread-safe; README.md beside this file tables how each value of the state shows.
class PanelRenderer {
  public:
    static constexpr int kMaxWidth = 640;
    static constexpr Rgb kOutline = {128, 128, 128};

    static RgbImage render(const PanelState& state);

    // The lines of the card's centred label: the mode, port, pixel format and dataspace, the 3D
    // mode when not 2D, and the size the picture is shown at.
    static std::vector<std::string> label(const PanelState& state);

    // The part of a width x height raster that the margins leave visible. Margins are percent of
    // the raster, clamped to 0..100: left and right (the first pair) of the width, top and bottom
    // (the second pair) of the height; 100 shows the whole raster, 90 cuts 5% on that side.
    static Rect visibleArea(const PanelState& state, int width, int height);
};

}  // namespace composer
