/*
 * Wraps one background-replacement library handle. create initialises it, and process passes each
 * camera picture through it under frame_lock_. set_background takes the same lock, so a picture
 * background or video background never changes in the middle of a picture. Pictures are counted
 * until the 21st is handed to SetOrgBack as the empty room; after that Capture runs only while
 * replacing_ is set. Video backgrounds are read ahead by video_ and lent one chunk at a time
 * through SetRepVideo; on_chunk_used_up, registered with the first video, lends the next chunk
 * from within Capture.
 */
#include "lumo_ar_wrap.h"

#include <new>

#include "lumo_log.h"

std::unique_ptr<lumo_ar> lumo_ar::create(int width, int height) {
    lumo_ar_handle* handle = nullptr;
    if (Initial(&handle, width, height, kWorkerThreads) != 0)
        return nullptr;
    return std::unique_ptr<lumo_ar>(new lumo_ar(handle, width, height));
}

lumo_ar::lumo_ar(lumo_ar_handle* handle, int width, int height)
    : handle_(handle), video_(width, height), x_(width / 2), y_(height / 2) {}

lumo_ar::~lumo_ar() {
    Release(&handle_);
}

void lumo_ar::set_position(int x, int y) {
    x_.store(x);
    y_.store(y);
}

void lumo_ar::process(unsigned char* picture) {
    lumo_mutex lock(frame_lock_);
    if (learned_.load()) {
        if (!replacing_.load())
            return;
        // The library copies its input before writing the output, so the picture is both.
        int result = 0;
        Capture(handle_, picture, picture, result, scale_.load(), x_.load(), y_.load());
        return;
    }
    // Pictures 1 to 20 pass and the 21st is learned; a room the library refuses leaves learned_
    // false, so the next picture is tried instead.
    if (++frames_seen_ <= kFramesBeforeLearning)
        return;
    if (SetOrgBack(handle_, picture) < 0) {
        debug_info("set_backa err");
        return;
    }
    learned_.store(true);
}

int lumo_ar::set_background(int cmd, const char* path) {
    // Suspend takes no lock, so a picture already inside Capture still finishes with the old
    // background.
    if (cmd == kSuspend) {
        replacing_.store(false);
        return 0;
    }
    lumo_mutex lock(frame_lock_);
    int result = -1;
    if (cmd == kPictureFile) {
        result = SetRepImage(handle_, path);
    } else if (cmd == kVideoFile) {
        result = set_video(path);
    }
    if (result < 0) {
        debug_info("set_ar_background err cmd : %d", cmd);
        return result;
    }
    replacing_.store(true);
    return result;
}

// Frame lock held.
int lumo_ar::set_video(const char* path) {
    const unsigned char* chunk = video_.open(path);
    if (chunk == nullptr)
        return -1;
    if (!callback_registered_) {
        SetCallBack(handle_, on_chunk_used_up, this);
        callback_registered_ = true;
    }
    return SetRepVideo(handle_, chunk, lumo_ar_video_chunks::kChunkFrames);
}

// Inside Capture on the processing thread, frame lock held: lend the next chunk.
void lumo_ar::on_chunk_used_up(void* context) {
    auto* self = static_cast<lumo_ar*>(context);
    SetRepVideo(self->handle_, self->video_.next_chunk(), lumo_ar_video_chunks::kChunkFrames);
}
