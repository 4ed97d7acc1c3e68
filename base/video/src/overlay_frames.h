// Overlay pictures: the B,G,R,A frames of a picture file with their display times, and the pure
// helpers that choose and blend them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo_video {

struct overlay_frame {
    std::vector<uint8_t> bgra;  // width*height*4 bytes
    int delay_ms;               // display time before the next frame
};

struct overlay_animation {
    int width = 0;
    int height = 0;
    std::vector<overlay_frame> frames;
};

// Limits against picture files that would exhaust memory.
constexpr int kMaxOverlaySide = 4096;
constexpr size_t kMaxOverlayBytes = size_t(64) << 20;

// Delays below this are shown for kDefaultFrameDelayMs, as browsers do with GIFs.
constexpr int kMinFrameDelayMs = 20;
constexpr int kDefaultFrameDelayMs = 100;

// Decodes every frame of a picture file (a still picture gives one frame). Frames past the byte
// limit are left out with a log line. False with a log line for a missing, unreadable,
// unsupported or oversized file.
bool load_overlay_animation(const std::string& path, overlay_animation* animation);

// The index of the frame showing `elapsed_ms` after the first one, looping over the frames.
size_t animation_frame_at(const std::vector<overlay_frame>& frames, int64_t elapsed_ms);

// Lays B,G,R,A pixels over B,G,R pixels: each result is (overlay*a + picture*(255-a)) / 255,
// rounded; alpha 0 leaves the picture, 255 replaces it.
void blend_bgra_over_bgr24(const uint8_t* bgra, uint8_t* bgr, int pixel_count);

}  // namespace lumo_video
