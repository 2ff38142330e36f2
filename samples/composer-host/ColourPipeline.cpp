/*
 * Turns the panel's control values into formula parameters and applies them to an RGB image in
 * place. colourSettingsOf does the first step, using kelvinOfColorCommand and whitePointGains for
 * the white point, and applyColour the second. Saturation mixes the three channels, so it is
 * computed per pixel; the later steps depend on one channel's code alone and are folded into a
 * 256-entry table for each channel.
 */
#include "ColourPipeline.h"

#include <algorithm>
#include <cmath>

namespace composer {

namespace {

using namespace enhance_index;

constexpr double kNativeKelvin = 6500.0;
constexpr double kWarmestKelvin = 3000.0;
constexpr int kNeutralCommand = 50;
constexpr int kWarmestCommand = 200;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

double percentOf(int value) {
    return static_cast<double>(std::clamp(value, 0, 100));
}

// sRGB transfer functions (IEC 61966-2-1), signal and light both 0..1.
double srgbToLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double linearToSrgb(double l) {
    return l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
}

// The nearest 8-bit code of a value on the 0..255 scale.
int codeOf(double v) {
    return v <= 0.0 ? 0 : (v >= 255.0 ? 255 : static_cast<int>(v + 0.5));
}

uint8_t toByte(double v) {
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0));
}

// Chromaticity of a Planckian radiator, Kim et al. (2002) cubic spline fit of the Planckian locus
// in CIE 1931 xy, valid 1667 K to 25000 K.
std::array<double, 2> planckianXy(double kelvin) {
    // The fit holds only in this range, so a temperature outside it gets the chromaticity of the
    // nearer end.
    const double t = std::clamp(kelvin, 1667.0, 25000.0);
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double x = t <= 4000.0
                             ? -0.2661239e9 / t3 - 0.2343589e6 / t2 + 0.8776956e3 / t + 0.179910
                             : -3.0258469e9 / t3 + 2.1070379e6 / t2 + 0.2226347e3 / t + 0.240390;
    const double x2 = x * x;
    const double x3 = x2 * x;
    double y = 0;
    if (t <= 2222.0) {
        y = -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683;
    } else if (t <= 4000.0) {
        y = -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867;
    } else {
        y = 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
    }
    return {x, y};
}

// Linear Rec. 709 / sRGB RGB of the white of chromaticity xy at luminance Y = 1 (XYZ to RGB
// matrix of IEC 61966-2-1).
std::array<double, 3> linearRgbOfWhite(const std::array<double, 2>& xy) {
    const double X = xy[0] / xy[1];
    const double Y = 1.0;
    const double Z = (1.0 - xy[0] - xy[1]) / xy[1];
    return {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
            0.0557 * X - 0.2040 * Y + 1.0570 * Z};
}

}  // namespace

// The exact comparisons work because neutral controls give exact values: 50 / 50 is 1.0, (50 - 50)
// / 200 is 0.0, and colourSettingsOf leaves the gains at their defaults for command 50.
// whitePointKelvin is not compared, as applyColour uses only the gains.
bool ColourSettings::neutral() const {
    return saturation == 1.0 && contrast == 1.0 && brightness == 0.0 && backlight == 1.0 &&
           whiteGains == std::array<double, 3>{1.0, 1.0, 1.0};
}

double kelvinOfColorCommand(int command) {
    const int c = std::clamp(command, 0, kWarmestCommand);
    const double nativeMired = 1e6 / kNativeKelvin;
    // 6500 K is about 153.8 mired and 3000 K about 333.3, so each of the 150 steps adds about
    // 1.197 mired. Command 125 gives 153.8 + 75 * 1.197 = 243.6 mired, about 4105 K; command 0
    // lies on the cooler side, at about 10640 K.
    const double miredPerStep =
            (1e6 / kWarmestKelvin - nativeMired) / (kWarmestCommand - kNeutralCommand);
    return 1e6 / (nativeMired + (c - kNeutralCommand) * miredPerStep);
}

