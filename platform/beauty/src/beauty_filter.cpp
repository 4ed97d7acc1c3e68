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

// The planes of a block row's weights.
enum weight_index { kMeanB = 0, kMeanG, kMeanR, kPull, kWhite };

int clamp_level(int level) {
    return std::clamp(level, 0, kMaxLevel);
}

// Rounded and clamped to 0..255; plain selects, which vectorise where std::clamp does not.
uint8_t to_byte(float v) {
    v = v < 0.0f ? 0.0f : v;
    v = v > 255.0f ? 255.0f : v;
    return static_cast<uint8_t>(static_cast<int>(v + 0.5f));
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

// Sums of the values in [x - r, x + r] inside [0, n), for every x: a running sum, with the
// edges, where the window is cut, in loops of their own.
template <typename Value, typename Sum>
void window_sums(const Value* in, int n, int r, Sum* out) {
    Sum sum = 0;
    for (int x = 0; x < std::min(r, n); ++x)
        sum += in[x];
    const int left_end = std::min(r + 1, n);
    for (int x = 0; x < left_end; ++x) {
        if (x + r < n)
            sum += in[x + r];
        out[x] = sum;
    }
    const int right_begin = std::max(left_end, n - r);
    for (int x = left_end; x < right_begin; ++x) {
        sum += in[x + r] - in[x - r - 1];
        out[x] = sum;
    }
    for (int x = right_begin; x < n; ++x) {
        sum -= in[x - r - 1];
        out[x] = sum;
    }
}

// Box blur of a one-channel plane (edges clamped). Rows first into tmp, then the columns through
// one running sum per column, row by row, back into the plane. tmp holds as many bytes as the
// plane, sums width values; row_inverse and column_inverse are the 16.16 reciprocals of each
// column's and each row's window size.
void box_blur_plane(uint8_t* plane, int width, int height, int r, uint8_t* tmp, uint32_t* sums,
                    const uint32_t* row_inverse, const uint32_t* column_inverse) {
    for (int y = 0; y < height; ++y) {
        window_sums(plane + static_cast<size_t>(y) * width, width, r, sums);
        uint8_t* out = tmp + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>((sums[x] * row_inverse[x] + 32768) >> 16);
    }
    std::fill(sums, sums + width, 0);
    auto add_row = [&](int row, int sign) {
        const uint8_t* in = tmp + static_cast<size_t>(row) * width;
        for (int x = 0; x < width; ++x)
            sums[x] += sign * in[x];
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
        const uint32_t inv = column_inverse[y];
        uint8_t* out = plane + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<uint8_t>((sums[x] * inv + 32768) >> 16);
    }
}

// The two pixel rows of a block row: every channel summed over both rows, and the squares of
// both pixels' luma summed. Plain loops so that they vectorise; built for AVX2 as well and
// chosen at load time where the processor has it.
__attribute__((target_clones("avx2", "default"))) void pair_rows(const uint8_t* __restrict row0,
                                                                 const uint8_t* __restrict row1,
                                                                 int width,
                                                                 uint16_t* __restrict channels,
                                                                 int32_t* __restrict squares) {
    for (int i = 0; i < width * 3; ++i)
        channels[i] = static_cast<uint16_t>(row0[i] + row1[i]);
    for (int x = 0; x < width; ++x) {
        const int32_t l0 = luma_of(row0 + 3 * x);
        const int32_t l1 = luma_of(row1 + 3 * x);
        squares[x] = l0 * l0 + l1 * l1;
    }
}

// What the block weights depend on besides the box sums.
struct weight_params {
    float inv_rows;  // reciprocal of the number of block rows in the window
    float eps;       // squared luma noise that the smoothing flattens
    float smooth_strength;
    float white_strength;
};

// The weights of one block row from its box sums (kSums planes of n values) into kWeights
// planes of n values. Independent per block, so that it vectorises (AVX2 where present).
__attribute__((target_clones("avx2", "default"))) void weigh_blocks(
    const int32_t* __restrict box, const float* __restrict inv_cols, int n, const weight_params& p,
    uint8_t* __restrict weights) {
    const int32_t* sum_b = box;
    const int32_t* sum_g = box + n;
    const int32_t* sum_r = box + 2 * n;
    const int32_t* sum_square = box + 3 * n;
    const int32_t* sum_skin = box + 4 * n;
    uint8_t* mean_b = weights + kMeanB * n;
    uint8_t* mean_g = weights + kMeanG * n;
    uint8_t* mean_r = weights + kMeanR * n;
    uint8_t* pull = weights + kPull * n;
    uint8_t* white = weights + kWhite * n;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC ivdep
#endif
    for (int x = 0; x < n; ++x) {
        const float per_block = p.inv_rows * inv_cols[x];
        const float per_pixel = per_block * 0.25f;
        const float mean[3] = {static_cast<float>(sum_b[x]) * per_pixel,
                               static_cast<float>(sum_g[x]) * per_pixel,
                               static_cast<float>(sum_r[x]) * per_pixel};
        const float mean_luma = (29 * mean[0] + 150 * mean[1] + 77 * mean[2]) * (1.0f / 256);
        const float spread = static_cast<float>(sum_square[x]) * per_pixel - mean_luma * mean_luma;
        const float variance = spread > 0.0f ? spread : 0.0f;
        // Near 1 on edges (eyes, hair, outlines), near 0 on flat skin.
        const float keep = variance / (variance + p.eps);
        const float skin = static_cast<float>(sum_skin[x]) * per_block * (1.0f / 255);
        mean_b[x] = to_byte(mean[0]);
        mean_g[x] = to_byte(mean[1]);
        mean_r[x] = to_byte(mean[2]);
        pull[x] = to_byte(kFullWeight7 * (1.0f - keep) * skin * p.smooth_strength);
        white[x] = to_byte(kWhiteCurveScale * skin * p.white_strength);
    }
}

// Writes b, g, r twice (six bytes) at out; the two bytes after them are overwritten too.
void store_pixel_pair(uint8_t* out, uint8_t b, uint8_t g, uint8_t r) {
    const uint64_t pixel = uint64_t{b} | uint64_t{g} << 8 | uint64_t{r} << 16;
    const uint64_t pair = pixel | pixel << 24;
    std::memcpy(out, &pair, sizeof pair);
}

// Writes v to six channels at out; the two bytes after them are overwritten too.
void store_six(uint8_t* out, uint8_t v) {
    const uint64_t all = v * 0x0101010101010101ull;
    std::memcpy(out, &all, sizeof all);
}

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
    box_sums_.assign(col_sums_.size(), 0);
    inv_cols_.resize(half_width_);
    for (int x = 0; x < half_width_; ++x)
        inv_cols_[x] = 1.0f / window_count(x, half_radius_, half_width_);
    pair_channels_.assign(static_cast<size_t>(width) * 3, 0);
    pair_squares_.assign(width, 0);
    block_row_.assign(static_cast<size_t>(half_width_) * kWeights, 0);
    glow_width_ = (half_width_ + 1) / 2;
    glow_height_ = (half_height_ + 1) / 2;
    glow_planes_.assign(static_cast<size_t>(glow_width_) * glow_height_ * 3, 0);
    glow_tmp_.assign(static_cast<size_t>(glow_width_) * glow_height_, 0);
    glow_sums_.assign(glow_width_, 0);
    glow_row_inverse_.resize(glow_width_);
    for (int x = 0; x < glow_width_; ++x)
        glow_row_inverse_[x] = window_inverse(x, kGlowRadius, glow_width_);
    glow_column_inverse_.resize(glow_height_);
    for (int y = 0; y < glow_height_; ++y)
        glow_column_inverse_[y] = window_inverse(y, kGlowRadius, glow_height_);
    // Blocks write six channels with eight-byte stores; an odd width adds half a block.
    const size_t row_channels = static_cast<size_t>(half_width_) * 6 + 2;
    for (auto* row : {&row_mean_, &row_pull_, &row_white_, &row_glow_})
        row->assign(row_channels, 0);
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
    if (dream_level > 0)
        make_glow(dream_level);
    render(picture, out, white_level, smooth_level, dream_level);
    return 0;
}

