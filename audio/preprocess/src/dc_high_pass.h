// Second-order DC-blocking high-pass for 16-bit voice at 16000 Hz: removes content below about
// 30 Hz (-6.2 dB at 20 Hz, -0.1 dB at 50 Hz).
#pragma once

#include <cstdint>

namespace MFX::Audio {

// Direct form II with its state in double precision. Used on one thread; allocates nothing.
class DcHighPass {
public:
    // Filters `count` samples in place; results are rounded to the nearest integer and saturated.
    void process(int16_t* samples, int count);

    void reset() { w1_ = w2_ = 0.0; }

private:
    double w1_ = 0.0;  // previous internal value
    double w2_ = 0.0;  // oldest internal value
};

}  // namespace MFX::Audio
