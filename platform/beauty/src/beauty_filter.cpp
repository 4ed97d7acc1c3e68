#include "beauty_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

namespace {

constexpr int kMinSide = 8;
constexpr int kMaxLevel = 100;
// Smoothing neighbourhood: about 1/60 of the shorter side (6 pixels, 3 blocks, at 480 x 360).
constexpr int kRadiusDivisor = 120;
constexpr int kMinHalfRadius = 1;
// Luma noise that the smoothing flattens: sigma grows from 4 to 34 grey levels with the level.
constexpr float kSigmaBase = 4.0f;
constexpr float kSigmaPerLevel = 0.3f;
// Whitening: v + k * v * (255 - v) / 255 lifts mid tones most (about 45 levels at grey 128 and
// full level) and leaves black and white in place. This scale gives k = 0.7 at full level.
constexpr float kWhiteCurveScale = 0.7f * 256;
// Dream glow: a blurred quarter-size copy (two box passes of this radius, 8 pixels each), up to
// 70 % strength.
constexpr int kGlowRadius = 2;
constexpr float kGlowMaxStrength = 0.7f;

// Pull and glow weights have 7 bits (127 is full) so that rendering stays in 16-bit lanes.
constexpr float kFullWeight7 = 127.0f;

enum weight_index { kMeanB = 0, kMeanG, kMeanR, kPull, kWhite, kGlowB, kGlowG, kGlowR };

int clamp_level(int level) {
    return std::clamp(level, 0, kMaxLevel);
}

uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

int luma_of(const unsigned char* p) {
    return (29 * p[0] + 150 * p[1] + 77 * p[2]) >> 8;
}

// Number of indices of [i - r, i + r] inside [0, n).
int window_count(int i, int r, int n) {
    return std::min(i + r, n - 1) - std::max(i - r, 0) + 1;
}

// 16.16 fixed-point reciprocal of the number of indices of [i - r, i + r] inside [0, n).
uint32_t window_inverse(int i, int r, int n) {
    const uint32_t count = window_count(i, r, n);
    return (65536u + count / 2) / count;
}

// Box blur of a one-channel plane (running sums, edges clamped). Rows first into tmp, then the
// columns through one running sum per column, row by row, back into the plane. tmp holds as many
// bytes as the plane, column_sums width values.
void box_blur_plane(uint8_t* plane, int width, int height, int r, uint8_t* tmp,
                    uint32_t* column_sums) {
    const uint32_t inner_inverse = (65536u + r) / (2 * r + 1);
    auto row_inverse = [&](int x) {
        return x >= r && x + r < width ? inner_inverse : window_inverse(x, r, width);
    };
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = plane + static_cast<size_t>(y) * width;
        uint8_t* out = tmp + static_cast<size_t>(y) * width;
        uint32_t sum = 0;
        for (int x = 0; x <= std::min(r, width - 1); ++x)
            sum += in[x];
        for (int x = 0; x < width; ++x) {
            if (x > 0) {
                if (x + r < width)
                    sum += in[x + r];
                if (x - r - 1 >= 0)
                    sum -= in[x - r - 1];
            }
            out[x] = static_cast<uint8_t>((sum * row_inverse(x) + 32768) >> 16);
        }
    }
    std::fill(column_sums, column_sums + width, 0);
    auto add_row = [&](int row, int sign) {
        const uint8_t* in = tmp + static_cast<size_t>(row) * width;
        for (int x = 0; x < width; ++x)
            column_sums[x] += sign * in[x];
    };
    for (int y = 0; y <= std::min(r, height - 1); ++y)
        add_row(y, 1);
    for (int y = 0; y < height; ++y) {
        if (y > 0) {
            if (y + r < height)
                add_row(y + r, 1);
            if (y - r - 1 >= 0)
                add_row(y - r - 1, -1);
        }
        const uint32_t inv = window_inverse(y, r, height);
        uint8_t* out = plane + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>((column_sums[x] * inv + 32768) >> 16);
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
    half_width_ = (width + 1) / 2;
    half_height_ = (height + 1) / 2;
    half_radius_ = std::max(kMinHalfRadius, std::min(width, height) / kRadiusDivisor);
    const size_t blocks = static_cast<size_t>(half_width_) * half_height_;
    block_sums_.assign(blocks * kSums, 0);
    col_sums_.assign(static_cast<size_t>(half_width_) * kSums, 0);
    inv_cols_.resize(half_width_);
    for (int x = 0; x < half_width_; ++x)
        inv_cols_[x] = 1.0f / window_count(x, half_radius_, half_width_);
    weights_.assign(blocks * kWeights, 0);
    glow_width_ = (half_width_ + 1) / 2;
    glow_height_ = (half_height_ + 1) / 2;
    glow_plane_.assign(static_cast<size_t>(glow_width_) * glow_height_, 0);
    glow_tmp_.assign(glow_plane_.size(), 0);
    glow_column_sums_.assign(glow_width_, 0);
    for (auto* row : {&row_mean_, &row_pull_, &row_white_, &row_glow_})
        row->assign(static_cast<size_t>(width) * 3, 0);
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
    if (white_level == 0 && smooth_level == 0 && dream_level == 0) {
        std::memcpy(out, picture, static_cast<size_t>(width) * height * 3);
        return 0;
    }
    gather_blocks(picture);
    if (white_level > 0 || smooth_level > 0)
        block_weights(smooth_level, white_level);
    else
        clear_weights();
    block_glow(dream_level);
    render(picture, out);
    return 0;
}

void beauty_filter::gather_blocks(const unsigned char* picture) {
    const size_t row_bytes = static_cast<size_t>(width_) * 3;
    uint32_t* sums = block_sums_.data();
    for (int by = 0; by < half_height_; ++by) {
        const unsigned char* row0 = picture + static_cast<size_t>(2 * by) * row_bytes;
        const unsigned char* row1 =
            picture + static_cast<size_t>(std::min(2 * by + 1, height_ - 1)) * row_bytes;
        for (int bx = 0; bx < half_width_; ++bx, sums += kSums) {
            const int x0 = 2 * bx * 3;
            const int x1 = std::min(2 * bx + 1, width_ - 1) * 3;
            const unsigned char* p[4] = {row0 + x0, row0 + x1, row1 + x0, row1 + x1};
            uint32_t b = 0, g = 0, r = 0, square = 0;
            for (const unsigned char* q : p) {
                b += q[0];
                g += q[1];
                r += q[2];
                const uint32_t l = luma_of(q);
                square += l * l;
            }
            sums[0] = b;
            sums[1] = g;
            sums[2] = r;
            sums[3] = square;
            sums[4] = skin_.weight(b >> 2, g >> 2, r >> 2);
        }
    }
}

void beauty_filter::block_weights(int smooth_level, int white_level) {
    const float sigma = kSigmaBase + kSigmaPerLevel * smooth_level;
    const float eps = sigma * sigma;
    const float smooth_strength = static_cast<float>(smooth_level) / kMaxLevel;
    const float white_strength = static_cast<float>(white_level) / kMaxLevel;
    const int r = half_radius_;
    const int w = half_width_;
    const int h = half_height_;

    std::fill(col_sums_.begin(), col_sums_.end(), 0);
    auto add_row = [&](int row, int sign) {
        const uint32_t* in = &block_sums_[static_cast<size_t>(row) * w * kSums];
        for (int i = 0; i < w * kSums; ++i)
            col_sums_[i] += sign * in[i];
    };
    for (int y = 0; y <= std::min(r, h - 1); ++y)
        add_row(y, 1);

    uint8_t* weights = weights_.data();
    for (int y = 0; y < h; ++y) {
        if (y > 0) {
            if (y + r < h)
                add_row(y + r, 1);
            if (y - r - 1 >= 0)
                add_row(y - r - 1, -1);
        }
        const float inv_rows = 1.0f / window_count(y, r, h);
        uint32_t sum[kSums] = {};
        for (int x = 0; x <= std::min(r, w - 1); ++x)
            for (int k = 0; k < kSums; ++k)
                sum[k] += col_sums_[x * kSums + k];
        for (int x = 0; x < w; ++x, weights += kWeights) {
            if (x > 0) {
                if (x + r < w)
                    for (int k = 0; k < kSums; ++k)
                        sum[k] += col_sums_[(x + r) * kSums + k];
                if (x - r - 1 >= 0)
                    for (int k = 0; k < kSums; ++k)
                        sum[k] -= col_sums_[(x - r - 1) * kSums + k];
            }
            const float per_block = inv_rows * inv_cols_[x];
            const float per_pixel = per_block * 0.25f;
            const float mean[3] = {sum[0] * per_pixel, sum[1] * per_pixel, sum[2] * per_pixel};
            const float mean_luma = (29 * mean[0] + 150 * mean[1] + 77 * mean[2]) * (1.0f / 256);
            const float variance = std::max(0.0f, sum[3] * per_pixel - mean_luma * mean_luma);
            // Near 1 on edges (eyes, hair, outlines), near 0 on flat skin.
            const float keep = variance / (variance + eps);
            const float skin = sum[4] * per_block * (1.0f / 255);
            weights[kMeanB] = to_byte(mean[0]);
            weights[kMeanG] = to_byte(mean[1]);
            weights[kMeanR] = to_byte(mean[2]);
            weights[kPull] = to_byte(kFullWeight7 * (1.0f - keep) * skin * smooth_strength);
            weights[kWhite] = to_byte(kWhiteCurveScale * skin * white_strength);
        }
    }
}

void beauty_filter::clear_weights() {
    for (size_t i = 0; i < weights_.size(); i += kWeights) {
        weights_[i + kPull] = 0;
        weights_[i + kWhite] = 0;
    }
}

void beauty_filter::block_glow(int dream_level) {
    const size_t blocks = static_cast<size_t>(half_width_) * half_height_;
    if (dream_level == 0) {
        for (size_t i = 0; i < blocks; ++i)
            std::fill_n(&weights_[i * kWeights + kGlowB], 3, 0);
        return;
    }
    // Glow strength of each glow colour value at this level.
    std::array<uint8_t, 256> strength;
    for (int v = 0; v < 256; ++v)
        strength[v] = to_byte(kGlowMaxStrength * dream_level / kMaxLevel * v * kFullWeight7 / 255);
    for (int c = 0; c < 3; ++c) {
        // Quarter resolution: each glow cell is the mean of 2 x 2 blocks (4 x 4 pixels).
        for (int gy = 0; gy < glow_height_; ++gy) {
            const int by[2] = {2 * gy, std::min(2 * gy + 1, half_height_ - 1)};
            for (int gx = 0; gx < glow_width_; ++gx) {
                const int bx[2] = {2 * gx, std::min(2 * gx + 1, half_width_ - 1)};
                uint32_t sum = 0;
                for (int row : by)
                    for (int col : bx)
                        sum +=
                            block_sums_[(static_cast<size_t>(row) * half_width_ + col) * kSums + c];
                glow_plane_[static_cast<size_t>(gy) * glow_width_ + gx] =
                    static_cast<uint8_t>(sum >> 4);
            }
        }
        for (int pass = 0; pass < 2; ++pass)
            box_blur_plane(glow_plane_.data(), glow_width_, glow_height_, kGlowRadius,
                           glow_tmp_.data(), glow_column_sums_.data());
        for (int by = 0; by < half_height_; ++by) {
            const uint8_t* glow_row = &glow_plane_[static_cast<size_t>(by / 2) * glow_width_];
            uint8_t* w = &weights_[static_cast<size_t>(by) * half_width_ * kWeights + kGlowB + c];
            for (int bx = 0; bx < half_width_; ++bx, w += kWeights)
                *w = strength[glow_row[bx / 2]];
        }
    }
}

void beauty_filter::expand_block_row(int block_row) {
    const uint8_t* b = &weights_[static_cast<size_t>(block_row) * half_width_ * kWeights];
    uint8_t* mean = row_mean_.data();
    uint8_t* pull = row_pull_.data();
    uint8_t* white = row_white_.data();
    uint8_t* glow = row_glow_.data();
    const int channels = width_ * 3;
    // Each block covers two pixels: its weights are written twice (once for an odd last pixel).
    for (int i = 0; i < channels; b += kWeights) {
        for (int pixel = 0; pixel < 2 && i < channels; ++pixel) {
            for (int c = 0; c < 3; ++c, ++i) {
                mean[i] = b[kMeanB + c];
                pull[i] = b[kPull];
                white[i] = b[kWhite];
                glow[i] = b[kGlowB + c];
            }
        }
    }
}

namespace {

// One row of pixel channels: pull towards the local mean, lift by the whitening curve, then
// screen-blend the glow. Plain arithmetic over separate byte rows, so that it vectorises; built
// for AVX2 as well (sixteen channels per operation) and chosen at load time where the processor
// has it.
__attribute__((target_clones("avx2", "default"))) void render_row(
    const uint8_t* __restrict in, const uint8_t* __restrict mean, const uint8_t* __restrict pull,
    const uint8_t* __restrict white, const uint8_t* __restrict glow, uint8_t* __restrict out,
    int channels) {
    // Every product fits 16 bits (pull and glow are 7-bit weights), so eight channels go
    // through one SIMD operation.
    for (int i = 0; i < channels; ++i) {
        int16_t v = static_cast<int16_t>(in[i] + ((pull[i] * (mean[i] - in[i]) + 64) >> 7));
        v = static_cast<int16_t>(v + ((white[i] * ((v * (255 - v)) >> 8)) >> 8));
        v = std::min<int16_t>(v, 255);
        v = static_cast<int16_t>(v + ((glow[i] * (255 - v) + 64) >> 7));
        out[i] = static_cast<uint8_t>(std::min<int16_t>(v, 255));
    }
}

}  // namespace

void beauty_filter::render(const unsigned char* picture, unsigned char* out) {
    const int channels = width_ * 3;
    for (int y = 0; y < height_; ++y) {
        if (y % 2 == 0)
            expand_block_row(y / 2);
        const size_t row = static_cast<size_t>(y) * channels;
        render_row(picture + row, row_mean_.data(), row_pull_.data(), row_white_.data(),
                   row_glow_.data(), out + row, channels);
    }
}

Lumo19EffectFcBtfctnBase* Lumo19EffectFcBtfctn_Create() {
    return new (std::nothrow) beauty_filter;
}

void Lumo19EffectFcBtfctn_Delete(Lumo19EffectFcBtfctnBase* filter) {
    delete static_cast<beauty_filter*>(filter);
}
