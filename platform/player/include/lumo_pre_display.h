// Player of recorded shows (FLV, MP4): pictures to a callback, sound to the playback device.
//
// create_pre_display makes a player; open_play starts a file. A decoder thread ("play-decode")
// reads the file, paces pictures and sound on the player's clock and hands each picture to the
// picture callback as 480 x 360 BGR24 (rows top-down, 518400 bytes, valid only during the
// call), then reports its position with the progress callback. Sound goes to the playback
// device ("play-sound" thread; the null device without a sound card). At the end of a file the
// last report always has position = length. Deleting the player stops and joins its threads.
// All operations are called from one thread (the owner's); callbacks come from the player's
// threads and must not call the player.
#pragma once

#include <cstdint>

// Picture of a file: user data, picture (480 x 360 BGR24), its length in bytes. Returns 0.
using lumo_picture_callback = int (*)(void* user, const uint8_t* picture, int length);
// Progress of a file: user data, position and length in milliseconds. Returns 0.
using lumo_progress_callback = int (*)(void* user, int position_ms, int length_ms);

class lumo_pre_display {
public:
    static constexpr int kWidth = 480;
    static constexpr int kHeight = 360;
    static constexpr int kPictureBytes = kWidth * kHeight * 3;

    // Stops playback and joins the player's threads.
    virtual ~lumo_pre_display() = default;
    // Opens the file at `path` (narrow, local files only) and plays it from the start, replacing
    // a file that plays. 0, or -1 with a log line when the file cannot be opened or decoded.
    virtual int open_play(const char* path) = 0;
    // 1 pauses (pictures and sound hold), 0 resumes. 0, or -1 when no file plays.
    virtual int pause(int paused) = 0;
    // Writes the picture shown last to `path` as PNG. 0, or -1 with a log line when no picture
    // has been shown yet or the file cannot be written.
    virtual int save_png(const char* path) = 0;
    // Plays on from `seconds` into the file (clamped to the file); after the end of a file this
    // plays it again from there. 0, or -1 when no file is open.
    virtual int seek(int seconds) = 0;
};

// A new player; `picture` and `progress` may be null. Delete it with delete.
lumo_pre_display* create_pre_display(lumo_picture_callback picture, void* user,
                                     lumo_progress_callback progress);
