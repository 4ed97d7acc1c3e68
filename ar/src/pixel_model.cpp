/*
 * Classifies a picture against the room's candidate table by giving one band of rows to each
 * worker thread through start_sem and collecting the counts through done_sem within a time limit.
 * start builds the table and the workers once. A band left unanswered by a timeout stays owed
 * until settle waits for it.
 */
#include "pixel_model.h"

#include <cstdio>
#include <new>

#include "lumo_log.h"

namespace ar_engine {

// One band of rows, classified on its own thread. The band fields are written by the owner
// before start_sem is released and read by the worker after it took start_sem; the count is
// written by the worker before done_sem is released.
struct pixel_model::worker : _lumo_thread_base {
    const uint8_t* picture = nullptr;
    uint8_t* mask = nullptr;
    const pixel_candidate* candidates = nullptr;
    float match_factor = kMatchFactor;
    int width = 0;
    int rows = 0;
    int presenter_count = 0;
    std::atomic<bool> running{true};
    lumo_thread_sem start_sem;
    lumo_thread_sem done_sem;
    lumo_thread_base thread;
    // Owner's side only: a band was handed out and its answer not yet taken.
    bool owes_answer = false;

    // Waking with running false ends the loop without touching the band.
    int run() override {
        while (true) {
            start_sem.lock(LUMO_INFINITE);
            if (!running.load())
                break;
            presenter_count = classify_pixels(picture, mask, candidates, width, rows, match_factor);
            done_sem.unlock();
        }
        return 0;
    }
};

pixel_model::pixel_model(uint32_t answer_limit_ms) : answer_limit_ms_(answer_limit_ms) {}

pixel_model::~pixel_model() {
    stop();
}

bool pixel_model::start(const cv::Mat& room_bgr, int thread_count) {
    width_ = room_bgr.cols;
    height_ = room_bgr.rows;
    const size_t entries = static_cast<size_t>(width_) * height_ * kCandidatesPerPixel;
    // For 1919x1079 the table holds 14494207 entries, about 43 MB.
    candidates_.reset(new (std::nothrow) pixel_candidate[entries]);
    if (!candidates_) {
        debug_info("GMM: malloc pGmmParam error!");
        return false;
    }
    build_candidate_table(room_bgr, candidates_.get());
    for (int i = 0; i < thread_count; ++i) {
        auto w = std::make_unique<worker>();
        w->width = width_;
        char name[32];
        snprintf(name, sizeof name, "ar-work-%d", i);
        if (w->thread.start(w.get(), name) != 0) {
            debug_info("GMM: CreateSemaphore GMMThread[%d] error!", i);
            // Leaves workers_ empty, so classify then returns -1.
            stop();
            return false;
        }
        workers_.push_back(std::move(w));
    }
    return true;
}

void pixel_model::settle() {
    for (auto& w : workers_) {
        if (w->owes_answer)
            w->done_sem.lock(LUMO_INFINITE);
        w->owes_answer = false;
    }
}

int pixel_model::classify(const uint8_t* picture, uint8_t* mask) {
    if (workers_.empty())
        return -1;
    // Otherwise an answer still owed from a timed-out call would be taken as this call's answer.
    settle();
    const int worker_count = static_cast<int>(workers_.size());
    const int band_rows = height_ / worker_count;
    for (int i = 0; i < worker_count; ++i) {
        worker& w = *workers_[i];
        const size_t first_pixel = static_cast<size_t>(i) * band_rows * width_;
        w.picture = picture + first_pixel * 3;
        w.mask = mask + first_pixel;
        w.candidates = candidates_.get() + first_pixel * kCandidatesPerPixel;
        // Example: 1079 rows and 4 workers give bands of 269, 269, 269 and 272 rows. With more
        // workers than rows, the earlier bands are empty.
        w.rows = i + 1 == worker_count ? height_ - i * band_rows : band_rows;
        w.presenter_count = 0;
        w.owes_answer = true;
        w.start_sem.unlock();
    }
    int presenter_count = 0;
    for (auto& w : workers_) {
        // The waits run one after another, so this call can wait up to one limit per worker. After
        // a timeout this worker and the later ones stay owed.
        if (!w->done_sem.lock(answer_limit_ms_))
            return -1;
        w->owes_answer = false;
        presenter_count += w->presenter_count;
    }
    return presenter_count;
}

void pixel_model::stop() {
    for (auto& w : workers_) {
        // Cleared before the wake-up, so the woken worker leaves instead of classifying again.
        w->running.store(false);
        w->start_sem.unlock();
        w->thread.stop();
    }
    workers_.clear();
}

}  // namespace ar_engine
