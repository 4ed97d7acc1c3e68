// The camera pipeline's background replacement: learns the empty room from the 21st picture
// after creation, then lays the presenter over a still picture or a looping video, scaled and
// moved as the controller asks.
#pragma once

#include <atomic>
#include <memory>

#include "lumo_ar.h"
#include "lumo_ar_video_chunks.h"
#include "lumo_thread.h"

class lumo_ar {
public:
    // Background change commands of set_background.
    enum background_cmd { kPictureFile = 0, kVideoFile = 1, kSuspend = 2 };
    // Pictures that pass unchanged before the room is learned (the presenter steps out).
    static constexpr int kFramesBeforeLearning = 20;
    static constexpr int kWorkerThreads = 4;

    // A wrapper for camera pictures of width x height; null when the library refuses the size
    // (its log line says why). Scale starts at 0 and the position at the picture centre.
    static std::unique_ptr<lumo_ar> create(int width, int height);
    // Releases the library handle, then stops the background video.
    ~lumo_ar();
    lumo_ar(const lumo_ar&) = delete;
    lumo_ar& operator=(const lumo_ar&) = delete;

    // Called on the camera's processing thread for every picture (width*height*3 bytes, B,G,R),
    // which is replaced in place. Takes the frame lock.
    void process(unsigned char* picture);

    // Controller thread: cmd 0 sets the picture file at path, cmd 1 the video file at path
    // (looped), cmd 2 suspends the replacement (the camera picture shows again) without a path.
    // Returns the library's result: 0 or more on success, -1 on failure (the previous background
    // stays). Takes the frame lock except for cmd 2.
    int set_background(int cmd, const char* path);

    // Controller thread: stored and read by the next picture. The library refuses a scale outside
    // -5..5 or a position outside the picture; such a picture stays as the camera took it.
    void set_scale(float scale) { scale_.store(scale); }
    void set_position(int x, int y);

    bool is_learned() const { return learned_.load(); }
    bool is_replacing() const { return replacing_.load(); }
    // True when the background video's next chunk is decoded and waiting.
    bool next_video_chunk_ready() { return video_.next_chunk_ready(); }

private:
    lumo_ar(lumo_ar_handle* handle, int width, int height);
    int set_video(const char* path);
    static void on_chunk_used_up(void* context);

    lumo_ar_handle* handle_;
    lumo_ar_video_chunks video_;

    // Taken for each picture's library calls and for every background change.
    lumo_thread_mutex frame_lock_;
    std::atomic<bool> learned_{false};
    std::atomic<bool> replacing_{false};
    int frames_seen_ = 0;
    bool callback_registered_ = false;

    std::atomic<float> scale_{0.0f};
    std::atomic<int> x_;
    std::atomic<int> y_;
};
