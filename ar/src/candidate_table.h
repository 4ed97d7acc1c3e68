// The per-pixel model of the empty room: for every pixel a fixed list of candidate colours (the
// room itself and six brightness variants), and the test that decides whether a camera pixel
// still shows the room.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>

namespace ar_engine {

// One candidate colour of one pixel in blue, green, red order. Every candidate has the same
// variance (kCandidateVariance per channel) and the table is never updated, so only the means are
// stored, as the bytes they were taken from: the decision is the same as with float means and
// per-candidate variances, on an eighth of the memory (21 instead of 168 bytes per pixel).
struct pixel_candidate {
    uint8_t mean_b;
    uint8_t mean_g;
    uint8_t mean_r;
};

constexpr int kCandidatesPerPixel = 7;
constexpr float kCandidateVariance = 128.0f;
// A pixel matches a candidate when its squared colour distance is below this factor times the
// candidate's summed variances (4 * 3 * 128 = 1536).
constexpr float kMatchFactor = 4.0f;

// Fills table (pixel count * kCandidatesPerPixel entries) from the 8-bit BGR room: candidate 0 is
// the room pixel, the others the room with its luma scaled by 0.9, 1.2, 0.8, 1.5, 0.6 and 2.0.
// Row by row, each row holds one run of the row's pixels per candidate, so that a band of whole
// rows starts at its first pixel times kCandidatesPerPixel and each candidate is tested on a
// whole row at once.
void build_candidate_table(const cv::Mat& room_bgr, pixel_candidate* table);

// Classifies rows of width consecutive BGR pixels against their candidates (the table's rows
// from the first of them): a mask byte becomes 0 when some candidate matches and 255 otherwise.
// Returns the number of 255 bytes written.
int classify_pixels(const uint8_t* picture_bgr, uint8_t* mask, const pixel_candidate* candidates,
                    int width, int rows, float match_factor);

}  // namespace ar_engine
