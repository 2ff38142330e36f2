#pragma once

#include <array>
#include <cstddef>

namespace composer {

// Where each enhancement value stands in PanelState::enhance: its EnhanceItem value.
namespace enhance_index {
inline constexpr size_t kBright = 1;
inline constexpr size_t kContrast = 2;
inline constexpr size_t kDenoise = 3;
inline constexpr size_t kDetail = 4;
inline constexpr size_t kEdge = 5;
inline constexpr size_t kSaturation = 6;
}  // namespace enhance_index

// What a display panel shows depends on these values only: the state a display backend holds, in
// the units of the display configuration HAL. PanelRenderer turns it into a picture; README.md
// beside this file lists how each value shows.
struct PanelState {
    int portType = 4;          // DisplayPortType
    int activeMode = 10;       // a CTA-861 video identification code; negative: no active mode
    int layerMode = 0;         // LayerMode: 2D, side-by-side, top-bottom, frame packing
    int pixelFormat = 0;       // PixelFormat
    int dataspaceMode = 0;     // Dataspace
    int currentDataspace = 3;  // what an automatic dataspace mode resolved to
    std::array<int, 4> margins = {100, 100, 100, 100};  // percent: left, right, top, bottom
    // Indexed by EnhanceItem: mode, bright, contrast, denoise, detail, edge, saturation, colour
    // temperature.
    std::array<int, 8> enhance = {0, 50, 50, 50, 50, 50, 50, 0};
    int colorTemperatureCommand = 50;  // the value of setDisplayArgs command 3
    int smartBacklight = 0;            // the value of setDisplayArgs command 2
    bool hdcpEnabled = true;
    int hdcpLevel = 5;  // HdcpLevel of the connected sink

    bool operator==(const PanelState& other) const {
        return portType == other.portType && activeMode == other.activeMode &&
               layerMode == other.layerMode && pixelFormat == other.pixelFormat &&
               dataspaceMode == other.dataspaceMode && currentDataspace == other.currentDataspace &&
               margins == other.margins && enhance == other.enhance &&
               colorTemperatureCommand == other.colorTemperatureCommand &&
               smartBacklight == other.smartBacklight && hdcpEnabled == other.hdcpEnabled &&
               hdcpLevel == other.hdcpLevel;
    }
    bool operator!=(const PanelState& other) const { return !(*this == other); }
};

}  // namespace composer
