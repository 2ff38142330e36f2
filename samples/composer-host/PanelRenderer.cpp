/*
 * Paints a panel's state as a picture in a fixed order: test cards, detail filters, colour
 * settings, black margins, then a grey frame. The raster size comes from the active mode's timing,
 * and the caption computes its size in the same way, so the two agree. A state without a signal
 * takes a short path that draws a text and the frame and leaves out the picture settings and
 * margins. Nothing is kept between calls; the steps work in turn on one image passed by reference.
 */
#include "PanelRenderer.h"

#include <vendor/display/config/1.0/types.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "BitmapFont.h"
#include "ColourPipeline.h"
#include "DetailFilters.h"
#include "TestCard.h"
#include "VideoTimings.h"

namespace composer {

namespace {

namespace hal = ::vendor::display::config::V1_0;

constexpr Rgb kBadgeOn = {0, 150, 0};
constexpr Rgb kBadgeOff = {180, 0, 0};
constexpr Rgb kBadgeOther = {200, 130, 0};
constexpr Rgb kNoSignalText = {160, 160, 160};
constexpr const char* kDataspace = "DATASPACE_MODE_";

// An enumerator's name without its type prefix, words split: "PIXEL_FORMAT_RGB888_8bit" gives
// "RGB888 8bit". A value without a name gives its hexadecimal form, "0x9".
template <typename Enum>
std::string nameOf(int value, const std::string& prefix) {
    std::string name = hal::toString(static_cast<Enum>(value));
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    // The hexadecimal text of an unknown value fails it and is returned as it is.
    if (name.rfind(prefix, 0) != 0) return name;
    name.erase(0, prefix.size());
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

struct Size {
    int width;
    int height;
};

// The raster a mode is shown at. The height comes from the aspect ratio and not from the mode's
// line count, because a mode's pixels need not be square: a 720 wide 4:3 mode gives 640 by 640 * 3
// / 4 = 480. Without a timing the result is 16:9, 640x360.
Size sizeOf(const std::optional<VideoTiming>& timing) {
    const int aspectWidth = timing ? timing->aspectWidth : 16;
    const int aspectHeight = timing ? timing->aspectHeight : 9;
    const int width =
            timing ? std::min(timing->width, PanelRenderer::kMaxWidth) : PanelRenderer::kMaxWidth;
    const int height =
            static_cast<int>(std::lround(static_cast<double>(width) * aspectHeight / aspectWidth));
    // PngCodec refuses an image with a side of 0, so an extreme ratio still gets one row.
    return {width, std::max(height, 1)};
}

bool hasSignal(const PanelState& state) {
    return state.portType != static_cast<int>(hal::DisplayPortType::DISPLAY_PORT_NONE) &&
           state.activeMode >= 0;
}

CardBadge hdcpBadgeOf(const PanelState& state) {
    // Tested before the level, which describes the sink and stays set while HDCP is off; a
    // disabled link would otherwise get a green badge.
    if (!state.hdcpEnabled) return {"HDCP OFF", kBadgeOff};
    switch (static_cast<hal::HdcpLevel>(state.hdcpLevel)) {
        case hal::HdcpLevel::HDCP_V1:
            return {"HDCP 1.X", kBadgeOn};
        case hal::HdcpLevel::HDCP_V2:
            return {"HDCP 2.0", kBadgeOn};
        case hal::HdcpLevel::HDCP_V2_1:
            return {"HDCP 2.1", kBadgeOn};
        case hal::HdcpLevel::HDCP_V2_2:
            return {"HDCP 2.2", kBadgeOn};
        case hal::HdcpLevel::HDCP_NONE:
            return {"NO HDCP", kBadgeOther};
        case hal::HdcpLevel::HDCP_NO_OUTPUT:
            return {"HDCP NO OUTPUT", kBadgeOther};
        // Reached by numbers outside the enumeration, since the state holds a plain int.
        default:
            return {"HDCP ?", kBadgeOther};
    }
}

void drawNoSignal(RgbImage& image) {
    constexpr const char* kText = "NO SIGNAL";
    const int scale = 2;
    BitmapFont::draw(image, (image.width() - BitmapFont::textWidth(kText, scale)) / 2,
                     (image.height() - BitmapFont::textHeight(scale)) / 2, kText, scale,
                     kNoSignalText);
}

// A 2D panel shows a 3D signal as the two views it packs, each squeezed into its half.
void drawCards(RgbImage& image, const PanelState& state, CardContent content) {
    const int w = image.width();
    const int h = image.height();
    // content is this function's own copy, so the eye mark can change between the two cards
    // without reaching the caller.
    auto pair = [&](const Rect& left, const Rect& right) {
        content.eye = "L";
        drawTestCard(image, left, content);
        content.eye = "R";
        drawTestCard(image, right, content);
    };
    switch (static_cast<hal::LayerMode>(state.layerMode)) {
        case hal::LayerMode::LAYER_MODE_3D_SIDE_BY_SIDE:
            // The right view takes the odd column: a width of 639 splits into 319 and 320.
            pair({0, 0, w / 2, h}, {w / 2, 0, w - w / 2, h});
            break;
        case hal::LayerMode::LAYER_MODE_3D_TOP_BOTTOM:
            pair({0, 0, w, h / 2}, {0, h / 2, w, h - h / 2});
            break;
        case hal::LayerMode::LAYER_MODE_3D_FRAME_PACKING: {
            // Two full views stacked with the blank "active space" between them: 45 lines in
            // the 2205 of 1080p frame packing.
            const int gap = std::max(1, static_cast<int>(std::lround(h * 45.0 / 2205.0)));
            // For h = 360 the gap is lround(7.35) = 7 and a view has 353 / 2 = 176 rows. The
            // second view is placed from the bottom, at row 184, so the row lost in the division
            // joins the gap, which keeps the new image's black.
            const int view = (h - gap) / 2;
            pair({0, 0, w, view}, {0, h - view, w, view});
            break;
        }
        default:
            drawTestCard(image, {0, 0, w, h}, content);
            break;
    }
}

// Blackens four bands around the visible area. They overlap in the corners, and a band of zero
// width or height fills nothing.
void cutOutside(RgbImage& image, const Rect& visible) {
    const int w = image.width();
    const int h = image.height();
    image.fill({0, 0, w, visible.y}, {});
    image.fill({0, visible.bottom(), w, h - visible.bottom()}, {});
    image.fill({0, 0, visible.x, h}, {});
    image.fill({visible.right(), 0, w - visible.right(), h}, {});
}

void drawOutline(RgbImage& image) {
    const int w = image.width();
    const int h = image.height();
    const Rgb c = PanelRenderer::kOutline;
    image.fill({0, 0, w, 1}, c);
    image.fill({0, h - 1, w, 1}, c);
    image.fill({0, 0, 1, h}, c);
    image.fill({w - 1, 0, 1, h}, c);
}

}  // namespace

std::vector<std::string> PanelRenderer::label(const PanelState& state) {
    const auto timing = videoTimingOf(state.activeMode);
    const Size size = sizeOf(timing);
    std::vector<std::string> lines;
    lines.push_back(timing ? "VIC " + std::to_string(timing->code) + ": " + timing->name()
                           : "MODE " + std::to_string(state.activeMode) + ": NO CTA-861 TIMING");
    std::string dataspace = "DATASPACE " + nameOf<hal::Dataspace>(state.dataspaceMode, kDataspace);
    if (state.dataspaceMode == static_cast<int>(hal::Dataspace::DATASPACE_MODE_AUTO)) {
        dataspace += " (" + nameOf<hal::Dataspace>(state.currentDataspace, kDataspace) + ")";
    }
    lines.push_back(nameOf<hal::DisplayPortType>(state.portType, "DISPLAY_PORT_") + ", FORMAT " +
                    nameOf<hal::PixelFormat>(state.pixelFormat, "PIXEL_FORMAT_") + ", " + dataspace);
    if (state.layerMode != static_cast<int>(hal::LayerMode::LAYER_MODE_2D)) {
        lines.push_back("LAYER MODE " + nameOf<hal::LayerMode>(state.layerMode, "LAYER_MODE_"));
    }
    lines.push_back("SHOWN AT " + std::to_string(size.width) + "x" + std::to_string(size.height));
    return lines;
}

Rect PanelRenderer::visibleArea(const PanelState& state, int width, int height) {
    // Pixels to remove on one side. A margin of 90 on 640 pixels cuts 640 * 10 / 200 = 32; a
    // margin of 0 cuts half, so two zeros leave no picture.
    auto cut = [](int length, int margin) {
        const int percent = std::clamp(margin, 0, 100);
        return static_cast<int>(std::lround(length * (100 - percent) / 200.0));
    };
    const int left = cut(width, state.margins[0]);
    const int right = width - cut(width, state.margins[1]);
    const int top = cut(height, state.margins[2]);
    const int bottom = height - cut(height, state.margins[3]);
    // Rounding can make the edges cross: with a height of 361 and both margins 0, each cut is
    // lround(180.5) = 181, so top is 181 and bottom 180. The clamp turns that -1 into an empty
    // area.
    return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

RgbImage PanelRenderer::render(const PanelState& state) {
    const Size size = sizeOf(videoTimingOf(state.activeMode));
    RgbImage image(size.width, size.height);
    if (!hasSignal(state)) {
        drawNoSignal(image);
        drawOutline(image);
        return image;
    }
    drawCards(image, state, CardContent{label(state), hdcpBadgeOf(state), ""});
    applyDetail(image, detailSettingsOf(state));
    applyColour(image, colourSettingsOf(state));
    // Comes after the filters and the colour step, so the margins stay black at high brightness
    // and no blur mixes them into the picture. The frame follows, so that it shows the full raster
    // even when the margins hide everything.
    cutOutside(image, visibleArea(state, size.width, size.height));
    drawOutline(image);
    return image;
}

}  // namespace composer
