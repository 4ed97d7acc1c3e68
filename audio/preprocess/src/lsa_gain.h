// The log-spectral amplitude estimator's gain function F(v) = exp(E1(v) / 2), E1 being the
// exponential integral, tabulated at 203 points v_j = 1.358648e-15 * 1.2^j and interpolated
// linearly between them.
#pragma once

namespace MFX::Audio {

class LsaGainTable {
public:
    static constexpr int kPoints = 203;
    static constexpr double kFirstPoint = 1.358648e-15;
    static constexpr double kPointRatio = 1.2;

    // F(v); below the first point it is F(v_0) = 20328520, at or above the last one 1.0.
    static float evaluate(float v);

    // v_j, for j in 0 .. kPoints - 1.
    static float point(int j);
};

}  // namespace MFX::Audio
