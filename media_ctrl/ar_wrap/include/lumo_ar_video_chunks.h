// The background video of the replacement, decoded ahead in chunks of ten pictures: one chunk is
// lent to the replacement library while a decoder thread fills the other. The video loops.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "lumoVideo.h"
#include "lumo_thread.h"

class lumo_ar_video_chunks : public _lumo_thread_base {
public:
    static constexpr int kChunkFrames = 10;
    // The decoder thread rests this long after each picture it stores.
    static constexpr uint32_t kPaceMs = 20;

    // Allocates both chunks for pictures of width x height (B,G,R).
    lumo_ar_video_chunks(int width, int height);
    // Stops and joins the decoder thread and closes the video.
    ~lumo_ar_video_chunks() override;
    lumo_ar_video_chunks(const lumo_ar_video_chunks&) = delete;
    lumo_ar_video_chunks& operator=(const lumo_ar_video_chunks&) = delete;

    // Opens the video file at path and decodes its first chunk into the lent chunk, then lets
    // the decoder thread (started on first use, named "ar-video") fill the other. Returns the lent
    // chunk (kChunkFrames pictures), or null when the file cannot be opened or read; the video
    // played before then stays. Called on a controller thread while the lent chunk is not in use.
    const unsigned char* open(const char* path);

    // The lent chunk is used up: returns the chunk to lend next, the freshly decoded one when it
    // is ready (then the decoder starts on the other), else the same chunk again. Called on the
    // camera's processing thread (inside the library's Capture).
    const unsigned char* next_chunk();

    // True when the chunk after the lent one is decoded and waiting.
    bool next_chunk_ready();

    // The decoder thread: fills the spare chunk each time it is asked to.
    int run() override;

private:
    unsigned char* picture_in_chunk(int chunk, int index);
    bool read_next_locked(unsigned char* picture);
    bool reopen_locked();
    void fill_spare_chunk();
    void stop_thread();

    const int width_;
    const int height_;
    const int picture_bytes_;
    std::vector<unsigned char> chunks_[2];

    // Guards everything below; held for each single picture read.
    lumo_thread_mutex decoder_lock_;
    std::unique_ptr<common_video_decode> decoder_;
    std::string path_;
    int lent_chunk_ = 0;
    bool spare_ready_ = false;
    // Counts video changes, so that a fill started on an older video starts again.
    uint64_t video_generation_ = 0;

    std::atomic<bool> running_{false};
    lumo_thread_sem decode_sem_;
    lumo_thread_sem pace_sem_;
    lumo_thread_base thread_;
};
