/*
 * Renders pictures for chosen panel states and compares single pixels, areas or label lines with
 * values worked out by hand. stateWith() builds the state, pictureOf() takes it through rendering,
 * PNG encoding and decoding, and the helpers find the sample points, partly from the layout that
 * cardLayoutOf() gives. The expected numbers therefore hold for 8-bit values after rounding.
 * pictureOf() returns an empty image when encoding or decoding fails, so several tests assert the
 * size before they look at pixels.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PanelPictures.h"
#include "PanelRenderer.h"
#include "TestCard.h"

namespace composer {
namespace {

using ::testing::ElementsAreArray;

using namespace enhance_index;

// The change is applied after the mode is set, so it can override mode 16 as well as any other
// field; the aspect test and the no-signal test do that.
PanelState stateWith(const std::function<void(PanelState&)>& change) {
    PanelState state;
    state.activeMode = 16;  // 1920x1080p60, shown at 640x360
    change(state);
    return state;
}

Rect wholeOf(const RgbImage& image) {
    return {0, 0, image.width(), image.height()};
}

// Step i (0 for 0%, 10 for 100%) of the grey scale of a card drawn over area.
Rgb greyStep(const RgbImage& image, const Rect& area, int i) {
    // The scale has 11 equal steps, so the centre of step i lies at (2i + 1)/22 of its width. On a
    // scale 220 pixels wide, step 10 covers 200 to 219 and is sampled at 210.
    const Rect steps = cardLayoutOf(area).steps;
    return image.at(steps.x + static_cast<int>(steps.width * (2 * i + 1) / 22.0),
                    steps.y + steps.height / 2);
}

// Bar i of the colour bars of a card drawn over area, a quarter of the way down.
Rgb bar(const RgbImage& image, const Rect& area, int i) {
    // Eight equal bars put the centre of bar i at (2i + 1)/16 of the width: in an area 640 wide,
    // bar 1 covers 80 to 159 and is sampled at 120. Multiplying before the integer division keeps
    // the position from being rounded early.
    return image.at(area.x + area.width * (2 * i + 1) / 16, area.y + area.height / 4);
}

// Standard deviation of the green channel over the noise patch, used as a measure of how strong
// the noise is. The patch has to be larger than 6 pixels both ways, or no pixel is counted and the
// division by n has no meaning.
double noiseDeviation(const RgbImage& image) {
    const Rect noise = cardLayoutOf(wholeOf(image)).noise;
    double sum = 0;
    double squares = 0;
    int n = 0;
    // Inside the patch, away from the outline and the patch's borders.
    for (int y = noise.y + 3; y < noise.bottom() - 3; ++y) {
        for (int x = noise.x + 3; x < noise.right() - 3; ++x) {
            const double v = image.at(x, y).g;
            sum += v;
            squares += v * v;
            ++n;
        }
    }
    const double mean = sum / n;
    // The mean of the squares minus the square of the mean is the variance. For the values 100 and
    // 110 that is 11050 - 11025 = 25, a deviation of 5.
    return std::sqrt(squares / n - mean * mean);
}

// The width stays at 640 and the height follows from the aspect of the mode, not from its pixel
// counts. Mode 10 is 2880x480 but 4:3, so 640 * 3/4 = 480; mode 98 gives 640 * 135/256 = 337.5,
// rounded to 338. Mode 200 has no timing and gets the 16:9 size.
TEST(PanelRendererTest, PictureTakesTheModesAspectAndTheLabelNamesTheMode) {
    struct Case {
        int mode;
        int width;
        int height;
        std::string firstLine;
    };
    for (const Case& c : std::vector<Case>{
                 {16, 640, 360, "VIC 16: 1920x1080p60 16:9"},
                 {10, 640, 480, "VIC 10: 2880x480i60 4:3"},
                 {1, 640, 480, "VIC 1: 640x480p60 4:3"},
                 {4, 640, 360, "VIC 4: 1280x720p60 16:9"},
                 {98, 640, 338, "VIC 98: 4096x2160p24 256:135"},
                 {107, 640, 270, "VIC 107: 3840x2160p60 64:27"},
                 {200, 640, 360, "MODE 200: NO CTA-861 TIMING"},
         }) {
        SCOPED_TRACE(c.mode);
        const PanelState state = stateWith([&](PanelState& s) { s.activeMode = c.mode; });
        const RgbImage picture = pictureOf(state);
        EXPECT_EQ(picture.width(), c.width);
        EXPECT_EQ(picture.height(), c.height);
        const auto label = PanelRenderer::label(state);
        // With at least two lines, front() and back() cannot be the same line.
        ASSERT_GE(label.size(), 2u);
        EXPECT_EQ(label.front(), c.firstLine);
        EXPECT_EQ(label.back(),
                  "SHOWN AT " + std::to_string(c.width) + "x" + std::to_string(c.height));
    }
}

// Values with a name are spelled out and others are shown in hexadecimal, such as port 3 as 0x3.
// DATASPACE AUTO adds the current dataspace in brackets, an explicit HDR does not, and the layer
// mode has a line only when it differs from the default.
TEST(PanelRendererTest, LabelNamesPortFormatDataspaceAndThreeDMode) {
    struct Case {
        std::function<void(PanelState&)> change;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
            {[](PanelState&) {},
             {"VIC 16: 1920x1080p60 16:9", "HDMI, FORMAT AUTO, DATASPACE AUTO (SDR)",
              "SHOWN AT 640x360"}},
            {[](PanelState& s) {
                 s.portType = 1;
                 s.pixelFormat = 4;
                 s.dataspaceMode = 1;
                 s.layerMode = 1;
             },
             {"VIC 16: 1920x1080p60 16:9", "LCD, FORMAT RGB888 8bit, DATASPACE HDR",
              "LAYER MODE 3D SIDE BY SIDE", "SHOWN AT 640x360"}},
            {[](PanelState& s) {
                 s.portType = 3;
                 s.pixelFormat = 9;
                 s.dataspaceMode = 0;
                 s.currentDataspace = 2;
                 s.layerMode = 7;
             },
             {"VIC 16: 1920x1080p60 16:9", "0x3, FORMAT 0x9, DATASPACE AUTO (WCG)",
              "LAYER MODE 0x7", "SHOWN AT 640x360"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THAT(PanelRenderer::label(stateWith(cases[i].change)),
                    ElementsAreArray(cases[i].lines));
    }
}

TEST(PanelRendererTest, BlackWhiteModesZeroSaturationGivesAGreyPicture) {
    const RgbImage colour = pictureOf(stateWith([](PanelState&) {}));
    // The default picture must contain colour, otherwise the grey result below would say nothing
    // about saturation.
    EXPECT_FALSE(isGrey(colour));
    const RgbImage grey = pictureOf(stateWith([](PanelState& s) { s.enhance[kSaturation] = 0; }));
    // isGrey() is true for an image without pixels, so the size is checked before it.
    ASSERT_EQ(grey.width(), 640);
    EXPECT_TRUE(isGrey(grey));
    // Rec. 709 luma of the 75% yellow bar: (0.2126 + 0.7152) * 191 = 177.2.
    EXPECT_EQ(bar(grey, wholeOf(grey), 1), (Rgb{177, 177, 177}));
}

TEST(PanelRendererTest, ColourTemperatureCommandMovesTheWhitePointWarmerUpwards) {
    // 50 is what the service sends for its default temperature; 102 and 122 come with reading
    // mode on, so they must look warmer than the 50 and 80 of the same temperatures without it.
    double previousRatio = 0;
    // The commands have to stay in ascending order, because each ratio is compared with the one
    // before it.
    for (const int command : {-10, 0, 25, 50, 80, 102, 122, 200}) {
        SCOPED_TRACE(command);
        const RgbImage picture =
                pictureOf(stateWith([&](PanelState& s) { s.colorTemperatureCommand = command; }));
        const Rgb white = greyStep(picture, wholeOf(picture), 10);
        // The red to blue ratio of the white step grows as the picture gets warmer. The lower
        // limit of 1 for blue avoids a division by zero.
        const double ratio = static_cast<double>(white.r) / std::max<int>(white.b, 1);
        if (command == 50) {
            EXPECT_EQ(white, (Rgb{255, 255, 255}));
        } else if (command > 50) {
            // On the warm side red stays at full and blue falls below green; on the cold side the
            // roles are swapped. The strict comparison also requires 200 to look warmer than 122,
            // so there is no clamping between those two.
            EXPECT_EQ(white.r, 255);
            EXPECT_LT(white.b, white.g);
            EXPECT_GT(ratio, previousRatio);
        } else {
            EXPECT_EQ(white.b, 255);
            EXPECT_LT(white.r, white.g);
            EXPECT_GE(ratio, previousRatio);  // clamped below 0: -10 looks like 0
        }
        previousRatio = ratio;
    }
}

// A side loses (100 - margin)/2 percent of the picture's width or height. Four different margins
// in the second case show that no side takes its value from another: 640 - 13 - 64 = 563 columns
// and 360 - 18 - 4 = 338 rows remain.
TEST(PanelRendererTest, MarginsCutTheRasterAndTheOutlineStays) {
    const RgbImage full = pictureOf(stateWith([](PanelState&) {}));
    struct Case {
        std::array<int, 4> margins;  // left, right, top, bottom
        Rect visible;
    };
    for (const Case& c : std::vector<Case>{
                 // 90% of the width leaves 5% (32 pixels) off each side, 95% of the height 2.5%
                 // (9 rows).
                 {{90, 90, 95, 95}, {32, 9, 576, 342}},
                 // Each side its own: 2% (13 pixels) off the left, 10% (64) off the right, 5% (18
                 // rows) off the top and 1% (4 rows) off the bottom.
                 {{96, 80, 90, 98}, {13, 18, 563, 338}},
         }) {
        SCOPED_TRACE(::testing::PrintToString(c.margins));
        const PanelState state = stateWith([&](PanelState& s) { s.margins = c.margins; });
        const RgbImage cut = pictureOf(state);
        ASSERT_EQ(cut.width(), 640);
        ASSERT_EQ(cut.height(), 360);
        const Rect visible = PanelRenderer::visibleArea(state, 640, 360);
        EXPECT_EQ(visible.x, c.visible.x);
        EXPECT_EQ(visible.y, c.visible.y);
        EXPECT_EQ(visible.right(), c.visible.right());
        EXPECT_EQ(visible.bottom(), c.visible.bottom());
        // Mismatches are counted so that a broken picture gives one failure and not up to 230400.
        int differences = 0;
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 640; ++x) {
                const bool border = x == 0 || y == 0 || x == 639 || y == 359;
                const bool inside = x >= c.visible.x && x < c.visible.right() && y >= c.visible.y &&
                                    y < c.visible.bottom();
                // The outline sits on the edge of the raster, not of the visible area, so it comes
                // first. Inside, the pixels equal those of the uncut picture at the same position:
                // margins cut and do not scale.
                const Rgb expected =
                        border ? PanelRenderer::kOutline : (inside ? full.at(x, y) : Rgb{0, 0, 0});
                if (cut.at(x, y) != expected) ++differences;
            }
        }
        EXPECT_EQ(differences, 0);
    }
    // A margin of 0 takes half of the picture from each side, so even the centre is black.
    const RgbImage nothing = pictureOf(stateWith([](PanelState& s) { s.margins = {0, 0, 0, 0}; }));
    EXPECT_EQ(nothing.at(320, 180), (Rgb{0, 0, 0}));
}

TEST(PanelRendererTest, ThreeDModesShowBothViewsEachSqueezedIntoItsPart) {
    // These are 75% bars: 0.75 * 255 = 191.25, stored as 191.
    const std::vector<Rgb> bars = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                   {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};
    struct Case {
        int layerMode;
        Rect first;
        Rect second;
    };
    for (const Case& c : std::vector<Case>{
                 {0, {0, 0, 640, 360}, {0, 0, 640, 360}},
                 {1, {0, 0, 320, 360}, {320, 0, 320, 360}},
                 {2, {0, 0, 640, 180}, {0, 180, 640, 180}},
                 // 7 blank rows between the views: 45 of 2205 lines scaled to 360.
                 {3, {0, 0, 640, 176}, {0, 184, 640, 176}},
         }) {
        SCOPED_TRACE(c.layerMode);
        const RgbImage picture =
                pictureOf(stateWith([&](PanelState& s) { s.layerMode = c.layerMode; }));
        for (int i = 0; i < 8; ++i) {
            // Finding all eight bars in each part shows that a view is squeezed and not cropped.
            // In mode 0 both parts are the whole picture, so the same points are checked twice.
            EXPECT_EQ(bar(picture, c.first, i), bars[static_cast<size_t>(i)]) << "bar " << i;
            EXPECT_EQ(bar(picture, c.second, i), bars[static_cast<size_t>(i)]) << "bar " << i;
        }
        if (c.layerMode == 3) {
            // Row 180 lies between the views, which end before row 176 and start at row 184. The
            // first and last columns belong to the outline and are left out.
            for (int x = 1; x < 639; ++x) ASSERT_EQ(picture.at(x, 180), (Rgb{0, 0, 0})) << x;
        }
    }
}

// Values of 0 and below, and those above 100, give the same full white as 100. Scaling the code
// values directly would turn 50 into about 128 instead of 188.
TEST(PanelRendererTest, BacklightScalesLightNotSignal) {
    // Light 0.5 is sRGB code 188, 0.25 is 137: a backlight dims linear light.
    for (const auto& [backlight, white] : std::vector<std::pair<int, int>>{
                 {0, 255}, {-1, 255}, {100, 255}, {250, 255}, {50, 188}, {25, 137}}) {
        // A plain copy, because before C++20 a lambda cannot capture a structured binding.
        const int level = backlight;
        SCOPED_TRACE(level);
        const RgbImage picture =
                pictureOf(stateWith([&](PanelState& s) { s.smartBacklight = level; }));
        const Rect area = wholeOf(picture);
        EXPECT_EQ(greyStep(picture, area, 10),
                  (Rgb{static_cast<uint8_t>(white), static_cast<uint8_t>(white),
                       static_cast<uint8_t>(white)}));
        EXPECT_EQ(greyStep(picture, area, 0), (Rgb{0, 0, 0}));
    }
}

TEST(PanelRendererTest, BrightnessContrastAndSaturationMoveTheSignal) {
    struct Case {
        size_t item;
        int value;
        int step;  // grey step 0..10, or -1 for the yellow bar
        Rgb expected;
    };
    for (const Case& c : std::vector<Case>{
                 {kBright, 100, 0, {64, 64, 64}},     // black lifted by a quarter
                 {kBright, 0, 10, {191, 191, 191}},   // white lowered by a quarter
                 {kContrast, 0, 0, {128, 128, 128}},  // no contrast: all mid-grey
                 {kContrast, 0, 10, {128, 128, 128}},
                 {kContrast, 100, 2, {0, 0, 0}},         // doubled about mid-grey: 20% clips
                 {kContrast, 100, 8, {255, 255, 255}},   // and so does 80%
                 {kSaturation, 100, -1, {205, 205, 0}},  // chroma doubled about luma 177.2
                 {kSaturation, 25, -1, {184, 184, 89}},
         }) {
        SCOPED_TRACE(::testing::Message() << "item " << c.item << " value " << c.value);
        const RgbImage picture =
                pictureOf(stateWith([&](PanelState& s) { s.enhance[c.item] = c.value; }));
        const Rect area = wholeOf(picture);
        EXPECT_EQ(c.step < 0 ? bar(picture, area, 1) : greyStep(picture, area, c.step), c.expected);
    }
}

TEST(PanelRendererTest, NoiseReductionSmoothsTheNoiseAndKeepsTheGrid) {
    auto withDenoise = [](int value) {
        return pictureOf(stateWith([&](PanelState& s) { s.enhance[kDenoise] = value; }));
    };
    const RgbImage off = withDenoise(0);
    const RgbImage middle = withDenoise(50);
    const RgbImage strong = withDenoise(100);
    EXPECT_GT(noiseDeviation(off), noiseDeviation(middle));
    EXPECT_GT(noiseDeviation(middle), noiseDeviation(strong));
    const Rect grid = cardLayoutOf(wholeOf(off)).grid;
    // A filter that simply blurred everything would also lower the noise, but it would change the
    // grid. The inset of one pixel leaves out the grid's outermost pixels, which adjoin other
    // parts of the card.
    for (int y = grid.y + 1; y < grid.bottom() - 1; ++y) {
        for (int x = grid.x + 1; x < grid.right() - 1; ++x) {
            ASSERT_EQ(strong.at(x, y), off.at(x, y)) << x << "," << y;
        }
    }
}

TEST(PanelRendererTest, DetailAndEdgeSharpenAboveTheMiddleAndSoftenBelow) {
    for (const size_t item : {kDetail, kEdge}) {
        SCOPED_TRACE(item);
        std::vector<double> deviations;
        for (const int value : {0, 50, 100}) {
            deviations.push_back(noiseDeviation(pictureOf(stateWith([&](PanelState& s) {
                // Noise reduction is turned off so that the patch keeps its full noise; its
                // deviation then serves as the measure of sharpness.
                s.enhance[kDenoise] = 0;
                s.enhance[item] = value;
            }))));
        }
        EXPECT_LT(deviations[0], deviations[1]);
        EXPECT_LT(deviations[1], deviations[2]);
    }
}

// Green needs HDCP enabled with a level of 2 or 5. Disabled gives red even at level 5, while
// enabled with level 1 or the unknown 42 gives amber.
TEST(PanelRendererTest, HdcpBadgeShowsWhetherContentIsProtected) {
    struct Case {
        bool enabled;
        int level;
        Rgb badge;
    };
    for (const Case& c : std::vector<Case>{{true, 5, {0, 150, 0}},
                                           {true, 2, {0, 150, 0}},
                                           {false, 5, {180, 0, 0}},
                                           {true, 1, {200, 130, 0}},
                                           {true, 42, {200, 130, 0}}}) {
        SCOPED_TRACE(::testing::Message() << c.enabled << " " << c.level);
        const RgbImage picture = pictureOf(stateWith([&](PanelState& s) {
            s.hdcpEnabled = c.enabled;
            s.hdcpLevel = c.level;
        }));
        // Top right, inset 8 pixels at double-size text; its top padding row.
        EXPECT_EQ(picture.at(629, 9), c.badge);
    }
}

// Mode -1 counts as no mode at all, unlike mode 200, which has no timing but still gets its own
// label.
TEST(PanelRendererTest, NoPortOrNoModeShowsNoSignal) {
    for (const auto& change : std::vector<std::function<void(PanelState&)>>{
                 [](PanelState& s) { s.portType = 0; }, [](PanelState& s) { s.activeMode = -1; }}) {
        const RgbImage picture = pictureOf(stateWith(change));
        ASSERT_EQ(picture.width(), 640);
        EXPECT_TRUE(isGrey(picture));
        EXPECT_EQ(picture.at(40, 40), (Rgb{0, 0, 0}));
        // The outline is drawn even without a signal, and since the whole picture passes isGrey(),
        // its colour has to be a grey too.
        EXPECT_EQ(picture.at(0, 0), PanelRenderer::kOutline);
    }
}

}  // namespace
}  // namespace composer
