/*
 * Decodes a picture file frame by frame into B,G,R,A buffers sized by its first frame, picks a
 * frame by elapsed time, and blends it over a B,G,R picture. Frames from video_file_reader all
 * pass through one frame_converter, so a later frame of another size is stretched to the first
 * frame's size. animation_frame_at and blend_bgra_over_bgr24 keep no state.
 */
#include "overlay_frames.h"

#include "frame_converter.h"
#include "lumo_log.h"
#include "video_file_reader.h"

namespace lumo_video {
namespace {

// A 10 ms delay becomes 100 ms; a 20 ms delay stays 20 ms.
int display_delay_ms(int delay_ms) {
    return delay_ms < kMinFrameDelayMs ? kDefaultFrameDelayMs : delay_ms;
}

}  // namespace

bool load_overlay_animation(const std::string& path, overlay_animation* animation) {
    video_file_reader reader;
    if (!reader.open(path))
        return false;
    frame_converter converter;
    size_t total_bytes = 0;
    AVFrame* frame = nullptr;
    int result = video_file_reader::kNotReady;
    // Results other than a frame or the end, such as not ready, are skipped.
    while ((result = reader.next_frame(&frame)) != video_file_reader::kEnd) {
        if (result != video_file_reader::kFrame)
            continue;
        // The first frame fixes the animation size and is the only frame checked against
        // kMaxOverlaySide.
        if (animation->frames.empty()) {
            if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxOverlaySide ||
                frame->height > kMaxOverlaySide) {
                debug_info("overlay %s size %dx%d refused", path.c_str(), frame->width,
                           frame->height);
                return false;
            }
            animation->width = frame->width;
            animation->height = frame->height;
        }
        const size_t frame_bytes = size_t(animation->width) * animation->height * 4;
        // A 1000x1000 file takes 4000000 bytes a frame, so 16 frames fit within 64 MiB and loading
        // stops before the 17th.
        if (total_bytes + frame_bytes > kMaxOverlayBytes) {
            debug_info("overlay %s: frames after %zu left out", path.c_str(),
                       animation->frames.size());
            break;
        }
        overlay_frame decoded{std::vector<uint8_t>(frame_bytes),
                              display_delay_ms(reader.frame_duration_ms(frame))};
        // A frame that fails to convert is dropped and does not count toward the byte limit.
        if (!converter.convert(frame, decoded.bgra.data(), animation->width, animation->height,
                               AV_PIX_FMT_BGRA)) {
            continue;
        }
        total_bytes += frame_bytes;
        animation->frames.push_back(std::move(decoded));
    }
    // When this returns false, width and height may already have been set in `animation`.
    if (animation->frames.empty()) {
        debug_info("overlay %s has no picture", path.c_str());
        return false;
    }
    return true;
}

size_t animation_frame_at(const std::vector<overlay_frame>& frames, int64_t elapsed_ms) {
    // No frames, one frame or a negative time gives index 0.
    if (frames.size() < 2 || elapsed_ms < 0)
        return 0;
    int64_t cycle_ms = 0;
    for (const overlay_frame& frame : frames)
        cycle_ms += frame.delay_ms;
    // With delays 100, 50 and 100 the cycle is 250 ms. At 380 ms the position is 130, which is
    // past frame 0 with 30 left; 30 is under 50, so the index is 1.
    int64_t position_ms = elapsed_ms % cycle_ms;
    for (size_t index = 0; index < frames.size(); ++index) {
        if (position_ms < frames[index].delay_ms)
            return index;
        position_ms -= frames[index].delay_ms;
    }
    return frames.size() - 1;
}

void blend_bgra_over_bgr24(const uint8_t* bgra, uint8_t* bgr, int pixel_count) {
    for (int pixel = 0; pixel < pixel_count; ++pixel, bgra += 4, bgr += 3) {
        // A fully transparent pixel leaves the picture pixel untouched.
        const unsigned alpha = bgra[3];
        if (alpha == 0)
            continue;
        const unsigned rest = 255 - alpha;
        for (int channel = 0; channel < 3; ++channel) {
            // Adding 127 rounds to the nearest value. Overlay 200 over picture 100 at alpha 128
            // gives (25600+12700+127)/255 = 150.
            bgr[channel] = uint8_t((bgra[channel] * alpha + bgr[channel] * rest + 127) / 255);
        }
    }
}

}  // namespace lumo_video
