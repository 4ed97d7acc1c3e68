// Analysis and synthesis filter banks of the noise suppressor: the modulated complex lapped
// transform (MDCT as real part, MDST as imaginary part) over 2N samples with the sine window
// w(k) = sin((k + 1/2) pi / 2N), scaled by sqrt(2/N). With unit gains between them the pair
// reconstructs its input delayed by one frame.
#pragma once

#include <memory>
#include <vector>

#include "dct_iv.h"

namespace MFX::Audio {

// Window, transforms and work buffers for one frame size; both banks rebuild it when called with
// a different size (the only time they allocate).
struct LappedTransformSize {
    explicit LappedTransformSize(int frame_samples);

    int frame_samples;
    float scale;                 // sqrt(2 / N)
    std::vector<float> window;   // 2N values
    std::vector<float> overlap;  // N values, zero at start
    std::vector<float> work_a;   // N values
    std::vector<float> work_b;   // N values
    DctIv transform;
};

class CRadAns_SbAnal {
public:
    // Takes the next N samples; writes N band values to real (MDCT) and imaginary (MDST) parts of
    // the block made of the previous and the current frame.
    void analyse(const float* frame, int frame_samples, float* real, float* imaginary);

private:
    std::unique_ptr<LappedTransformSize> state_;
};

class CRadAns_SbSynth {
public:
    // Takes N bands; writes the next N output samples (overlap-add of the inverse transforms).
    void synthesise(const float* real, const float* imaginary, int frame_samples, float* frame);

private:
    std::unique_ptr<LappedTransformSize> state_;
};

}  // namespace MFX::Audio
