// Skin likelihood of a pixel colour, learned from the face region of one picture.
#pragma once

#include <array>
#include <cstdint>

class skin_model {
public:
    skin_model();
    // Learns the skin chroma from the centre of a B,G,R picture (where the face usually is);
    // keeps the default skin chroma when too few pixels there look like skin.
    void learn(const unsigned char* bgr, int width, int height);
    // Skin likelihood 0..255 of a colour.
    uint8_t weight(uint8_t b, uint8_t g, uint8_t r) const {
        return lut_[(r >> kShift) << (2 * kBits) | (g >> kShift) << kBits | (b >> kShift)];
    }

private:
    static constexpr int kBits = 5;
    static constexpr int kShift = 8 - kBits;
    void build(double cb_mean, double cr_mean);
    std::array<uint8_t, 1 << (3 * kBits)> lut_;
};
