// The beauty filter behind Lumo19EffectFcBtfctnBase.
//
// The picture's statistics are gathered at half resolution: per 2 x 2 block the colour sums, the
// sum of squared luma and the skin likelihood. A box filter over those planes gives, per block,
// the local mean colour and the local luma variance. From them each block gets a "pull" (how far
// its pixels move to the local mean: high on flat skin, near zero on edges such as eyes, hair
// and outlines, and zero off the skin), a whitening weight (the skin likelihood) and, for the
// dream effect, a blurred glow colour. One full-resolution pass then applies smoothing, the
// whitening curve and the screen-blended glow to every pixel with integer arithmetic.
#pragma once

#include <cstdint>
#include <vector>

#include "lumo_beauty.h"
#include "skin_model.h"

class beauty_filter final : public Lumo19EffectFcBtfctnBase {
public:
    int init(const unsigned char* picture, int width, int height) override;
    int apply(const unsigned char* picture, int width, int height, int white_level,
              int smooth_level, int mode, int dream_level, unsigned char* out) override;
    ~beauty_filter() = default;

private:
    void resize(int width, int height);
    void gather_blocks(const unsigned char* picture);
    void block_weights(int smooth_level, int white_level);
    // Neither smoothing nor whitening: every block keeps its pixels as they are.
    void clear_weights();
    void block_glow(int dream_level);
    // Copies one row of block weights to per-channel rows (each block covers two pixels).
    void expand_block_row(int block_row);
    void render(const unsigned char* picture, unsigned char* out);

    int width_ = 0;
    int height_ = 0;
    int half_width_ = 0;
    int half_height_ = 0;
    int half_radius_ = 0;
    skin_model skin_;

    // Per 2 x 2 block: sums of B, G, R, of luma squared, and the skin likelihood.
    static constexpr int kSums = 5;
    std::vector<uint32_t> block_sums_;  // kSums values per block
    std::vector<uint32_t> col_sums_;    // box filter: kSums values per block column
    std::vector<float> inv_cols_;

    // Per block, what render() applies: local mean B, G, R (0..255), pull (0..127), whitening
    // weight (0..179) and the glow strength per channel (0..127).
    static constexpr int kWeights = 8;
    std::vector<uint8_t> weights_;
    int glow_width_ = 0;  // glow cells: 2 x 2 blocks each
    int glow_height_ = 0;
    std::vector<uint8_t> glow_plane_;
    std::vector<uint8_t> glow_tmp_;
    std::vector<uint32_t> glow_column_sums_;
    // The weights of the current block row, one entry per pixel channel.
    std::vector<uint8_t> row_mean_, row_pull_, row_white_, row_glow_;
};
