#include "beauty_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kMinSide = 8;
constexpr int kMaxLevel = 100;
// Smoothing neighbourhood: about 1/60 of the shorter side (6 pixels at 480 x 360).
constexpr int kRadiusDivisor = 60;
constexpr int kMinRadius = 2;
// Luma noise that the smoothing flattens: sigma grows from 4 to 34 grey levels with the level.
constexpr float kSigmaBase = 4.0f;
constexpr float kSigmaPerLevel = 0.3f;
// Whitening: the log curve's base grows from 1 to 5 with the level.
constexpr double kWhiteCurvePerLevel = 4.0 / kMaxLevel;
// Dream glow: computed at a quarter of the size, strength up to 70 %.
constexpr int kGlowScale = 4;
constexpr int kGlowBlurRadius = 2;
constexpr float kGlowMaxStrength = 0.7f;

int clamp_level(int level) {
    return std::clamp(level, 0, kMaxLevel);
}

uint8_t clamp_byte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

// Number of indices of [i - r, i + r] inside [0, n).
int window_count(int i, int r, int n) {
    return std::min(i + r, n - 1) - std::max(i - r, 0) + 1;
}

// In-place box blur of a one-channel plane (separable running sums, edges clamped).
// tmp holds width*height bytes.
void box_blur_plane(std::vector<uint8_t>& plane, int width, int height, int r,
                    std::vector<uint8_t>& tmp) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = &plane[static_cast<size_t>(y) * width];
        uint8_t* out = &tmp[static_cast<size_t>(y) * width];
        int sum = 0;
        for (int x = 0; x <= std::min(r, width - 1); ++x)
            sum += in[x];
        for (int x = 0; x < width; ++x) {
            if (x > 0) {
                if (x + r < width)
                    sum += in[x + r];
                if (x - r - 1 >= 0)
                    sum -= in[x - r - 1];
            }
            out[x] = static_cast<uint8_t>(sum / window_count(x, r, width));
        }
    }
    for (int x = 0; x < width; ++x) {
        int sum = 0;
        for (int y = 0; y <= std::min(r, height - 1); ++y)
            sum += tmp[static_cast<size_t>(y) * width + x];
        for (int y = 0; y < height; ++y) {
            if (y > 0) {
                if (y + r < height)
                    sum += tmp[static_cast<size_t>(y + r) * width + x];
                if (y - r - 1 >= 0)
                    sum -= tmp[static_cast<size_t>(y - r - 1) * width + x];
            }
            plane[static_cast<size_t>(y) * width + x] =
                static_cast<uint8_t>(sum / window_count(y, r, height));
        }
    }
}

}  // namespace

int beauty_filter::init(const unsigned char* picture, int width, int height) {
    if (!picture || width < kMinSide || height < kMinSide)
        return -1;
    resize(width, height);
    skin_.learn(picture, width, height);
    return 0;
}

void beauty_filter::resize(int width, int height) {
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    radius_ = std::max(kMinRadius, std::min(width, height) / kRadiusDivisor);
    const size_t pixels = static_cast<size_t>(width) * height;
    luma_.assign(pixels, 0);
    mask_.assign(pixels, 0);
    col_sums_.assign(static_cast<size_t>(width) * kSums, 0);
    inv_cols_.resize(width);
    for (int x = 0; x < width; ++x)
        inv_cols_[x] = 1.0f / window_count(x, radius_, width);
    const size_t small = static_cast<size_t>(width / kGlowScale) * (height / kGlowScale) * 3;
    glow_small_.assign(small, 0);
    glow_blurred_.assign(small, 0);
    glow_plane_.assign(small / 3, 0);
    glow_tmp_.assign(small / 3, 0);
}