std::array<double, 3> whitePointGains(double kelvin) {
    const auto native = linearRgbOfWhite(planckianXy(kNativeKelvin));
    const auto target = linearRgbOfWhite(planckianXy(kelvin));
    std::array<double, 3> gains{};
    // Both whites come from the same fit, so a target of 6500 K gives gains of 1. A white outside
    // the sRGB gamut can have a negative channel, which is held at 0 because a channel cannot emit
    // less than no light.
    for (size_t i = 0; i < 3; ++i) gains[i] = std::max(target[i], 0.0) / native[i];
    const double largest = std::max({gains[0], gains[1], gains[2]});
    for (double& gain : gains) gain /= largest;
    return gains;
}

ColourSettings colourSettingsOf(const PanelState& state) {
    ColourSettings s;
    s.saturation = percentOf(state.enhance[kSaturation]) / 50.0;
    s.contrast = percentOf(state.enhance[kContrast]) / 50.0;
    s.brightness = (percentOf(state.enhance[kBright]) - 50.0) / 200.0;
    s.whitePointKelvin = kelvinOfColorCommand(state.colorTemperatureCommand);
    // The gains are computed only away from the neutral command. Converting 6500 K to mired and
    // back can leave a rounding error, and gains a hair off 1.0 would make neutral() false and
    // cost a full pass over the image.
    if (std::clamp(state.colorTemperatureCommand, 0, kWarmestCommand) != kNeutralCommand) {
        s.whiteGains = whitePointGains(s.whitePointKelvin);
    }
    // Zero means off, hence full light, while 1 means one percent: the darkest setting lies right
    // beside the off value.
    s.backlight = state.smartBacklight <= 0 ? 1.0 : percentOf(state.smartBacklight) / 100.0;
    return s;
}

void applyColour(RgbImage& image, const ColourSettings& settings) {
    if (settings.neutral()) return;
    // Contrast, brightness, white point and backlight act on each channel alone: one table each.
    std::array<std::array<uint8_t, 256>, 3> table{};
    // The signal is clamped before it is decoded, so contrast and brightness cannot push it
    // outside the transfer function's range. Gains and backlight then scale light, not signal:
    // with the other settings neutral, a backlight of 0.5 turns code 255 into 188 rather than 128.
    for (size_t channel = 0; channel < 3; ++channel) {
        for (int code = 0; code < 256; ++code) {
            const double signal =
                    clamp01(0.5 + settings.contrast * (code / 255.0 - 0.5) + settings.brightness);
            const double light =
                    srgbToLinear(signal) * settings.whiteGains[channel] * settings.backlight;
            table[channel][static_cast<size_t>(code)] = toByte(linearToSrgb(light));
        }
    }
    const bool saturate = settings.saturation != 1.0;
    const double k = settings.saturation;
    uint8_t* pixels = image.pixels().data();
    const size_t n = image.pixels().size();
    // The bound i + 2 < n admits whole pixels only and also holds for an empty image, where n - 2
    // would wrap round.
    for (size_t i = 0; i + 2 < n; i += 3) {
        int r = pixels[i];
        int g = pixels[i + 1];
        int b = pixels[i + 2];
        if (saturate) {
            // Rec. 709 luma Y' = 0.2126 R' + 0.7152 G' + 0.0722 B'; chroma scaled about it.
            const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            // codeOf keeps each result within 0..255, which the table lookups below rely on. With
            // k = 2 the pixel (200, 100, 100) has luma 121.26, so red becomes 278.74 and is cut to
            // 255, while green and blue become 79. With k = 0 all three equal the luma.
            r = codeOf(luma + k * (r - luma));
            g = codeOf(luma + k * (g - luma));
            b = codeOf(luma + k * (b - luma));
        }
        pixels[i] = table[0][static_cast<size_t>(r)];
        pixels[i + 1] = table[1][static_cast<size_t>(g)];
        pixels[i + 2] = table[2][static_cast<size_t>(b)];
    }
}

}  // namespace composer
