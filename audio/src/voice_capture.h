// The capture device of the engine: one block of microphone PCM per sample interval.
#pragma once

#include <atomic>
#include <memory>

#include "lumo_sound_capture.h"
#include "mfx_block_queue.h"
#include "mfx_blocks.h"
#include "mfx_frame.h"

namespace MFX::Audio {

struct CaptureParameters {
    int device_id = 0;
    int channels = 0;
    int sample_rate_hz = 0;
    int bits_per_sample = 16;
    int interval_ms = 0;

    // (channels * bits * rate / 8) * interval / 1000, in integer arithmetic.
    int block_bytes() const {
        return (channels * bits_per_sample * sample_rate_hz / 8) * interval_ms / 1000;
    }
};

// Captured blocks held for the capture stream.
constexpr uint32_t kCaptureQueueBlocks = 4;
// Blocks in one turn of the capture buffer.
constexpr uint32_t kCaptureBufferBlocks = 30;

// "DSound Capture": a capture buffer of 30 blocks on the chosen device, read by the capture
// thread ("voice-capture") after each notification into a queue of 4 blocks. While that queue is
// full the blocks stay in the capture buffer, so a capture stream that runs late loses nothing
// until it is a whole buffer (600 ms at 20 ms) behind; then the overwritten blocks are skipped
// with a log line. setup and open/close come from the engine's API thread; pop_block from the
// capture stream's thread.
class VoiceCapture : public MFX::Device {
public:
    VoiceCapture();
    ~VoiceCapture() override;

    // Creates the capture buffer for the parameters. True at once while capturing. False,
    // logged, for a missing device, a block that does not fit a payload or a failing device.
    bool setup(const CaptureParameters& parameters);
    // Starts the buffer and the capture thread; true at once when already running.
    bool open() override;
    // Stops the capture thread.
    void close() override;
    bool is_open() const override;
    std::string name() const override { return "DSound Capture"; }
    // Stops the device's buffer (after close, from the capture stream's stop).
    void stop_buffer();

    // Waits up to timeout_ms for a captured block.
    bool pop_block(PcmBlock& block, uint32_t timeout_ms);
    // Bytes per block of the last setup (0 before).
    int block_bytes() const;
    // Gain applied to every captured sample (1.0 = unchanged), for devices without a hardware
    // capture volume. Any thread.
    void set_software_gain(float gain);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace MFX::Audio