int beauty_filter::apply(const unsigned char* picture, int width, int height, int white_level,
                         int smooth_level, int, int dream_level, unsigned char* out) {
    if (!picture || !out || width < kMinSide || height < kMinSide)
        return -1;
    if (width != width_ || height != height_)
        init(picture, width, height);
    white_level = clamp_level(white_level);
    smooth_level = clamp_level(smooth_level);
    dream_level = clamp_level(dream_level);
    const size_t bytes = static_cast<size_t>(width) * height * 3;
    if (white_level == 0 && smooth_level == 0)
        std::memcpy(out, picture, bytes);
    else
        smooth_and_whiten(picture, smooth_level, white_level, out);
    if (dream_level > 0)
        add_dream_glow(out, dream_level);
    return 0;
}

void beauty_filter::set_white_curve(int white_level) {
    if (white_level == white_curve_level_)
        return;
    white_curve_level_ = white_level;
    const double base = 1.0 + white_level * kWhiteCurvePerLevel;
    for (int v = 0; v < 256; ++v) {
        const double curved =
            white_level == 0 ? v : 255.0 * std::log(v / 255.0 * (base - 1) + 1) / std::log(base);
        white_delta_[v] = static_cast<int16_t>(std::lround(curved - v));
    }
}

void beauty_filter::prepare_planes(const unsigned char* picture) {
    const size_t pixels = static_cast<size_t>(width_) * height_;
    for (size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = picture + 3 * i;
        luma_[i] = static_cast<uint8_t>((29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8);
        mask_[i] = skin_.weight(p[0], p[1], p[2]);
    }
}

void beauty_filter::smooth_and_whiten(const unsigned char* picture, int smooth_level,
                                      int white_level, unsigned char* out) {
    prepare_planes(picture);
    set_white_curve(white_level);
    const float sigma = kSigmaBase + kSigmaPerLevel * smooth_level;
    const float eps = sigma * sigma;
    const float smooth_strength = static_cast<float>(smooth_level) / kMaxLevel / 255.0f;
    const float white_strength = static_cast<float>(white_level) / kMaxLevel / 255.0f;
    const int r = radius_;
    const int w = width_;

    std::fill(col_sums_.begin(), col_sums_.end(), 0);
    // Per column: sums of B, G, R, luma squared and skin weight over the rows of the window.
    auto add_row = [&](int row, int sign) {
        const unsigned char* p = picture + static_cast<size_t>(row) * w * 3;
        const uint8_t* l = &luma_[static_cast<size_t>(row) * w];
        const uint8_t* m = &mask_[static_cast<size_t>(row) * w];
        uint32_t* s = col_sums_.data();
        for (int x = 0; x < w; ++x, p += 3, s += kSums) {
            s[0] += sign * p[0];
            s[1] += sign * p[1];
            s[2] += sign * p[2];
            s[3] += sign * l[x] * l[x];
            s[4] += sign * m[x];
        }
    };
    for (int y = 0; y <= std::min(r, height_ - 1); ++y)
        add_row(y, 1);

    for (int y = 0; y < height_; ++y) {
        if (y > 0) {
            if (y + r < height_)
                add_row(y + r, 1);
            if (y - r - 1 >= 0)
                add_row(y - r - 1, -1);
        }
        const float inv_rows = 1.0f / window_count(y, r, height_);
        uint32_t sum[kSums] = {};
        for (int x = 0; x <= std::min(r, w - 1); ++x)
            for (int k = 0; k < kSums; ++k)
                sum[k] += col_sums_[x * kSums + k];
        const size_t row_start = static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            if (x > 0) {
                if (x + r < w)
                    for (int k = 0; k < kSums; ++k)
                        sum[k] += col_sums_[(x + r) * kSums + k];
                if (x - r - 1 >= 0)
                    for (int k = 0; k < kSums; ++k)
                        sum[k] -= col_sums_[(x - r - 1) * kSums + k];
            }
            const float inv = inv_rows * inv_cols_[x];
            const float mean[3] = {sum[0] * inv, sum[1] * inv, sum[2] * inv};
            const float mean_luma = (29 * mean[0] + 150 * mean[1] + 77 * mean[2]) * (1.0f / 256);
            const float variance = std::max(0.0f, sum[3] * inv - mean_luma * mean_luma);
            // Near 1 on edges (eyes, hair, outlines), near 0 on flat skin.
            const float keep = variance / (variance + eps);
            const float skin = sum[4] * inv;
            const float pull = (1.0f - keep) * skin * smooth_strength;
            const float white = skin * white_strength;
            const unsigned char* in = picture + 3 * (row_start + x);
            unsigned char* o = out + 3 * (row_start + x);
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = clamp_byte(in[c] + pull * (mean[c] - in[c]));
                o[c] = clamp_byte(v + white * white_delta_[v]);
            }
        }
    }
}

