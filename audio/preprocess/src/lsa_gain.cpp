#include "lsa_gain.h"

#include <array>
#include <cmath>

namespace MFX::Audio {

namespace {

constexpr float kValueBelowFirstPoint = 20328520.0f;
constexpr float kValueAtLastPoint = 1.0f;

struct Table {
    std::array<float, LsaGainTable::kPoints> v;
    std::array<float, LsaGainTable::kPoints> f;

    Table() {
        for (int j = 0; j < LsaGainTable::kPoints; ++j) {
            const double point = LsaGainTable::kFirstPoint * std::pow(LsaGainTable::kPointRatio, j);
            const double e1 = -std::expint(-point);  // E1(x) = -Ei(-x)
            v[j] = static_cast<float>(point);
            f[j] = static_cast<float>(std::exp(0.5 * e1));
        }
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
    // Bisection for v_low <= v < v_high.
    int low = 0;
    int high = kPoints - 1;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        if (v < t.v[middle]) {
            high = middle;
        } else {
            low = middle;
        }
    }
    const float fraction = (v - t.v[low]) / (t.v[high] - t.v[low]);
    return t.f[low] + fraction * (t.f[high] - t.f[low]);
}

}  // namespace MFX::Audio
