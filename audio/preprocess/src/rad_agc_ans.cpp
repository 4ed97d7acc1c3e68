/*
 * Runs one frame of 16-bit voice through dither, the DC-blocking high-pass and, when enabled, the
 * noise suppressor, all in a work buffer sized to one frame at construction. The constructor
 * builds the suppressor through set_level, so a later level change replaces it and restarts its
 * history; the gain-control object is built but process never calls it.
 */
#include "rad_agc_ans.h"

#include <cstring>

#include "frame_samples.h"

namespace MFX::Audio {

namespace {

constexpr int16_t kDitherMask = 7;

}  // namespace

CRad_agc_ans::CRad_agc_ans(int rate_hz, int interval_ms, bool suppression_enabled,
                           bool gain_control_enabled)
    : rate_hz_(rate_hz),
      interval_ms_(interval_ms),
      frame_samples_(samples_per_frame(rate_hz, interval_ms)),
      suppression_enabled_(suppression_enabled),
      gain_control_enabled_(gain_control_enabled),
      work_(frame_samples_) {
    set_level(kInitialLevel);
    gain_control_ = std::make_unique<CRadAGC_internal>(rate_hz, interval_ms);
}

void CRad_agc_ans::set_level(int level) {
    suppressor_ = std::make_unique<CRadANS_internal>(rate_hz_, interval_ms_, level);
}

void CRad_agc_ans::dither(int16_t* samples, int count) {
    for (int n = 0; n < count; ++n) {
        // XOR on the low three bits moves each sample by at most 7 in either direction.
        samples[n] = static_cast<int16_t>(samples[n] ^ (random_.next() & kDitherMask));
    }
}

bool CRad_agc_ans::process(const int16_t* input, int count, int16_t* output) {
    // A zero frame size refuses every block, even a count of 0 that would otherwise match it.
    if (count != frame_samples_ || frame_samples_ == 0) {
        return false;
    }
    // Working on a copy lets output alias input and leaves the caller's block unchanged by dither
    // and filtering.
    std::memcpy(work_.data(), input, sizeof(int16_t) * count);
    dither(work_.data(), count);
    high_pass_.process(work_.data(), count);
    if (!suppression_enabled_) {
        std::memcpy(output, work_.data(), sizeof(int16_t) * count);
    } else if (count == suppressor_->frame_samples()) {
        suppressor_->process_frame(work_.data(), output);
    }
    return true;
}

}  // namespace MFX::Audio