void beauty_filter::gather_blocks(const unsigned char* picture) {
    const size_t row_bytes = static_cast<size_t>(width_) * 3;
    const int n = half_width_;
    const uint16_t* channels = pair_channels_.data();
    const int32_t* squares = pair_squares_.data();
    for (int by = 0; by < half_height_; ++by) {
        const unsigned char* row0 = picture + static_cast<size_t>(2 * by) * row_bytes;
        const unsigned char* row1 =
            picture + static_cast<size_t>(std::min(2 * by + 1, height_ - 1)) * row_bytes;
        pair_rows(row0, row1, width_, pair_channels_.data(), pair_squares_.data());
        int32_t* sums = &block_sums_[static_cast<size_t>(by) * n * kSums];
        for (int bx = 0; bx < n; ++bx) {
            const int x0 = 2 * bx;
            const int x1 = std::min(2 * bx + 1, width_ - 1);
            const uint32_t b = channels[3 * x0] + channels[3 * x1];
            const uint32_t g = channels[3 * x0 + 1] + channels[3 * x1 + 1];
            const uint32_t r = channels[3 * x0 + 2] + channels[3 * x1 + 2];
            sums[bx] = static_cast<int32_t>(b);
            sums[n + bx] = static_cast<int32_t>(g);
            sums[2 * n + bx] = static_cast<int32_t>(r);
            sums[3 * n + bx] = squares[x0] + squares[x1];
            sums[4 * n + bx] =
                skin_.weight(static_cast<uint8_t>(b >> 2), static_cast<uint8_t>(g >> 2),
                             static_cast<uint8_t>(r >> 2));
        }
    }
}

