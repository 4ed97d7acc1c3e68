/*
 * Runs one publish connection on its own thread: other threads push frames into a queue, and run
 * connects from a key frame, sends, and retries with doubling delays until stopped. queue_mutex_
 * guards the queue and running_, queue_changed_ wakes the thread on new frames or a stop, and
 * status_mutex_ guards the status that report hands to the sink. The queue's holding mode is on
 * while no connection is up, and after a stop the frames still queued are sent within the close
 * timeout before the muxer is closed.
 */
#include "lumo_publisher.h"

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavutil/error.h>
}

#include "lumo_clock.h"
#include "lumo_log.h"

namespace {

const char* state_name(lumo_publish_state state) {
    switch (state) {
        case lumo_publish_state::connecting:
            return "connecting";
        case lumo_publish_state::live:
            return "live";
        case lumo_publish_state::retrying:
            return "retrying";
        case lumo_publish_state::error:
            return "error";
        case lumo_publish_state::stopped:
            return "stopped";
    }
    return "unknown";
}

// Failures that no retry can mend.
bool gives_up(int error_code) {
    return error_code == AVERROR_PROTOCOL_NOT_FOUND || error_code == AVERROR_MUXER_NOT_FOUND;
}

}  // namespace

// Every frame taken from the queue lands in frame_, one buffer of kFrameBufferBytes that connect
// and every write reuse; the queue starts in holding mode, as after a lost connection.
lumo_publisher::lumo_publisher(int target, const std::string& url, const lumo_publish_url& parsed,
                               const std::vector<uint8_t>& asc, lumo_publish_status_sink* sink,
                               const lumo_publisher_settings& settings)
    : url_(url),
      parsed_(parsed),
      asc_(asc),
      sink_(sink),
      settings_(settings),
      queue_(settings.queue),
      frame_(new uint8_t[kFrameBufferBytes]) {
    status_.target = target;
    status_.masked_url = parsed.masked;
    queue_.set_holding(true);
}

lumo_publisher::~lumo_publisher() {
    stop();
}

// running_ is set before the thread exists so run's first wait does not see a stop; if the thread
// cannot start, the flag is cleared and an error status is reported.
int lumo_publisher::start() {
    running_ = true;
    if (thread_.start(this, "publish") != 0) {
        running_ = false;
        report(lumo_publish_state::error, "no thread");
        return -1;
    }
    return 0;
}

void lumo_publisher::stop() {
    {
        // running_ changes under queue_mutex_ so a waiter cannot test its predicate between the
        // change and the notify and then sleep through the stop.
        std::lock_guard<std::mutex> guard(queue_mutex_);
        running_ = false;
    }
    queue_changed_.notify_all();
    thread_.stop();
}

void lumo_publisher::put_frame(const uint8_t* data, size_t length, uint32_t stamp, int kind) {
    {
        std::lock_guard<std::mutex> guard(queue_mutex_);
        queue_.push(data, length, stamp, kind);
    }
    queue_changed_.notify_one();
}

lumo_publish_status lumo_publisher::status() {
    std::lock_guard<std::mutex> guard(status_mutex_);
    return status_;
}

bool lumo_publisher::should_abort() {
    // Past the deadline this is always true; a stop counts only while abort_on_stop_ is set, which
    // run clears before the final drain so only the close time limits it.
    return lumo_time_ms64() > deadline_ms_ || (abort_on_stop_ && !running_);
}

void lumo_publisher::set_deadline(uint32_t timeout_ms) {
    deadline_ms_ = lumo_time_ms64() + timeout_ms;
}

// The two mutexes are taken one after the other, never nested. An empty error keeps the last error
// in the status; only a new state or a new error is logged, while the sink gets every report.
void lumo_publisher::report(lumo_publish_state state, const std::string& error) {
    uint64_t dropped = 0;
    {
        std::lock_guard<std::mutex> guard(queue_mutex_);
        dropped = queue_.dropped();
    }
    lumo_publish_status copy;
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(status_mutex_);
        changed = status_.state != state || (!error.empty() && status_.error != error);
        status_.state = state;
        if (!error.empty())
            status_.error = error;
        status_.bytes_sent = static_cast<uint64_t>(muxer_.bytes_sent());
        status_.dropped_frames = dropped + skipped_frames_;
        copy = status_;
    }
    if (changed) {
        debug_info("publish %d %s: %s%s%s", copy.target, copy.masked_url.c_str(), state_name(state),
                   error.empty() ? "" : ": ", error.c_str());
    }
    if (sink_ != nullptr)
        sink_->on_publish_status(copy);
}

void lumo_publisher::report_progress() {
    const uint64_t now = lumo_time_ms64();
    // Limits live reports to one per status_interval_ms; connect resets last_progress_ms_, so the
    // first progress report comes one interval after going live.
    if (now - last_progress_ms_ < settings_.status_interval_ms)
        return;
    last_progress_ms_ = now;
    report(lumo_publish_state::live, std::string());
}

