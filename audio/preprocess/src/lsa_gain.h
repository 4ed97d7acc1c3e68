// The log-spectral amplitude estimator's gain function F(v) = exp(E1(v) / 2), E1 being the
// exponential integral, tabulated at 203 points v_j = 1.358648e-15 * 1.2^j and interpolated
// linearly between them.
#pragma once

#include <array>

namespace MFX::Audio {

// Built once per process (shared()); read-only afterwards, so any thread may evaluate.
class LsaGainTable {
public:
    static constexpr int kPoints = 203;
    static constexpr double kFirstPoint = 1.358648e-15;
    static constexpr double kPointRatio = 1.2;

    static const LsaGainTable& shared();

    // F(v); below the first point it is F(v_0) = 20328520, at or above the last one 1.0.
    // Inline: the suppressor calls it once per band and frame.
    float evaluate(float v) const {
        if (v < v_[0]) {
            return kValueBelowFirstPoint;
        }
        if (v >= v_[kPoints - 1]) {
            return kValueAtLastPoint;
        }
        // Bisection for v_low <= v < v_(low + 1), always eight halving steps over the padding.
        int low = 0;
        for (int half = kPaddedPoints / 2; half > 0; half /= 2) {
            low = (v >= v_[low + half]) ? low + half : low;
        }
        return f_[low] + (v - v_[low]) * slope_[low];
    }

    // v_j, for j in 0 .. kPoints - 1.
    float point(int j) const { return v_[j]; }

private:
    static constexpr float kValueBelowFirstPoint = 20328520.0f;
    static constexpr float kValueAtLastPoint = 1.0f;
    // The points padded with +infinity, so that the bisection needs no bounds checks.
    static constexpr int kPaddedPoints = 256;

    LsaGainTable();

    std::array<float, kPaddedPoints> v_;
    std::array<float, kPoints> f_;
    std::array<float, kPoints> slope_;  // of the interval starting at each point
};

}  // namespace MFX::Audio
