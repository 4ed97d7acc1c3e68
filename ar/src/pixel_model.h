// The room model with its pool of worker threads: each picture is split into bands of whole rows
// and every worker classifies its band against the candidate table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "candidate_table.h"
#include "lumo_thread.h"

namespace ar_engine {

// All calls come from the one thread that owns the handle (the caller of Capture and Release).
class pixel_model {
public:
    // How long classify waits for each worker's answer.
    static constexpr uint32_t kAnswerLimitMs = 100;

    // answer_limit_ms: how long classify waits for each worker (tests shorten it).
    explicit pixel_model(uint32_t answer_limit_ms = kAnswerLimitMs);
    ~pixel_model();
    pixel_model(const pixel_model&) = delete;
    pixel_model& operator=(const pixel_model&) = delete;

    // Builds the candidate table from the 8-bit BGR room and starts thread_count workers
    // (named "ar-work-<i>"). On failure logs the reason, stops what was started and returns false.
    bool start(const cv::Mat& room_bgr, int thread_count);
    bool is_running() const { return !workers_.empty(); }

    // Classifies one width*height BGR picture into mask (width*height bytes, 255 = presenter).
    // Returns the number of presenter pixels, or -1 when the model does not run or a worker did
    // not answer within the answer limit; mask is then unreliable and must not be read (a late
    // worker may still write it until the next classify, which first waits for it).
    // picture and mask must stay valid and unchanged until settle, the next classify or stop.
    int classify(const uint8_t* picture, uint8_t* mask);

    // Waits for any worker still busy with the picture of an earlier classify that timed out;
    // afterwards that picture and mask may be changed.
    void settle();

    // Clears each worker's run flag, wakes it and joins it. Safe to call more than once.
    void stop();

private:
    struct worker;

    const uint32_t answer_limit_ms_;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<pixel_candidate[]> candidates_;
    std::vector<std::unique_ptr<worker>> workers_;
};

}  // namespace ar_engine
