/*
 * Runs a capture ring buffer. A worker thread pulls fixed-size segments from a lumo_capture_source
 * into the ring, moves capture_position_ forward, counts the segment and sets the segment_done
 * event after each one. Readers copy data out with read() at any offset. create() checks the
 * arguments, picks a source by device kind and passes it to make_capture_buffer_on_source to build
 * the buffer. Sources that are not paced by a sound card are paced by a paced_clock instead, and a
 * failing source is replaced by silence at the same pace.
 */
#include <algorithm>
#include <cstring>

#include "capture_source.h"
#include "lumo_log.h"
#include "lumo_sound_capture.h"
#include "paced_clock.h"

// The device thread: fills one segment after the other and signals each one.
class lumo_capture_buffer::worker : public _lumo_thread_base {
public:
    // The clock period is one segment's duration. For example, 3840 bytes at 48000 Hz with 4-byte
    // frames gives 3840*1000000/192000 = 20000 µs. The int64_t keeps the product from overflowing.
    explicit worker(lumo_capture_buffer& buffer)
        : buffer_(buffer),
          clock_(std::chrono::microseconds(
              int64_t{buffer.segment_bytes_} * 1000000 /
              (buffer.format_.sample_rate_hz * buffer.format_.bytes_per_frame()))) {}

    // The source is prepared first and running_ is set before the thread exists, so run() enters
    // its loop. The clock is restarted so the first tick lands one period from now.
    bool start() {
        if (!buffer_.source_->start())
            return false;
        buffer_.running_ = true;
        clock_.restart();
        // If the thread cannot start, the flag and the source are put back to their stopped state.
        if (thread_.start(this, "snd-capture") != 0) {
            buffer_.running_ = false;
            buffer_.source_->stop();
            debug_info("capture thread could not be started");
            return false;
        }
        return true;
    }

    void stop() {
        // Clearing running_ makes a device read return early and ends the loop. Unlocking wake_
        // cuts short a clock wait.
        buffer_.running_ = false;
        wake_.unlock();
        thread_.stop();
        buffer_.source_->stop();
        // Drains any leftover wake_ counts; otherwise the next start's first clock wait would
        // return false at once and end the thread.
        while (wake_.lock(0)) {
        }
    }

    int run() override {
        // Resumes at the last capture position, so a restart continues around the ring instead of
        // going back to zero.
        uint32_t offset = buffer_.capture_position_;
        while (buffer_.running_) {
            if (!fill_segment(&buffer_.ring_[offset]))
                break;
            // Steps in whole segments. With 4 segments of 3840 bytes the offsets run 0, 3840,
            // 7680, 11520, 0.
            offset = (offset + buffer_.segment_bytes_) % buffer_.buffer_bytes();
            // The position is published before the event is set, so a woken reader already sees
            // the new segment.
            buffer_.capture_position_ = offset;
            ++buffer_.segments_written_;
            buffer_.segment_done_->set();
        }
        return 0;
    }

private:
    bool fill_segment(uint8_t* segment) {
        const uint32_t bytes = buffer_.segment_bytes_;
        const bool device_paced = buffer_.source_->paced_by_device();
        // running_ is passed so that a blocking device read gives up when stop() clears it.
        if (!buffer_.source_->read_segment(segment, bytes, buffer_.running_)) {
            // A failed read after stop() is the normal way out, not a lost device.
            if (!buffer_.running_)
                return false;
            // A device that failed or disappeared: keep delivering silence at the same pace, so
            // the pipeline behind it keeps running.
            debug_info("capture device lost, continuing with silence");
            buffer_.source_->stop();
            // From here on the silent source, paced by the clock, feeds every later segment.
            buffer_.source_ = make_silent_capture_source();
            std::memset(segment, 0, bytes);
            // Restarted so silence begins one period from now, instead of catching up on the time
            // the device stalled.
            clock_.restart();
            return clock_.wait_next_tick(wake_);
        }
        // A device-paced source has already blocked for the segment's duration. Others wait for a
        // tick, and a false result, meaning wake_ was taken, ends the loop.
        return device_paced || clock_.wait_next_tick(wake_);
    }

