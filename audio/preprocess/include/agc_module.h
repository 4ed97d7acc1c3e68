// The voice processing module of the preprocess stream: dither, DC-blocking high-pass and
// sub-band noise suppression at 16000 Hz (the gain control it carries is never switched on).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mfx_frame.h"

namespace MFX::Audio {

class CRad_agc_ans;

// Module "AGC". Owns one CRad_agc_ans. Built and used on the preprocess thread only; allocates
// in the constructor and in set_level, never in process.
class AGCModule : public MFX::Module {
public:
    // rate_hz: processing rate (16000); interval_ms: block length (rate * interval / 1000 must be
    // even for the lapped transforms, as it always is at 16000 Hz); suppression_enabled: run the
    // noise suppressor; gain_control_enabled: recorded only, as the engine defines no gain rule
    // (the stream always passes false). The suppressor starts at level 1.
    AGCModule(int rate_hz, int interval_ms, bool suppression_enabled, bool gain_control_enabled);
    ~AGCModule() override;

    AGCModule(const AGCModule&) = delete;
    AGCModule& operator=(const AGCModule&) = delete;

    std::string name() const override { return "AGC"; }

    // Rebuilds the suppressor at `level` (clamped to 0..4; floor -(9 + 3.01 * level) dB).
    void set_level(int level);

    // Processes one block of `count` samples into `output` (room for count samples; may equal
    // input). False when count is not frame_samples() or the set-up gave no samples per frame
    // (output untouched).
    bool process(const int16_t* input, int count, int16_t* output);

    // rate * interval / 1000 (320 at 16000 Hz and 20 ms).
    int frame_samples() const;

private:
    std::unique_ptr<CRad_agc_ans> agc_ans_;
};

}  // namespace MFX::Audio
