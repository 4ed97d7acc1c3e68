/*
 * Builds a deterministic synthetic portrait in B,G,R bytes for the beauty filter tests and
 * measures luma statistics over boxes of it. make_portrait paints each pixel in layers (striped
 * room, shirt, hair, then the face with grain, blemishes, eyes, brows and lips), and each later
 * layer overwrites the earlier ones. It also records the cheek, eye and room boxes that the tests
 * measure. luma_in gives the mean and standard deviation of BT.601 luma over such a box, which the
 * tests compare before and after filtering.
 */
#include "portrait.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace beauty_test {

namespace {

struct colour {
    double b, g, r;
};

// Clamps each channel to 0..255 before truncating to a byte, so lighting and grain can overshoot
// without wrapping around.
void put(portrait& p, int x, int y, colour c) {
    unsigned char* px = &p.bgr[(static_cast<size_t>(y) * p.width + x) * 3];
    px[0] = static_cast<unsigned char>(std::clamp(c.b, 0.0, 255.0));
    px[1] = static_cast<unsigned char>(std::clamp(c.g, 0.0, 255.0));
    px[2] = static_cast<unsigned char>(std::clamp(c.r, 0.0, 255.0));
}

// Inside an axis-aligned ellipse: a value below 1.
double ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    // Returns 1 on the boundary: for example, x = cx + rx with y = cy gives exactly 1.
    return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry);
}

}  // namespace

portrait make_portrait(int width, int height) {
    portrait p;
    p.width = width;
    p.height = height;
    p.bgr.resize(static_cast<size_t>(width) * height * 3);
    // The number of draws per pixel depends on the layers: three for every pixel and three more on
    // skin, so reordering layers changes the picture.
    std::mt19937 random(7);
    std::normal_distribution<double> grain(0.0, 7.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    const double cx = width * 0.5, cy = height * 0.52;
    const double face_rx = width * 0.17, face_ry = height * 0.3;
    // Blemishes: small darker, redder spots on the face.
    std::vector<std::pair<double, double>> spots;
    // Centres span ±0.8 face_rx across and -0.36..0.84 face_ry down; spots falling off the face
    // change nothing, as only skin pixels are darkened.
    for (int i = 0; i < 40; ++i)
        spots.push_back(
            {cx + (unit(random) - 0.5) * 1.6 * face_rx, cy + (unit(random) - 0.3) * 1.2 * face_ry});
    const double eye_y = cy - face_ry * 0.15;
    const double eye_dx = face_rx * 0.42, eye_rx = face_rx * 0.2, eye_ry = face_ry * 0.07;

    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Room: a bluish-grey wall with vertical shelf stripes and grain.
            const double stripe = (x / 12) % 2 ? 18.0 : -18.0;
            colour c{150 + stripe + grain(random) * 0.5, 140 + stripe + grain(random) * 0.5,
                     120 + stripe + grain(random) * 0.5};
            // Shoulders in a dark red shirt.
            if (y > cy + face_ry * 0.8 && std::abs(x - cx) < width * 0.35 - (height - y) * 0.2)
                c = {40, 40, 130};
            // Hair: a dark ellipse behind and above the face, with fine strands.
            if (ellipse(x, y, cx, cy - face_ry * 0.25, face_rx * 1.25, face_ry * 1.05) < 1) {
                const double strand = std::sin(x * 1.7 + y * 0.3) * 12;
                c = {30 + strand, 35 + strand, 45 + strand};
            }
            const double face = ellipse(x, y, cx, cy, face_rx, face_ry);
            // Face pixels above 0.6 face_ry over the centre keep the hair, which forms the
            // hairline.
            if (face < 1 && y > cy - face_ry * 0.6) {
                // Skin: warm tone, lit from the left, with grain and blemishes.
                const double light = 1.0 + 0.15 * (cx - x) / face_rx;
                colour skin{125 * light, 150 * light, 205 * light};
                skin.b += grain(random);
                skin.g += grain(random);
                skin.r += grain(random);
                for (const auto& [sx, sy] : spots) {
                    const double d2 = (x - sx) * (x - sx) + (y - sy) * (y - sy);
                    // A spot is a disc of radius about 2.4 pixels; where two spots overlap, the
                    // darkening is applied twice.
                    if (d2 < 6) {
                        skin.b -= 25;
                        skin.g -= 35;
                        skin.r -= 15;
                    }
                }
                c = skin;
                // Eyes: white with a dark iris and a dark lid line; eyebrows above.
                for (double ex : {cx - eye_dx, cx + eye_dx}) {
                    const double e = ellipse(x, y, ex, eye_y, eye_rx, eye_ry);
                    if (e < 1)
                        c = {230, 230, 235};
                    if (ellipse(x, y, ex, eye_y, eye_ry * 0.9, eye_ry * 0.9) < 1)
                        c = {40, 30, 25};
                    if (e >= 1 && e < 1.35 && y < eye_y)
                        c = {30, 25, 30};
                    if (std::abs(y - (eye_y - eye_ry * 3)) < 2.5 && std::abs(x - ex) < eye_rx * 1.2)
                        c = {35, 40, 50};
                }
                // Lips.
                if (ellipse(x, y, cx, cy + face_ry * 0.55, face_rx * 0.35, face_ry * 0.07) < 1)
                    c = {90, 80, 185};
            }
            put(p, x, y, c);
        }
    }
    // The cheek lies on the lit side, left of centre, between the eye and lip rows; the room box
    // sits left of the hair ellipse, which begins near 0.29 of the width.
    p.cheek = {static_cast<int>(cx - face_rx * 0.75), static_cast<int>(cy + face_ry * 0.1),
               static_cast<int>(cx - face_rx * 0.35), static_cast<int>(cy + face_ry * 0.35)};
    p.eye = {static_cast<int>(cx - eye_dx - eye_rx), static_cast<int>(eye_y - eye_ry * 1.3),
             static_cast<int>(cx - eye_dx + eye_rx), static_cast<int>(eye_y + eye_ry)};
    p.room = {static_cast<int>(width * 0.03), static_cast<int>(height * 0.05),
              static_cast<int>(width * 0.2), static_cast<int>(height * 0.4)};
    return p;
}

luma_stats luma_in(const unsigned char* bgr, int width, const portrait::box& b) {
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y) {
        for (int x = b.x0; x < b.x1; ++x, ++n) {
            const unsigned char* p = bgr + (static_cast<size_t>(y) * width + x) * 3;
            const double l = 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
            sum += l;
            sum2 += l * l;
        }
    }
    const double mean = sum / n;
    // Variance is the mean of squares minus the squared mean, floored at 0 because rounding can
    // push it slightly below zero.
    return {mean, std::sqrt(std::max(0.0, sum2 / n - mean * mean))};
}

}  // namespace beauty_test