// Waits until a video key frame heads the queue and takes it. False when stopping.
bool lumo_publisher::take_key_frame(lumo_queued_frame& frame) {
    std::unique_lock<std::mutex> guard(queue_mutex_);
    queue_changed_.wait(guard, [this] { return !running_ || queue_.drop_until_key_frame(); });
    // From here on the frames behind the key frame wait for the connection.
    queue_.set_holding(false);
    return running_ && queue_.pop(frame_.get(), kFrameBufferBytes, frame);
}

// Waits for the next frame. False when stopping.
bool lumo_publisher::take_frame(lumo_queued_frame& frame) {
    std::unique_lock<std::mutex> guard(queue_mutex_);
    queue_changed_.wait(guard, [this] { return !running_ || queue_.size() > 0; });
    return running_ && queue_.pop(frame_.get(), kFrameBufferBytes, frame);
}

bool lumo_publisher::connect(const lumo_queued_frame& key) {
    set_deadline(settings_.io_timeout_ms);
    // The key frame's bytes are still in frame_ from take_key_frame; opening and the first write
    // each get a fresh io_timeout_ms deadline.
    const int rc = muxer_.open(url_, parsed_, frame_.get(), key.length, key.stamp, asc_.data(),
                               asc_.size(), this);
    if (rc < 0)
        return false;
    set_deadline(settings_.io_timeout_ms);
    if (muxer_.write(key, frame_.get()) < 0)
        return false;
    last_progress_ms_ = lumo_time_ms64();
    report(lumo_publish_state::live, std::string());
    return true;
}

// Sends frames until a write fails or the publisher stops.
void lumo_publisher::send_until_failure() {
    lumo_queued_frame frame;
    while (take_frame(frame)) {
        set_deadline(settings_.io_timeout_ms);
        // A negative result ends the connection; a positive one is counted as a skipped frame and
        // sending goes on.
        const int rc = muxer_.write(frame, frame_.get());
        if (rc < 0)
            return;
        if (rc > 0)
            ++skipped_frames_;
        report_progress();
    }
}

// After stop, while the close time lasts: the frames still queued end the stream.
void lumo_publisher::send_what_is_queued() {
    lumo_queued_frame frame;
    // Ends on an empty queue, a failed write, a closed muxer or the close deadline.
    while (muxer_.is_open() && !should_abort()) {
        {
            std::lock_guard<std::mutex> guard(queue_mutex_);
            if (!queue_.pop(frame_.get(), kFrameBufferBytes, frame))
                return;
        }
        if (muxer_.write(frame, frame_.get()) < 0)
            return;
    }
}

void lumo_publisher::wait_before_retry(uint32_t delay_ms) {
    std::unique_lock<std::mutex> guard(queue_mutex_);
    queue_changed_.wait_for(guard, std::chrono::milliseconds(delay_ms),
                            [this] { return !running_; });
}

int lumo_publisher::run() {
    uint32_t retry_ms = settings_.first_retry_ms;
    report(lumo_publish_state::connecting, std::string());
    lumo_queued_frame key;
    // Each pass is one connection attempt starting at a key frame; take_key_frame returns false on
    // a stop, which leads to the drain below.
    while (take_key_frame(key)) {
        const uint64_t connected_at = lumo_time_ms64();
        const bool connected = connect(key);
        if (connected)
            send_until_failure();
        if (!running_)
            break;
        // Unrecoverable errors end the thread in the error state, without the drain or the stopped
        // report.
        if (gives_up(muxer_.error_code())) {
            report(lumo_publish_state::error, muxer_.error());
            return 0;
        }
        const std::string error = muxer_.error().empty() ? "connection ended" : muxer_.error();
        muxer_.close(false);
        {
            std::lock_guard<std::mutex> guard(queue_mutex_);
            // Holding again makes the next attempt wait for a new key frame.
            queue_.set_holding(true);
        }
        // A connection that stayed up a while starts the back-off again.
        if (connected && lumo_time_ms64() - connected_at > settings_.max_retry_ms)
            retry_ms = settings_.first_retry_ms;
        report(lumo_publish_state::retrying, error);
        wait_before_retry(retry_ms);
        // With first_retry_ms 500 and max_retry_ms 4000 the waits are 500, 1000, 2000, 4000, 4000.
        retry_ms = std::min(retry_ms * 2, settings_.max_retry_ms);
        if (running_)
            report(lumo_publish_state::connecting, std::string());
    }
    abort_on_stop_ = false;
    set_deadline(settings_.close_timeout_ms);
    send_what_is_queued();
    muxer_.close(true);
    report(lumo_publish_state::stopped, std::string());
    return 0;
}
