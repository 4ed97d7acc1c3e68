#include "voice_capture.h"

#include <algorithm>
#include <cmath>

#include "audio_device_registry.h"
#include "lumo_log.h"

namespace MFX::Audio {

namespace {
constexpr uint32_t kNotificationWaitMs = 1000;
}

// The capture buffer, its notification event, the read offset and the capture thread.
class VoiceCapture::Impl : public _lumo_thread_base {
public:
    Impl() : blocks_(kCaptureQueueBlocks) {}
    ~Impl() override {
        close();
        stop_buffer();
    }

    bool setup(const CaptureParameters& parameters) {
        if (running_)
            return true;
        const int block_bytes = parameters.block_bytes();
        if (block_bytes <= 0 || block_bytes > kBlockPayloadBytes) {
            debug_info("capture block of %d bytes does not fit, rate[%d] interval[%d]", block_bytes,
                       parameters.sample_rate_hz, parameters.interval_ms);
            return false;
        }
        CaptureDeviceEntry entry;
        if (!AudioDeviceRegistry::instance().lookup(parameters.device_id, entry)) {
            debug_info("capture device[%d] not found", parameters.device_id);
            return false;
        }
        buffer_.reset();
        buffer_ = lumo_capture_buffer::create(entry.device,
                                              {parameters.sample_rate_hz, parameters.channels},
                                              block_bytes, kCaptureBufferBlocks, &notification_);
        if (!buffer_) {
            debug_info("capture device[%d] %s create failed", parameters.device_id,
                       entry.device.name.c_str());
            return false;
        }
        block_bytes_ = block_bytes;
        read_offset_ = 0;
        blocks_read_ = 0;
        blocks_.clear();
        return true;
    }

    bool open() {
        if (running_)
            return true;
        if (!buffer_ || !buffer_->start()) {
            debug_info("capture device start failed");
            return false;
        }
        running_ = true;
        if (thread_.start(this, "voice-capture") != 0) {
            running_ = false;
            debug_info("capture thread could not be started");
            return false;
        }
        return true;
    }

    void close() {
        if (!running_)
            return;
        running_ = false;
        notification_.set();
        thread_.stop();
    }

    void stop_buffer() {
        if (buffer_)
            buffer_->stop();
    }

    int run() override {
        PcmBlock block;
        while (running_) {
            notification_.wait(kNotificationWaitMs);
            if (!running_)
                break;
            // Every whole block captured so far, as far as the queue has room: wake-ups coalesce
            // when this thread runs late, and blocks the capture stream has no room for yet wait
            // in the capture buffer for the next wake-up instead of being dropped.
            while (running_ && blocks_.has_room() && read_block(block))
                blocks_.push(block);
        }
        return 0;
    }

    bool is_open() const { return running_; }
    bool pop_block(PcmBlock& block, uint32_t timeout_ms) {
        return blocks_.wait(timeout_ms) && blocks_.pop(block);
    }
    int block_bytes() const { return block_bytes_; }
    void set_software_gain(float gain) { software_gain_ = gain; }

private:
    // Takes the oldest unread block from the ring (one ring segment is one block); false when
    // every captured block was taken.
    bool read_block(PcmBlock& block) {
        const uint64_t written = buffer_->segments_written();
        if (written - blocks_read_ >= kCaptureBufferBlocks)
            skip_overwritten(written);
        if (written == blocks_read_)
            return false;
        const uint32_t size = buffer_->buffer_bytes();
        buffer_->read(read_offset_, block.payload, block_bytes_);
        read_offset_ = (read_offset_ + block_bytes_) % size;
        ++blocks_read_;
        block.length_bytes = block_bytes_;
        apply_gain(block);
        return true;
    }

    // The device went a whole ring ahead of this reader: what it had not read is overwritten (or
    // being written). Go on with the newest complete block.
    void skip_overwritten(uint64_t written) {
        const uint64_t lost = written - 1 - blocks_read_;
        debug_info("capture buffer overrun, %llu blocks lost",
                   static_cast<unsigned long long>(lost));
        blocks_read_ = written - 1;
        read_offset_ = static_cast<uint32_t>(blocks_read_ % kCaptureBufferBlocks) * block_bytes_;
    }

    void apply_gain(PcmBlock& block) const {
        const float gain = software_gain_;
        if (gain == 1.0f)
            return;
        int16_t* samples = block.samples();
        for (int i = 0; i < block.sample_count(); ++i) {
            samples[i] =
                static_cast<int16_t>(std::clamp(std::lround(samples[i] * gain), -32768L, 32767L));
        }
    }

    lumo_event notification_;
    std::unique_ptr<lumo_capture_buffer> buffer_;
    int block_bytes_ = 0;
    uint32_t read_offset_ = 0;
    uint64_t blocks_read_ = 0;
    BlockQueue<PcmBlock> blocks_;
    std::atomic<bool> running_{false};
    std::atomic<float> software_gain_{1.0f};
    lumo_thread_base thread_;
};

VoiceCapture::VoiceCapture() : impl_(std::make_unique<Impl>()) {}
VoiceCapture::~VoiceCapture() = default;
bool VoiceCapture::setup(const CaptureParameters& parameters) {
    return impl_->setup(parameters);
}
bool VoiceCapture::open() {
    return impl_->open();
}
void VoiceCapture::close() {
    impl_->close();
}
bool VoiceCapture::is_open() const {
    return impl_->is_open();
}
void VoiceCapture::stop_buffer() {
    impl_->stop_buffer();
}
bool VoiceCapture::pop_block(PcmBlock& block, uint32_t timeout_ms) {
    return impl_->pop_block(block, timeout_ms);
}
int VoiceCapture::block_bytes() const {
    return impl_->block_bytes();
}
void VoiceCapture::set_software_gain(float gain) {
    impl_->set_software_gain(gain);
}

}  // namespace MFX::Audio
