/*
 * Decodes a prepared MP3 image on the decoder thread and hands the audio out in resampled blocks.
 * prepare reads the whole file, probes its headers and sets the resampler to the engine rate and
 * interval; start resets both rings and launches run. run feeds the decoder in kFeedBytes slices
 * and passes each decoded frame through take_frame into decoded_. emit_blocks cuts decoded_ into
 * resampler-sized takes, and each result goes into the mix ring and, as a block with flag 1, into
 * the music queue. A block with length 0 and flag 0 follows the natural end, but not a stop.
 */
#include "lame_mp3_file_dec.h"

#include <algorithm>

#include "lumo_log.h"

namespace MFX::Audio {

namespace {
// Zero-length decode calls that return nothing before the decoder is taken to be drained.
constexpr int kDrainAttempts = 2;
}  // namespace

// take_ holds one resampler input, which prepare caps at kBlockPayloadSamples; left_ and right_
// hold one decoded frame.
LAMEMP3FileDec::LAMEMP3FileDec(SampleRing& mix_ring, BlockQueue<StampedBlock>& music_output)
    : mix_ring_(mix_ring),
      music_output_(music_output),
      decoded_(SampleRing::kCapacitySamples, false),
      take_(kBlockPayloadSamples),
      left_(Mp3Decoder::kMaxFrameSamples),
      right_(Mp3Decoder::kMaxFrameSamples) {}

LAMEMP3FileDec::~LAMEMP3FileDec() {
    close();
}

bool LAMEMP3FileDec::open() {
    close();
    decoder_ = std::make_unique<Mp3Decoder>();
    if (!decoder_->valid()) {
        decoder_.reset();
        return false;
    }
    return true;
}

void LAMEMP3FileDec::close() {
    // The thread is stopped before decoder_ and file_ are freed, so it never touches them
    // afterwards.
    stop();
    decoder_.reset();
    file_.clear();
    // clear keeps the capacity; shrink_to_fit asks for the file memory to be released.
    file_.shrink_to_fit();
}

bool LAMEMP3FileDec::prepare(const std::string& path, int engine_rate_hz, int interval_ms) {
    // Reset first, so that nothing from an earlier file outlives a failed prepare.
    info_ = {};
    const int layer = mp3_layer_for_path(path);
    if (layer < 0) {
        debug_info("fatal error lameInitArgs : %s", "not an MPEG audio file name");
        return false;
    }
    if (!read_whole_file(path, file_)) {
        debug_info("fatal error lameInitMP3Stream : %s", "cannot read the file");
        return false;
    }
    std::string error;
    if (!probe_mp3(file_, layer, info_, error)) {
        if (error == "free format stream") {
            debug_info("For free format, specify a bitrate between 8 and 640 kbps\n");
            debug_info("with the -b <bitrate> option\n");
        }
        debug_info("fatal error lameInitMP3Stream : %s", error.c_str());
        return false;
    }
    // The caps make sure that one resampler step fits take_ and a block payload.
    if (!resampler_.init(engine_rate_hz, info_.first_header.sample_rate_hz, interval_ms) ||
        resampler_.input_count() > kBlockPayloadSamples ||
        resampler_.output_count() > kBlockPayloadSamples) {
        debug_info("fatal error during initialization\n");
        debug_info("fatal error lameInitDecoder");
        return false;
    }
    return true;
}

bool LAMEMP3FileDec::start() {
    if (!decoder_ || !info_.valid)
        return false;
    // Cleared before launch, otherwise run would leave at once.
    stop_requested_ = false;
    decoded_.reset();
    mix_ring_.reset();
    mix_ring_.rearm();
    if (thread_.start(this, "mp3-dec") != 0) {
        stop_requested_ = true;
        return false;
    }
    return true;
}

void LAMEMP3FileDec::stop() {
    // The flag goes up before the mix ring is reset, so a thread woken from wait_for_room sees it
    // and thread_.stop can join.
    stop_requested_ = true;
    mix_ring_.reset();
    thread_.stop();
    decoded_.reset();
}

int LAMEMP3FileDec::file_duration_ms(const std::string& path) {
    const int layer = mp3_layer_for_path(path);
    Mp3StreamInfo info;
    std::string error;
    if (layer < 0 || !probe_mp3_file(path, layer, info, error))
        return 0;
    return mp3_duration_ms(info);
}

int LAMEMP3FileDec::duration_ms() const {
    return decoder_ ? mp3_duration_ms(info_) : -1;
}

int LAMEMP3FileDec::run() {
    const int channels = info_.first_header.channels;
    if (channels != 1 && channels != 2) {
        debug_info("Internal error.  Aborting.");
        return -1;
    }
    // With a frame count in the tag, output is trimmed to total_samples; otherwise it runs until
    // the file is used up.
    DecodeState state{info_.start_skip_samples,
                      info_.tag.frames > 0 ? info_.total_samples : UINT64_MAX};
    size_t offset = info_.first_frame_offset;
    int idle_calls = 0;
    bool decoding = true;
    while (decoding && !stop_requested_ && state.remaining_samples > 0) {
        // Once the whole file has been fed, each call gets 0 bytes and only flushes frames the
        // decoder still buffers.
        const size_t feed =
            offset < file_.size() ? std::min(Mp3Decoder::kFeedBytes, file_.size() - offset) : 0;
        Mp3Decoder::Frame frame =
            decoder_->decode(file_.data() + offset, feed, left_.data(), right_.data());
        offset += feed;
        // Drain every frame the fed bytes completed. A step that returns nothing means "more
        // data needed", but also follows the swallowed tag frame: so feed again rather than
        // stop, and stop only when the whole file is fed and a few calls return nothing.
        while (decoding && frame.samples > 0) {
            decoding = take_frame(frame, state);
            frame = decoder_->decode(file_.data(), 0, left_.data(), right_.data());
        }
        // Counts consecutive rounds with nothing left to feed; the second one ends decoding.
        idle_calls = feed == 0 ? idle_calls + 1 : 0;
        if (idle_calls >= kDrainAttempts)
            break;
    }
    // A stopped decoder sends no end block, so a stop is not reported as the end of the file.
    if (!stop_requested_)
        emit_end_block();
    return 0;
}

bool LAMEMP3FileDec::take_frame(const Mp3Decoder::Frame& frame, DecodeState& state) {
    // A change in channels or rate ends decoding, because the resampler was set up for the first
    // header.
    if (frame.channels != info_.first_header.channels) {
        debug_info("Error: number of channels has changed in %s - not supported\n", "MP3 file");
        return false;
    }
    if (frame.sample_rate_hz != info_.first_header.sample_rate_hz) {
        debug_info("Error: sample frequency has changed in %s - not supported\n", "MP3 file");
        return false;
    }
    // Example: skip 576 on a 1152-sample frame drops 576 and keeps 576; later frames drop nothing.
    const int dropped = std::min(state.skip_samples, frame.samples);
    state.skip_samples -= dropped;
    // Example: 100 remaining on a 1152-sample frame keeps 100, and remaining 0 ends run's loop.
    const int kept = static_cast<int>(std::min<uint64_t>(
        state.remaining_samples, static_cast<uint64_t>(frame.samples - dropped)));
    state.remaining_samples -= kept;
    // Only the left_ samples go into decoded_.
    decoded_.write(left_.data() + dropped, kept);
    emit_blocks();
    return !stop_requested_;
}

void LAMEMP3FileDec::emit_blocks() {
    const int32_t input_count = resampler_.input_count();
    // A remainder smaller than one take waits in decoded_ for the next frame.
    while (!stop_requested_ && decoded_.level() >= input_count) {
        decoded_.read(take_.data(), input_count);
        const int16_t* output = nullptr;
        int output_count = 0;
        // A take that the resampler refuses is dropped and the loop moves on.
        if (!resampler_.process(take_.data(), input_count, &output, &output_count))
            continue;
        // False here means the ring was reset by stop, so the thread gives up the rest.
        if (!mix_ring_.wait_for_room())
            return;
        mix_ring_.write(output, output_count);
        std::copy(output, output + output_count, block_.samples());
        block_.length_bytes = output_count * 2;
        block_.flag = 1;
        block_.position_ms = 0;
        music_output_.push(block_);
    }
}

void LAMEMP3FileDec::emit_end_block() {
    // Length 0 and flag 0 tell consumers that the music has ended.
    block_.length_bytes = 0;
    block_.flag = 0;
    block_.position_ms = 0;
    music_output_.push(block_);
}

}  // namespace MFX::Audio
