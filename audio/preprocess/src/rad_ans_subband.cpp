#include "rad_ans_subband.h"

#include <cmath>
#include <numbers>

namespace MFX::Audio {

namespace {

LappedTransformSize& size_for(std::unique_ptr<LappedTransformSize>& state, int frame_samples) {
    if (!state || state->frame_samples != frame_samples) {
        state = std::make_unique<LappedTransformSize>(frame_samples);
    }
    return *state;
}

}  // namespace

LappedTransformSize::LappedTransformSize(int n)
    : frame_samples(n),
      scale(static_cast<float>(std::sqrt(2.0 / n))),
      window(2 * n),
      overlap(n, 0.0f),
      work_a(n),
      work_b(n),
      transform(n) {
    for (int k = 0; k < 2 * n; ++k) {
        window[k] = static_cast<float>(std::sin((k + 0.5) * std::numbers::pi / (2.0 * n)));
    }
}

void CRadAns_SbAnal::analyse(const float* frame, int n, float* real, float* imaginary) {
    LappedTransformSize& s = size_for(state_, n);
    const int half = n / 2;
    const float* w = s.window.data();
    // The windowed block z = (a, b, c, d) in quarters of N/2: the previous frame gives a and b,
    // the current one c and d. Folding it to N values turns the lapped transforms into type-IV
    // transforms: MDCT = DCT-IV(-c_r - d, a - b_r), MDST = DST-IV(c_r - d, a + b_r).
    for (int m = 0; m < half; ++m) {
        const float a = w[m] * s.overlap[m];
        const float b_r = w[n - 1 - m] * s.overlap[n - 1 - m];
        const float c_r = w[n + half - 1 - m] * frame[half - 1 - m];
        const float d = w[n + half + m] * frame[half + m];
        s.work_a[m] = -c_r - d;
        s.work_a[half + m] = a - b_r;
        s.work_b[m] = c_r - d;
        s.work_b[half + m] = a + b_r;
    }
    s.transform.dct(s.work_a.data(), real);
    s.transform.dst(s.work_b.data(), imaginary);
    for (int k = 0; k < n; ++k) {
        real[k] *= s.scale;
        imaginary[k] *= s.scale;
        s.overlap[k] = frame[k];
    }
}

void CRadAns_SbSynth::synthesise(const float* real, const float* imaginary, int n, float* frame) {
    LappedTransformSize& s = size_for(state_, n);
    const int half = n / 2;
    const float* w = s.window.data();
    float* q = s.work_a.data();
    float* r = s.work_b.data();
    s.transform.dct(real, q);
    s.transform.dst(imaginary, r);
    // Unfolded, the inverse MDCT is (q2, -q2_r, -q1_r, -q1) and the inverse MDST
    // (r2, r2_r, r1_r, -r1); their mean has no time-domain aliasing left.
    const float gain = 0.5f * s.scale;
    for (int m = 0; m < half; ++m) {
        const float first_a = gain * (q[half + m] + r[half + m]);
        const float first_b = gain * (r[n - 1 - m] - q[n - 1 - m]);
        const float second_c = gain * (r[half - 1 - m] - q[half - 1 - m]);
        const float second_d = -gain * (q[m] + r[m]);
        frame[m] = s.overlap[m] + w[m] * first_a;
        frame[half + m] = s.overlap[half + m] + w[half + m] * first_b;
        s.overlap[m] = w[n + m] * second_c;
        s.overlap[half + m] = w[n + half + m] * second_d;
    }
}

}  // namespace MFX::Audio
