// One block of voice at the processing rate through dither, DC-blocking high-pass and (when
// switched on) the sub-band noise suppressor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dc_high_pass.h"
#include "dither_random.h"
#include "rad_agc_internal.h"
#include "rad_ans_internal.h"

namespace MFX::Audio {

// Allocates in the constructor and in set_level; process allocates nothing. One thread.
class CRad_agc_ans {
public:
    static constexpr int kInitialLevel = 1;

    CRad_agc_ans(int rate_hz, int interval_ms, bool suppression_enabled, bool gain_control_enabled);

    // Rebuilds the suppressor at `level` (clamped to 0 .. 4); its history starts again.
    void set_level(int level);

    // `count` must be frame_samples(), else false and output untouched. output may equal input.
    bool process(const int16_t* input, int count, int16_t* output);

    int frame_samples() const { return frame_samples_; }
    const CRadANS_internal& suppressor() const { return *suppressor_; }

private:
    // XORs the lowest three bits of every sample with a random value 0 to 7.
    void dither(int16_t* samples, int count);

    int rate_hz_;
    int interval_ms_;
    int frame_samples_;
    bool suppression_enabled_;
    // Kept for the module's set-up; no gain rule is applied.
    [[maybe_unused]] bool gain_control_enabled_;
    std::unique_ptr<CRadAGC_internal> gain_control_;
    std::unique_ptr<CRadANS_internal> suppressor_;
    std::vector<int16_t> work_;
    DcHighPass high_pass_;
    DitherRandom random_;
};

}  // namespace MFX::Audio
