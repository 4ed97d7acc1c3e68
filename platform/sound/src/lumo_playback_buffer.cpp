/*
 * Runs a playback ring buffer. Writers place PCM with write() at any offset, while a worker thread
 * copies the segment at play_position_, hands it to a lumo_playback_sink, moves the position
 * forward and sets segment_consumed. create() checks the arguments and opens an ALSA sink, or the
 * null sink for an empty PCM name. create_default() and create_from_setting() choose that name.
 * start() prepares the sink before the thread starts. A failing sink is replaced by the null sink,
 * paced by the clock.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "lumo_log.h"
#include "lumo_sound_playback.h"
#include "paced_clock.h"
#include "playback_sink.h"

// The device thread: plays one segment after the other and signals each consumed one.
class lumo_playback_buffer::worker : public _lumo_thread_base {
public:
    // The period is one segment's duration: 1920 bytes at 48000 Hz with 4-byte frames is 10000 µs.
    // segment_ holds one segment.
    explicit worker(lumo_playback_buffer& buffer)
        : buffer_(buffer),
          clock_(std::chrono::microseconds(
              int64_t{buffer.segment_bytes_} * 1000000 /
              (buffer.format_.sample_rate_hz * buffer.format_.bytes_per_frame()))),
          segment_(buffer.segment_bytes_) {}

    bool start() {
        if (!buffer_.sink_->start())
            return false;
        // Unlike capture, every start plays from ring offset 0.
        buffer_.play_position_ = 0;
        buffer_.running_ = true;
        // The first tick lands one period after start.
        clock_.restart();
        if (thread_.start(this, "snd-play") != 0) {
            buffer_.running_ = false;
            buffer_.sink_->stop();
            debug_info("playback thread could not be started");
            return false;
        }
        return true;
    }

    void stop() {
        buffer_.running_ = false;
        // Clearing running_ ends a blocked write and the loop. Unlocking wake_ cuts short a clock
        // wait.
        wake_.unlock();
        thread_.stop();
        buffer_.sink_->stop();
        // Drains leftover wake_ counts so the next start's first wait is not cut short.
        while (wake_.lock(0)) {
        }
    }

    int run() override {
        while (buffer_.running_) {
            const uint32_t offset = buffer_.play_position_;
            // The sink works on a private copy, so the ring is not read while the sink blocks.
            std::memcpy(segment_.data(), &buffer_.ring_[offset], segment_.size());
            if (!play_segment())
                break;
            // The position advances and the event fires only after the segment was played, so each
            // event marks one slot the writer may refill.
            buffer_.play_position_ = (offset + buffer_.segment_bytes_) % buffer_.buffer_bytes();
            buffer_.segment_consumed_->set();
        }
        return 0;
    }

private:
    bool play_segment() {
        const bool device_paced = buffer_.sink_->paced_by_device();
        // running_ is passed so that a blocking write gives up once stop() clears it.
        if (!buffer_.sink_->write_segment(segment_.data(), buffer_.segment_bytes_,
                                          buffer_.running_)) {
            // A failed write after stop() is the normal exit, not a lost device.
            if (!buffer_.running_)
                return false;
            // A device that failed or disappeared: keep consuming at the same pace, so the
            // writer behind it keeps running.
            debug_info("playback device lost, continuing on the null device");
            buffer_.sink_->stop();
            // The null sink never fails, so from here on the clock alone paces consumption.
            buffer_.sink_ = make_null_playback_sink();
            clock_.restart();
            return clock_.wait_next_tick(wake_);
        }
        // A device-paced sink has already blocked for the segment's time. Otherwise a tick is
        // awaited, and a false result from stop() ends the loop.
        return device_paced || clock_.wait_next_tick(wake_);
    }

    lumo_playback_buffer& buffer_;
    lumo_sound_internal::paced_clock clock_;
    std::vector<uint8_t> segment_;
    lumo_thread_sem wake_;
    lumo_thread_base thread_;
};

std::unique_ptr<lumo_playback_buffer> lumo_playback_buffer::create(const std::string& alsa_pcm,
                                                                   const lumo_sound_format& format,
                                                                   uint32_t segment_bytes,
                                                                   uint32_t segment_count,
                                                                   lumo_event* segment_consumed) {
    if (format.sample_rate_hz <= 0 || format.channels <= 0 || segment_bytes == 0 ||
        segment_count == 0 || segment_consumed == nullptr ||
        segment_bytes % format.bytes_per_frame() != 0) {
        debug_info("playback buffer: invalid format rate[%d] channels[%d] segment[%u]",
                   format.sample_rate_hz, format.channels, segment_bytes);
        return nullptr;
    }
    // An empty PCM name selects the null device; the choice is kept in null_device_.
    const bool null_device = alsa_pcm.empty();
    auto sink = null_device ? make_null_playback_sink()
                            : make_alsa_playback_sink(alsa_pcm, format, segment_bytes);
    // An ALSA open failure yields null here, with no fallback.
    if (!sink)
        return nullptr;
    return std::unique_ptr<lumo_playback_buffer>(new lumo_playback_buffer(
        std::move(sink), null_device, format, segment_bytes, segment_count, segment_consumed));
}

std::unique_ptr<lumo_playback_buffer> lumo_playback_buffer::create_default(
    const lumo_sound_format& format, uint32_t segment_bytes, uint32_t segment_count,
    lumo_event* segment_consumed) {
    auto buffer = create("default", format, segment_bytes, segment_count, segment_consumed);
    if (buffer)
        return buffer;
    debug_info("no playback device, using the null device");
    // Empty name, so this second attempt uses the null sink.
    return create("", format, segment_bytes, segment_count, segment_consumed);
}

std::unique_ptr<lumo_playback_buffer> lumo_playback_buffer::create_from_setting(
    const lumo_sound_format& format, uint32_t segment_bytes, uint32_t segment_count,
    lumo_event* segment_consumed) {
    const char* setting = std::getenv("LUMO_PLAYBACK_DEVICE");
    const std::string device = setting != nullptr ? setting : "";
    // "none" gives no buffer at all. An unset or empty variable tries "default" and falls back to
    // the null device. "null" selects the null sink. Any other value is used as an ALSA PCM name,
    // with no fallback.
    if (device == "none")
        return nullptr;
    if (device.empty())
        return create_default(format, segment_bytes, segment_count, segment_consumed);
    return create(device == "null" ? "" : device, format, segment_bytes, segment_count,
                  segment_consumed);
}

lumo_playback_buffer::lumo_playback_buffer(std::unique_ptr<lumo_playback_sink> sink,
                                           bool null_device, const lumo_sound_format& format,
                                           uint32_t segment_bytes, uint32_t segment_count,
                                           lumo_event* segment_consumed)
    : sink_(std::move(sink)),
      null_device_(null_device),
      format_(format),
      segment_bytes_(segment_bytes),
      ring_(size_t{segment_bytes} * segment_count, 0),
      segment_consumed_(segment_consumed),
      worker_(std::make_unique<worker>(*this)) {}

lumo_playback_buffer::~lumo_playback_buffer() {
    stop();
}

void lumo_playback_buffer::write(uint32_t offset, const uint8_t* data, uint32_t bytes) {
    const uint32_t size = buffer_bytes();
    offset %= size;
    // Offset wraps and bytes are capped at the ring size. With a 7680-byte ring, offset 7000 and
    // 1920 bytes, 680 bytes go to the end and 1240 to the start.
    bytes = std::min(bytes, size);
    const uint32_t first = std::min(bytes, size - offset);
    std::memcpy(&ring_[offset], data, first);
    std::memcpy(&ring_[0], data + first, bytes - first);
}

bool lumo_playback_buffer::start() {
    // Already running: reports success without starting a second thread.
    return running_ || worker_->start();
}

void lumo_playback_buffer::stop() {
    worker_->stop();
}
