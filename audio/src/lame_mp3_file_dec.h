// The music decoder: an MP3 file decoded with LAME's decoder on its own thread ("mp3-dec"),
// converted to the engine rate and handed to the mix (music ring) and the music output queue.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "linear_resampler.h"
#include "mfx_block_queue.h"
#include "mfx_blocks.h"
#include "mfx_frame.h"
#include "mp3_stream.h"
#include "sample_ring.h"

namespace MFX::Audio {

// Blocks the music output queue holds.
constexpr uint32_t kMusicQueueBlocks = 400;

// Life cycle (API threads, under the capture stream's decoder mutex): open (decoder handle) →
// prepare(file) → start (thread) → stop → close. The thread writes `mix_ring` (waiting while it
// is full enough) and pushes one block per interval into `music_output`, then an end block
// (length 0, flag 0) when the file is exhausted.
class LAMEMP3FileDec : public MFX::Coder, public _lumo_thread_base {
public:
    LAMEMP3FileDec(SampleRing& mix_ring, BlockQueue<StampedBlock>& music_output);
    ~LAMEMP3FileDec() override;

    // Creates the decoder handle; false when it cannot be created.
    bool open() override;
    // Stops the thread, frees the handle and the file bytes.
    void close() override;
    bool is_open() const override { return decoder_ != nullptr; }
    std::string name() const override { return "MP3"; }

    // Reads and parses the file for decoding at engine_rate_hz in blocks of interval_ms. False,
    // logged, when the file cannot be read or is not a usable MPEG audio file.
    bool prepare(const std::string& path, int engine_rate_hz, int interval_ms);
    // Empties the mix ring and starts the decoder thread for the prepared file.
    bool start();
    // Stops the decoder thread and empties both rings (waking a waiting thread).
    void stop();
    // Duration of the last prepared file in ms; -1 without a decoder handle.
    int duration_ms() const;
    // Duration of an MP3 file in ms from its headers (probe_mp3_file); 0 when the file is not a
    // regular MPEG audio file.
    static int file_duration_ms(const std::string& path);

    int run() override;

private:
    struct DecodeState {
        int skip_samples;            // encoder and decoder delay still to drop
        uint64_t remaining_samples;  // samples still to hand out (end padding trimmed)
    };
    // Takes one decoded frame into the own ring and hands out whole blocks; false ends decoding.
    bool take_frame(const Mp3Decoder::Frame& frame, DecodeState& state);
    void emit_blocks();
    void emit_end_block();

    SampleRing& mix_ring_;
    BlockQueue<StampedBlock>& music_output_;
    std::unique_ptr<Mp3Decoder> decoder_;
    std::vector<uint8_t> file_;
    Mp3StreamInfo info_;
    LinearResampler resampler_;
    SampleRing decoded_;
    std::atomic<bool> stop_requested_{true};
    lumo_thread_base thread_;
    StampedBlock block_;
    std::vector<int16_t> take_;
    std::vector<int16_t> left_;
    std::vector<int16_t> right_;
};

}  // namespace MFX::Audio
