// Colour balance and mirroring of B,G,R pictures, applied by every camera kind.
#pragma once

#include <array>
#include <cstdint>

namespace lumo_video {

// Per-channel lookup tables: each channel multiplied by (1 + value), value clamped to -1..1.
class colour_balance {
public:
    colour_balance() { set(0.0, 0.0, 0.0); }
    // False (and no change) for a non-finite value.
    bool set(double r, double g, double b);
    void get(double* r, double* g, double* b) const;
    bool is_identity() const { return identity_; }
    void apply(uint8_t* bgr, int pixel_count) const;

private:
    std::array<double, 3> values_bgr_{};
    std::array<std::array<uint8_t, 256>, 3> tables_bgr_{};
    bool identity_ = true;
};

// Mirrors a B,G,R picture left-right in place.
void mirror_picture(uint8_t* bgr, int width, int height);

// The largest centred rectangle of a source that has the aspect of target_width x target_height
// (so a 16:9 device picture becomes 4:3 by cutting its sides). Offsets are even.
struct crop_rect {
    int x;
    int y;
    int width;
    int height;
};
crop_rect crop_to_aspect(int source_width, int source_height, int target_width, int target_height);

}  // namespace lumo_video
