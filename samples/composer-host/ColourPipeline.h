#pragma once

#include <array>

#include "PanelState.h"
#include "RgbImage.h"

namespace composer {

// The panel's colour controls as the parameters of their formulas (ColourPipeline.cpp).
struct ColourSettings {
    double saturation = 1.0;  // chroma gain about Rec. 709 luma; 0 gives grey
    double contrast = 1.0;    // signal gain about mid-grey
    double brightness = 0.0;  // signal offset, in units of full scale
    double whitePointKelvin = 6500.0;
    std::array<double, 3> whiteGains = {1.0, 1.0, 1.0};  // linear-light R, G, B gains, max 1
    double backlight = 1.0;                              // linear-light luminance factor

    bool neutral() const;
};

// Maps the state's values to the formulas' parameters:
//   saturation (0..100, 50 neutral)  -> saturation = value / 50          (0 .. 2)
//   contrast   (0..100, 50 neutral)  -> contrast   = value / 50          (0 .. 2)
//   brightness (0..100, 50 neutral)  -> brightness = (value - 50) / 200  (-0.25 .. +0.25)
//   colour-temperature command       -> white point, see kelvinOfColorCommand
//   smart backlight (<= 0 off, else percent) -> backlight = 1 when off, else min(value, 100) / 100
// Values outside a range are clamped to it.
ColourSettings colourSettingsOf(const PanelState& state);

// The colour-temperature command value c (setDisplayArgs command 3) read as a correlated colour
// temperature. c is clamped to 0..200; c = 50, what the service sends for its default temperature
// with reading mode off, is the panel's native white of 6500 K; larger values are warmer, down to
// 3000 K at c = 200, linear in mired (1e6 / K, the perceptually even scale of white points).
// Warmer upwards because reading mode, the warm low-blue filter, folds every temperature 0..100
// into a larger command value (130 t / 100 + 70 against 2 t).
double kelvinOfColorCommand(int command);

// Linear-light gains that move the panel's native white (6500 K) to the Planckian white of kelvin,
// scaled so that the largest gain is 1 (a panel dims channels, it cannot exceed its white).
std::array<double, 3> whitePointGains(double kelvin);

// Applies, per pixel: saturation, then contrast and brightness on the sRGB-encoded signal, then
// the white point and backlight in linear light.
void applyColour(RgbImage& image, const ColourSettings& settings);

}  // namespace composer