    lumo_capture_buffer& buffer_;
    lumo_sound_internal::paced_clock clock_;
    lumo_thread_sem wake_;
    lumo_thread_base thread_;
};

namespace {

bool valid_buffer_arguments(const lumo_sound_format& format, uint32_t segment_bytes,
                            uint32_t segment_count, const lumo_event* segment_done) {
    // A segment must hold whole frames: 3842 bytes with 4-byte frames is refused.
    if (format.sample_rate_hz > 0 && format.channels > 0 && segment_bytes > 0 &&
        segment_count > 0 && segment_done != nullptr &&
        segment_bytes % format.bytes_per_frame() == 0) {
        return true;
    }
    debug_info("capture buffer: invalid format rate[%d] channels[%d] segment[%u]",
               format.sample_rate_hz, format.channels, segment_bytes);
    return false;
}

}  // namespace

std::unique_ptr<lumo_capture_buffer> make_capture_buffer_on_source(
    std::unique_ptr<lumo_capture_source> source, const lumo_sound_format& format,
    uint32_t segment_bytes, uint32_t segment_count, lumo_event* segment_done) {
    // A null source means the factory failed and has already logged the reason.
    if (!source || !valid_buffer_arguments(format, segment_bytes, segment_count, segment_done)) {
        return nullptr;
    }
    return std::unique_ptr<lumo_capture_buffer>(new lumo_capture_buffer(
        std::move(source), format, segment_bytes, segment_count, segment_done));
}

std::unique_ptr<lumo_capture_buffer> lumo_capture_buffer::create(
    const lumo_capture_device_info& device, const lumo_sound_format& format, uint32_t segment_bytes,
    uint32_t segment_count, lumo_event* segment_done) {
    // Checked before any device is opened, so bad arguments never touch hardware.
    if (!valid_buffer_arguments(format, segment_bytes, segment_count, segment_done)) {
        return nullptr;
    }
    std::unique_ptr<lumo_capture_source> source;
    // A kind not listed here leaves source null, and the buffer factory then returns null.
    switch (device.kind) {
        case lumo_capture_kind::alsa:
            source = make_alsa_capture_source(device.alsa_pcm, format, segment_bytes);
            break;
        case lumo_capture_kind::wav_file:
            source = make_wav_file_capture_source(lumo_sound_mic_file(), format);
            break;
        case lumo_capture_kind::silent:
            source = make_silent_capture_source();
            break;
    }
    return make_capture_buffer_on_source(std::move(source), format, segment_bytes, segment_count,
                                         segment_done);
}

lumo_capture_buffer::lumo_capture_buffer(std::unique_ptr<lumo_capture_source> source,
                                         const lumo_sound_format& format, uint32_t segment_bytes,
                                         uint32_t segment_count, lumo_event* segment_done)
    : source_(std::move(source)),
      format_(format),
      segment_bytes_(segment_bytes),
      ring_(size_t{segment_bytes} * segment_count, 0),
      segment_done_(segment_done),
      worker_(std::make_unique<worker>(*this)) {}

lumo_capture_buffer::~lumo_capture_buffer() {
    // Stops the thread before the members it uses are destroyed.
    stop();
}

bool lumo_capture_buffer::start() {
    // Already running: reports success without starting a second thread.
    return running_ || worker_->start();
}

void lumo_capture_buffer::stop() {
    worker_->stop();
}

void lumo_capture_buffer::read(uint32_t offset, uint8_t* destination, uint32_t bytes) const {
    const uint32_t size = buffer_bytes();
    offset %= size;
    // Offset wraps and bytes are capped at the ring size. With a 15360-byte ring, offset 14000 and
    // 3840 bytes, 1360 bytes come from the end and 2480 from the start.
    bytes = std::min(bytes, size);
    const uint32_t first = std::min(bytes, size - offset);
    std::memcpy(destination, &ring_[offset], first);
    std::memcpy(destination + first, &ring_[0], bytes - first);
}
