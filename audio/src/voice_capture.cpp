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
            // Every whole block captured so far: wake-ups coalesce when this thread runs late.
            while (running_ && read_block(block))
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
    // Takes one whole block from the ring; false when less than one is there.
    bool read_block(PcmBlock& block) {
        const uint32_t size = buffer_->buffer_bytes();
        const uint32_t available = (buffer_->capture_position() + size - read_offset_) % size;
        if (available < static_cast<uint32_t>(block_bytes_))
            return false;
        buffer_->read(read_offset_, block.payload, block_bytes_);
        read_offset_ = (read_offset_ + block_bytes_) % size;
        block.length_bytes = block_bytes_;
        apply_gain(block);
        return true;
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
