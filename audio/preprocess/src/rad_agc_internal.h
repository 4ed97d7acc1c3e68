// The gain-control stage of the voice module. The engine never switches gain control on, so the
// object only records its frame set-up; it carries no processing.
#pragma once

namespace MFX::Audio {

class CRadAGC_internal {
public:
    CRadAGC_internal(int rate_hz, int interval_ms)
        : rate_hz_(rate_hz), frame_samples_(rate_hz * interval_ms / 1000) {}

    int rate_hz() const { return rate_hz_; }
    int frame_samples() const { return frame_samples_; }

private:
    int rate_hz_;
    int frame_samples_;
};

}  // namespace MFX::Audio
