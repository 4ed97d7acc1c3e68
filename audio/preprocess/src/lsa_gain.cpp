#include "lsa_gain.h"

#include <array>
#include <cmath>
#include <limits>

namespace MFX::Audio {

namespace {

constexpr float kValueBelowFirstPoint = 20328520.0f;
constexpr float kValueAtLastPoint = 1.0f;

// The points padded with +infinity to 256 entries, so that the bisection always takes eight
// halving steps without bounds checks; the values and the slope of every interval.
constexpr int kPaddedPoints = 256;

struct Table {
    std::array<float, kPaddedPoints> v;
    std::array<float, LsaGainTable::kPoints> f;
    std::array<float, LsaGainTable::kPoints> slope;

    Table() {
        v.fill(std::numeric_limits<float>::infinity());
        for (int j = 0; j < LsaGainTable::kPoints; ++j) {
            const double point = LsaGainTable::kFirstPoint * std::pow(LsaGainTable::kPointRatio, j);
            const double e1 = -std::expint(-point);  // E1(x) = -Ei(-x)
            v[j] = static_cast<float>(point);
            f[j] = static_cast<float>(std::exp(0.5 * e1));
        }
        for (int j = 0; j + 1 < LsaGainTable::kPoints; ++j) {
            slope[j] = (f[j + 1] - f[j]) / (v[j + 1] - v[j]);
        }
        slope[LsaGainTable::kPoints - 1] = 0.0f;
    }
};

const Table& table() {
    static const Table instance;
    return instance;
}

}  // namespace

float LsaGainTable::point(int j) {
    return table().v[j];
}

float LsaGainTable::evaluate(float v) {
    const Table& t = table();
    if (v < t.v[0]) {
        return kValueBelowFirstPoint;
    }
    if (v >= t.v[kPoints - 1]) {
        return kValueAtLastPoint;
    }
    // Bisection for v_low <= v < v_(low + 1).
    int low = 0;
    for (int half = kPaddedPoints / 2; half > 0; half /= 2) {
        low = (v >= t.v[low + half]) ? low + half : low;
    }
    return t.f[low] + (v - t.v[low]) * t.slope[low];
}

}  // namespace MFX::Audio
