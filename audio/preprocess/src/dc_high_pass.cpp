/*
 * Runs each sample through one biquad that adds the two feedback terms into w, then forms a
 * symmetric outer, middle, outer sum over w, w1_ and w2_, keeping that state across calls.
 */
#include "dc_high_pass.h"

#include "pcm_rounding.h"

namespace MFX::Audio {

namespace {

constexpr double kFeedback1 = 1.98601783036738;
constexpr double kFeedback2 = -0.986133191948;
constexpr double kGainOuter = 0.9816708344363399563;
constexpr double kGainMiddle = -1.96334051668191;

}  // namespace

void DcHighPass::process(int16_t* samples, int count) {
    for (int n = 0; n < count; ++n) {
        const double w = samples[n] + kFeedback1 * w1_ + kFeedback2 * w2_;
        const double y = kGainOuter * w + kGainMiddle * w1_ + kGainOuter * w2_;
        // The shift comes after y, which needs the old w1_ and w2_.
        w2_ = w1_;
        w1_ = w;
        samples[n] = round_to_sample(y);
    }
}

}  // namespace MFX::Audio
