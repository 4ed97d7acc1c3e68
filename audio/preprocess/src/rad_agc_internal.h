// The gain-control stage of the voice module. The engine never switches gain control on, so the
// object only records its frame set-up; it carries no processing.
#pragma once

#include "frame_samples.h"

namespace MFX::Audio {

class CRadAGC_internal {
public:
    CRadAGC_internal(int rate_hz, int interval_ms)
        : rate_hz_(rate_hz), frame_samples_(samples_per_frame(rate_hz, interval_ms)) {}

    int rate_hz() const { return rate_hz_; }
    int frame_samples() const { return frame_samples_; }

private:
    int rate_hz_;
    int frame_samples_;
};

}  // namespace MFX::Audio
