// Mixing of voice, music and effect with fixed weights.
#pragma once

#include <cstdint>

#include "mfx_frame.h"

namespace MFX::Audio {

// A mix input: samples and their count.
struct MixInput {
    const int16_t* samples = nullptr;
    int32_t count = 0;
};

// "Mixer". open and is_open always succeed; close does nothing. The mix functions are pure and
// run on the mixed stream's thread.
class VoiceMixer : public MFX::Device {
public:
    bool open() override { return true; }
    void close() override {}
    bool is_open() const override { return true; }
    std::string name() const override { return "Mixer"; }

    // x * sx + y * sy into `output` (room for `capacity` samples). The longer input (x when
    // equal) scaled fills the output, the shorter scaled is added over its length; each product
    // is truncated toward zero. Returns the sample count, or -1 (logged "voice_in_len[%d] <
    // voice_out_len[%d]") when the longer input exceeds the capacity.
    static int32_t mix2(MixInput x, double sx, MixInput y, double sy, int16_t* output,
                        int32_t capacity);
    // Voice v, music m, effect e with scales a, b, c. a + b + c above 1.0 logs "mix scale over
    // 1.00" and outputs the voice unchanged. Equal lengths: trunc(a v) + trunc(c e) + trunc(b m).
    // Voice and music equal, effect not: mix2(v a, m b). Voice and music differ: mix2(v a, e c).
    static int32_t mix3(MixInput v, double a, MixInput m, double b, MixInput e, double c,
                        int16_t* output, int32_t capacity);
    // The engine's choice of mix for one frame: voice 0.4 / music 0.3 / effect 0.3 with both,
    // voice 0.7 with one of them at 0.3, voice 1.0 alone.
    static int32_t mix_frame(MixInput voice, MixInput music, MixInput effect, int16_t* output,
                             int32_t capacity);
};

}  // namespace MFX::Audio