void beauty_filter::make_glow(int dream_level) {
    std::array<uint8_t, 256> strength;  // glow strength (0..127) of each glow colour value
    for (int v = 0; v < 256; ++v)
        strength[v] = to_byte(kGlowMaxStrength * dream_level / kMaxLevel * v * kFullWeight7 / 255);
    const int n = half_width_;
    const size_t cells = static_cast<size_t>(glow_width_) * glow_height_;
    for (int c = 0; c < 3; ++c) {
        uint8_t* plane = &glow_planes_[cells * c];
        // Quarter resolution: each glow cell is the mean of 2 x 2 blocks (4 x 4 pixels).
        for (int gy = 0; gy < glow_height_; ++gy) {
            const int32_t* rows[2] = {
                &block_sums_[(static_cast<size_t>(2 * gy) * kSums + c) * n],
                &block_sums_[(static_cast<size_t>(std::min(2 * gy + 1, half_height_ - 1)) * kSums +
                              c) *
                             n]};
            uint8_t* cell = plane + static_cast<size_t>(gy) * glow_width_;
            for (int gx = 0; gx < glow_width_; ++gx) {
                const int x0 = 2 * gx;
                const int x1 = std::min(2 * gx + 1, n - 1);
                const int32_t sum = rows[0][x0] + rows[0][x1] + rows[1][x0] + rows[1][x1];
                cell[gx] = static_cast<uint8_t>(sum >> 4);
            }
        }
        for (int pass = 0; pass < 2; ++pass)
            box_blur_plane(plane, glow_width_, glow_height_, kGlowRadius, glow_tmp_.data(),
                           glow_sums_.data(), glow_row_inverse_.data(),
                           glow_column_inverse_.data());
        for (size_t i = 0; i < cells; ++i)
            plane[i] = strength[plane[i]];
    }
}

