/*
 * Checks the steps from panel settings to pixels: a colour command becomes a white point in
 * kelvin, a white point becomes red, green and blue gains, and a panel state becomes settings
 * applied to an image. 6500 K is the neutral point, with all gains at 1.
 */
#include <gtest/gtest.h>

#include "ColourPipeline.h"

namespace composer {
namespace {

TEST(ColourPipelineTest, CommandValuesMapToWhitePointsEvenlyInMired) {
    EXPECT_DOUBLE_EQ(kelvinOfColorCommand(50), 6500.0);
    EXPECT_DOUBLE_EQ(kelvinOfColorCommand(200), 3000.0);
    // Values past either end are clamped: 500 acts like 200, and -3 like 0.
    EXPECT_DOUBLE_EQ(kelvinOfColorCommand(500), 3000.0);
    EXPECT_DOUBLE_EQ(kelvinOfColorCommand(-3), kelvinOfColorCommand(0));
    // Equal steps of the command are equal steps of 1e6 / K.
    const double mired = [](int c) { return 1e6 / kelvinOfColorCommand(c); }(125);
    // 125 is halfway from 50 to 200, so the result is the mean of about 153.8 and 333.3, near
    // 243.6.
    EXPECT_NEAR(mired, (1e6 / 6500.0 + 1e6 / 3000.0) / 2, 1e-9);
    EXPECT_GT(kelvinOfColorCommand(0), 10000.0);
}

TEST(ColourPipelineTest, WhitePointGainsFollowThePlanckianLocus) {
    const auto native = whitePointGains(6500.0);
    for (const double gain : native) EXPECT_DOUBLE_EQ(gain, 1.0);
    const auto warm = whitePointGains(3000.0);
    // The strongest channel stays at 1 and the others are lowered, red leading for warm whites and
    // blue for cool ones.
    EXPECT_DOUBLE_EQ(warm[0], 1.0);
    EXPECT_GT(warm[1], warm[2]);
    EXPECT_LT(warm[2], 0.5);  // a 3000 K white has well under half the blue of 6500 K
    const auto cool = whitePointGains(10000.0);
    EXPECT_DOUBLE_EQ(cool[2], 1.0);
    EXPECT_GT(cool[1], cool[0]);
}

TEST(ColourPipelineTest, DefaultStateLeavesThePictureAlone) {
    EXPECT_TRUE(colourSettingsOf(PanelState()).neutral());
    RgbImage image(2, 1);
    image.set(0, 0, {10, 200, 30});
    image.set(1, 0, {255, 0, 128});
    // applyColour works in place, so the copy must be taken first.
    const RgbImage before = image;
    applyColour(image, colourSettingsOf(PanelState()));
    EXPECT_EQ(image.pixels(), before.pixels());
}

}  // namespace
}  // namespace composer
