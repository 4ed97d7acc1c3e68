/*
 * Mixes runs of 16-bit samples with fixed weights. mix_frame picks the weights from which of music
 * and effect have samples. mix3 handles all three inputs and falls back to mix2 when their lengths
 * differ. mix2 writes the longer input scaled and adds the shorter one over its own length. Each
 * scaled product is truncated toward zero on its own before the sum.
 */
#include "voice_mixer.h"

#include <cstring>

#include "lumo_log.h"

namespace MFX::Audio {

namespace {

int16_t scaled(int16_t sample, double scale) {
    return static_cast<int16_t>(sample * scale);
}

}  // namespace

int32_t VoiceMixer::mix2(MixInput x, double sx, MixInput y, double sy, int16_t* output,
                         int32_t capacity) {
    // Swapping keeps x the longer run, so the output length is the larger count; with 300 and 200
    // samples, the last 100 outputs hold x alone.
    if (y.count > x.count) {
        std::swap(x, y);
        std::swap(sx, sy);
    }
    if (x.count > capacity) {
        debug_info("voice_in_len[%d] < voice_out_len[%d]\n", capacity, x.count);
        return -1;
    }
    for (int32_t i = 0; i < x.count; ++i)
        output[i] = scaled(x.samples[i], sx);
    for (int32_t i = 0; i < y.count; ++i) {
        output[i] = static_cast<int16_t>(output[i] + scaled(y.samples[i], sy));
    }
    return x.count;
}

int32_t VoiceMixer::mix3(MixInput v, double a, MixInput m, double b, MixInput e, double c,
                         int16_t* output, int32_t capacity) {
    if (a + b + c > 1.0) {
        debug_info("mix scale over 1.00");
        // An empty MixInput with scale 0 makes mix2 copy the voice at full scale.
        return mix2(v, 1.0, {}, 0.0, output, capacity);
    }
    if (v.count == m.count && v.count == e.count) {
        // All three runs have the same length, so mix2 sees a longer run than capacity and returns
        // -1.
        if (v.count > capacity)
            return mix2(v, a, m, b, output, capacity);
        for (int32_t i = 0; i < v.count; ++i) {
            output[i] = static_cast<int16_t>(scaled(v.samples[i], a) + scaled(e.samples[i], c) +
                                             scaled(m.samples[i], b));
        }
        return v.count;
    }
    if (v.count == m.count)
        return mix2(v, a, m, b, output, capacity);
    return mix2(v, a, e, c, output, capacity);
}

int32_t VoiceMixer::mix_frame(MixInput voice, MixInput music, MixInput effect, int16_t* output,
                              int32_t capacity) {
    if (effect.count > 0 && music.count > 0) {
        return mix3(voice, 0.4, music, 0.3, effect, 0.3, output, capacity);
    }
    if (effect.count > 0)
        return mix2(voice, 0.7, effect, 0.3, output, capacity);
    if (music.count > 0)
        return mix2(voice, 0.7, music, 0.3, output, capacity);
    return mix2(voice, 1.0, {}, 0.0, output, capacity);
}

}  // namespace MFX::Audio
