// Shared pieces of the controller tests: a recording endpoint, a log reader, an H.264 decoder
// (libavcodec), a still camera file and the camera ids of the virtual cameras.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "lumo_media_ctrl.h"

namespace media_test {

// An endpoint that records what it gets and serves queued blocks to readers.
class recording_endpoint final : public lumo_media_data {
public:
    struct block {
        std::vector<unsigned char> bytes;
        uint32_t stamp;
        int media_type;
    };

    int on_media_data(const unsigned char* data, int length, uint32_t stamp) override;
    int read_media_data(unsigned char* buffer, int* length, uint32_t* stamp,
                        int* media_type) override;
    bool is_reset() override { return reset_; }
    void notify_state(int code) override;

    // Blocks served to read_media_data, oldest first.
    void queue_block(std::vector<unsigned char> bytes, uint32_t stamp, int media_type);
    // While set, on_media_data waits until release() is called.
    void hold_deliveries() { holding_ = true; }
    void release();

    size_t received_count();
    std::vector<block> received();
    std::vector<int> states();
    int reads() const { return reads_; }
    std::atomic<bool> reset_{false};

private:
    std::mutex lock_;
    std::condition_variable released_;
    std::vector<block> received_;
    std::deque<block> to_read_;
    std::vector<int> states_;
    std::atomic<int> reads_{0};
    bool holding_ = false;
};

// Sends the debug log of this process to a temporary file (once) and tells whether a text was
// logged since the start.
void capture_log();
bool log_contains(const std::string& text);
size_t log_count(const std::string& text);

// A decoded picture: I420 planes of width x height.
struct decoded_picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> y, u, v;
    // Mean of a plane over a rectangle given in luma pixels.
    double mean(const std::vector<unsigned char>& plane, int x0, int y0, int x1, int y1) const;
};

// Decodes a sequence of H.264 access units (Annex-B); every picture that comes out.
std::vector<decoded_picture> decode_h264(const std::vector<std::vector<unsigned char>>& units);

// Device ids of the virtual cameras in the camera list.
int test_pattern_camera_id();
int file_camera_id();

// Writes a lossless looping video of one still B,G,R picture (480 x 360) and makes it the file
// camera's video. Uses the ffmpeg program. True on success.
bool make_still_camera_file(const std::string& folder, const std::vector<unsigned char>& bgr);

// A 480 x 360 picture: left half red, right half blue, with a white band at rows 40..59.
std::vector<unsigned char> two_colour_picture();

}  // namespace media_test
