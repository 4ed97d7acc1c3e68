/*
 * Decouples delivery from the encoder's rhythm. push copies access units into a locked queue, and
 * once enough are waiting it starts a thread whose run loop hands the oldest unit to the page
 * endpoint and then waits out the rest of the packet interval. stop ends the thread, empties the
 * queue and returns the sender to prebuffering.
 */
#include "lumo_video_send2flash.h"

#include "lumo_log.h"
#include "media_clock.h"
#include "page_pacing.h"

namespace {
constexpr uint32_t kEmptyQueueWaitMs = 10;
}

lumo_video_send2flash::lumo_video_send2flash(lumo_media_data* page_endpoint)
    : page_endpoint_(page_endpoint) {}

lumo_video_send2flash::~lumo_video_send2flash() {
    stop();
}

void lumo_video_send2flash::stop() {
    if (running_) {
        running_ = false;
        wake_up_.unlock();
        thread_.stop();
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Back to prebuffering, so sending resumes only after a new backlog builds.
    prebuffering_ = true;
    packets_.clear();
}

void lumo_video_send2flash::push(const unsigned char* access_unit, int length,
                                 uint32_t capture_time_ms) {
    packet p{std::vector<unsigned char>(access_unit, access_unit + length), capture_time_ms};
    std::lock_guard<std::mutex> guard(lock_);
    // A push with 80 packets queued is still accepted and makes 81. A push with 81 queued drops
    // the new packet.
    if (packets_.size() > page_pacing::kMaxQueued) {
        debug_info("data_list.size() > 80");
        return;
    }
    packets_.push_back(std::move(p));
    if (prebuffering_ && packets_.size() > page_pacing::kTargetDepth) {
        prebuffering_ = false;
        running_ = true;
        thread_.start(this, "page-send");
    }
}

size_t lumo_video_send2flash::queued() {
    std::lock_guard<std::mutex> guard(lock_);
    return packets_.size();
}

int lumo_video_send2flash::run() {
    while (running_) {
        const uint32_t start_ms = media_clock_ms();
        packet p;
        size_t queued_before = 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            queued_before = packets_.size();
            if (queued_before > 0) {
                p = std::move(packets_.front());
                packets_.pop_front();
            }
        }
        if (queued_before == 0) {
            wake_up_.lock(kEmptyQueueWaitMs);
            continue;
        }
        if (page_endpoint_)
            page_endpoint_->on_media_data(p.bytes.data(), static_cast<int>(p.bytes.size()),
                                          p.capture_time_ms);
        // Example: 30 queued with a speed-up of 10 gives 12, and with 3 ms spent the wait is 49 -
        // 15 = 34 ms. At the 50 ms cap the wait is always 0.
        speed_up_ms_ = page_pacing::next_speed_up(speed_up_ms_, queued_before);
        const uint32_t wait_ms =
            page_pacing::wait_before_next_ms(media_clock_ms() - start_ms, speed_up_ms_);
        if (wait_ms > 0)
            wake_up_.lock(wait_ms);
    }
    return 0;
}
