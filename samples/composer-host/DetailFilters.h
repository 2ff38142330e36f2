#pragma once

#include "PanelState.h"
#include "RgbImage.h"

namespace composer {

// The panel's noise reduction and sharpness controls as the parameters of their filters.
struct DetailSettings {
    int noiseThreshold = 0;   // sigma filter: neighbours within this many codes are averaged
    double detailAmount = 0;  // unsharp mask over a 3x3 box: fine texture
    double edgeAmount = 0;    // unsharp mask over a 7x7 box: contours
};

// Maps the state's values to the filters' parameters (values clamped to 0..100):
//   denoise -> noiseThreshold = round(0.4 * value) codes      (0 .. 40; 0 is off)
//   detail  -> detailAmount   = (value - 50) / 50             (-1 .. +1; 0 is off)
//   edge    -> edgeAmount     = (value - 50) / 50             (-1 .. +1; 0 is off)
// A negative amount softens: -1 gives the box-blurred picture itself.
DetailSettings detailSettingsOf(const PanelState& state);

// Noise reduction first (Lee's sigma filter, 3x3: each sample becomes the mean of the samples of
// its 3x3 neighbourhood that lie within noiseThreshold of it, so edges larger than the threshold
// stay sharp), then the two unsharp masks, each out = in + amount * (in - box_blur(in)), per
// channel, with the edges of the image extended.
void applyDetail(RgbImage& image, const DetailSettings& settings);

}  // namespace composer
