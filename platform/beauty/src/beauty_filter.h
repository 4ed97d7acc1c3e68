// The beauty filter behind Lumo19EffectFcBtfctnBase: one fused pass does edge-preserving skin
// smoothing (a local-variance filter: luma variance decides how far each colour is pulled to its
// local mean, applied where the skin model says "skin") and skin whitening (a brightening curve
// weighted by the same skin mask); an optional second pass adds the dream glow (a blurred copy
// screen-blended over the picture).
#pragma once

#include <array>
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
    void prepare_planes(const unsigned char* picture);
    void smooth_and_whiten(const unsigned char* picture, int smooth_level, int white_level,
                           unsigned char* out);
    void add_dream_glow(unsigned char* picture, int dream_level);
    void set_white_curve(int white_level);

    int width_ = 0;
    int height_ = 0;
    int radius_ = 0;
    skin_model skin_;
    std::vector<uint8_t> luma_;
    std::vector<uint8_t> mask_;
    static constexpr int kSums = 5;  // B, G, R, luma squared, skin weight
    std::vector<uint32_t> col_sums_;
    std::vector<float> inv_cols_;
    int white_curve_level_ = -1;
    std::array<int16_t, 256> white_delta_{};
    std::vector<uint8_t> glow_small_;
    std::vector<uint8_t> glow_blurred_;
    std::vector<uint8_t> glow_plane_;
    std::vector<uint8_t> glow_tmp_;
};
