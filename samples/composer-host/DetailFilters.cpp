/*
 * Reduces noise and sharpens or softens an RGB image in place, driven by the panel's denoise,
 * detail and edge values. detailSettingsOf scales those values, and applyDetail runs up to three
 * passes in a fixed order: a sigma filter, then an unsharp mask with a small box and one with a
 * larger box. Each pass works on the result of the one before. Within a pass, neighbours are read
 * from a copy or from sums taken before the first write, so changed pixels never feed back into
 * it.
 */
#include "DetailFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace composer {

namespace {

using namespace enhance_index;
// A radius r means a box of side 2r + 1: 3x3 for detail and 7x7 for edges.
constexpr int kDetailRadius = 1;
constexpr int kEdgeRadius = 3;

double percentOf(int value) {
    return static_cast<double>(std::clamp(value, 0, 100));
}

uint8_t toByte(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Sums over a (2r+1)^2 box, edges extended: running sums along each row, then down the columns a
// whole row at a time (each row of sums is the previous one plus the row entering the box minus
// the row leaving it).
std::vector<int> boxSums(const RgbImage& image, int radius) {
    const int w = image.width();
    const int h = image.height();
    const size_t stride = static_cast<size_t>(w) * 3;
    std::vector<int> rows(image.pixels().size());
    std::vector<int> sums(image.pixels().size());
    std::vector<uint8_t> padded((static_cast<size_t>(w) + 2 * static_cast<size_t>(radius)) * 3);
    const size_t side = static_cast<size_t>(radius) * 3;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = image.pixels().data() + static_cast<size_t>(y) * stride;
        // i % 3 keeps the channels aligned while the row's first pixel is repeated to its left and
        // its last pixel to its right.
        for (size_t i = 0; i < side; ++i) {
            padded[i] = row[i % 3];
            padded[side + stride + i] = row[stride - 3 + i % 3];
        }
        std::copy(row, row + stride, padded.begin() + static_cast<std::ptrdiff_t>(side));
        int* out = rows.data() + static_cast<size_t>(y) * stride;
        const size_t box = 2 * static_cast<size_t>(radius) + 1;
        for (size_t c = 0; c < 3; ++c) {
            int running = 0;
            // The first box covers padded pixels 0 to 2r, which is centred on image pixel 0
            // because the padding shifts the row by r.
            for (size_t k = 0; k < box; ++k) running += padded[k * 3 + c];
            // The loop stops before the last pixel, whose sum is stored after it: sliding the box
            // once more would read past the end of padded.
            for (size_t x = 0; x + 1 < static_cast<size_t>(w); ++x) {
                out[x * 3 + c] = running;
                running += padded[(x + box) * 3 + c] - padded[x * 3 + c];
            }
            out[stride - 3 + c] = running;
        }
    }
    // Clamping the row number repeats the top and bottom rows, as the padding does for the
    // columns.
    auto rowOf = [&](int y) {
        return rows.data() + static_cast<size_t>(std::clamp(y, 0, h - 1)) * stride;
    };
    // Row 0 is summed in full to start the recurrence below. With radius 3, rows -3 to 0 all read
    // row 0.
    for (int k = -radius; k <= radius; ++k) {
        const int* source = rowOf(k);
        for (size_t i = 0; i < stride; ++i) sums[i] += source[i];
    }
    for (int y = 1; y < h; ++y) {
        const int* previous = sums.data() + static_cast<size_t>(y - 1) * stride;
        // For y = 1 and radius 1 the box moves from rows -1..1 to rows 0..2, so row 2 enters and
        // row -1, read as row 0, leaves.
        const int* entering = rowOf(y + radius);
        const int* leaving = rowOf(y - radius - 1);
        int* out = sums.data() + static_cast<size_t>(y) * stride;
        for (size_t i = 0; i < stride; ++i) out[i] = previous[i] + entering[i] - leaving[i];
    }
    return sums;
}

void unsharpMask(RgbImage& image, int radius, double amount) {
    const std::vector<int> sums = boxSums(image, radius);
    const float perSum = 1.0f / static_cast<float>((2 * radius + 1) * (2 * radius + 1));
    const auto a = static_cast<float>(amount);
    uint8_t* pixels = image.pixels().data();
    const size_t n = image.pixels().size();
    for (size_t i = 0; i < n; ++i) {
        const auto value = static_cast<float>(pixels[i]);
        // The difference from the box mean is scaled and added back: value 100 with mean 90 and
        // amount 0.5 gives 105. A negative amount softens instead, and -1 gives the mean itself.
        const float sharpened = std::clamp(value + a * (value - sums[i] * perSum), 0.0f, 255.0f);
        pixels[i] = static_cast<uint8_t>(sharpened + 0.5f);
    }
}

// The image with its edge pixels repeated once all round.
std::vector<uint8_t> paddedCopy(const RgbImage& image) {
    const int w = image.width();
    const int h = image.height();
    const size_t inStride = static_cast<size_t>(w) * 3;
    // Six more samples make room for one RGB pixel at each end of the row.
    const size_t stride = inStride + 6;
    std::vector<uint8_t> padded(stride * static_cast<size_t>(h + 2));
    for (int y = -1; y <= h; ++y) {
        const uint8_t* src =
                image.pixels().data() + static_cast<size_t>(std::clamp(y, 0, h - 1)) * inStride;
        uint8_t* dst = padded.data() + static_cast<size_t>(y + 1) * stride;
        std::copy(src, src + 3, dst);
        std::copy(src, src + inStride, dst + 3);
        std::copy(src + inStride - 3, src + inStride, dst + 3 + inStride);
    }
    return padded;
}

// Averages each sample with those of its 3x3 neighbours, in the same channel, that differ from it
// by at most threshold. Larger steps are left out of the mean, so strong edges survive while small
// variations are smoothed.
void sigmaFilter(RgbImage& image, int threshold) {
    const int w = image.width();
    const int h = image.height();
    const std::vector<uint8_t> padded = paddedCopy(image);
    const size_t rowSamples = static_cast<size_t>(w) * 3;
    const size_t stride = rowSamples + 6;
    // Rounded division by the count of near samples (1 to 9) as a multiply and shift.
    std::array<int, 10> reciprocal{};
    for (int n = 1; n < 10; ++n) reciprocal[static_cast<size_t>(n)] = (1 << 16) / n + 1;
    std::vector<int> sum(rowSamples);
    std::vector<int> count(rowSamples);
    for (int y = 0; y < h; ++y) {
        const uint8_t* centre = padded.data() + static_cast<size_t>(y + 1) * stride + 3;
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(count.begin(), count.end(), 0);
        // Each of the nine offsets is handled for a whole row at a time. Offset (0, 0) always
        // passes the test, so every count is at least 1 and entry 0 of reciprocal is never used.
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const uint8_t* q =
                        centre +
                        static_cast<std::ptrdiff_t>(dy) * static_cast<std::ptrdiff_t>(stride) +
                        dx * 3;
                for (size_t i = 0; i < rowSamples; ++i) {
                    const int d = q[i] - centre[i];
                    // The comparisons give 0 or 1, so a far sample adds nothing to either total
                    // and the inner loop needs no branch.
                    const int near = (d <= threshold) & (d >= -threshold);
                    sum[i] += q[i] * near;
                    count[i] += near;
                }
            }
        }
        uint8_t* out = image.pixels().data() + static_cast<size_t>(y) * rowSamples;
        for (size_t i = 0; i < rowSamples; ++i) {
            const int n = count[i];
            // (2 * sum + n) / (2 * n) is the mean rounded to nearest; the shift by 17 instead of
            // 16 supplies the factor 2 in the divisor. Five near samples totalling 540 give (1085
            // * 13108) >> 17 = 108. The largest product is about 33.5 million, well within int.
            out[i] = toByte(((2 * sum[i] + n) * reciprocal[static_cast<size_t>(n)]) >> 17);
        }
    }
}

}  // namespace