void beauty_filter::advance_column_sums(int block_row) {
    const int r = half_radius_;
    const int h = half_height_;
    const size_t values = static_cast<size_t>(half_width_) * kSums;
    auto add_row = [&](int row, int sign) {
        const int32_t* in = &block_sums_[static_cast<size_t>(row) * values];
        for (size_t i = 0; i < values; ++i)
            col_sums_[i] += sign * in[i];
    };
    if (block_row == 0) {
        std::fill(col_sums_.begin(), col_sums_.end(), 0);
        for (int y = 0; y <= std::min(r, h - 1); ++y)
            add_row(y, 1);
        return;
    }
    if (block_row + r < h)
        add_row(block_row + r, 1);
    if (block_row - r - 1 >= 0)
        add_row(block_row - r - 1, -1);
}

void beauty_filter::weigh_block_row(int block_row, int smooth_level, int white_level) {
    const float sigma = kSigmaBase + kSigmaPerLevel * smooth_level;
    const weight_params params{1.0f / window_count(block_row, half_radius_, half_height_),
                               sigma * sigma, static_cast<float>(smooth_level) / kMaxLevel,
                               static_cast<float>(white_level) / kMaxLevel};
    const int n = half_width_;
    for (int k = 0; k < kSums; ++k)
        window_sums(&col_sums_[static_cast<size_t>(k) * n], n, half_radius_,
                    &box_sums_[static_cast<size_t>(k) * n]);
    weigh_blocks(box_sums_.data(), inv_cols_.data(), n, params, block_row_.data());
}

void beauty_filter::expand_weights() {
    const int n = half_width_;
    const uint8_t* w = block_row_.data();
    for (int bx = 0; bx < n; ++bx) {
        const size_t i = static_cast<size_t>(bx) * 6;
        store_pixel_pair(&row_mean_[i], w[kMeanB * n + bx], w[kMeanG * n + bx], w[kMeanR * n + bx]);
        store_six(&row_pull_[i], w[kPull * n + bx]);
        store_six(&row_white_[i], w[kWhite * n + bx]);
    }
}

void beauty_filter::expand_glow(int block_row) {
    const size_t cells = static_cast<size_t>(glow_width_) * glow_height_;
    const uint8_t* b = &glow_planes_[static_cast<size_t>(block_row / 2) * glow_width_];
    const uint8_t* g = b + cells;
    const uint8_t* r = g + cells;
    for (int bx = 0; bx < half_width_; ++bx) {
        const int cell = bx / 2;
        store_pixel_pair(&row_glow_[static_cast<size_t>(bx) * 6], b[cell], g[cell], r[cell]);
    }
}

void beauty_filter::render(const unsigned char* picture, unsigned char* out, int white_level,
                           int smooth_level, int dream_level) {
    // Weights that stay zero for this picture are cleared once: zero pull and whitening keep
    // the pixels as they are, zero glow adds nothing.
    const bool weighs = white_level > 0 || smooth_level > 0;
    if (!weighs) {
        std::fill(row_pull_.begin(), row_pull_.end(), 0);
        std::fill(row_white_.begin(), row_white_.end(), 0);
    }
    if (dream_level == 0)
        std::fill(row_glow_.begin(), row_glow_.end(), 0);
    const int channels = width_ * 3;
    for (int by = 0; by < half_height_; ++by) {
        if (weighs) {
            advance_column_sums(by);
            weigh_block_row(by, smooth_level, white_level);
            expand_weights();
        }
        // A glow cell covers two block rows: its row is spread once for both.
        if (dream_level > 0 && by % 2 == 0)
            expand_glow(by);
        for (int y = 2 * by; y < std::min(2 * by + 2, height_); ++y) {
            const size_t row = static_cast<size_t>(y) * channels;
            render_row(picture + row, row_mean_.data(), row_pull_.data(), row_white_.data(),
                       row_glow_.data(), out + row, channels);
        }
    }
}

Lumo19EffectFcBtfctnBase* Lumo19EffectFcBtfctn_Create() {
    return new (std::nothrow) beauty_filter;
}

void Lumo19EffectFcBtfctn_Delete(Lumo19EffectFcBtfctnBase* filter) {
    delete static_cast<beauty_filter*>(filter);
}
