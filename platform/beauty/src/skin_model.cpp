#include "skin_model.h"

#include <cmath>

namespace {

// Typical skin chroma (BT.601) of lit faces of any complexion.
constexpr double kDefaultCb = 108.0;
constexpr double kDefaultCr = 152.0;
// A colour counts as a skin candidate inside this chroma box.
constexpr double kCbLow = 77, kCbHigh = 127, kCrLow = 133, kCrHigh = 173;
// Spread of the likelihood around the learned chroma, in chroma steps.
constexpr double kChromaSigma = 11.0;
// Too dark or too bright pixels are not treated as skin (hair, eyes, highlights).
constexpr double kLumaLow = 45.0, kLumaHigh = 250.0;
constexpr int kMinLearnedPixels = 200;

struct ycc {
    double y, cb, cr;
};

ycc to_ycc(double b, double g, double r) {
    return {0.299 * r + 0.587 * g + 0.114 * b, 128 - 0.168736 * r - 0.331264 * g + 0.5 * b,
            128 + 0.5 * r - 0.418688 * g - 0.081312 * b};
}

bool is_skin_candidate(const ycc& c) {
    return c.cb >= kCbLow && c.cb <= kCbHigh && c.cr >= kCrLow && c.cr <= kCrHigh &&
           c.y >= kLumaLow && c.y <= kLumaHigh;
}

}  // namespace

skin_model::skin_model() {
    build(kDefaultCb, kDefaultCr);
}

void skin_model::learn(const unsigned char* bgr, int width, int height) {
    double cb_sum = 0, cr_sum = 0;
    int count = 0;
    for (int y = height / 4; y < height * 3 / 4; ++y) {
        const unsigned char* row = bgr + static_cast<size_t>(y) * width * 3;
        for (int x = width / 3; x < width * 2 / 3; ++x) {
            const ycc c = to_ycc(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
            if (!is_skin_candidate(c))
                continue;
            cb_sum += c.cb;
            cr_sum += c.cr;
            ++count;
        }
    }
    if (count < kMinLearnedPixels)
        build(kDefaultCb, kDefaultCr);
    else
        build(cb_sum / count, cr_sum / count);
}

void skin_model::build(double cb_mean, double cr_mean) {
    const int levels = 1 << kBits;
    const double step = 256.0 / levels;
    for (int r = 0; r < levels; ++r) {
        for (int g = 0; g < levels; ++g) {
            for (int b = 0; b < levels; ++b) {
                const ycc c = to_ycc((b + 0.5) * step, (g + 0.5) * step, (r + 0.5) * step);
                double w = 0;
                if (c.y >= kLumaLow && c.y <= kLumaHigh) {
                    const double d2 =
                        (c.cb - cb_mean) * (c.cb - cb_mean) + (c.cr - cr_mean) * (c.cr - cr_mean);
                    w = std::exp(-d2 / (2 * kChromaSigma * kChromaSigma));
                }
                lut_[r << (2 * kBits) | g << kBits | b] =
                    static_cast<uint8_t>(std::lround(w * 255));
            }
        }
    }
}
