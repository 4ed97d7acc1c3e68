/*
 * Runs the last pipeline thread. Mixed PCM blocks are popped from the input queue and buffered in
 * a byte ring, because block sizes and encoder frame sizes need not line up. The ring is cut into
 * encoder-sized frames, and each frame is encoded and pushed to the output queue with the block's
 * music flag and a music position. That position counts up by one frame duration per frame while
 * the flag is set, and restarts at zero once the flag is clear.
 */
#include "aac_encode_stream.h"

#include <algorithm>
#include <cstring>

#include "lumo_log.h"

namespace MFX::Audio {

int32_t ByteRing::write(const uint8_t* data, int32_t count) {
    const int32_t stored = std::min(count, kCapacityBytes - level_);
    // The first copy runs up to the end of the storage and the second wraps to index 0. Example:
    // write_index_ 8000, storing 500 copies 192 bytes, then 308 bytes from the start.
    const int32_t first = std::min(stored, kCapacityBytes - write_index_);
    std::memcpy(&bytes_[write_index_], data, first);
    std::memcpy(&bytes_[0], data + first, stored - first);
    write_index_ = (write_index_ + stored) % kCapacityBytes;
    level_ += stored;
    return stored;
}

int32_t ByteRing::read(uint8_t* data, int32_t count) {
    const int32_t taken = std::min(count, level_);
    const int32_t first = std::min(taken, kCapacityBytes - read_index_);
    std::memcpy(data, &bytes_[read_index_], first);
    std::memcpy(data + first, &bytes_[0], taken - first);
    read_index_ = (read_index_ + taken) % kCapacityBytes;
    level_ -= taken;
    return taken;
}

// frame_bytes_ is sized to the ring capacity, the largest frame encode_frames accepts;
// output_bytes_ has the room that encode requires for its output.
AACEncodeStream::AACEncodeStream(FDKAACEnc& coder, BlockQueue<StampedBlock>& input,
                                 BlockQueue<StampedBlock>& output)
    : MFX::Stream("aac-stream"),
      coder_(coder),
      input_(input),
      output_(output),
      frame_bytes_(ByteRing::kCapacityBytes),
      output_bytes_(kAacOutputBufferBytes) {}

AACEncodeStream::~AACEncodeStream() {
    stop();
}

void AACEncodeStream::stop() {
    // Setting the flag and emptying the input before the wake means the woken loop finds nothing
    // to pop and leaves at its next check, so join can return.
    set_stopped();
    input_.clear();
    input_.wake();
    join();
}

int AACEncodeStream::run() {
    // Resetting at each thread start keeps leftover bytes and the clock of an earlier run out of
    // this one.
    ring_.clear();
    music_clock_ms_ = 0.0;
    while (!is_stopped()) {
        if (!input_.wait(LUMO_INFINITE) || !input_.pop(mixed_) || !output_enable_)
            continue;
        ring_.write(mixed_.payload, mixed_.length_bytes);
        encode_frames(mixed_.flag);
    }
    return 0;
}

void AACEncodeStream::encode_frames(uint32_t music_flag) {
    const int32_t frame_bytes = coder_.input_bytes_per_frame();
    const double frame_ms = coder_.frame_duration_ms();
    if (frame_bytes <= 0 || frame_bytes > ByteRing::kCapacityBytes)
        return;
    // Bytes short of a whole frame stay in the ring until the next block tops them up.
    while (output_enable_ && ring_.level() >= frame_bytes) {
        ring_.read(frame_bytes_.data(), frame_bytes);
        encoded_.flag = music_flag;
        encoded_.position_ms = static_cast<uint32_t>(music_clock_ms_);
        // Example at 21.33 ms per frame: the stamps are 0, 21, 42 while the flag is set; a frame
        // with flag 0 is stamped with the running value and resets the clock to 0.
        music_clock_ms_ = music_flag != 0 ? music_clock_ms_ + frame_ms : 0.0;
        int produced = 0;
        if (!coder_.encode(reinterpret_cast<const int16_t*>(frame_bytes_.data()), frame_bytes / 2,
                           output_bytes_.data(), &produced) ||
            produced > kBlockPayloadBytes) {
            debug_info("AACEncodeStream aac encode failed.\n");
            continue;
        }
        std::memcpy(encoded_.payload, output_bytes_.data(), produced);
        encoded_.length_bytes = produced;
        output_.push(encoded_);
    }
}

}  // namespace MFX::Audio