void beauty_filter::add_dream_glow(unsigned char* picture, int dream_level) {
    const int sw = width_ / kGlowScale;
    const int sh = height_ / kGlowScale;
    if (sw < 2 || sh < 2)
        return;
    // Quarter-size copy, each pixel the mean of a 4 x 4 block.
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < kGlowScale; ++dy) {
                    const unsigned char* row =
                        picture +
                        (static_cast<size_t>(y * kGlowScale + dy) * width_ + x * kGlowScale) * 3;
                    for (int dx = 0; dx < kGlowScale; ++dx)
                        sum += row[dx * 3 + c];
                }
                glow_small_[(static_cast<size_t>(y) * sw + x) * 3 + c] =
                    static_cast<uint8_t>(sum / (kGlowScale * kGlowScale));
            }
        }
    }
    // Blur each channel of the small copy: split, blur, merge into glow_blurred_.
    const size_t small_pixels = static_cast<size_t>(sw) * sh;
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < small_pixels; ++i)
            glow_plane_[i] = glow_small_[3 * i + c];
        box_blur_plane(glow_plane_, sw, sh, kGlowBlurRadius, glow_tmp_);
        for (size_t i = 0; i < small_pixels; ++i)
            glow_blurred_[3 * i + c] = glow_plane_[i];
    }
    // Screen-blend the bilinearly enlarged glow over the picture.
    const float strength = kGlowMaxStrength * dream_level / kMaxLevel;
    for (int y = 0; y < height_; ++y) {
        const float fy = std::clamp((y + 0.5f) / kGlowScale - 0.5f, 0.0f, sh - 1.0f);
        const int y0 = std::min(static_cast<int>(fy), sh - 2);
        const float wy = fy - y0;
        unsigned char* row = picture + static_cast<size_t>(y) * width_ * 3;
        for (int x = 0; x < width_; ++x) {
            const float fx = std::clamp((x + 0.5f) / kGlowScale - 0.5f, 0.0f, sw - 1.0f);
            const int x0 = std::min(static_cast<int>(fx), sw - 2);
            const float wx = fx - x0;
            const uint8_t* g00 = &glow_blurred_[(static_cast<size_t>(y0) * sw + x0) * 3];
            const uint8_t* g10 = g00 + static_cast<size_t>(sw) * 3;
            for (int c = 0; c < 3; ++c) {
                const float top = g00[c] + wx * (g00[c + 3] - g00[c]);
                const float bottom = g10[c] + wx * (g10[c + 3] - g10[c]);
                const float glow = top + wy * (bottom - top);
                const float base = row[x * 3 + c];
                const float screen = 255.0f - (255.0f - base) * (255.0f - glow) / 255.0f;
                row[x * 3 + c] = clamp_byte(base + strength * (screen - base));
            }
        }
    }
}

Lumo19EffectFcBtfctnBase* Lumo19EffectFcBtfctn_Create() {
    return new (std::nothrow) beauty_filter;
}

void Lumo19EffectFcBtfctn_Delete(Lumo19EffectFcBtfctnBase* filter) {
    delete static_cast<beauty_filter*>(filter);
}
