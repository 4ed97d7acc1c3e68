/*
 * Covers per-channel gain tables for colour balance, in-place left-right mirroring and an aspect
 * crop for B,G,R pictures. colour_balance builds its tables in set, so apply is one lookup per
 * byte. The constructor's set(0,0,0) makes the tables identity from the start.
 */
#include "picture_adjust.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumo_video {

bool colour_balance::set(double r, double g, double b) {
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b))
        return false;
    // Values are stored in B,G,R order to match the pixel bytes and are clamped to -1..1, so gains
    // run from 0 to 2.
    values_bgr_ = {std::clamp(b, -1.0, 1.0), std::clamp(g, -1.0, 1.0), std::clamp(r, -1.0, 1.0)};
    identity_ = true;
    for (size_t channel = 0; channel < 3; ++channel) {
        const double gain = 1.0 + values_bgr_[channel];
        for (int level = 0; level < 256; ++level) {
            // A value of 0.5 gives a gain of 1.5: level 100 becomes 150, and level 200 becomes
            // 300, clamped to 255. A value of -1 makes every level 0.
            tables_bgr_[channel][level] = uint8_t(std::clamp(std::lround(level * gain), 0L, 255L));
        }
        // identity_ stays true only when all three values are exactly zero.
        identity_ = identity_ && values_bgr_[channel] == 0.0;
    }
    return true;
}

void colour_balance::get(double* r, double* g, double* b) const {
    if (b)
        *b = values_bgr_[0];
    if (g)
        *g = values_bgr_[1];
    if (r)
        *r = values_bgr_[2];
}

void colour_balance::apply(uint8_t* bgr, int pixel_count) const {
    for (int pixel = 0; pixel < pixel_count; ++pixel, bgr += 3) {
        bgr[0] = tables_bgr_[0][bgr[0]];
        bgr[1] = tables_bgr_[1][bgr[1]];
        bgr[2] = tables_bgr_[2][bgr[2]];
    }
}

void mirror_picture(uint8_t* bgr, int width, int height) {
    for (int row = 0; row < height; ++row) {
        uint8_t* left = bgr + size_t(row) * width * 3;
        // For width 1, left equals right and nothing is swapped; the middle pixel of an odd-width
        // row stays in place.
        uint8_t* right = left + size_t(width - 1) * 3;
        for (; left < right; left += 3, right -= 3) {
            std::swap(left[0], right[0]);
            std::swap(left[1], right[1]);
            std::swap(left[2], right[2]);
        }
    }
}

crop_rect crop_to_aspect(int source_width, int source_height, int target_width, int target_height) {
    crop_rect crop{0, 0, source_width, source_height};
    // Compare source_width/source_height with target_width/target_height without rounding.
    const int64_t source_span = int64_t(source_width) * target_height;
    const int64_t target_span = int64_t(target_width) * source_height;
    // A source wider than the target keeps its full height and loses its sides. For 1920x1080 to
    // 4:3 the width is 1440, and the margin of 480 gives x = 480/4*2 = 240.
    if (source_span > target_span) {
        crop.width = int(int64_t(source_height) * target_width / target_height);
        // Dividing by 4 and multiplying by 2 halves the margin and rounds down to even: a margin
        // of 6 gives 2, not 3.
        crop.x = (source_width - crop.width) / 4 * 2;
    } else if (source_span < target_span) {
        crop.height = int(int64_t(source_width) * target_height / target_width);
        crop.y = (source_height - crop.height) / 4 * 2;
    }
    return crop;
}

}  // namespace lumo_video
