// The last pipeline thread ("aac-stream"): cuts the mix into encoder frames, encodes them and
// queues raw AAC access units with the music flag and music position.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "fdk_aac_enc.h"
#include "mfx_block_queue.h"
#include "mfx_blocks.h"
#include "mfx_frame.h"

namespace MFX::Audio {

// A ring of 8192 bytes; a write stores at most the free space, a read returns at most the level.
// One thread only.
class ByteRing {
public:
    static constexpr int32_t kCapacityBytes = 8192;
    ByteRing() : bytes_(kCapacityBytes) {}
    int32_t write(const uint8_t* data, int32_t count);
    int32_t read(uint8_t* data, int32_t count);
    int32_t level() const { return level_; }
    void clear() { read_index_ = write_index_ = level_ = 0; }

private:
    std::vector<uint8_t> bytes_;
    int32_t read_index_ = 0;
    int32_t write_index_ = 0;
    int32_t level_ = 0;
};

class AACEncodeStream : public MFX::Stream {
public:
    AACEncodeStream(FDKAACEnc& coder, BlockQueue<StampedBlock>& input,
                    BlockQueue<StampedBlock>& output);
    ~AACEncodeStream() override;

    // Sets the stop flag, clears the input queue and wakes the thread, then joins it.
    void stop() override;
    int run() override;

    // While false, mixed blocks are consumed and discarded. Read once per block and per frame.
    void set_output_enable(bool enable) { output_enable_ = enable; }
    bool output_enable() const { return output_enable_; }

private:
    void encode_frames(uint32_t music_flag);

    FDKAACEnc& coder_;
    BlockQueue<StampedBlock>& input_;
    BlockQueue<StampedBlock>& output_;
    std::atomic<bool> output_enable_{true};
    ByteRing ring_;
    double music_clock_ms_ = 0.0;
    StampedBlock mixed_;
    StampedBlock encoded_;
    std::vector<uint8_t> frame_bytes_;
    std::vector<uint8_t> output_bytes_;
};

}  // namespace MFX::Audio
