/*
 * Builds the shared table once. The points grow by 1.2 each step, each gets F = exp(E1/2) through
 * std::expint, and each interval's slope is stored so evaluate needs one multiply-add.
 */
#include "lsa_gain.h"

#include <cmath>
#include <limits>

namespace MFX::Audio {

LsaGainTable::LsaGainTable() {
    // Entries past kPoints stay +infinity, so the bisection never steps into the padding.
    v_.fill(std::numeric_limits<float>::infinity());
    for (int j = 0; j < kPoints; ++j) {
        const double point = kFirstPoint * std::pow(kPointRatio, j);
        const double e1 = -std::expint(-point);  // E1(x) = -Ei(-x)
        v_[j] = static_cast<float>(point);
        f_[j] = static_cast<float>(std::exp(0.5 * e1));
    }
    for (int j = 0; j + 1 < kPoints; ++j) {
        slope_[j] = (f_[j + 1] - f_[j]) / (v_[j + 1] - v_[j]);
    }
    slope_[kPoints - 1] = 0.0f;
}

const LsaGainTable& LsaGainTable::shared() {
    static const LsaGainTable table;
    return table;
}

}  // namespace MFX::Audio
