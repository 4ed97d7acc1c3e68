// The beauty filter behind Lumo19EffectFcBtfctnBase.
//
// The picture's statistics are gathered at half resolution: per 2 x 2 block the colour sums, the
// sum of squared luma and the skin likelihood. A box filter over those planes gives, per block,
// the local mean colour and the local luma variance. From them each block gets a "pull" (how far
// its pixels move to the local mean: high on flat skin, near zero on edges such as eyes, hair
// and outlines, and zero off the skin), a whitening weight (the skin likelihood) and, for the
// dream effect, a blurred glow colour. Block row by block row, the weights are then spread to
// per-channel rows and one pass applies smoothing, the whitening curve and the screen-blended
// glow to the block row's two pixel rows with integer arithmetic.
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
    // Blurs the colour sums into the quarter-resolution glow planes and turns each blurred
    // colour into its glow strength at this level.
    void make_glow(int dream_level);
    // The vertical box sums of the block rows around block_row (running: call for 0, 1, 2, ...).
    void advance_column_sums(int block_row);
    // Local means, pull and whitening weight of each block of block_row into block_row_.
    void weigh_block_row(int block_row, int smooth_level, int white_level);
    // Copies block_row_'s weights, or the glow of block_row, to the per-channel rows (each block
    // covers two pixels).
    void expand_weights();
    void expand_glow(int block_row);
    void render(const unsigned char* picture, unsigned char* out, int white_level, int smooth_level,
                int dream_level);

    int width_ = 0;
    int height_ = 0;
    int half_width_ = 0;
    int half_height_ = 0;
    int half_radius_ = 0;
    skin_model skin_;

    // Per block row, kSums planes of half_width_ values: sums of B, G, R, of luma squared, and
    // the skin likelihood.
    static constexpr int kSums = 5;
    std::vector<int32_t> block_sums_;
    std::vector<int32_t> col_sums_;  // vertical box sums, laid out as one block row
    std::vector<int32_t> box_sums_;  // the same summed along the row too
    std::vector<float> inv_cols_;
    // The two pixel rows of a block row: channels summed over both rows, luma squares summed.
    std::vector<uint16_t> pair_channels_;
    std::vector<int32_t> pair_squares_;

    // What render() applies to the blocks of the current block row, one plane of half_width_
    // values each: local mean B, G, R (0..255), pull (0..127) and whitening weight (0..179).
    static constexpr int kWeights = 5;
    std::vector<uint8_t> block_row_;
    int glow_width_ = 0;  // glow cells: 2 x 2 blocks each
    int glow_height_ = 0;
    std::vector<uint8_t> glow_planes_;  // B, G and R planes of glow strength (0..127)
    std::vector<uint8_t> glow_tmp_;
    std::vector<uint32_t> glow_sums_;  // one glow row of box sums
    std::vector<uint32_t> glow_row_inverse_;
    std::vector<uint32_t> glow_column_inverse_;
    // The weights of the current block row, one entry per pixel channel (with room for the
    // eight-byte stores that fill them).
    std::vector<uint8_t> row_mean_, row_pull_, row_white_, row_glow_;
};