DetailSettings detailSettingsOf(const PanelState& state) {
    DetailSettings s;
    // The threshold runs from 0 to 40 code values. Denoise 50 gives 20, so the middle setting
    // still filters, while denoise 1 rounds to 0 and switches the filter off.
    s.noiseThreshold = static_cast<int>(std::lround(0.4 * percentOf(state.enhance[kDenoise])));
    // Detail and edge are neutral at 50: 0 gives -1, full softening, and 100 gives +1.
    s.detailAmount = (percentOf(state.enhance[kDetail]) - 50.0) / 50.0;
    s.edgeAmount = (percentOf(state.enhance[kEdge]) - 50.0) / 50.0;
    return s;
}

void applyDetail(RgbImage& image, const DetailSettings& settings) {
    // The filters need at least one pixel: they read the first and last pixel of a row and clamp
    // row numbers to 0..h - 1, which is no valid range when h is 0.
    if (image.width() == 0 || image.height() == 0) return;
    if (settings.noiseThreshold > 0) sigmaFilter(image, settings.noiseThreshold);
    if (settings.detailAmount != 0) unsharpMask(image, kDetailRadius, settings.detailAmount);
    if (settings.edgeAmount != 0) unsharpMask(image, kEdgeRadius, settings.edgeAmount);
}

}  // namespace composer
